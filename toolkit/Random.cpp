#include "Random.h"

#include <ctime>

namespace {
std::uint32_t seed = 0;
}

std::uint32_t HighResolutionCounterLow32()
{
    timespec now{};
    if (::clock_gettime(CLOCK_MONOTONIC, &now) == 0)
        return std::uint32_t(std::uint64_t(now.tv_sec) * 1000000000u + std::uint64_t(now.tv_nsec));
    if (::clock_gettime(CLOCK_BOOTTIME, &now) == 0)
        return std::uint32_t(std::uint64_t(now.tv_sec) * 1000u +
                             std::uint64_t(now.tv_nsec) / 1000000u);
    return 0;
}

void SetRandSeed(std::uint32_t value)
{
    seed = value;
}

std::uint32_t RandSeed()
{
    return seed;
}

int Random(int range)
{
    if (range <= 0)
        return 0;
    // A full-period linear congruential step moves the seed on. The new seed is then scrambled
    // by an invertible 32-bit mix before the high bits of its product with the range pick the
    // result. Without the mix, seeds a little apart give numbers a little apart, and clock
    // readings taken at nearly even spacing come out in clusters; with it, nearby seeds give
    // unrelated numbers. The mix hits every 32-bit value exactly once, so each result still has
    // the same share of all seeds.
    seed = seed * 134775813u + 1u;
    std::uint32_t x = seed;
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return int((std::uint64_t(x) * std::uint32_t(range)) >> 32);
}
