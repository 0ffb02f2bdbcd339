// Throughput of the JPEG engine's resamplers in megapixels per second: the
// "items" counter is destination pixels for expansion, source pixels for
// reduction.
#include <benchmark/benchmark.h>

#include <cstring>

#include "jpeg/base/tav_qjx_image.h"
#include "jpeg/resize/tav_qjx_image_size_expander.h"
#include "jpeg/resize/tav_qjx_image_size_reducer.h"

namespace {

// Times the expander and the reducer on images filled with one constant byte. Img ties an image's
// pixels to a scope: its constructor allocates and fills them, and its destructor re-initialises
// the image to 0 x 0. Expand and Reduce turn their arguments into Q15 scales and a destination
// size, set up the resampler once, and repeat only the resampling call in the timed loop.
// ExpandArgs and ReduceArgs supply the argument lists.
struct Img {
  tav_qjx_Image im;
  Img(int w, int h, uint32_t f) {
    tav_qjx_construct_Image(&im, nullptr);
    tav_qjx_Image_init(&im, w, h, nullptr, f);
    std::memset(im.plane0, 0x5a, tav_qjx_Image_getSize(w, h, f, 0));
  }
  ~Img() { tav_qjx_Image_init(&im, 0, 0, nullptr, 255); }
};

// Arguments: source width, source height, destination width (logical),
// destination height (logical), format, algorithm, rotation.
void Expand(benchmark::State &state) {
  const int sw = int(state.range(0)), sh = int(state.range(1));
  const int lw = int(state.range(2)), lh = int(state.range(3));
  const uint32_t format = uint32_t(state.range(4));
  const int algorithm = int(state.range(5));
  const uint32_t rotation = uint32_t(state.range(6));
  Img src(sw, sh, format);
  // An odd rotation swaps the sides of the target: a logical 3840 x 2160 is stored as 2160 x 3840.
  Img dst((rotation & 1) ? lh : lw, (rotation & 1) ? lw : lh, format);
  tav_qjx_ImageSizeExpander e;
  tav_qjx_construct_ImageSizeExpander(&e, nullptr);
  tav_qjx_ImageSizeExpander_init(&e, format, algorithm, 0);
  e.srcWidth = sw, e.srcHeight = sh, e.rotation = rotation;
  // Q15 scales, 32768 being 1.0: 3840 from 1920 gives 65536, and 960 from 640 gives 49152. The
  // 64-bit product keeps a width of 65536 or more from overflowing.
  const int32_t sx = int32_t(int64_t(lw) * 32768 / sw), sy = int32_t(int64_t(lh) * 32768 / sh);
  const int32_t rect[4] = {0, 0, lw, lh};
  const bool odd = rotation & 1;
  for (auto _ : state) {
    // The rectangle stays in logical coordinates, while the two scales change places when the
    // rotation is odd.
    tav_qjx_ImageSizeExpander_expand2(&e, &dst.im, &src.im, rect, odd ? sy : sx, odd ? sx : sy,
                                      0, 0, 0);
    benchmark::DoNotOptimize(dst.im.plane0[0]);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(lw) * lh);
  state.SetLabel(std::string(format == 1 ? "RGB888" : "RGBA8888") + (algorithm ? " bilinear" : " nearest") +
                 " rot" + std::to_string(rotation));
}

void ExpandArgs(benchmark::internal::Benchmark *b) {
  for (int format : {1, 8})
    for (int algorithm : {0, 1})
      for (int rotation : {0, 1}) {
        b->Args({1920, 1080, 3840, 2160, format, algorithm, rotation});
        b->Args({640, 480, 960, 720, format, algorithm, rotation});
      }
}

BENCHMARK(Expand)->Apply(ExpandArgs)->Unit(benchmark::kMillisecond);

// Arguments: source width, source height, Q15 ratio, format (1 RGB888, 28 NV21).
void Reduce(benchmark::State &state) {
  const int sw = int(state.range(0)), sh = int(state.range(1));
  const int32_t ratio = int32_t(state.range(2));
  const uint32_t format = uint32_t(state.range(3));
  // Rounds up, so a ratio cut down to an integer still gives the intended size: 4000 * 1310 /
  // 32768 is 159.9 and becomes 160, and 3000 gives 120.
  const int dw = int((int64_t(sw) * ratio + 32767) >> 15), dh = int((int64_t(sh) * ratio + 32767) >> 15);
  Img src(sw, sh, format), dst(dw, dh, format);
  tav_qjx_ImageSizeReducer r;
  tav_qjx_construct_ImageSizeReducer(&r, nullptr);
  tav_qjx_ImageSizeReducer_init(&r, format, dw, 0);
  // Set by hand after init, which is given the destination width but not the source size.
  r.srcWidth = sw, r.srcHeight = sh;
  const int32_t rect[4] = {0, 0, dw, dh};
  for (auto _ : state) {
    tav_qjx_ImageSizeReducer_reduce2(&r, &dst.im, &src.im, rect, ratio, ratio, 0, 0, 0);
    benchmark::DoNotOptimize(dst.im.plane0[0]);
  }
  tav_qjx_destruct_ImageSizeReducer(&r);
  // Megapixels of the source per second: the work follows the source area.
  state.SetItemsProcessed(state.iterations() * int64_t(sw) * sh);
  state.SetLabel(std::string(format == 1 ? "RGB888" : "NV21") + " to " + std::to_string(dw) + "x" +
                 std::to_string(dh));
}

void ReduceArgs(benchmark::internal::Benchmark *b) {
  for (int format : {1, 28}) {
    // The three ratios reduce 4000 x 3000 to 160 x 120, 2000 x 1500 and 3600 x 2700: a strong
    // reduction, exactly one half, and about 0.9.
    b->Args({4000, 3000, 160 * 32768 / 4000, format});
    b->Args({4000, 3000, 16384, format});
    b->Args({4000, 3000, 29491, format});
  }
}

BENCHMARK(Reduce)->Apply(ReduceArgs)->Unit(benchmark::kMillisecond);

}  // namespace
