// Every kernel against the reference model of convert_testutil over random
// images of odd sizes, at enlargement, reduction, 1:1, with offsets, sub-
// rectangles and positions outside the source, in every rotation, into
// exactly sized planes (ASan sees any stray byte); and the self-checks that
// tie kernels together.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "convert_testutil.h"
#include "jpeg/base/qjx_test_image.h"
#include "jpeg/convert/tav_qjx_convert_rows.h"

using namespace conv_test;
using Fn = tav_qjx_ImageConverterExpandFunction;

namespace {

struct KernelCase {
  const char *name;
  Fn fn;
  Kind src, dst;
  bool bil, dith;
  std::vector<uint32_t> srcFormats;
};

const std::vector<uint32_t> kAnyRgb = {1, 2, 3, 8, 9};

#define K(n) #n, tav_qjx_ImageConverter_expand##n
#define NB(n, s, d, f) {K(n), s, d, false, false, f}, {K(n##_Bilinear), s, d, true, false, f}
#define NBD(n, s, d, f) NB(n, s, d, f), {K(n##_Dither), s, d, false, true, f}, \
                        {K(n##_Bilinear_Dither), s, d, true, true, f}
const std::vector<KernelCase> kKernels = {
    NB(Rgb565ToRgb565, kRgb565, kRgb565, {0}),
    NBD(Uint8ToRgb565, kIndex8, kRgb565, {56}),
    NBD(Uint8888ToRgb565, kUint8888, kRgb565, kAnyRgb),
    NBD(Uint888ToRgb565, kUint888, kRgb565, (std::vector<uint32_t>{1, 2})),
    NBD(Yuv422SemiplanarToRgb565, kYuv422, kRgb565, (std::vector<uint32_t>{24, 27})),
    NBD(Yuv420SemiplanarToRgb565, kYuv420, kRgb565, (std::vector<uint32_t>{26, 28})),
    NBD(Yuv444InterleavedToRgb565, kYuv444, kRgb565, {29}),
    NB(Rgb565ToUint888, kRgb565, kUint888, {0}),
    NB(Uint8888ToUint888, kUint8888, kUint888, kAnyRgb),
    NB(Uint888ToUint888, kUint888, kUint888, (std::vector<uint32_t>{1, 2})),
    NB(Index8ToUint888, kIndex8, kUint888, {56}),
    NB(Yuv444InterleavedToUint888, kYuv444, kUint888, {29}),
    NB(Yuv422SemiplanarToUint888, kYuv422, kUint888, (std::vector<uint32_t>{24, 27})),
    NB(Yuv420SemiplanarToUint888, kYuv420, kUint888, (std::vector<uint32_t>{26, 28})),
    NB(Rgb565ToUint8888, kRgb565, kUint8888, {0}),
    NB(Uint8888ToUint8888, kUint8888, kUint8888, (std::vector<uint32_t>{3, 8, 9})),
    NB(Uint888ToUint8888, kUint888, kUint8888, (std::vector<uint32_t>{1, 2})),
    NB(Index8ToUint8888, kIndex8, kUint8888, {56}),
    NB(Yuv444InterleavedToUint8888, kYuv444, kUint8888, {29}),
    NB(Yuv422SemiplanarToUint8888, kYuv422, kUint8888, (std::vector<uint32_t>{24, 27})),
    NB(Yuv420SemiplanarToUint8888, kYuv420, kUint8888, (std::vector<uint32_t>{26, 28})),
    NB(Rgb565ToYuv444Interleaved, kRgb565, kYuv444, {0}),
    NB(Uint8888ToYuv444Interleaved, kUint8888, kYuv444, kAnyRgb),
    NB(Uint888ToYuv444Interleaved, kUint888, kYuv444, (std::vector<uint32_t>{1, 2})),
    NB(Index8ToYuv444Interleaved, kIndex8, kYuv444, {56}),
    NB(Yuv444InterleavedToYuv444Interleaved, kYuv444, kYuv444, {29}),
    NB(Yuv422SemiplanarToYuv444Interleaved, kYuv422, kYuv444, (std::vector<uint32_t>{24, 27})),
    NB(Yuv420SemiplanarToYuv444Interleaved, kYuv420, kYuv444, (std::vector<uint32_t>{26, 28})),
    NB(Rgb565ToYuv422Semiplanar, kRgb565, kYuv422, {0}),
    NB(Uint8888ToYuv422Semiplanar, kUint8888, kYuv422, kAnyRgb),
    NB(Uint888ToYuv422Semiplanar, kUint888, kYuv422, (std::vector<uint32_t>{1, 2})),
    NB(Index8ToYuv422Semiplanar, kIndex8, kYuv422, {56}),
    NB(Rgb565ToYuv420Semiplanar, kRgb565, kYuv420, {0}),
    NB(Uint8888ToYuv420Semiplanar, kUint8888, kYuv420, kAnyRgb),
    NB(Uint888ToYuv420Semiplanar, kUint888, kYuv420, (std::vector<uint32_t>{1, 2})),
    NB(Index8ToYuv420Semiplanar, kIndex8, kYuv420, {56}),
    NB(Yuv444InterleavedToYuv422Semiplanar, kYuv444, kYuv422, {29}),
    NB(Yuv422SemiplanarToYuv422Semiplanar, kYuv422, kYuv422, (std::vector<uint32_t>{24, 27})),
    NB(Yuv420SemiplanarToYuv422Semiplanar, kYuv420, kYuv422, (std::vector<uint32_t>{26, 28})),
    NB(Yuv444InterleavedToYuv420Semiplanar, kYuv444, kYuv420, {29}),
    NB(Yuv422SemiplanarToYuv420Semiplanar, kYuv422, kYuv420, (std::vector<uint32_t>{24, 27})),
    NB(Yuv420SemiplanarToYuv420Semiplanar, kYuv420, kYuv420, (std::vector<uint32_t>{26, 28})),
};
#undef NBD
#undef NB
#undef K

// Source view sw x sh inside an image (sw + padW) x (sh + padH); upright
// destination uw x uh; draw rectangle inset by the insets.
struct Geometry {
  int32_t sw, sh, padW, padH, uw, uh, scaleX, scaleY;
  int64_t offX, offY;
  int32_t inX0, inY0, inX1;
};
const Geometry kGeometries[] = {
    {7, 5, 0, 0, 7, 5, 32768, 32768, 0, 0, 0, 0, 0},              // 1:1
    {5, 3, 1, 1, 11, 7, 72090, 76460, 0, 0, 0, 0, 0},             // enlargement
    {13, 9, 0, 1, 6, 4, 15124, 14564, 0, 0, 0, 0, 0},             // reduction
    {9, 7, 2, 0, 8, 6, 40000, 33000, -20000, -7000, 0, 0, 0},     // offsets
    {8, 6, 0, 0, 9, 7, 37000, 38000, -3000, -1000, 1, 2, 1},      // sub-rectangle, odd x0
    {4, 3, 0, 0, 9, 7, 32768, 30000, 16384, 30000, 0, 0, 0},      // outside the source
    {37, 3, 1, 0, 37, 3, 32768, 32768, 0, 0, 0, 0, 0},            // 1:1, wider than a vector
    {40, 2, 0, 1, 38, 2, 32768, 32768, -32768, 0, 1, 0, 0},       // 1:1 from an odd column
    {100, 2, 0, 0, 150, 2, 32768, 32768, 0, 0, 0, 0, 0},          // 1:1 past the source's end
};

uint32_t gPalette[256];
struct PaletteInit {
  PaletteInit() {
    uint32_t s = 99;
    for (auto &e : gPalette) e = uint32_t(qjx_test::noiseByte(s)) | qjx_test::noiseByte(s) << 8 |
                                 qjx_test::noiseByte(s) << 16 | uint32_t(qjx_test::noiseByte(s)) << 24;
  }
} gPaletteInit;

std::vector<uint32_t> dstFormatsOf(Kind k) { return formatsOf(k == kUint888 ? kUint888 : k); }

}  // namespace

bool semiplanar(Kind k) { return k == kYuv422 || k == kYuv420; }
bool yuv(Kind k) { return semiplanar(k) || k == kYuv444; }

TEST(ConverterKernels, MatchReferenceModelEverywhere) {
  // Draw rectangles inset from the upright frame: every parity of x0, x1 and y0.
  struct Inset {
    int32_t x0, y0, x1;
  };
  const Inset insets[] = {{0, 0, 0}, {1, 1, 0}, {1, 0, 1}, {2, 1, 1}};
  uint32_t fill = 1;
  for (const KernelCase &kc : kKernels)
    for (uint32_t sf : kc.srcFormats)
      for (uint32_t df : dstFormatsOf(kc.dst))
        for (const Geometry &g : kGeometries)
          for (const Inset &in : insets)
            for (uint32_t rot = 0; rot < 4; rot++)
              for (int32_t dither : {256, 40000}) {
                if (!kc.dith && dither != 256) continue;
                SCOPED_TRACE(std::string(kc.name) + " src " + std::to_string(sf) + " dst " + std::to_string(df) +
                             " rot " + std::to_string(rot) + " geometry " + std::to_string(&g - kGeometries) +
                             " inset " + std::to_string(&in - insets) + " dither " + std::to_string(dither));
                qjx_test::Image src(g.sw + g.padW, g.sh + g.padH, sf);
                qjx_test::fillPlanes(src.get(), fill++);
                const bool odd = rot & 1;
                const int32_t W = odd ? g.uh : g.uw, H = odd ? g.uw : g.uh;
                qjx_test::Image dst(W, H, df), ref(W, H, df);
                qjx_test::fillPlanes(dst.get(), fill);
                qjx_test::fillPlanes(ref.get(), fill++);
                const Call c = {{g.inX0 + in.x0, g.inY0 + in.y0, g.uw - g.inX1 - in.x1, g.uh},
                                {g.scaleX, g.scaleY, g.sw, g.sh, g.sw, g.sh},
                                rot, dither, 0xDEADBEEFu, g.offX, g.offY, gPalette};
                uint32_t seeds[4] = {0xDEADBEEFu, 1, 2, 3};
                ASSERT_EQ(kc.fn(dst.get(), src.get(), c.rect, &c.t, rot, dither, seeds, c.offX, c.offY, gPalette), 0u);
                uint32_t seed = 0xDEADBEEFu;
                if (!semiplanar(kc.dst))
                  seed = reference(ref.get(), src.get(), c, kc.bil, kc.dith);
                else if (yuv(kc.src))
                  referenceYuvPairs(ref.get(), src.get(), c, kc.bil);
                else
                  referencePairs(ref.get(), src.get(), c, kc.bil);
                ASSERT_EQ(qjx_test::planeBytes(dst.get()), qjx_test::planeBytes(ref.get()));
                EXPECT_EQ(seeds[0], seed);
                EXPECT_EQ(seeds[1], 1u);
              }
}

// Rotation 4: bilinear kernels refuse it, nearest ones draw nothing; neither writes.
TEST(ConverterKernels, RotationAboveThreeWritesNothing) {
  for (const KernelCase &kc : kKernels) {
    SCOPED_TRACE(kc.name);
    qjx_test::Image src(4, 4, kc.srcFormats[0]), dst(4, 4, dstFormatsOf(kc.dst)[0]);
    qjx_test::fillPlanes(src.get(), 5);
    qjx_test::fillPlanes(dst.get(), 6);
    const auto before = qjx_test::planeBytes(dst.get());
    const int32_t rect[4] = {0, 0, 4, 4};
    const tav_qjx_ImageConverterTransform t = {32768, 32768, 4, 4, 4, 4};
    uint32_t seeds[4] = {7, 0, 0, 0};
    // The 4:4:4 bilinear kernels into the semiplanar kinds start corner-aligned
    // and so never ask the refusing start helper.
    const bool refuses = kc.bil && !(kc.src == kYuv444 && semiplanar(kc.dst));
    EXPECT_EQ(kc.fn(dst.get(), src.get(), rect, &t, 4, 9, seeds, 0, 0, gPalette), refuses ? 0x80000001u : 0u);
    EXPECT_EQ(qjx_test::planeBytes(dst.get()), before);
  }
}

// At 1:1 with the full size equal to the destination's, the bilinear kernels
// put all weight on the top-left neighbour and reproduce the nearest ones,
// except RGB565 into 8-bit channels (+4, +2, +4 from the half unit) and the
// semiplanar sources, whose last row blends rows h - 2 and h - 1 with full
// weight on h - 2. The Uint888 entries equal their Uint8888 kernels.
TEST(ConverterKernels, BilinearAtOneToOneIsNearest) {
  for (size_t i = 0; i + 1 < kKernels.size(); i++) {
    const KernelCase &n = kKernels[i], &b = kKernels[i + 1];
    if (n.bil || !b.bil || n.dith || b.dith) continue;
    SCOPED_TRACE(n.name);
    for (uint32_t sf : n.srcFormats) {
      const uint32_t df = dstFormatsOf(n.dst).back();
      qjx_test::Image src(7, 5, sf), dn(7, 5, df), db(7, 5, df);
      qjx_test::fillPlanes(src.get(), 11);
      const int32_t rect[4] = {0, 0, 7, 5};
      const tav_qjx_ImageConverterTransform t = {32768, 32768, 7, 5, 7, 5};
      uint32_t seeds[4] = {};
      ASSERT_EQ(n.fn(dn.get(), src.get(), rect, &t, 0, 0, seeds, 0, 0, gPalette), 0u);
      ASSERT_EQ(b.fn(db.get(), src.get(), rect, &t, 0, 0, seeds, 0, 0, gPalette), 0u);
      const int bpp = n.dst == kRgb565 ? 2 : bytesOf(n.dst);
      const bool semi = n.src == kYuv422 || n.src == kYuv420;
      for (int y = 0; y < 5; y++) {
        for (int x = 0; x < 7 * bpp; x++) {
          const uint8_t vn = dn->plane0[y * dn->pitch0 + x], vb = db->plane0[y * db->pitch0 + x];
          if (semi && y == 4) continue;  // compared with row 3 below
          if (n.src == kRgb565 && (n.dst == kUint888 || n.dst == kUint8888)) {
            const Layout l = layoutOf(df);
            const int ch = x % bpp;
            if (ch == l.a) {
              EXPECT_EQ(vb, vn);
            } else {
              EXPECT_EQ(vb, vn + (ch == l.g ? 2 : 4));
            }
          } else {
            EXPECT_EQ(vb, vn) << "x " << x << " y " << y;
          }
        }
      }
      if (semi) {
        EXPECT_EQ(0, memcmp(db->plane0 + 4 * db->pitch0, dn->plane0 + 3 * dn->pitch0, 7 * bpp));
      }
    }
  }
}

TEST(ConverterKernels, Uint888EntriesForwardToUint8888Kernels) {
#define F(d, sfx) tav_qjx_ImageConverter_expandUint888To##d##sfx, tav_qjx_ImageConverter_expandUint8888To##d##sfx
  struct Forward {
    uint32_t dstF;
    Fn entry, kernel;
  };
  const Forward forwards[] = {
      {0, F(Rgb565, )},  {0, F(Rgb565, _Dither)}, {0, F(Rgb565, _Bilinear)}, {0, F(Rgb565, _Bilinear_Dither)},
      {2, F(Uint888, )}, {2, F(Uint888, _Bilinear)}, {29, F(Yuv444Interleaved, )},
      {29, F(Yuv444Interleaved, _Bilinear)}, {27, F(Yuv422Semiplanar, )}, {24, F(Yuv422Semiplanar, _Bilinear)},
      {28, F(Yuv420Semiplanar, )}, {26, F(Yuv420Semiplanar, _Bilinear)},
  };
#undef F
  for (const Forward &f : forwards) {
    for (uint32_t sf : {1u, 2u}) {
      qjx_test::Image src(9, 6, sf), d1(5, 7, f.dstF), d2(5, 7, f.dstF);
      qjx_test::fillPlanes(src.get(), sf);
      qjx_test::fillPlanes(d1.get(), 3);
      qjx_test::fillPlanes(d2.get(), 3);
      const int32_t rect[4] = {0, 0, 7, 5};
      const tav_qjx_ImageConverterTransform t = {26000, 27000, 9, 6, 9, 6};
      uint32_t s1[4] = {0xDEADBEEFu}, s2[4] = {0xDEADBEEFu};
      ASSERT_EQ(f.entry(d1.get(), src.get(), rect, &t, 1, 300, s1, -1000, -2000, nullptr), 0u);
      ASSERT_EQ(f.kernel(d2.get(), src.get(), rect, &t, 1, 300, s2, -1000, -2000, nullptr), 0u);
      EXPECT_EQ(qjx_test::planeBytes(d1.get()), qjx_test::planeBytes(d2.get())) << f.dstF;
      EXPECT_EQ(s1[0], s2[0]);
    }
  }
}

// Every chroma pair value through the 1:1 semiplanar rows, into every RGB layout.
TEST(ConverterKernels, SemiplanarRowsOverEveryChromaPair) {
  qjx_test::Image src(513, 512, 26);
  qjx_test::fillPlanes(src.get(), 77);
  for (int r = 0; r < 256; r++)
    for (int k = 0; k < 257; k++) {
      src->plane1[r * src->pitch1 + 2 * k] = uint8_t(k), src->plane1[r * src->pitch1 + 2 * k + 1] = uint8_t(r);
    }
  for (uint32_t df : {0u, 1u, 2u, 3u, 8u, 9u}) {
    SCOPED_TRACE(df);
    qjx_test::Image dst(513, 512, df), ref(513, 512, df);
    const Fn fn = df == 0 ? tav_qjx_ImageConverter_expandYuv420SemiplanarToRgb565
                  : df < 3 ? tav_qjx_ImageConverter_expandYuv420SemiplanarToUint888
                           : tav_qjx_ImageConverter_expandYuv420SemiplanarToUint8888;
    const Call c = {{0, 0, 513, 512}, {32768, 32768, 513, 512, 513, 512}, 0, 0, 0, 0, 0, nullptr};
    uint32_t seeds[4] = {};
    ASSERT_EQ(fn(dst.get(), src.get(), c.rect, &c.t, 0, 0, seeds, 0, 0, nullptr), 0u);
    reference(ref.get(), src.get(), c, false, false);
    ASSERT_EQ(qjx_test::planeBytes(dst.get()), qjx_test::planeBytes(ref.get()));
  }
}

// Spans of direct calls into the semiplanar kinds: a pair half outside the
// rectangle is written whole from its pixel inside; the luma outside stays.
// And the bilinear 4:2:0 walk turned clockwise with an odd height and an odd
// x0 writes each taken pixel's chroma into its own block.
TEST(ConverterKernels, SemiplanarSpansOfDirectCalls) {
  // Source row of distinct colours, one per column.
  qjx_test::Image src(6, 1, 8);
  for (int x = 0; x < 6; x++) {
    uint8_t *p = src->plane0 + 4 * x;
    p[0] = uint8_t(40 * x), p[1] = uint8_t(200 - 30 * x), p[2] = uint8_t(17 * x * x % 256), p[3] = 0;
  }
  auto uv = [&](int x) {
    const uint8_t *p = src->plane0 + 4 * x;
    const int r = p[0], g = p[1], b = p[2];
    return std::vector<uint8_t>{uint8_t(std::clamp((-5538 * r - 10846 * g + 16384 * b) >> 15, -128, 127) + 128),
                                uint8_t(std::clamp((16384 * r - 13730 * g - 2654 * b) >> 15, -128, 127) + 128)};
  };
  const tav_qjx_ImageConverterTransform t = {32768, 32768, 6, 1, 6, 1};
  uint32_t seeds[4] = {};
  struct Span {
    int32_t x0, x1, W;
    int lone;  // the column written alone
  };
  for (const Span &sp : {Span{0, 3, 4, 2}, Span{5, 6, 6, 5}}) {
    qjx_test::Image d(sp.W, 1, 24);
    qjx_test::fillPlanes(d.get(), 9);
    const auto before = qjx_test::planeBytes(d.get());
    const int32_t rect[4] = {sp.x0, 0, sp.x1, 1};
    ASSERT_EQ(tav_qjx_ImageConverter_expandUint8888ToYuv422Semiplanar(d.get(), src.get(), rect, &t, 0, 0, seeds, 0,
                                                                       0, nullptr),
              0u);
    const int partner = sp.lone ^ 1;
    EXPECT_EQ(d->plane0[partner], before[partner]);
    EXPECT_EQ(std::vector<uint8_t>(d->plane1 + (sp.lone & ~1), d->plane1 + (sp.lone & ~1) + 2), uv(sp.lone));
  }
  // Rotation 3, destination 2 wide and 5 high, draw rectangle {1, 0, 5, 1}:
  // pixels 1 and 3 of the walk (destination rows 2 and 4) give the chroma of
  // blocks 1 and 2; block 0 keeps what it held.
  qjx_test::Image d(2, 5, 26);
  qjx_test::fillPlanes(d.get(), 4);
  const uint8_t block0[2] = {d->plane1[0], d->plane1[1]};
  const int32_t rect[4] = {1, 0, 5, 1};
  const tav_qjx_ImageConverterTransform t5 = {32768, 32768, 5, 1, 5, 1};
  ASSERT_EQ(tav_qjx_ImageConverter_expandUint8888ToYuv420Semiplanar_Bilinear(d.get(), src.get(), rect, &t5, 3, 0,
                                                                              seeds, 0, 0, nullptr),
            0u);
  EXPECT_EQ(d->plane1[0], block0[0]);
  EXPECT_EQ(d->plane1[1], block0[1]);
  EXPECT_EQ(std::vector<uint8_t>(d->plane1 + d->pitch1, d->plane1 + d->pitch1 + 2), uv(2));
  EXPECT_EQ(std::vector<uint8_t>(d->plane1 + 2 * d->pitch1, d->plane1 + 2 * d->pitch1 + 2), uv(4));
}

namespace {

// Every 8-bit colour through the 1:1 RGB888 to NV21 and NV12 rows, against the
// equations: luma of every pixel, and the chroma of each pair (on the second
// row of a block) from its two equal pixels. Rows of 2048 colours in pairs;
// the first row of each block holds the colours in the opposite order.
TEST(ConverterKernels, RgbToSemiplanarRowsOverEveryColour) {
  constexpr int W = 4096, H = 256, kPerChunk = W / 2 * H / 2;
  auto luma = [](int r, int g, int b) { return std::min((9798 * r + 19235 * g + 3735 * b) >> 15, 255); };
  auto chroma = [](int v) { return uint8_t(std::clamp(v >> 15, -128, 127) + 128); };
  qjx_test::Image src(W, H, 1);
  for (uint32_t df : {28u, 26u}) {
    SCOPED_TRACE(df);
    qjx_test::Image dst(W, H, df);
    const int vFirst = df == 28 ? 1 : 0;
    for (int chunk = 0; chunk < (1 << 24) / kPerChunk; chunk++) {
      for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
          const int i = chunk * kPerChunk + (y / 2) * (W / 2) + ((y & 1) ? x / 2 : W / 2 - 1 - x / 2);
          uint8_t *p = src->plane0 + y * src->pitch0 + 3 * x;
          p[0] = uint8_t(i >> 16), p[1] = uint8_t(i >> 8), p[2] = uint8_t(i);
        }
      tav_qjx_ImageConverter c;
      tav_qjx_construct_ImageConverter(&c, nullptr);
      ASSERT_EQ(0u, tav_qjx_ImageConverter_init(&c, df, 1, 0, 0, 0, nullptr));
      c.srcWidth = W, c.srcHeight = H;
      const int32_t rect[4] = {};
      ASSERT_EQ(0u, tav_qjx_ImageConverter_convert(&c, dst.get(), src.get(), rect, 32768, 32768, 0, 0));
      for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
          const uint8_t *p = src->plane0 + y * src->pitch0 + 3 * x;
          const int r = p[0], g = p[1], b = p[2];
          ASSERT_EQ(luma(r, g, b), dst->plane0[y * dst->pitch0 + x]) << r << " " << g << " " << b;
          if ((y & 1) == 0 || (x & 1) == 1) continue;
          const uint8_t *uv = dst->plane1 + (y / 2) * dst->pitch1 + x;
          ASSERT_EQ(chroma(-5538 * r - 10846 * g + 16384 * b), uv[vFirst]) << r << " " << g << " " << b;
          ASSERT_EQ(chroma(16384 * r - 13730 * g - 2654 * b), uv[1 - vFirst]) << r << " " << g << " " << b;
        }
    }
  }
}

}  // namespace

