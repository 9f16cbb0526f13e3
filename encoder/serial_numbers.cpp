#include "encoder/serial_numbers.h"

#include <chrono>
#include <random>

namespace {

// The system's random source; where it is missing, the clock and an address
// (which differs between processes with address-space randomisation).
uint32_t RandomBase()
{
    try {
        std::random_device device;
        return device();
    } catch (const std::exception&) {
        const auto ticks = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        static int marker;
        const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&marker));
        const uint64_t mixed = ticks ^ (address << 16) ^ (address >> 16);
        return static_cast<uint32_t>(mixed ^ (mixed >> 32));
    }
}

}  // namespace

uint32_t SerialNumberSequence::MixSerial(uint32_t value)
{
    value ^= value >> 16;
    value *= 0x7FEB352Du;
    value ^= value >> 15;
    value *= 0x846CA68Bu;
    value ^= value >> 16;
    return value;
}

uint32_t DrawSerialNumber()
{
    // Initialised once, thread-safely, on the first pass.
    static SerialNumberSequence sequence(RandomBase());
    return sequence.Next();
}
