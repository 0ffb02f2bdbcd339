// The engine under hostile input: files whose segment lengths lead into the
// embedded thumbnail, tiny files that declare huge pictures, damaged scans,
// and a sweep of damaged files through every exported operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocator interface (its header ships with clang only).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void *, size_t),
                                                         void (*free_hook)(const volatile void *));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void *p);
#else
#include <malloc.h>
#endif

#include "engine_testutil.h"
#include "jpeg/base/tav_qjx_image.h"

namespace tavtest {
namespace {

constexpr uint32_t kArg = 0x80000001u, kNoMem = 0x80000004u, kData = 0x80000008u;

// Heap in use by the whole program, and its peak since the last reset: the
// allocator's hooks under the address sanitizer (every block counted), the
// C library's figures otherwise (sampled where the tests ask).
#if defined(__SANITIZE_ADDRESS__)
std::atomic<int64_t> gHeapNow{0}, gHeapPeak{0};
void onMalloc(const volatile void *, size_t size) {
  const int64_t now = gHeapNow += int64_t(size);
  int64_t peak = gHeapPeak.load();
  while (now > peak && !gHeapPeak.compare_exchange_weak(peak, now)) {
  }
}
void onFree(const volatile void *p) { gHeapNow -= int64_t(__sanitizer_get_allocated_size(p)); }
const bool gHooked = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
int64_t heapNow() { return gHeapNow.load(); }
void heapSample() {}
int64_t heapPeak() { return gHeapPeak.load(); }
void heapReset() { gHeapPeak = gHeapNow.load(); }
#else
int64_t gHeapPeak = 0;
int64_t heapNow() {
  const struct mallinfo2 m = mallinfo2();
  return int64_t(m.uordblks) + int64_t(m.hblkhd);
}
void heapSample() { gHeapPeak = std::max(gHeapPeak, heapNow()); }
int64_t heapPeak() { return gHeapPeak; }
void heapReset() { gHeapPeak = heapNow(); }
#endif

// An engine encode of a packed RGB888 picture into memory, with an EXIF
// segment and its default 160 x 120 thumbnail when exif is set.
Bytes encodeRgb(const Picture &p, bool exif, JpegEngineEncodeParam param = {16, 16, 3, 200, 0}) {
  Engine e;
  tavrel_JpegEngineHandle *h = &e.h;
  EXPECT_EQ(tavrel_JpegEngine_setFunction(h, exif ? TAVREL_JPEG_ENGINE_FUNCTION_ENCODE_EXIF
                                                  : TAVREL_JPEG_ENGINE_FUNCTION_ENCODE),
            0u);
  EXPECT_EQ(tavrel_JpegEngine_setImageFormat(h, "RGB888"), 0u);
  EXPECT_EQ(tavrel_JpegEngine_setEncodeParam(h, &param), 0u);
  if (exif) {
    const uint16_t orientation = 1;
    EXPECT_EQ(tavrel_JpegEngine_setExifTagUint16(h, 0, 274, &orientation, 1), 0u);
    EXPECT_EQ(tavrel_JpegEngine_setDcfThumbnail(h), 0u);
  }
  Picture in = p;
  RawImage raw{uint32_t(p.w), uint32_t(p.h), in.data.data(), nullptr, nullptr};
  EXPECT_EQ(tavrel_JpegEngine_setInputImage(h, &raw), 0u);
  Bytes out(8 << 20);
  EXPECT_EQ(tavrel_JpegEngine_setOutputData(h, out.data(), int32_t(out.size())), 0u);
  EXPECT_EQ(tavrel_JpegEngine_start(h), 0u);
  tav_qjx_Status st = 1;
  int32_t progress = 0;
  for (int i = 0; i < 1000 && st == 1; ++i) st = tavrel_JpegEngine_process(h, &progress);
  EXPECT_EQ(st, 0u);
  int32_t size = 0;
  tavrel_JpegEngine_getOutputSize(h, &size);
  tavrel_JpegEngine_stop(h);
  out.resize(size_t(std::max(size, 0)));
  return out;
}

// Position of the first FF D8 after the stream's own start of image.
size_t embeddedSoi(const Bytes &j) {
  for (size_t i = 2; i + 1 < j.size(); ++i)
    if (j[i] == 0xFF && j[i + 1] == 0xD8) return i;
  return 0;
}

// A whole run of one mode over a memory input. Decodes write an image of
// the frame's size, or a fit into outW x outH when given; encoding modes a
// memory block.
struct RunSetup {
  uint32_t mode = TAVREL_JPEG_ENGINE_FUNCTION_DECODE;
  int64_t budget = 0;  // 0: the engine's default
  int32_t outW = 0, outH = 0;
  int32_t reencodeW = 0, reencodeH = 0;
  int32_t rotation = 0;
  size_t outBytes = 4 << 20;
};

struct ModeRun {
  tav_qjx_Status start = 0, last = 0;
  int32_t width = 0, height = 0;
  int32_t outputSize = -1;
  int calls = 0;
  Bytes pixels;
  Bytes output;  // what an encoding mode wrote
  int64_t heapGrowth = 0;  // peak heap of the run above its start, the decode output aside
};

ModeRun runMode(const Bytes &jpeg, const RunSetup &s, Engine *given = nullptr) {
  Engine local;
  Engine &e = given != nullptr ? *given : local;
  tavrel_JpegEngineHandle *h = &e.h;
  ModeRun r;
  tavrel_JpegEngine_setFunction(h, s.mode);
  const bool decoding = s.mode == 1 || s.mode == 64;
  tavrel_JpegEngine_setImageFormat(h, "RGB888");
  if (s.budget > 0) EXPECT_EQ(tavrel_JpegEngine_setMemoryBudget(h, s.budget), 0u);
  const JpegEngineDecodeParam param{s.outW > 0 ? 1 : 0, s.rotation, 0, 0, 0, 0};
  tavrel_JpegEngine_setDecodeParam(h, &param);
  if (s.reencodeW > 0) tavrel_JpegEngine_setReencodeOutputSize(h, s.reencodeW, s.reencodeH);
  tavrel_JpegEngine_setInputData(h, jpeg.data(), int32_t(jpeg.size()));
  Bytes out(decoding ? 0 : s.outBytes);
  if (!decoding) tavrel_JpegEngine_setOutputData(h, out.data(), int32_t(out.size()));
  heapReset();
  const int64_t base = heapNow();
  r.start = tavrel_JpegEngine_start(h);
  heapSample();
  tavrel_JpegEngine_getImageSize(h, &r.width, &r.height);
  RawImage raw{};
  if (decoding && r.start == 0) {
    const int32_t w = s.outW > 0 ? s.outW : r.width, hh = s.outW > 0 ? s.outH : r.height;
    r.pixels.assign(size_t(w) * size_t(hh) * 3, 0);
    raw = RawImage{uint32_t(w), uint32_t(hh), r.pixels.data(), nullptr, nullptr};
    EXPECT_EQ(tavrel_JpegEngine_setOutputImage(h, &raw), 0u);
  }
  if (r.start == 0) {
    int32_t progress = 0;
    r.last = 1;
    while (r.last == 1 && r.calls < 100000) {
      r.last = tavrel_JpegEngine_process(h, &progress);
      heapSample();
      ++r.calls;
    }
    tavrel_JpegEngine_getOutputSize(h, &r.outputSize);
    if (!decoding && r.outputSize > 0 && size_t(r.outputSize) <= out.size())
      r.output.assign(out.begin(), out.begin() + r.outputSize);
  }
  r.heapGrowth = heapPeak() - base - int64_t(r.pixels.size());
  tavrel_JpegEngine_stop(h);
  return r;
}

ModeRun runMode(const Bytes &jpeg, uint32_t mode) {
  RunSetup s;
  s.mode = mode;
  return runMode(jpeg, s);
}

// A small baseline file whose frame header declares w x h, cut `keep` bytes
// into its entropy-coded data.
Bytes declaring(int32_t w, int32_t h, size_t keep, bool progressive = false) {
  Bytes j = encodeRgb(photo(64, 48, 9), false);
  (void)progressive;
  size_t sof = 0, sos = 0;
  for (size_t i = 2; i + 3 < j.size(); ++i) {
    if (j[i] != 0xFF) continue;
    if (j[i + 1] == 0xC0 && sof == 0) sof = i;
    if (j[i + 1] == 0xDA) {
      sos = i;
      break;
    }
  }
  EXPECT_GT(sof, 0u);
  EXPECT_GT(sos, 0u);
  j[sof + 5] = uint8_t(h >> 8), j[sof + 6] = uint8_t(h);
  j[sof + 7] = uint8_t(w >> 8), j[sof + 8] = uint8_t(w);
  const size_t data = sos + 2 + ((size_t(j[sos + 2]) << 8) | j[sos + 3]);
  j.resize(std::min(j.size(), data + keep));
  return j;
}

TEST(EngineHostile, ASegmentLengthLeadingIntoTheThumbnailIsDamage) {
  const Bytes good = encodeRgb(photo(751, 563, 5), true);
  const size_t soi = embeddedSoi(good);
  ASSERT_GT(soi, 20u);
  ASSERT_EQ(good[2], 0xFF);
  ASSERT_EQ(good[3], 0xE1);
  // The intact file is the big picture.
  const ModeRun whole = runMode(good, TAVREL_JPEG_ENGINE_FUNCTION_DECODE);
  EXPECT_EQ(whole.start, 0u);
  EXPECT_EQ(whole.last, 0u);
  EXPECT_EQ(whole.width, 751);
  EXPECT_EQ(whole.height, 563);
  // The EXIF segment's length cut so that the header walk lands on the
  // thumbnail's start of image, or just past it on its tables.
  for (const size_t land : {soi, soi + 2}) {
    Bytes bad = good;
    const size_t length = land - 4;
    bad[4] = uint8_t(length >> 8);
    bad[5] = uint8_t(length);
    for (uint32_t mode : {1u, 64u, 16u, 0x40000010u}) {
      const ModeRun r = runMode(bad, mode);
      EXPECT_EQ(r.start, kData) << "landing " << land - soi << " mode " << mode;
      EXPECT_NE(r.width, 160) << "landing " << land - soi << " mode " << mode;
    }
  }
}

TEST(EngineHostile, TheMemoryBudgetIsASettingKeptAcrossStop) {
  Engine e;
  int64_t bytes = 0;
  ASSERT_EQ(tavrel_JpegEngine_getMemoryBudget(&e.h, &bytes), 0u);
  EXPECT_EQ(bytes, int64_t(512) << 20);
  EXPECT_EQ(tavrel_JpegEngine_setMemoryBudget(&e.h, 0), kArg);
  EXPECT_EQ(tavrel_JpegEngine_setMemoryBudget(nullptr, 1), kArg);
  EXPECT_EQ(tavrel_JpegEngine_getMemoryBudget(&e.h, nullptr), kArg);
  ASSERT_EQ(tavrel_JpegEngine_setMemoryBudget(&e.h, 12345), 0u);
  tavrel_JpegEngine_setFunction(&e.h, 1);
  tavrel_JpegEngine_stop(&e.h);
  ASSERT_EQ(tavrel_JpegEngine_getMemoryBudget(&e.h, &bytes), 0u);
  EXPECT_EQ(bytes, 12345);
}

TEST(EngineHostile, WorkBeyondTheBudgetIsRefusedBeforeAllocating) {
  // 1024 x 768 at 4:2:0: 4.5 MiB of coefficients, 3 MiB of strips for a
  // re-encode of 65535 columns; under a 1 MiB budget both are refused, under
  // the default both run.
  const Bytes j = encodeRgb(photo(1024, 768, 2), false);
  const Bytes wide = declaring(65535, 64, 40);
  struct Case {
    const Bytes *file;
    uint32_t mode;
    int64_t budget;
    tav_qjx_Status start;
  };
  for (const Case &k : {Case{&j, 0x40000010u, 1 << 20, kNoMem}, Case{&j, 0x40000010u, 0, 0},
                        Case{&wide, 16u, 1 << 20, kNoMem}, Case{&wide, 16u, 0, 0}}) {
    RunSetup s;
    s.mode = k.mode;
    s.budget = k.budget;
    const ModeRun r = runMode(*k.file, s);
    EXPECT_EQ(r.start, k.start) << k.mode << " " << k.budget;
    if (k.start == 0) EXPECT_EQ(r.last, 0u) << k.mode;
    if (k.budget > 0) EXPECT_LT(r.heapGrowth, k.budget) << k.mode;
  }
}

TEST(EngineHostile, TinyFilesDeclaringHugePicturesStayWithinTheBudget) {
  // A few hundred bytes that declare 30000 x 30000 or 65535 x 65535: the
  // transform's coefficients would take gigabytes and are refused at start;
  // a decode or a re-encode to a small output reads what is there and writes
  // the output, its buffers far below the budget.
  const int64_t budget = 64 << 20;
  for (int32_t side : {30000, 65535}) {
    const Bytes j = declaring(side, side, 40);
    ASSERT_LT(j.size(), 2000u);
    RunSetup t;
    t.mode = 0x40000010u;
    t.budget = budget;
    const ModeRun tr = runMode(j, t);
    EXPECT_EQ(tr.start, kNoMem) << side;
    EXPECT_LT(tr.heapGrowth, budget) << side;
    RunSetup d;
    d.budget = budget;
    d.outW = 96, d.outH = 64;
    const ModeRun dr = runMode(j, d);
    EXPECT_EQ(dr.start, 0u) << side;
    EXPECT_EQ(dr.last, 0u) << side;
    EXPECT_LT(dr.heapGrowth, budget) << side;
    RunSetup re;
    re.mode = 16;
    re.budget = budget;
    re.reencodeW = 96, re.reencodeH = 64;
    const ModeRun rr = runMode(j, re);
    EXPECT_EQ(rr.start, 0u) << side;
    EXPECT_EQ(rr.last, 0u) << side;
    EXPECT_GT(rr.outputSize, 0) << side;
    EXPECT_LT(rr.heapGrowth, budget) << side;
  }
}

// The shape of a fuzzer's find: 65535 x 65535 declared over a couple of
// kilobytes of data, re-encoded turned a quarter either way and fitted into
// a small output. Past the data the picture is grey: the output is that grey
// square (Y 128) between black margins, the data's few pixels aside; the
// rows after the data cost no work of their own, so the sanitizer and ARM64
// builds run it quickly too.
TEST(EngineHostile, AHugeDeclaredFrameOfLittleDataReencodesTurnedToItsGreySquare) {
  const Bytes j = declaring(65535, 65535, 2000);
  for (int32_t rotation : {1, 3}) {
    SCOPED_TRACE(rotation);
    RunSetup re;
    re.mode = 16;
    re.budget = 64 << 20;
    re.rotation = rotation;
    re.outW = 1;  // fit, keeping the aspect
    re.reencodeW = 96, re.reencodeH = 64;
    const ModeRun rr = runMode(j, re);
    ASSERT_EQ(rr.start, 0u);
    ASSERT_EQ(rr.last, 0u);
    ASSERT_GT(rr.output.size(), 0u);
    const ModeRun back = runMode(rr.output, TAVREL_JPEG_ENGINE_FUNCTION_DECODE);
    ASSERT_EQ(back.last, 0u);
    ASSERT_EQ(back.width, 96);
    ASSERT_EQ(back.height, 64);
    // The frame's first rows, which hold the data, land in the square's
    // right columns (a quarter turn clockwise) or its left ones.
    int off = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 96; ++x) {
        if (x >= 16 && x < 80 && (rotation == 1 ? x >= 72 : x < 24)) continue;
        const int want = x >= 16 && x < 80 ? 128 : 0;
        for (int k = 0; k < 3; ++k) off += std::abs(back.pixels[(size_t(y) * 96 + x) * 3 + k] - want) > 2 ? 1 : 0;
      }
    EXPECT_EQ(off, 0) << "pixels away from the grey square and its black margins";
  }
}

// Grey bands of 256 rows, each a level of its own.
int bandLevel(int row) { return 16 + ((row / 256) % 28) * 8; }

TEST(EngineHostile, TallPicturesStretchedFarDownAreDrawnInEveryFormat) {
  // Along y the scale is 1/32 to 1/64 of a full-width decode: the drawer's
  // strip cannot hold the rows two output rows need. Every output row shows
  // the band of the source row it samples (nearest), away from band edges.
  struct Case {
    int w, h, ow, oh;
  };
  for (const Case &k : {Case{16, 16000, 16, 500}, Case{16, 16000, 8, 250}, Case{256, 4096, 256, 64},
                        Case{256, 4096, 128, 100}}) {
    Picture p;
    p.w = k.w, p.h = k.h, p.channels = 3;
    p.data.resize(size_t(k.w) * k.h * 3);
    for (int y = 0; y < k.h; ++y) std::memset(p.at(0, y), bandLevel(y), size_t(k.w) * 3);
    const Bytes j = encodeRgb(p, false);
    for (const char *format : {"YUV420_PLANAR", "YUV420_SEMIPLANAR", "RGB888"}) {
      DecodeSetup s;
      s.format = format;
      s.param = JpegEngineDecodeParam{2, 0, 0, 0, 0, 0};
      s.outWidth = k.ow, s.outHeight = k.oh;
      const DecodeRun r = decodeMemory(j, s);
      ASSERT_EQ(r.startStatus, 0u);
      ASSERT_EQ(r.lastStatus, 0u) << format;
      const bool rgb = std::string(format) == "RGB888";
      int checked = 0;
      for (int y = 0; y < k.oh; ++y) {
        const int64_t src = (int64_t(2 * y + 1) * k.h) / (2 * k.oh);  // the centre of the output row
        if (src % 256 < 40 || src % 256 > 216) continue;              // near a band edge
        for (int x = 0; x < k.ow; ++x) {
          const size_t at = rgb ? (size_t(y) * k.ow + x) * 3 + 1 : size_t(y) * k.ow + x;
          ASSERT_NEAR(int(r.out.data[at]), bandLevel(int(src)), 6)
              << k.w << "x" << k.h << " -> " << k.ow << "x" << k.oh << " " << format << " at " << x << "," << y;
        }
        ++checked;
      }
      EXPECT_GE(checked, k.oh / 3);
    }
  }
}

TEST(EngineHostile, ACropOnThePicturesEdgeRepeatsTheEdgeWhereTheEvenOffsetMovesIt) {
  // A 161 x 160 picture: a crop reaching its right and bottom edge, from
  // an odd or an even corner, at full size. The output is the window of the
  // full decode that the even offsets place; columns and rows past the
  // picture repeat its last column and row.
  const Bytes j = encodeRgb(photo(161, 160, 11), false);
  DecodeSetup full;
  full.param = JpegEngineDecodeParam{0, 0, 0, 0, 0, 0};
  const DecodeRun whole = decodeMemory(j, full);
  ASSERT_EQ(whole.lastStatus, 0u);
  struct Case {
    int32_t rect[4];
  };
  for (const Case &k : {Case{{85, 83, 161, 160}}, Case{{84, 84, 161, 160}}, Case{{85, 83, 150, 140}}}) {
    const int32_t cw = k.rect[2] - k.rect[0], ch = k.rect[3] - k.rect[1];
    DecodeSetup s;
    s.param = JpegEngineDecodeParam{0, 0, 0, 0, 0, 0};
    s.targetRect = k.rect;
    s.outWidth = cw, s.outHeight = ch;
    const DecodeRun r = decodeMemory(j, s);
    ASSERT_EQ(r.lastStatus, 0u);
    // Output (x, y) shows picture (x - X, y - Y), the offsets even.
    const int X = ((cw >> 1) - ((k.rect[0] + k.rect[2]) >> 1)) & ~1;
    const int Y = ((ch >> 1) - ((k.rect[1] + k.rect[3]) >> 1)) & ~1;
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x) {
        const int px = std::min(x - X, 160), py = std::min(y - Y, 159);
        ASSERT_EQ(0, std::memcmp(r.out.at(x, y), whole.out.at(px, py), 3))
            << k.rect[0] << "," << k.rect[1] << " at " << x << "," << y;
      }
  }
}

