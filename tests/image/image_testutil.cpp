/*
 * Supplies the image tests with a shared arena, images laid over guarded random memory, and layout
 * rules to check against. Canvas takes its row sizes from planesOf, places the planes in one
 * block, fills the block with random bytes and only then hands the addresses to the image. For
 * owned images, fillSlack marks the unused tail of the arena block before an operation and
 * slackIntact looks at it afterwards.
 */
#include "image/image_testutil.h"

#include <cstring>

namespace timg {

tav_Environment* arena() {
  static std::vector<uint8_t> buf(16u << 20);
  static tav_Environment env;
  // The comma expression constructs the environment once, on the first call; the statics are
  // initialised in this order, so the buffer exists by then.
  static bool made = (tav_construct_Environment(&env, buf.data(), (uint32_t)buf.size()), true);
  (void)made;
  return &env;
}

Planes planesOf(uint32_t f, int w, int h) {
  Planes p;
  // Halved sizes round up, so an odd last column or row still has a chroma sample: 5 gives 3.
  const int64_t hw = (w + 1) / 2, hh = (h + 1) / 2;
  p.rows[0] = h;
  if (f == 23 || f == 25 || f == 35) {
    p.count = 3;
    p.rowBytes[0] = w;
    p.rowBytes[1] = p.rowBytes[2] = f == 35 ? w : hw;
    p.rows[1] = p.rows[2] = f == 25 ? hh : h;
  } else if (f == 24 || f == 26 || f == 27 || f == 28) {
    p.count = 2;
    p.rowBytes[0] = w;
    p.rowBytes[1] = 2 * hw;
    p.rows[1] = (f == 26 || f == 28) ? hh : h;
  } else if (f == 0 || (f >= 40 && f <= 43) || (f >= 48 && f <= 55)) {
    p.rowBytes[0] = 2 * w;
  } else if (f == 1 || f == 2 || (f >= 29 && f <= 34)) {
    p.rowBytes[0] = 3 * w;
  } else if ((f >= 3 && f <= 14) || f == 57) {
    p.rowBytes[0] = 4 * w;
  } else if (f >= 15 && f <= 22) {
    p.rowBytes[0] = 4 * hw;
  } else if (f >= 44 && f <= 47) {
    // One extra byte for each started group of four pixels: 13 pixels take 13 + 4 = 17 bytes.
    p.rowBytes[0] = w + (w + 3) / 4;
  } else {
    // Any code not named above counts as one byte per pixel, including 58.
    p.rowBytes[0] = w;
  }
  return p;
}

Canvas::Canvas(uint32_t format, int w, int h, uint32_t seed, int pad) {
  pl = planesOf(format, w, h);
  const size_t guard = 64;
  // A guard precedes the first plane and follows each one. For format 26 at 6 x 4 with pad 3 the
  // planes start at 64 and 164 and the block has 246 bytes.
  size_t total = guard;
  for (int i = 0; i < pl.count; ++i) {
    pitch[i] = pl.rowBytes[i] + pad;
    off[i] = total;
    total += (size_t)(pitch[i] * pl.rows[i]) + guard;
  }
  // The block must have its final size before plane addresses are taken, since a later resize
  // could move it.
  mem.resize(total);
  std::mt19937 rng(seed);
  for (auto& b : mem) b = (uint8_t)rng();
  tav_construct_Image(&img, arena());
  uint32_t st;
  if (pl.count == 1) {
    tav_ImagePackedDesc d{&mem[off[0]], (uint32_t)pitch[0]};
    st = tav_Image_initWithPitch(&img, w, h, &d, format);
  } else if (pl.count == 2) {
    tav_ImageSemiplanarDesc d{&mem[off[0]], &mem[off[1]], (uint32_t)pitch[0], (uint32_t)pitch[1]};
    st = tav_Image_initWithPitch(&img, w, h, &d, format);
  } else {
    tav_ImagePlanarDesc d{&mem[off[0]], &mem[off[1]], &mem[off[2]],
                          (uint32_t)pitch[0], (uint32_t)pitch[1], (uint32_t)pitch[2]};
    st = tav_Image_initWithPitch(&img, w, h, &d, format);
  }
  if (st != 0) std::abort();
}

static size_t payloadOf(const tav_Image& im) {
  // Valid only for an owned image with a block: the word 8 bytes before plane0 holds the block
  // size including that 8-byte header, with the lowest bit used as a flag. A word of 41 means 40
  // bytes, 32 of them payload.
  uint32_t sizeWord;
  std::memcpy(&sizeWord, im.plane0 - 8, 4);
  return (sizeWord & ~1u) - 8;
}

void fillSlack(const tav_Image& im, size_t used) {
  // The value depends on the index, so a run of one repeated byte written here cannot pass as the
  // pattern.
  for (size_t i = used; i < payloadOf(im); ++i) im.plane0[i] = (uint8_t)(0xA5 ^ i);
}

bool slackIntact(const tav_Image& im, size_t used) {
  for (size_t i = used; i < payloadOf(im); ++i)
    if (im.plane0[i] != (uint8_t)(0xA5 ^ i)) return false;
  return true;
}

std::string firstDiff(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  // Comparing sizes first keeps the loop within both vectors.
  if (got.size() != want.size()) return "size differs";
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i])
      return "byte " + std::to_string(i) + ": got " + std::to_string(got[i]) + " want " + std::to_string(want[i]);
  return "";
}

void fourBytePositions(uint32_t f, int* b, int* g, int* r, int* a) {
  static const char* names[12] = {"BGRA", "BRGA", "GBRA", "GRBA", "RBGA", "RGBA",
                                  "ABGR", "ABRG", "AGBR", "AGRB", "ARBG", "ARGB"};
  // Requires f in 3..14. Format 8 picks "RGBA", which gives r = 0, g = 1, b = 2, a = 3.
  const char* n = names[f - 3];
  for (int i = 0; i < 4; ++i) {
    if (n[i] == 'B') *b = i;
    if (n[i] == 'G') *g = i;
    if (n[i] == 'R') *r = i;
    if (n[i] == 'A') *a = i;
  }
}

}  // namespace timg
