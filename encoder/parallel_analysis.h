// The analysis of one stream's blocks on several threads, with the packets
// the one-thread pass gives. The calling thread blocks out of the dsp state
// into a ring of blocks (the envelope search is sequential), workers take
// each block's spectrum and encode stages (vorbis_parallel.h), the carried
// peak is handed from block to block in block order by whichever thread
// finishes a spectrum, and the calling thread hands every finished block to
// the bitrate manager and the stream in block order. Memory is bounded by the
// ring: a block is blocked out again only after its packets went out.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "encoder/vorbis_api.h"

class ParallelAnalysis {
public:
    // Takes one analysed block's packets out through the bitrate manager, on
    // the calling thread, in block order. Nonzero ends the pass with that
    // result.
    class Output {
    public:
        virtual uint32_t Emit(vorbis_block* block) = 0;

    protected:
        ~Output() = default;
    };

    // Sets up the ring and starts threads - 1 workers (StagedAnalysis(vorbis)
    // must hold); the calling thread
    // is the last one, and runs stages itself whenever it waits. A worker
    // the system refuses to start only means fewer workers.
    ParallelAnalysis(const VorbisApi& vorbis, vorbis_dsp_state* dsp, int threads);
    // Stops the workers once their current stage ends, joins them and
    // releases every block, whatever state the stream is in.
    ~ParallelAnalysis();
    ParallelAnalysis(const ParallelAnalysis&) = delete;
    ParallelAnalysis& operator=(const ParallelAnalysis&) = delete;

    // False when a block could not be set up; then nothing else may be called.
    bool ok() const { return ok_; }

    // Blocks out everything the dsp state holds now, handing each block to
    // the workers and giving the host's other threads a turn after each, and
    // emits the blocks that are finished. 0, VSS_E_FAIL when a stage failed,
    // or the first nonzero Emit result.
    uint32_t BlockOut(Output& output);
    // Waits for every block handed out and emits them all; the same results.
    uint32_t Drain(Output& output);

private:
    enum class Stage { Free, Spectrum, Spectral, Encode, Done };
    struct Slot {
        vorbis_block block{};
        bool live = false;  // block_init succeeded
        Stage stage = Stage::Free;
    };

    Slot& At(uint64_t sequence) { return *ring_[sequence % ring_.size()]; }
    void Work();
    // Runs one queued stage with the lock released; false when none is queued.
    bool RunOne(std::unique_lock<std::mutex>& lock, std::vector<float>& fftWork);
    void CarryPeaksLocked();
    // The library's stages: spectrum or encode, and the carried peak.
    int RunStage(vorbis_block* block, bool spectrum, float* fftWork) const;
    float CarryPeak(vorbis_block* block, const float* previous) const;
    // Emits the oldest block once it is done (waiting for it when `wait`),
    // and every finished block after it.
    uint32_t EmitFinished(Output& output, bool wait);

    const VorbisApi& vorbis_;
    vorbis_dsp_state* dsp_;
    std::vector<std::unique_ptr<Slot>> ring_;
    bool ok_ = true;

    std::mutex mutex_;
    // Each wakes only the threads that can act on it: a queued stage one
    // worker, the oldest block done the calling thread.
    std::condition_variable stageQueued_;  // or stop, or a stage failed
    std::condition_variable oldestDone_;   // or a stage failed
    std::deque<Slot*> spectrumQueue_;
    std::deque<Slot*> encodeQueue_;
    uint64_t submitted_ = 0;  // blocks handed out
    uint64_t carried_ = 0;    // blocks whose carried peak is set
    uint64_t emitted_ = 0;    // blocks whose packets went out
    float peak_ = 0.f;        // the carried peak after block carried_ - 1
    bool failed_ = false;
    bool stop_ = false;

    std::vector<float> callerFftWork_;
    std::vector<std::thread> workers_;
};
