// Throughput of the format converter against libyuv's matching full-range
// conversions on 12-megapixel pictures, in megapixels per second ("items"):
// NV21 to RGBA8888 and RGB565, RGB888 to NV21 and NV12, NV12 to NV21.
// libyuv's NV12 entries with the mirrored matrix serve NV21 sources (their
// red and blue come out exchanged; the work is the same).
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <cstring>

#include "jpeg/base/tav_qjx_image.h"
#include "jpeg/convert/tav_qjx_image_converter.h"

namespace {

constexpr int kW = 4000, kH = 3000;

struct Img {
  tav_qjx_Image im;
  Img(int w, int h, uint32_t f) {
    tav_qjx_construct_Image(&im, nullptr);
    tav_qjx_Image_init(&im, w, h, nullptr, f);
    uint8_t *p = im.plane0;
    const uint32_t n = tav_qjx_Image_getSize(w, h, f, 0);
    for (uint32_t i = 0; i < n; i++) p[i] = uint8_t(i * 7 + (i >> 12));
  }
  ~Img() { tav_qjx_Image_init(&im, 0, 0, nullptr, 255); }
};

// Arguments: destination format, source format, interpolation, degrees.
void Converter(benchmark::State &state) {
  const uint32_t dstF = uint32_t(state.range(0)), srcF = uint32_t(state.range(1));
  const int32_t interp = int32_t(state.range(2)), deg = int32_t(state.range(3));
  Img src(kW, kH, srcF), dst(deg % 180 ? kH : kW, deg % 180 ? kW : kH, dstF);
  tav_qjx_ImageConverter c;
  tav_qjx_construct_ImageConverter(&c, nullptr);
  tav_qjx_ImageConverter_init(&c, dstF, srcF, deg, 0, interp, nullptr);
  c.srcWidth = kW, c.srcHeight = kH;
  const int32_t rect[4] = {};
  for (auto _ : state) {
    tav_qjx_ImageConverter_convert(&c, &dst.im, &src.im, rect, 32768, 32768, 0, 0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(Converter)
    ->ArgNames({"dst", "src", "interp", "deg"})
    ->Args({8, 28, 0, 0})  // NV21 to RGBA8888
    ->Args({8, 28, 1, 0})
    ->Args({8, 28, 0, 90})
    ->Args({0, 28, 0, 0})  // NV21 to RGB565
    ->Args({28, 1, 0, 0})  // RGB888 to NV21
    ->Args({26, 1, 0, 0})  // RGB888 to NV12
    ->Args({28, 26, 0, 0})  // YUV 4:2:0 (NV12) to NV21
    ->Unit(benchmark::kMillisecond);

void LibyuvNv21ToRgba(benchmark::State &state) {
  Img src(kW, kH, 28), dst(kW, kH, 8);
  for (auto _ : state) {
    libyuv::NV12ToARGBMatrix(src.im.plane0, int(src.im.pitch0), src.im.plane1, int(src.im.pitch1),
                             dst.im.plane0, int(dst.im.pitch0), &libyuv::kYvuJPEGConstants, kW, kH);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(LibyuvNv21ToRgba)->Unit(benchmark::kMillisecond);

void LibyuvNv21ToRgb565(benchmark::State &state) {
  Img src(kW, kH, 28), dst(kW, kH, 0);
  for (auto _ : state) {
    libyuv::NV12ToRGB565Matrix(src.im.plane0, int(src.im.pitch0), src.im.plane1, int(src.im.pitch1),
                               dst.im.plane0, int(dst.im.pitch0), &libyuv::kYvuJPEGConstants, kW, kH);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(LibyuvNv21ToRgb565)->Unit(benchmark::kMillisecond);

// libyuv's RAW is R, G, B in memory, the converter's RGB888.
void LibyuvRgb888ToNv21(benchmark::State &state) {
  Img src(kW, kH, 1), dst(kW, kH, 28);
  for (auto _ : state) {
    libyuv::RAWToJNV21(src.im.plane0, int(src.im.pitch0), dst.im.plane0, int(dst.im.pitch0),
                       dst.im.plane1, int(dst.im.pitch1), kW, kH);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(LibyuvRgb888ToNv21)->Unit(benchmark::kMillisecond);

void LibyuvNv12ToNv21(benchmark::State &state) {
  Img src(kW, kH, 26), dst(kW, kH, 28);
  for (auto _ : state) {
    libyuv::NV21ToNV12(src.im.plane0, int(src.im.pitch0), src.im.plane1, int(src.im.pitch1), dst.im.plane0,
                       int(dst.im.pitch0), dst.im.plane1, int(dst.im.pitch1), kW, kH);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(LibyuvNv12ToNv21)->Unit(benchmark::kMillisecond);

}  // namespace
