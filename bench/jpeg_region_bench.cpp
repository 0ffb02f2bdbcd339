// A 512 x 512 region of a 24-megapixel photograph (4:2:0 and 4:4:4, RGB888):
// decoded through a "JPM1" MCU index against decoding the whole picture and
// cropping. Both run on the same stream from memory; compare their times for
// the speed-up. The index is built once, outside the timing.
//
// Arguments: sampling (420 or 444), MCUs per index group (decoder group size).
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "jpeg/base/tav_qjx_image.h"
#include "jpeg/codec/io/tav_qjx_istream_memory.h"
#include "jpeg/codec/decode/tav_qjx_jpeg_dec.h"
#include "jpeg/codec/index/tav_qjx_jpeg_map.h"
#include "jpeg_photo.h"

namespace {

// Gets the same RGB888 region out of one JPEG in two ways and times each. indexOf fills an index
// by one decode in mode 3 and caches it; ThroughIndex hands that index back in mode 5 and reads
// only a rectangle, after regionMatches has compared its pixels with a whole decode. WholeThenCrop
// reads the full picture and copies the rows out. Each decode keeps one order of calls: header,
// moveToScanHead, begin, a read, end, with any setMode before header.
constexpr int kSide = 512, kLeft = 2741, kTop = 1733;  // a region off the MCU grid

struct Decoder {
  tav_qjx_Environment env;
  tav_qjx_IStreamMemory mem;
  tav_qjx_JpegDec dec;
  explicit Decoder(const std::vector<uint8_t> &jpeg) {
    // The environment comes first because the stream and the decoder are both constructed on it.
    tav_qjx_construct_Environment(&env, nullptr, 0);
    tav_qjx_construct_IStreamMemory(&mem, &env);
    tav_qjx_IStreamMemory_setMemory(&mem, jpeg.data(), jpeg.data() + jpeg.size());
    tav_qjx_construct_JpegDec(&dec, &env);
    tav_qjx_JpegDec_init(&dec, 16, 16);
  }
  ~Decoder() { tav_qjx_destruct_JpegDec(&dec); }
};

// The index of a photograph, built once by a whole decode.
const tav_qjx_JpegMap *indexOf(const std::vector<uint8_t> &jpeg, int sampling, uint32_t groupSize) {
  // The key holds the sampling and the group size but not the picture, so one pair must always
  // mean the same JPEG; here photo(24, 75, sampling) sees to that.
  static std::map<std::pair<int, uint32_t>, std::unique_ptr<tav_qjx_JpegMap>> cache;
  auto &slot = cache[{sampling, groupSize}];
  if (slot) return slot.get();
  slot = std::make_unique<tav_qjx_JpegMap>();
  // Constructed on no environment: the index outlives d, whose environment is gone once this
  // function returns.
  tav_qjx_construct_JpegMap(slot.get(), nullptr);
  Decoder d(jpeg);
  tav_qjx_JpegDec_setMode(&d.dec, 3, slot.get(), groupSize);
  tav_qjx_JpegDec_header(&d.dec, &d.mem.head);
  tav_qjx_JpegDec_moveToScanHead(&d.dec);
  tav_qjx_JpegDec_begin(&d.dec, TAV_QJX_FORMAT_COEFFICIENTS, 0, 0);
  tav_qjx_JpegDec_read(&d.dec, nullptr, 0, 0);
  tav_qjx_JpegDec_end(&d.dec);
  return slot.get();
}

// Once per photograph and index, before timing: the region through the index
// equals the same pixels of a whole decode, in images of the picture's size.
bool regionMatches(const std::vector<uint8_t> &jpeg, tav_qjx_JpegMap *map) {
  tav_qjx_Image img[2];
  // Both elements are built in place by copy elision, so the environment addresses passed to the C
  // constructors are those of the array members.
  Decoder dd[2] = {Decoder(jpeg), Decoder(jpeg)};
  for (int k = 0; k < 2; ++k) {
    Decoder &d = dd[k];
    if (k == 1) tav_qjx_JpegDec_setMode(&d.dec, 5, map, 0);
    tav_qjx_JpegDec_header(&d.dec, &d.mem.head);
    tav_qjx_JpegDec_moveToScanHead(&d.dec);
    tav_qjx_JpegDec_begin(&d.dec, TAV_QJX_RGB888, 0, 0);
    tav_qjx_construct_Image(&img[k], &d.env);
    tav_qjx_Image_init(&img[k], d.dec.outputWidth, d.dec.outputHeight, nullptr, TAV_QJX_RGB888);
    const tav_qjx_Rect region = {kLeft, kTop, kLeft + kSide, kTop + kSide};
    if (k == 0) tav_qjx_JpegDec_read(&d.dec, &img[k], 0, 0);
    if (k == 1) tav_qjx_JpegDec_readMCUs(&d.dec, &img[k], 0, 0, &region);
    tav_qjx_JpegDec_end(&d.dec);
  }
  bool same = true;
  // Row 1733, for example, is compared from byte 3 * 2741 = 8223 over 3 * 512 = 1536 bytes. Pixels
  // outside the region are left out, since the second decode is not asked for them.
  for (int y = kTop; y < kTop + kSide && same; ++y)
    same = std::memcmp(img[0].plane0 + size_t(y) * img[0].pitch0 + 3 * kLeft,
                       img[1].plane0 + size_t(y) * img[1].pitch0 + 3 * kLeft, 3 * kSide) == 0;
  // Done by hand before the return: dd is declared after img, so its environments, on which the
  // images were constructed, go out of scope first.
  for (auto &im : img) tav_qjx_Image_init(&im, 0, 0, nullptr, TAV_QJX_NONE);
  return same;
}

void ThroughIndex(benchmark::State &state) {
  const int sampling = int(state.range(0));
  const std::vector<uint8_t> &jpeg = photo(24, 75, sampling);
  tav_qjx_JpegMap *map = const_cast<tav_qjx_JpegMap *>(indexOf(jpeg, sampling, uint32_t(state.range(1))));
  if (!regionMatches(jpeg, map)) {
    state.SkipWithError("the region through the index differs from the whole decode");
    return;
  }
  Decoder d(jpeg);
  tav_qjx_Image out;
  tav_qjx_construct_Image(&out, &d.env);
  tav_qjx_Image_init(&out, kSide, kSide, nullptr, TAV_QJX_RGB888);
  // The rectangle is in coordinates of the output image, and the offsets (-2741, -1733) passed to
  // the read move the picture under it: picture pixel (2751, 1733) lands at (10, 0).
  const tav_qjx_Rect all = {0, 0, kSide, kSide};
  for (auto _ : state) {
    // The last pass has consumed the stream, so each one starts again from the first byte.
    tav_qjx_IStreamMemory_setMemory(&d.mem, jpeg.data(), jpeg.data() + jpeg.size());
    tav_qjx_JpegDec_setMode(&d.dec, 5, map, 0);
    tav_qjx_JpegDec_header(&d.dec, &d.mem.head);
    tav_qjx_JpegDec_moveToScanHead(&d.dec);
    tav_qjx_JpegDec_begin(&d.dec, TAV_QJX_RGB888, 0, 0);
    tav_qjx_JpegDec_readMCUs(&d.dec, &out, -kLeft, -kTop, &all);
    tav_qjx_JpegDec_end(&d.dec);
    benchmark::DoNotOptimize(out.plane0[0]);
  }
  // Both benchmarks count the 512 * 512 = 262144 region pixels as items, not the decoded ones, so
  // their rates compare directly.
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
  tav_qjx_Image_init(&out, 0, 0, nullptr, TAV_QJX_NONE);
}

void WholeThenCrop(benchmark::State &state) {
  const int sampling = int(state.range(0));
  const std::vector<uint8_t> &jpeg = photo(24, 75, sampling);
  Decoder d(jpeg);
  tav_qjx_Image whole, out;
  tav_qjx_construct_Image(&whole, &d.env);
  tav_qjx_construct_Image(&out, &d.env);
  tav_qjx_Image_init(&out, kSide, kSide, nullptr, TAV_QJX_RGB888);
  for (auto _ : state) {
    tav_qjx_IStreamMemory_setMemory(&d.mem, jpeg.data(), jpeg.data() + jpeg.size());
    tav_qjx_JpegDec_header(&d.dec, &d.mem.head);
    tav_qjx_JpegDec_moveToScanHead(&d.dec);
    tav_qjx_JpegDec_begin(&d.dec, TAV_QJX_RGB888, 0, 0);
    // The size is known only after the header is read, so the image is set up inside the loop;
    // later passes find the width equal and reuse it.
    if (whole.width != d.dec.outputWidth)
      tav_qjx_Image_init(&whole, d.dec.outputWidth, d.dec.outputHeight, nullptr, TAV_QJX_RGB888);
    tav_qjx_JpegDec_read(&d.dec, &whole, 0, 0);
    tav_qjx_JpegDec_end(&d.dec);
    for (int y = 0; y < kSide; ++y)
      std::memcpy(out.plane0 + size_t(y) * out.pitch0, whole.plane0 + size_t(kTop + y) * whole.pitch0 + 3 * kLeft,
                  3 * kSide);
    benchmark::DoNotOptimize(out.plane0[0]);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
  tav_qjx_Image_init(&whole, 0, 0, nullptr, TAV_QJX_NONE);
  tav_qjx_Image_init(&out, 0, 0, nullptr, TAV_QJX_NONE);
}

BENCHMARK(ThroughIndex)
    ->ArgsProduct({{420, 444}, {1, 4, 16}})
    ->ArgNames({"sampling", "group"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(WholeThenCrop)->ArgsProduct({{420, 444}})->ArgNames({"sampling"})->Unit(benchmark::kMillisecond);

}  // namespace
