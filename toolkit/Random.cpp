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
        return std::uint32_t(std::uint64_t(now.tv_sec) * 1000u + std::uint64_t(now.tv_nsec) / 1000000u);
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
    // A full-period linear congruential step; the high bits of the product of the new seed
    // and the range pick the result, which spreads the seeds evenly over the range.
    seed = seed * 134775813u + 1u;
    return int((std::uint64_t(seed) * std::uint32_t(range)) >> 32);
}