// The RGB to semiplanar rows at 1:1 from an even column, every RGB layout into
// both pair orders of 4:2:2 and 4:2:0, over every width up to 70 (the vector
// steps of 32 and 16 pixels, the pixels after them, a lone last pixel) and
// odd heights, against the reference model.
TEST(ConverterKernels, RgbRowsAtOneToOneOverWidths) {
  struct Entry {
    Fn fn;
    std::vector<uint32_t> srcFormats;
  };
  const Entry entries[] = {{tav_qjx_ImageConverter_expandUint8888ToYuv422Semiplanar, kAnyRgb},
                           {tav_qjx_ImageConverter_expandUint8888ToYuv420Semiplanar, kAnyRgb},
                           {tav_qjx_ImageConverter_expandUint888ToYuv422Semiplanar, {1, 2}},
                           {tav_qjx_ImageConverter_expandUint888ToYuv420Semiplanar, {1, 2}}};
  uint32_t fill = 3;
  for (const Entry &e : entries) {
    const bool is420 = &e - entries == 1 || &e - entries == 3;
    for (uint32_t sf : e.srcFormats)
      for (uint32_t df : is420 ? std::vector<uint32_t>{26, 28} : std::vector<uint32_t>{24, 27})
        for (int32_t w = 1; w <= 70; w++)
          for (int32_t h : {1, 3, 5})
            for (int32_t x0 : {0, 2}) {
              SCOPED_TRACE("src " + std::to_string(sf) + " dst " + std::to_string(df) + " width " +
                           std::to_string(w) + " height " + std::to_string(h) + " x0 " + std::to_string(x0));
              qjx_test::Image src(w, h, sf);
              qjx_test::fillPlanes(src.get(), fill++);
              qjx_test::Image dst(x0 + w, h, df), ref(x0 + w, h, df);
              qjx_test::fillPlanes(dst.get(), fill);
              qjx_test::fillPlanes(ref.get(), fill++);
              const Call c = {{x0, 0, x0 + w, h}, {32768, 32768, w, h, w, h}, 0, 0, 0,
                              int64_t(x0) << 15, 0, nullptr};
              uint32_t seeds[4] = {};
              ASSERT_EQ(e.fn(dst.get(), src.get(), c.rect, &c.t, 0, 0, seeds, c.offX, c.offY, nullptr), 0u);
              referencePairs(ref.get(), src.get(), c, false);
              ASSERT_EQ(qjx_test::planeBytes(dst.get()), qjx_test::planeBytes(ref.get()));
            }
  }
}

