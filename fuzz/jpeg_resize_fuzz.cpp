// Drives the expander and the reducer with arbitrary formats, sizes,
// rectangles, scales, offsets, rotations and usable source sizes over images
// whose blocks are sized exactly by the size query: any read or write outside
// a plane shows under ASan.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "jpeg/base/tav_qjx_environment.h"
#include "jpeg/base/tav_qjx_image.h"
#include "jpeg/resize/tav_qjx_image_size_expander.h"
#include "jpeg/resize/tav_qjx_image_size_reducer.h"

namespace {

// Takes values off the front of the input. When fewer bytes are left than the type needs, the
// missing ones stay zero and n stops at 0, so short inputs still give a full set of parameters.
// The memcpy allows reads at unaligned positions.
struct Reader {
  const uint8_t *p;
  size_t n;
  template <class T>
  T get() {
    T v{};
    const size_t k = n < sizeof(T) ? n : sizeof(T);
    std::memcpy(&v, p, k);
    p += k;
    n -= k;
    return v;
  }
};

const uint32_t kFormats[] = {0, 1, 2, 3, 8, 14, 15, 17, 20, 22, 23, 24, 25, 26, 27, 28, 29, 34};

}  // namespace

// One call makes one resize. A first byte of 73 picks the expander with alg 0 and format 1 (73 %
// 18 is 1), and its bit 6 turns dithering on.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Reader in{data, size};
  const uint8_t sel = in.get<uint8_t>();
  const uint32_t format = kFormats[sel % (sizeof(kFormats) / sizeof(kFormats[0]))];
  const bool reducer = (sel & 0x80) != 0;
  const int alg = (sel >> 5) & 1;
  const bool dither = ((sel >> 6) & 1) && format == 1;
  const uint8_t dims = in.get<uint8_t>(), dims2 = in.get<uint8_t>();
  // Each nibble gives a side of 1 to 16, never 0: dims 0x3F makes a source 16 wide and 4 high.
  const int sw = 1 + (dims & 15), sh = 1 + (dims >> 4), dw = 1 + (dims2 & 15), dh = 1 + (dims2 >> 4);
  tav_qjx_Environment env;
  tav_qjx_construct_Environment(&env, nullptr, 0);
  // Read even when dithering is off, so that the fields after it keep their place in the input.
  env.ditherAmplitude = in.get<int32_t>();
  tav_qjx_Image src, dst;
  tav_qjx_construct_Image(&src, &env);
  tav_qjx_construct_Image(&dst, &env);
  tav_qjx_Image_init(&src, sw, sh, nullptr, format);
  // Dithering goes from format 1 to format 0, so only then do the two images differ in format.
  tav_qjx_Image_init(&dst, dw, dh, nullptr, dither ? 0 : format);
  const uint32_t srcBytes = tav_qjx_Image_getSize(sw, sh, format, 0);
  // Fills the full queried size from plane0 on, which relies on all planes lying in one block.
  for (uint32_t i = 0; i < srcBytes; i++) src.plane0[i] = uint8_t(i * 131 + sel);
  int32_t rect[4];
  // Signed bytes let the rectangle start below zero or reach far beyond an image of at most 16 x
  // 16.
  for (int32_t &r : rect) r = in.get<int8_t>();
  const uint32_t rotation = in.get<uint8_t>() % 5;
  const int32_t mode = in.get<uint8_t>() % 6;
  const int32_t usableW = in.get<int8_t>(), usableH = in.get<int8_t>();
  if (reducer) {
    tav_qjx_ImageSizeReducer r;
    tav_qjx_construct_ImageSizeReducer(&r, &env);
    r.dither = dither ? 1 : 0;
    tav_qjx_ImageSizeReducer_init(&r, format, in.get<uint8_t>() % 20, mode);
    r.rotation = rotation, r.srcWidth = usableW, r.srcHeight = usableH;
    // Values are read into variables first because the order in which call arguments are evaluated
    // is unspecified; no call may hold more than one get().
    const int32_t rx = in.get<int32_t>(), ry = in.get<int32_t>();
    const int32_t ox = in.get<int32_t>(), oy = in.get<int32_t>();
    tav_qjx_ImageSizeReducer_reduce2(&r, &dst, &src, rect, rx, ry, ox, oy, in.get<uint8_t>() % 4);
    tav_qjx_destruct_ImageSizeReducer(&r);
  } else {
    tav_qjx_ImageSizeExpander e;
    tav_qjx_construct_ImageSizeExpander(&e, &env);
    e.dither = dither ? 1 : 0;
    tav_qjx_ImageSizeExpander_init(&e, format, alg, mode);
    e.rotation = rotation, e.srcWidth = usableW, e.srcHeight = usableH;
    e.alignWidth = in.get<int16_t>(), e.alignHeight = in.get<int16_t>();
    const int32_t sx = in.get<int32_t>(), sy = in.get<int32_t>();
    // The expander's offsets are 64 bits wide where the reducer's are 32, so the two branches use
    // up different amounts of input.
    const int64_t ox = in.get<int64_t>(), oy = in.get<int64_t>();
    tav_qjx_ImageSizeExpander_expand2(&e, &dst, &src, rect, sx, sy, ox, oy, in.get<uint8_t>() % 4);
  }
  tav_qjx_Image_init(&src, 0, 0, nullptr, 255);
  tav_qjx_Image_init(&dst, 0, 0, nullptr, 255);
  return 0;
}
