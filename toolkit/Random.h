#pragma once
// The process's pseudo-random generator and the fast clock it is seeded from. One generator,
// a 32-bit seed, evenly spread results.

#include <cstdint>

// The low 32 bits of the system's high-resolution monotonic clock, or of the milliseconds since
// the system started where there is no such clock.
std::uint32_t HighResolutionCounterLow32();

void SetRandSeed(std::uint32_t seed);
std::uint32_t RandSeed();

// A whole number from 0 to range - 1, each equally likely over all seeds, and unrelated for
// seeds close together. Advances the seed.
int Random(int range);