// The semiplanar to RGB rows at 1:1, both samplings and pair orders into every
// RGB layout, over every width up to 70 (each tail after the vector steps of
// 16, the first pixel alone on its pair, the last one held at the row's last
// pair, chunks of the turned walks) from column 0 and column 1, upright and
// turned, against the reference model.
TEST(ConverterKernels, SemiplanarRowsAtOneToOneOverWidths) {
  const Fn into420[3] = {tav_qjx_ImageConverter_expandYuv420SemiplanarToRgb565,
                         tav_qjx_ImageConverter_expandYuv420SemiplanarToUint888,
                         tav_qjx_ImageConverter_expandYuv420SemiplanarToUint8888};
  const Fn into422[3] = {tav_qjx_ImageConverter_expandYuv422SemiplanarToRgb565,
                         tav_qjx_ImageConverter_expandYuv422SemiplanarToUint888,
                         tav_qjx_ImageConverter_expandYuv422SemiplanarToUint8888};
  uint32_t fill = 11;
  for (uint32_t sf : {24u, 27u, 26u, 28u})
    for (uint32_t df : {0u, 1u, 2u, 3u, 8u, 9u})
      for (int32_t w = 1; w <= 70; w++)
        for (int32_t c0 : {0, 1})
          for (uint32_t rot : {0u, 1u}) {
            SCOPED_TRACE("src " + std::to_string(sf) + " dst " + std::to_string(df) + " width " +
                         std::to_string(w) + " column " + std::to_string(c0) + " rot " + std::to_string(rot));
            const int32_t h = 3;
            qjx_test::Image src(c0 + w, h, sf);
            qjx_test::fillPlanes(src.get(), fill++);
            const int32_t W = rot ? h : w, H = rot ? w : h;
            qjx_test::Image dst(W, H, df), ref(W, H, df);
            qjx_test::fillPlanes(dst.get(), fill);
            qjx_test::fillPlanes(ref.get(), fill++);
            const Call c = {{0, 0, w, h}, {32768, 32768, c0 + w, h, c0 + w, h}, rot, 0, 0,
                            -(int64_t(c0) << 15), 0, nullptr};
            const Fn fn = (sf == 24 || sf == 27 ? into422 : into420)[df == 0 ? 0 : df < 3 ? 1 : 2];
            uint32_t seeds[4] = {};
            ASSERT_EQ(fn(dst.get(), src.get(), c.rect, &c.t, rot, 0, seeds, c.offX, c.offY, nullptr), 0u);
            reference(ref.get(), src.get(), c, false, false);
            ASSERT_EQ(qjx_test::planeBytes(dst.get()), qjx_test::planeBytes(ref.get()));
          }
}

