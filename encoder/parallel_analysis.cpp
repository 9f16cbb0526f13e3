#include "encoder/parallel_analysis.h"

#include <system_error>

#include "host/vss_types.h"
#include "win32compat/win32_api.h"

namespace {

// Blocks in the ring per thread: enough that every thread finds a block to
// work on while the oldest one still waits for its encode stage (the calling
// thread blocks out no further than the ring reaches). With 4 a thread, the
// calling thread of an 8-thread encode found the ring full so often that it
// ran stages itself for a quarter of the encode's processor time, and the
// encode took about a quarter longer than with 16. The cap bounds the
// memory: a 44.1 kHz stereo block holds about 100 kB.
constexpr int RingBlocksPerThread = 16;
constexpr int MaxRingBlocks = 256;

}  // namespace

ParallelAnalysis::ParallelAnalysis(const VorbisApi& vorbis, vorbis_dsp_state* dsp, int threads)
    : vorbis_(vorbis), dsp_(dsp)
{
    const int perThread = RingBlocksPerThread * (threads > 1 ? threads : 1);
    const int ringSize = perThread < MaxRingBlocks ? perThread : MaxRingBlocks;
    ring_.reserve(static_cast<size_t>(ringSize));
    for (int i = 0; i < ringSize; ++i) {
        ring_.push_back(std::make_unique<Slot>());
        Slot& slot = *ring_.back();
        slot.live = vorbis_.block_init(dsp_, &slot.block) == 0;
        ok_ = ok_ && slot.live;
    }
    // The FFT's scratch, one per thread, for the longer of the two block sizes.
    const int fftFloats = vorbis_.info_blocksize(dsp_->vi, 1);
    callerFftWork_.assign(static_cast<size_t>(fftFloats > 0 ? fftFloats : 0), 0.f);
    if (!ok_ || fftFloats <= 0) {
        ok_ = false;
        return;
    }
    for (int i = 1; i < threads; ++i) {
        try {
            workers_.emplace_back(&ParallelAnalysis::Work, this);
        } catch (const std::system_error&) {
            break;  // fewer workers; the calling thread still runs every stage it waits for
        }
    }
}

ParallelAnalysis::~ParallelAnalysis()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    stageQueued_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
    for (const std::unique_ptr<Slot>& slot : ring_) {
        if (slot->live)
            vorbis_.block_clear(&slot->block);
    }
}

void ParallelAnalysis::Work()
{
    std::vector<float> fftWork(callerFftWork_.size(), 0.f);
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        if (!RunOne(lock, fftWork))
            stageQueued_.wait(lock);
    }
}

bool ParallelAnalysis::RunOne(std::unique_lock<std::mutex>& lock, std::vector<float>& fftWork)
{
    // Encode stages first: they finish the oldest blocks, which the output
    // waits for.
    std::deque<Slot*>& queue = !encodeQueue_.empty() ? encodeQueue_ : spectrumQueue_;
    if (queue.empty() || failed_)
        return false;
    Slot* slot = queue.front();
    queue.pop_front();
    const bool spectrum = slot->stage == Stage::Spectrum;

    lock.unlock();
    const int result = RunStage(&slot->block, spectrum, fftWork.data());
    lock.lock();

    slot->stage = spectrum ? Stage::Spectral : Stage::Done;
    if (result != 0) {
        failed_ = true;
        stageQueued_.notify_all();
        oldestDone_.notify_all();
    } else if (spectrum) {
        CarryPeaksLocked();
    } else if (slot == &At(emitted_)) {
        oldestDone_.notify_one();
    }
    return true;
}

#if ZUZ_STAGED_ANALYSIS
int ParallelAnalysis::RunStage(vorbis_block* block, bool spectrum, float* fftWork) const
{
    return spectrum ? vorbis_.analysis_spectrum(block, fftWork) : vorbis_.analysis_encode(block);
}

float ParallelAnalysis::CarryPeak(vorbis_block* block, const float* previous) const
{
    return vorbis_.analysis_carry_peak(block, previous);
}
#else
// Never called: without the stages (StagedAnalysis) the pass never
// constructs the class.
int ParallelAnalysis::RunStage(vorbis_block*, bool, float*) const
{
    return -1;
}

float ParallelAnalysis::CarryPeak(vorbis_block*, const float*) const
{
    return 0.f;
}
#endif

void ParallelAnalysis::CarryPeaksLocked()
{
    // In block order: each block's peak starts from the one carried out of
    // the block before, so a block waits here for every earlier spectrum.
    while (carried_ < submitted_ && At(carried_).stage == Stage::Spectral) {
        Slot& slot = At(carried_);
        peak_ = CarryPeak(&slot.block, carried_ == 0 ? nullptr : &peak_);
        slot.stage = Stage::Encode;
        encodeQueue_.push_back(&slot);
        ++carried_;
        stageQueued_.notify_one();
    }
}

uint32_t ParallelAnalysis::EmitFinished(Output& output, bool wait)
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (emitted_ < submitted_) {
        Slot& oldest = At(emitted_);
        if (oldest.stage != Stage::Done && !failed_) {
            if (!wait)
                break;
            // Waiting anyway: run a stage here rather than idle.
            if (!RunOne(lock, callerFftWork_))
                oldestDone_.wait(lock);
            continue;
        }
        if (failed_)
            return VSS_E_FAIL;
        // The oldest block is done: no thread touches it until it is
        // handed out again, which only this thread does.
        lock.unlock();
        const uint32_t result = output.Emit(&oldest.block);
        lock.lock();
        if (result != 0)
            return result;
        oldest.stage = Stage::Free;
        ++emitted_;
        wait = false;  // the waited-for block is out; the rest only when ready
    }
    return failed_ ? VSS_E_FAIL : VSS_OK;
}

uint32_t ParallelAnalysis::BlockOut(Output& output)
{
    for (;;) {
        // A full ring frees its oldest block first.
        if (submitted_ - emitted_ == ring_.size()) {
            if (uint32_t r = EmitFinished(output, true))
                return r;
        }
        // The next slot is free and no worker holds it, so the blockout
        // runs without the lock; it touches only the dsp state and the slot.
        Slot& slot = At(submitted_);
        if (vorbis_.analysis_blockout(dsp_, &slot.block) != 1)
            return VSS_OK;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            slot.stage = Stage::Spectrum;
            spectrumQueue_.push_back(&slot);
            ++submitted_;
        }
        stageQueued_.notify_one();
        if (uint32_t r = EmitFinished(output, false))
            return r;
        Sleep(0);  // let the host's other threads run during a long encode
    }
}

uint32_t ParallelAnalysis::Drain(Output& output)
{
    while (emitted_ < submitted_) {
        if (uint32_t r = EmitFinished(output, true))
            return r;
    }
    return VSS_OK;
}
