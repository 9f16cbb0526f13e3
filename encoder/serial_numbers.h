// Ogg stream serial numbers. Every pass in a process gets a different one, so
// files encoded at the same time can be concatenated into a chained stream;
// across processes they are as unlikely to meet as two random 32-bit draws.
#pragma once

#include <atomic>
#include <cstdint>

// A sequence of serial numbers: the 32-bit mix of base + n for the n-th draw.
// The mix is a bijection of 32-bit values, so the first 2^32 draws of one
// sequence are all different; draws from several threads are safe.
class SerialNumberSequence {
public:
    explicit SerialNumberSequence(uint32_t base) : next_(base) {}
    SerialNumberSequence(const SerialNumberSequence&) = delete;
    SerialNumberSequence& operator=(const SerialNumberSequence&) = delete;

    uint32_t Next() { return MixSerial(next_.fetch_add(1, std::memory_order_relaxed)); }

    // The bijective mix (two multiply-xorshift rounds; odd multipliers and
    // xorshifts are each invertible, so distinct inputs give distinct outputs).
    static uint32_t MixSerial(uint32_t value);

private:
    std::atomic<uint32_t> next_;
};

// The process's sequence, its base drawn once from the system's random source.
uint32_t DrawSerialNumber();