// Semiplanar to semiplanar at 1:1: whole planes whose rows fill the pitches
// (copied as one run, pairs exchanged between the orders) and the same rows
// inside wider source images (copied row by row), over odd and even sizes,
// draw rectangles from row 0 or 1, against the reference model.
TEST(ConverterKernels, SemiplanarCopiesAtOneToOne) {
  struct Pair {
    Fn fn;
    uint32_t sf, df;
  };
  const Pair pairs[] = {{tav_qjx_ImageConverter_expandYuv420SemiplanarToYuv420Semiplanar, 26, 28},
                        {tav_qjx_ImageConverter_expandYuv420SemiplanarToYuv420Semiplanar, 28, 28},
                        {tav_qjx_ImageConverter_expandYuv420SemiplanarToYuv420Semiplanar, 28, 26},
                        {tav_qjx_ImageConverter_expandYuv422SemiplanarToYuv422Semiplanar, 24, 27},
                        {tav_qjx_ImageConverter_expandYuv422SemiplanarToYuv422Semiplanar, 27, 27},
                        {tav_qjx_ImageConverter_expandYuv422SemiplanarToYuv420Semiplanar, 24, 28},
                        {tav_qjx_ImageConverter_expandYuv420SemiplanarToYuv422Semiplanar, 26, 27}};
  uint32_t fill = 5;
  for (const Pair &p : pairs)
    for (int32_t w : {1, 2, 15, 16, 33, 70})
      for (int32_t h : {1, 2, 3, 6})
        for (int32_t y0 : {0, 1})
          for (int32_t pad : {0, 2}) {
            if (y0 >= h) continue;
            SCOPED_TRACE("src " + std::to_string(p.sf) + " dst " + std::to_string(p.df) + " size " +
                         std::to_string(w) + "x" + std::to_string(h) + " y0 " + std::to_string(y0) + " pad " +
                         std::to_string(pad));
            qjx_test::Image src(w + pad, h, p.sf);
            qjx_test::fillPlanes(src.get(), fill++);
            qjx_test::Image dst(w, h, p.df), ref(w, h, p.df);
            qjx_test::fillPlanes(dst.get(), fill);
            qjx_test::fillPlanes(ref.get(), fill++);
            const Call c = {{0, y0, w, h}, {32768, 32768, w, h, w, h}, 0, 0, 0, 0, 0, nullptr};
            uint32_t seeds[4] = {};
            ASSERT_EQ(p.fn(dst.get(), src.get(), c.rect, &c.t, 0, 0, seeds, 0, 0, nullptr), 0u);
            referenceYuvPairs(ref.get(), src.get(), c, false);
            ASSERT_EQ(qjx_test::planeBytes(dst.get()), qjx_test::planeBytes(ref.get()));
          }
}

