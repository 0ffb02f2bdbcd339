// 64-bit Feistel block cipher in the structure of Blowfish, with its own key
// schedule.
#include "foundation/tav_cipher.h"

#include "foundation/tav_memory.h"

namespace {

constexpr uint32_t kSBoxWords = 4 * 256;

// Wraps modulo 2^32. One of x and x + 1 is even, so the result is always odd; 5 gives 31.
inline uint32_t quadraticMap(uint32_t x) { return x * (x + 1u) + 1u; }

// The key schedule's two streams: key bytes read cyclically, and mask words
// made of the top bytes of successive generator states.
struct KeyStream {
  const uint8_t* key;
  uint32_t length;
  uint32_t pos = 0;
  // Packs the first byte highest and carries on where the last word stopped: for the key 01 02 03
  // 04 05 the first words are 0x01020304 and 0x05010203. The position would not wrap for a length
  // of 0, which tav_Cipher_init rules out.
  uint32_t nextWord() {
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) {
      w = (w << 8) | key[pos];
      pos = pos + 1 == length ? 0 : pos + 1;
    }
    return w;
  }
};

struct MaskStream {
  uint32_t x;
  uint32_t nextState() { return x = quadraticMap(x); }
  uint32_t nextWord() {
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w = (w << 8) | (nextState() >> 24);
    return w;
  }
};

}  // namespace

extern "C" {

uint32_t tav_construct_Cipher(tav_Cipher* cipher, tav_Environment* heap) {
  if (!cipher) return TAV_E_INVALID_ARG;
  *cipher = tav_Cipher{};
  cipher->rounds = 16;
  cipher->heap = heap;
  return TAV_OK;
}

// Leaves rounds and heap in place, so the cipher can take a new key afterwards; the cleared
// pointers keep a second call from freeing twice.
uint32_t tav_Cipher_memClear(tav_Cipher* cipher) {
  if (!cipher) return TAV_E_INVALID_ARG;
  if (cipher->p) tav_Heap2_free(cipher->heap, cipher->p);
  if (cipher->s) tav_Heap2_free(cipher->heap, cipher->s);
  cipher->p = nullptr;
  cipher->s = nullptr;
  return TAV_OK;
}

uint32_t tav_destruct_Cipher(tav_Cipher* cipher) { return tav_Cipher_memClear(cipher); }

uint32_t tav_Cipher_roundFunction(const tav_Cipher* cipher, uint32_t x) {
  const uint32_t* s = cipher->s;
  // For x = 0x01020304 this reads s[1], s[258], s[515] and s[772], one entry from each box. The
  // tables must exist, as nothing is checked here.
  return ((s[x >> 24] + s[256 + ((x >> 16) & 255)]) ^ s[512 + ((x >> 8) & 255)]) + s[768 + (x & 255)];
}

uint32_t tav_Cipher_encipher(tav_Cipher* cipher, uint32_t* left, uint32_t* right) {
  if (!cipher || !left || !right) return TAV_E_INVALID_ARG;
  if (!cipher->p || !cipher->s) return TAV_E_INVALID_STATE;
  uint32_t l = *left, r = *right;
  // With 16 rounds the loop uses p[0] to p[15], leaving p[16] and p[17] for the two halves after
  // it.
  for (uint32_t i = 0; i < cipher->rounds; ++i) {
    l ^= cipher->p[i];
    r ^= tav_Cipher_roundFunction(cipher, l);
    uint32_t t = l;
    l = r;
    r = t;
  }
  uint32_t t = l;  // undo the last exchange
  l = r;
  r = t;
  r ^= cipher->p[cipher->rounds];
  l ^= cipher->p[cipher->rounds + 1];
  *left = l;
  *right = r;
  return TAV_OK;
}

uint32_t tav_Cipher_decipher(tav_Cipher* cipher, uint32_t* left, uint32_t* right) {
  if (!cipher || !left || !right) return TAV_E_INVALID_ARG;
  if (!cipher->p || !cipher->s) return TAV_E_INVALID_STATE;
  uint32_t l = *left, r = *right;
  // The same network with the P-array read backwards: for 16 rounds p[17] down to p[2] here, then
  // p[1] and p[0] below. The round function needs no inverse, since repeating an XOR undoes it.
  for (uint32_t i = cipher->rounds + 1; i > 1; --i) {
    l ^= cipher->p[i];
    r ^= tav_Cipher_roundFunction(cipher, l);
    uint32_t t = l;
    l = r;
    r = t;
  }
  uint32_t t = l;
  l = r;
  r = t;
  r ^= cipher->p[1];
  l ^= cipher->p[0];
  *left = l;
  *right = r;
  return TAV_OK;
}

uint32_t tav_Cipher_init(tav_Cipher* cipher, uint32_t keyLength, const uint8_t* key) {
  if (!cipher) return TAV_E_INVALID_ARG;
  tav_Cipher_memClear(cipher);
  // Bounds the table size before it is computed: at most 1026 words, or 4104 bytes.
  if (cipher->rounds == 0 || cipher->rounds > 1024) return TAV_E_INVALID_ARG;
  uint32_t pWords = cipher->rounds + 2;
  cipher->p = static_cast<uint32_t*>(tav_Heap2_malloc(cipher->heap, pWords * 4));
  cipher->s = static_cast<uint32_t*>(tav_Heap2_malloc(cipher->heap, kSBoxWords * 4));
  if (!cipher->p || !cipher->s) {
    tav_Cipher_memClear(cipher);
    return TAV_E_NO_MEMORY;
  }
  if (keyLength < 4 || keyLength > 16 || !key) {
    // Tables without a schedule would encipher data that no key can recover.
    tav_Cipher_memClear(cipher);
    return TAV_E_INVALID_ARG;
  }

  KeyStream keys{key, keyLength};
  // The start depends on the key's length alone; its bytes enter through the XOR in fill.
  MaskStream masks{quadraticMap(quadraticMap(keyLength * TAV_CIPHER_SEED_MULTIPLIER) ^ TAV_CIPHER_SEED_MIX)};
  uint32_t lastMask = 0;
  auto fill = [&](uint32_t* words, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      lastMask = masks.nextWord();
      words[i] = keys.nextWord() ^ lastMask;
    }
  };
  fill(cipher->p, pWords);
  fill(cipher->s, kSBoxWords);

  uint32_t l = masks.nextState(), r = lastMask;
  // Chains one block through the cipher while its tables are being replaced, so each result
  // depends on those already written. P must go before S and the words in ascending order, or the
  // same key yields other tables. With 16 rounds this takes 9 calls for P and 512 for S.
  auto rekey = [&](uint32_t* words, uint32_t count) {
    for (uint32_t i = 0; i + 1 < count; i += 2) {
      tav_Cipher_encipher(cipher, &l, &r);
      words[i] = l;
      words[i + 1] = r;
    }
  };
  rekey(cipher->p, pWords);
  rekey(cipher->s, kSBoxWords);
  return TAV_OK;
}

}  // extern "C"
