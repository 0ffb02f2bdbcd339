// Mersenne Twister (MT19937 and MT11213B) with its own seeding: the state
// words are drawn through a table of 4096 words filled from a quadratic map.
#include "foundation/tav_random_number.h"

namespace {

// Has to stay 2^12, because init picks table words with x >> 20, which ranges from 0 to 4095.
constexpr uint32_t kSeedTableWords = 4096;

// 2x^2 + 3x + 1 modulo 2^32.
inline uint32_t seedMap(uint32_t x) { return 2u * x * x + 3u * x + 1u; }

struct Params {
  uint32_t n, m, r, a, u, s, b, t, c, l;
};
constexpr Params kMT11213B = {351, 175, 19, 0xCCAB8EE7u, 11, 7, 0x31B6AB00u, 15, 0xFFE50000u, 17};
constexpr Params kMT19937 = {624, 397, 31, 0x9908B0DFu, 11, 7, 0x9D2C5680u, 15, 0xEFC60000u, 18};

// Frees through rng->heap, so that field must still name the heap the state came from. Clearing
// the pointer makes a second call do nothing.
void releaseState(tav_RandomNumber* rng) {
  if (rng->state) tav_Heap2_free(rng->heap, rng->state);
  rng->state = nullptr;
}

}  // namespace

extern "C" {

uint32_t tav_construct_RandomNumber(tav_RandomNumber* rng, tav_Environment* heap) {
  if (!rng) return TAV_E_INVALID_ARG;
  *rng = tav_RandomNumber{};
  // Callers who want the other parameter set write 0 here before init, which reads the mode.
  rng->mode = 1;
  rng->heap = heap;
  return TAV_OK;
}

uint32_t tav_destruct_RandomNumber(tav_RandomNumber* rng) {
  if (!rng) return TAV_E_INVALID_ARG;
  releaseState(rng);
  return TAV_OK;
}

uint32_t tav_RandomNumber_init(tav_RandomNumber* rng, uint32_t seed) {
  if (!rng) return TAV_E_INVALID_ARG;
  if (rng->mode > 1) return TAV_ERROR;
  // The old block goes before n changes, so n never describes a block of another length.
  releaseState(rng);
  const Params& p = rng->mode == 1 ? kMT19937 : kMT11213B;
  rng->w = 32;
  rng->n = p.n;
  rng->m = p.m;
  rng->r = p.r;
  // r = 31 gives 0x7FFFFFFF here and 0x80000000 as the upper mask.
  rng->lowerMask = (1u << p.r) - 1u;
  rng->upperMask = ~rng->lowerMask;
  rng->u = p.u;
  rng->l = p.l;
  rng->s = p.s;
  rng->t = p.t;
  rng->a = p.a;
  rng->b = p.b;
  rng->c = p.c;
  rng->index = 0;

  uint32_t* state = static_cast<uint32_t*>(tav_Heap2_malloc(rng->heap, p.n * 4));
  if (!state) return TAV_E_NO_MEMORY;
  uint32_t* table = static_cast<uint32_t*>(tav_Heap2_malloc(rng->heap, kSeedTableWords * 4));
  if (!table) {
    // Unseeded words would make the output depend on whatever the arena held.
    tav_Heap2_free(rng->heap, state);
    return TAV_E_NO_MEMORY;
  }
  uint32_t x = seed;
  for (uint32_t i = 0; i < kSeedTableWords; ++i) {
    uint32_t y = seedMap(x);
    // The low k bits of the map depend only on the low k bits of its input, so both halves are
    // taken from upper 16 bits. Each round advances the map twice.
    table[i] = (y & 0xFFFF0000u) | (x >> 16);
    x = seedMap(y);
  }
  for (uint32_t i = 0; i < p.n; ++i) {
    state[i] = table[x >> 20];
    x = seedMap(x);
  }
  tav_Heap2_free(rng->heap, table);
  rng->state = state;
  return TAV_OK;
}

uint32_t tav_RandomNumber_get(tav_RandomNumber* rng) {
  if (!rng || !rng->state || rng->n == 0) return 0;
  uint32_t n = rng->n;
  uint32_t i = rng->index % n;
  uint32_t* st = rng->state;
  // Twists one word per call, in place. Indices wrap: with n = 624 and i = 623 the partners are
  // words 0 and 396.
  uint32_t y = (st[i] & rng->upperMask) | (st[(i + 1) % n] & rng->lowerMask);
  uint32_t v = (y >> 1) ^ ((y & 1u) ? rng->a : 0u);
  st[i] = v ^ st[(i + rng->m) % n];
  uint32_t z = st[i];
  // Tempering works on the copy z; the stored word stays untempered for later twists.
  z ^= z >> rng->u;
  z ^= (z << rng->s) & rng->b;
  z ^= (z << rng->t) & rng->c;
  z ^= z >> rng->l;
  rng->index = (i + 1) % n;
  return z;
}

}  // extern "C"
