// Mersenne Twister generator with its own seeding.
#pragma once
#include <cstdint>
#include "foundation/tav_heap2.h"

extern "C" {

struct tav_RandomNumber {
  uint32_t w;  // word size (32)
  uint32_t n;  // degree: number of state words
  uint32_t m;  // middle distance
  uint32_t r;  // split point of the upper and lower masks
  uint32_t upperMask;
  uint32_t lowerMask;
  uint32_t u, l, s, t;  // tempering shifts
  uint32_t a;           // twist matrix word
  uint32_t b, c;        // tempering masks
  uint32_t index;       // the next state word
  uint32_t* state;      // arena block of n words
  uint32_t mode;        // 1: MT19937 (after construction), 0: MT11213B
  tav_Environment* heap;
};

uint32_t tav_construct_RandomNumber(tav_RandomNumber* rng, tav_Environment* heap);
uint32_t tav_destruct_RandomNumber(tav_RandomNumber* rng);
// Sets up the parameter set of the mode and seeds the state from seed.
// TAV_ERROR for an unknown mode (nothing changed), TAV_E_NO_MEMORY when the
// state or the seeding table cannot be allocated (the generator is then
// without state and yields 0).
uint32_t tav_RandomNumber_init(tav_RandomNumber* rng, uint32_t seed);
// The next 32-bit output.
uint32_t tav_RandomNumber_get(tav_RandomNumber* rng);

}  // extern "C"