// Every 8-bit colour through the RGB to YUV row function itself, in every
// layout it takes, against the equations: each colour is the floor mean of a
// pair whose second pixel is the first with some channels one higher, so
// the luma of both pixels and the chroma of the colour are checked. Each
// row of 2048 pairs takes the next layout and U first or V first in turn.
TEST(ConverterKernels, RgbToYuvRowOverEveryColourAndLayout) {
  struct Order {
    int32_t bpp, r, g, b;
  };
  const Order orders[] = {{3, 0, 1, 2}, {3, 2, 1, 0}, {4, 0, 1, 2}, {4, 2, 1, 0}, {4, 3, 2, 1}};
  auto luma = [](int r, int g, int b) { return std::min((9798 * r + 19235 * g + 3735 * b) >> 15, 255); };
  auto chroma = [](int v) { return std::clamp(v >> 15, -128, 127) + 128; };
  constexpr int kPairs = 2048;
  std::vector<uint8_t> src(size_t(kPairs) * 2 * 4), y(2 * kPairs), c(2 * kPairs);
  for (int row = 0; row < (1 << 24) / kPairs; row++) {
    const Order &o = orders[row % 5];
    const bool uFirst = (row / 5) & 1;
    src.assign(src.size(), 0x5A);
    for (int k = 0; k < kPairs; k++) {
      const uint32_t t = uint32_t(row) * kPairs + uint32_t(k), bumps = (t * 2654435761u) >> 29;
      const int v[3] = {int(t >> 16), int(t >> 8 & 255), int(t & 255)};
      uint8_t *p = &src[size_t(2 * k) * o.bpp];
      p[o.r] = uint8_t(v[0]), p[o.g] = uint8_t(v[1]), p[o.b] = uint8_t(v[2]);
      p[o.bpp + o.r] = uint8_t(v[0] + (v[0] < 255 && (bumps & 1)));
      p[o.bpp + o.g] = uint8_t(v[1] + (v[1] < 255 && (bumps & 2)));
      p[o.bpp + o.b] = uint8_t(v[2] + (v[2] < 255 && (bumps & 4)));
    }
    ASSERT_TRUE(tav_qjx_convert::rgbToYuvRow(src.data(), o.bpp, o.r, o.g, o.b, y.data(), c.data(), uFirst,
                                             kPairs));
    for (int k = 0; k < kPairs; k++) {
      const uint8_t *p = &src[size_t(2 * k) * o.bpp];
      const int r = p[o.r], g = p[o.g], b = p[o.b];
      const int r1 = p[o.bpp + o.r], g1 = p[o.bpp + o.g], b1 = p[o.bpp + o.b];
      ASSERT_EQ(luma(r, g, b), y[2 * k]) << r << " " << g << " " << b;
      ASSERT_EQ(luma(r1, g1, b1), y[2 * k + 1]) << r1 << " " << g1 << " " << b1;
      const int u = chroma(-5538 * r - 10846 * g + 16384 * b), v = chroma(16384 * r - 13730 * g - 2654 * b);
      ASSERT_EQ(uFirst ? u : v, c[2 * k]) << r << " " << g << " " << b << " row " << row;
      ASSERT_EQ(uFirst ? v : u, c[2 * k + 1]) << r << " " << g << " " << b << " row " << row;
    }
  }
}