tav_qjx_Status refusingToImage(tav_qjx_Image *, uint8_t *const *, uint8_t *const *, uint8_t *const *,
                               const tav_qjx_Rect *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t,
                               const uint8_t *) {
  return 0x80000010u;
}

TEST(EngineHostile, AnOutputFunctionsFailureEndsTheDecodeOnBothPaths) {
  // After the first step the decoder's output function fails: the next
  // step returns its status with the decode finished, on the direct path
  // (full size) and on the drawer path (a quarter turn).
  const Bytes j = encodeRgb(photo(256, 192, 4), false);
  for (int32_t rotation : {0, 1}) {
    Engine e;
    tavrel_JpegEngineHandle *h = &e.h;
    ASSERT_EQ(tavrel_JpegEngine_setFunction(h, 1), 0u);
    const JpegEngineDecodeParam param{0, rotation, 0, 0, 0, 0};
    ASSERT_EQ(tavrel_JpegEngine_setDecodeParam(h, &param), 0u);
    ASSERT_EQ(tavrel_JpegEngine_setDivisionNum(h, 5), 0u);
    ASSERT_EQ(tavrel_JpegEngine_setInputData(h, j.data(), int32_t(j.size())), 0u);
    ASSERT_EQ(tavrel_JpegEngine_start(h), 0u);
    Bytes px(256 * 192 * 3);
    const uint32_t w = rotation ? 192 : 256, hh = rotation ? 256 : 192;
    RawImage raw{w, hh, px.data(), nullptr, nullptr};
    ASSERT_EQ(tavrel_JpegEngine_setOutputImage(h, &raw), 0u);
    int32_t progress = 0;
    ASSERT_EQ(tavrel_JpegEngine_process(h, &progress), 1u);
    EXPECT_EQ(e.ctx()->steps.direct, rotation == 0 ? 1 : 0);
    e.ctx()->decoder.toImage = refusingToImage;
    EXPECT_EQ(tavrel_JpegEngine_process(h, &progress), 0x80000010u) << rotation;
    EXPECT_EQ(progress, 32768);
    EXPECT_EQ(e.ctx()->state, 5);
    tavrel_JpegEngine_stop(h);
  }
}

