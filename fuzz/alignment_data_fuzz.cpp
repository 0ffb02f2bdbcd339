// Fuzzes the alignment-data loader through setAlignmentData on one capture
// context. The first byte chooses whether the rest is handed over as it is
// (enciphered noise) or enciphered first with the context's key, so that the
// checks and the loader see the fuzzer's own plain bytes. The data sit in an
// exactly sized heap copy, so any read past them is caught. An accepted blob
// must come back out of getAlignmentData and load again into the same state;
// a refused one changes nothing, unless the panorama object failed part way
// through loading it, which leaves the context without loaded data. A loaded
// blob is then made into an output picture with getImage over a rectangle
// taken from the input's last 8 bytes (inverted ones included, which must be
// refused as bad arguments), into an exactly sized picture.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "interface/tav_if_metadata.h"

namespace {

// One context for the whole run; finalized (its worker stopped) before its
// work buffer goes at exit.
struct Holder {
  std::vector<uint8_t> buffer;
  tavrel_VeltiScope* ctx = nullptr;
  Holder() {
    tavrel_VeltiScopeInitParam p{};
    p.format = "YUV420_SEMIPLANAR";
    p.input_width = 640;
    p.input_height = 480;
    p.input_angle_of_view_degree = 60.0;
    p.still_angle_of_view_degree = 60.0;
    buffer.resize(tavrel_VeltiScope_getBufferSize(&p));
    if (tavrel_VeltiScope_initialize(&ctx, buffer.data(), (int32_t)buffer.size(), &p) != 0) std::abort();
  }
  ~Holder() { tavrel_VeltiScope_finalize(&ctx); }
};

tavrel_VeltiScope* context() {
  static Holder holder;
  return holder.ctx;
}

std::vector<uint8_t> current(tavrel_VeltiScopeHandle h) {
  uint32_t size = 0;
  if (tavrel_VeltiScope_getAlignmentDataSize(h, &size) != 0) std::abort();
  std::vector<uint8_t> b(size);
  if (tavrel_VeltiScope_getAlignmentData(h, b.data(), size) != 0) std::abort();
  return b;
}

// getImage of the loaded data into a 96 x 64 picture (its two planes in one
// exactly sized block) over the rectangle of four signed 16-bit values.
void output(tavrel_VeltiScopeHandle h, const uint8_t* r) {
  int32_t rect[4];
  for (int i = 0; i < 4; ++i) rect[i] = (int16_t)(r[2 * i] | r[2 * i + 1] << 8);
  const bool inverted = rect[2] < rect[0] || rect[3] < rect[1];
  const uint32_t w = 96, hgt = 64;
  uint8_t* pixels = static_cast<uint8_t*>(malloc(w * hgt * 3 / 2));
  RawImage out{w, hgt, pixels, pixels + w * hgt, nullptr};
  const uint32_t st = tavrel_VeltiScope_getImage(h, &out, rect);
  free(pixels);
  if (inverted && st != 0x80000001u) std::abort();
  if (st == 0 && (rect[2] < rect[0] || rect[3] < rect[1])) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Up to 16 frames.
  if (size < 1 || size > 1 + 24 + 100 * 16 + 4) return 0;
  tavrel_VeltiScope* ctx = context();
  tavrel_VeltiScopeHandle h = &ctx;
  const uint32_t n = (uint32_t)(size - 1);
  uint8_t* blob = static_cast<uint8_t*>(malloc(n ? n : 1));
  if (n) std::memcpy(blob, data + 1, n);
  if ((data[0] & 1) && n % 8 == 0) tav_Panorama4_cipherAlignmentData(&ctx->panorama, blob, n, 1);
  const std::vector<uint8_t> before = current(h);
  const uint32_t state = ctx->state;
  const uint32_t st = tavrel_VeltiScope_setAlignmentData(h, n ? blob : nullptr, n, data[0] & 2);
  free(blob);
  if (st != 0) {
    // Refused: nothing changed, or the object could not take a blob that
    // passed the checks and the context holds no loaded data.
    const bool unchanged = ctx->state == state && current(h) == before;
    if (!unchanged && (ctx->state & TAV_IF_STATE_LOADED)) std::abort();
    return 0;
  }
  if (!(ctx->state & TAV_IF_STATE_LOADED)) std::abort();
  const std::vector<uint8_t> after = current(h);
  if (after.size() != n || tavrel_VeltiScope_setAlignmentData(h, after.data(), n, 0) != 0 || current(h) != after)
    std::abort();
  output(h, data + size - 8);
  return 0;
}