// ---- the damaged-file sweep ----

// Positions of the marker segments of a stream up to its scan.
std::vector<size_t> segmentStarts(const Bytes &j) {
  std::vector<size_t> at;
  size_t i = 2;
  while (i + 4 <= j.size() && j[i] == 0xFF) {
    at.push_back(i);
    if (j[i + 1] == 0xDA) break;
    i += 2 + ((size_t(j[i + 2]) << 8) | j[i + 3]);
  }
  return at;
}

// Damaged variants of a good file: cuts at every 1/16 of it, every segment
// length one short, one long and pointing far past the end, the frame
// header's sides replaced, the EXIF IFD offset and the thumbnail offset
// pointing past the data, bytes of the scan flipped.
std::vector<Bytes> damaged(const Bytes &good) {
  std::vector<Bytes> v;
  for (int k = 1; k < 16; ++k) v.emplace_back(good.begin(), good.begin() + long(good.size() * size_t(k) / 16));
  for (size_t at : segmentStarts(good)) {
    const uint32_t length = (uint32_t(good[at + 2]) << 8) | good[at + 3];
    for (uint32_t wrong : {length - 1, length + 1, 0xFFFFu, 1u}) {
      Bytes b = good;
      b[at + 2] = uint8_t(wrong >> 8), b[at + 3] = uint8_t(wrong);
      v.push_back(b);
    }
    if (good[at + 1] == 0xC0) {
      const uint32_t sides[][2] = {{30000, 160}, {160, 30000}, {65535, 64}, {0, 64}, {1, 1}};
      for (const auto &wh : sides) {
        Bytes b = good;
        b[at + 5] = uint8_t(wh[1] >> 8), b[at + 6] = uint8_t(wh[1]);
        b[at + 7] = uint8_t(wh[0] >> 8), b[at + 8] = uint8_t(wh[0]);
        v.push_back(b);
      }
    }
    if (good[at + 1] == 0xE1 && at + 20 < good.size()) {
      // IFD0's offset (after "Exif\0\0II*\0") far past the segment.
      Bytes b = good;
      b[at + 14] = b[at + 15] = 0xF0;
      v.push_back(b);
    }
  }
  const size_t thumb = embeddedSoi(good);
  if (thumb > 0) {
    // A loop of IFDs: IFD0's next link back to itself.
    Bytes b = good;
    for (size_t i = thumb - 4; i > 12 && i + 4 < thumb; --i)
      if (b[i] == 0x01 && b[i + 1] == 0x02 && b[i - 1] == 0x00) {  // tag 513, little endian
        b[i + 7] = b[i + 8] = 0x7F;                                // its offset past the data
        break;
      }
    v.push_back(b);
  }
  const std::vector<size_t> segs = segmentStarts(good);
  const size_t scan = segs.empty() ? 0 : segs.back() + 14;
  for (size_t k = 0; scan + 8 * k + 1 < good.size() && k < 6; ++k) {
    Bytes b = good;
    b[scan + (good.size() - scan) * k / 6] ^= 0x5A;
    v.push_back(b);
  }
  return v;
}

// Every output row of [top, bottom) was written: none still holds only the
// fill byte.
bool everyRowWritten(const Bytes &pixels, size_t rowBytes, size_t top, size_t bottom) {
  for (size_t y = top; y < bottom; ++y) {
    const uint8_t *r = pixels.data() + y * rowBytes;
    if (std::all_of(r, r + rowBytes, [](uint8_t v) { return v == 0xA5; })) return false;
  }
  return true;
}

struct Sweep {
  int runs = 0, succeeded = 0;
};

// One damaged file through one operation; the checks shared by all.
void sweepOne(const Bytes &file, int op, int64_t budget, Sweep *sweep, const std::string &what) {
  Engine e;
  tavrel_JpegEngineHandle *h = &e.h;
  ASSERT_EQ(tavrel_JpegEngine_setMemoryBudget(h, budget), 0u);
  static const uint32_t kModes[] = {1, 1, 64, 16, 0x40000010u, 0x80000001u, 1};
  const uint32_t mode = kModes[op];
  const char *format = op == 1 ? "YUV420_SEMIPLANAR" : (op == 6 ? "RGB565" : "RGB888");
  ASSERT_EQ(tavrel_JpegEngine_setFunction(h, mode), 0u);
  ASSERT_EQ(tavrel_JpegEngine_setImageFormat(h, format), 0u);
  const JpegEngineDecodeParam param{op == 1 ? 2 : 1, op == 6 ? 1 : 0, 1, op == 6 ? 16 : 0, 0, 0};
  tavrel_JpegEngine_setDecodeParam(h, &param);
  tavrel_JpegEngine_setDivisionNum(h, op % 3);
  if (mode == 16) tavrel_JpegEngine_setReencodeOutputSize(h, 64, 48);
  tavrel_JpegEngine_setInputData(h, file.data(), int32_t(file.size()));
  Bytes out(1 << 20, 0xA5);
  if (mode == 16 || mode == 0x40000010u) tavrel_JpegEngine_setOutputData(h, out.data(), int32_t(out.size()));
  const int64_t base = heapNow();
  heapReset();
  const tav_qjx_Status start = tavrel_JpegEngine_start(h);
  heapSample();
  const uint32_t ow = 64, oh = 48;
  const uint32_t all = tav_qjx_IF_getImageSize(ow, oh, format), y = tav_qjx_IF_getImageSizeY(ow, oh, format);
  Bytes pixels(all, 0xA5);
  RawImage raw{ow, oh, pixels.data(), pixels.data() + y, nullptr};
  if (mode == 64 && start == 0) {
    // The metadata calls on damaged segments.
    int32_t counts[16];
    tavrel_JpegEngine_getAppSegmentInfo(h, counts);
    uint8_t buffer[64];
    int32_t size = int32_t(sizeof buffer);
    tavrel_JpegEngine_getAppSegmentPartial(h, 1, 0, buffer, &size, 4);
    const uint16_t *shorts;
    uint32_t count;
    tavrel_JpegEngine_getExifTagUint16(h, 0, 274, &shorts, &count);
  }
  // The rows a fit covers (the bands above and below are the caller's).
  int32_t fw = 0, fh = int32_t(oh), fx = 0, fy = 0;
  if ((mode == 1 || mode == 64) && start == 0) {
    ASSERT_EQ(tavrel_JpegEngine_setOutputImage(h, &raw), 0u);
    if (param.scaling == 1) tavrel_JpegEngine_getFitSize(h, int32_t(ow), int32_t(oh), &fw, &fh, &fx, &fy);
  }
  tav_qjx_Status last = start;
  int calls = 0;
  if (start == 0 && mode != 0x80000001u) {
    int32_t progress = 0;
    do {
      last = tavrel_JpegEngine_process(h, &progress);
      heapSample();
    } while (last == 1 && ++calls < 2000);
    EXPECT_NE(last, 1u) << what << " op " << op << ": no end in sight";
  }
  int32_t written = 0;
  tavrel_JpegEngine_getOutputSize(h, &written);
  EXPECT_LT(heapPeak() - base, budget) << what << " op " << op;
  tavrel_JpegEngine_stop(h);
  ++sweep->runs;
  if (last != 0 || mode == 0x80000001u) return;
  ++sweep->succeeded;
  if (mode == 1 || mode == 64) {
    // No success without output: the luma plane (or the packed picture) is
    // written in every row.
    const size_t bytesPerRow = (y != 0 && y != all) ? ow : all / oh;
    EXPECT_TRUE(everyRowWritten(pixels, bytesPerRow, size_t(fy), size_t(std::min<int32_t>(fy + fh, int32_t(oh)))))
        << what << " op " << op;
  } else {
    ASSERT_GT(written, 4) << what << " op " << op;
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xD8);
    EXPECT_EQ(out[size_t(written) - 2], 0xFF) << what << " op " << op;
    EXPECT_EQ(out[size_t(written) - 1], 0xD9) << what << " op " << op;
  }
}

TEST(EngineHostile, DamagedFilesThroughEveryOperation) {
  // Decodes (fit RGB888, stretched 4:2:0, turned dithered RGB565), the EXIF
  // decode with its metadata calls, re-encode, lossless turn and the header
  // query, each under a 32 MiB budget.
  const int64_t budget = 32 << 20;
  const Bytes seeds[] = {encodeRgb(photo(96, 64, 21), true, JpegEngineEncodeParam{16, 16, 3, 120, 0}),
                         encodeRgb(photo(80, 48, 22), false, JpegEngineEncodeParam{8, 8, 1, 200, 0})};
  Sweep sweep;
  for (size_t s = 0; s < 2; ++s) {
    const std::vector<Bytes> files = damaged(seeds[s]);
    for (size_t f = 0; f < files.size(); ++f)
      for (int op = 0; op < 7; ++op)
        sweepOne(files[f], op, budget, &sweep, "seed " + std::to_string(s) + " file " + std::to_string(f));
  }
  EXPECT_GT(sweep.succeeded, 0);  // damaged files still decode where the data allows
  EXPECT_LT(sweep.succeeded, sweep.runs);
}

}  // namespace
}  // namespace tavtest
