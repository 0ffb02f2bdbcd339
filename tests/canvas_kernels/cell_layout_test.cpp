// Cell layouts, pixel addresses, clearing and copying cells into images, for
// every format family.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "canvas_kernels/canvas_kernels_testutil.h"
#include "canvas_kernels/tav_panorama4_image_func.h"
#include "image/tav_image_color.h"

namespace {

Panorama4ImageFuncTable tableOf(int f) {
  Panorama4ImageFuncTable t;
  EXPECT_EQ(tav_Panorama4ImageFunc_getFuncTable(&t, f, 0), 0u);
  return t;
}

// One format of each family.
const int kFamilyFormats[] = {24, 26, 25, 8, 29, 20, 23};

TEST(CellLayout, BytesPlanesAndPitches) {
  struct Row {
    int f, n;
    uint32_t total, b0, b1, b2, p0, p1, p2, ch0, ch1, ch2;
  };
  const Row rows[] = {
      {26, 32, 3072, 1024, 512, 0, 32, 32, 0, 1, 2, 0},  {28, 8, 192, 64, 32, 0, 8, 8, 0, 1, 2, 0},
      {25, 32, 3072, 1024, 256, 256, 32, 16, 16, 1, 1, 1}, {24, 16, 512, 256, 256, 0, 16, 16, 0, 1, 2, 0},
      {23, 16, 512, 256, 128, 128, 16, 8, 8, 1, 1, 1},   {3, 16, 1024, 1024, 0, 0, 64, 0, 0, 4, 0, 0},
      {29, 16, 768, 768, 0, 0, 48, 0, 0, 3, 0, 0},       {1, 8, 192, 192, 0, 0, 24, 0, 0, 3, 0, 0},
      {15, 16, 512, 512, 0, 0, 32, 0, 0, 3, 0, 0},
  };
  // For 25, 26 and 28 the expected total is twice the sum of the planes: format 26 at side 32 has
  // 1024 + 512 = 1536 bytes, and 3072 is expected. For the other rows the total equals the sum.
  for (const Row& r : rows) {
    const Panorama4ImageFuncTable t = tableOf(r.f);
    // Sizes and pitches start at 9, so a plane that a format does not have must be set to 0 by the
    // call, not just left alone.
    uint32_t total = 0, b[3] = {9, 9, 9}, p[3] = {9, 9, 9}, units = 0, ch[3] = {0, 0, 0};
    EXPECT_EQ(t.getCellLayout(&total, b, p, r.n), 0u);
    EXPECT_EQ(t.getPixelLayout(&units, ch), 0u);
    EXPECT_EQ(total, r.total) << r.f;
    EXPECT_EQ(b[0], r.b0) << r.f;
    EXPECT_EQ(b[1], r.b1) << r.f;
    EXPECT_EQ(b[2], r.b2) << r.f;
    EXPECT_EQ(p[0], r.p0) << r.f;
    EXPECT_EQ(p[1], r.p1) << r.f;
    EXPECT_EQ(p[2], r.p2) << r.f;
    EXPECT_EQ(units, 1u);
    EXPECT_EQ(ch[0], r.ch0) << r.f;
    EXPECT_EQ(ch[1], r.ch1) << r.f;
    EXPECT_EQ(ch[2], r.ch2) << r.f;
  }
}

TEST(CellLayout, PixelAddresses) {
  static uint8_t buf[3][4096];
  tav_Image im{};
  im.width = im.height = 16;
  // The planes start in the middle of their buffers, because the test asks for negative positions.
  // The farthest, y = -7 and x = -11 at four bytes a pixel, lies 324 bytes before the start.
  im.plane0 = buf[0] + 2048, im.pitch0 = 40;
  im.plane1 = buf[1] + 2048, im.pitch1 = 24;
  im.plane2 = buf[2] + 2048, im.pitch2 = 12;
  for (int f : kFamilyFormats) {
    const Panorama4ImageFuncTable t = tableOf(f);
    for (int y = -7; y <= 7; y += 7)
      for (int x = -11; x <= 11; x++) {
        // The pointers are reset for each position, so the null checks below prove that planes a
        // format lacks are not written.
        uint8_t* p[3] = {nullptr, nullptr, nullptr};
        t.getPixelAddress(p, &im, x, y);
        // C++ division rounds towards zero, so negative values are lowered by one first: -11
        // becomes -12 / 2 = -6, where plain division would give -5. Even values are not harmed:
        // -10 gives -11 / 2 = -5.
        const int hy = (y < 0 ? y - 1 : y) / 2, hx = (x < 0 ? x - 1 : x) / 2;  // halves rounded down
        const bool yHalf = f == 25 || f == 26;
        const int cy = yHalf ? hy : y;
        const int bpp = f == 8 ? 4 : f == 29 ? 3 : 1;
        if (f == 20) {
          EXPECT_EQ(p[0], im.plane0 + y * 40 + 4 * hx);
        } else {
          EXPECT_EQ(p[0], im.plane0 + y * 40 + bpp * x) << f;
        }
        if (f == 24 || f == 26) EXPECT_EQ(p[1], im.plane1 + cy * 24 + 2 * hx) << f;
        if (f == 23 || f == 25) {
          EXPECT_EQ(p[1], im.plane1 + cy * 24 + hx) << f;
          EXPECT_EQ(p[2], im.plane2 + cy * 12 + hx) << f;
        }
        if (f != 23 && f != 25) EXPECT_EQ(p[2], nullptr);
        if (f != 23 && f != 25 && f != 24 && f != 26) EXPECT_EQ(p[1], nullptr);
      }
  }
  // Pixels 6 and 7 share their 4:2:2 group; x = -10 lies 10 luma and 5 chroma bytes before a planar image.
  uint8_t* a[3] = {};
  uint8_t* b[3] = {};
  tableOf(15).getPixelAddress(a, &im, 6, 3);
  tableOf(15).getPixelAddress(b, &im, 7, 3);
  EXPECT_EQ(a[0], b[0]);
  tableOf(23).getPixelAddress(a, &im, -10, 0);
  EXPECT_EQ(a[0], im.plane0 - 10);
  EXPECT_EQ(a[1], im.plane1 - 5);
  EXPECT_EQ(a[2], im.plane2 - 5);
}

// A cell of side 16 of one family in a guarded block.
struct Cell16 {
  explicit Cell16(int f, uint32_t seed) : rng(seed) {
    // Sets the bytes per row and the rows of each plane by format number. The block is built with
    // no row padding, so each pitch equals its row bytes, for instance 48 for three-byte pixels.
    int rb[3] = {0, 0, 0}, rows[3] = {0, 0, 0}, count = 1;
    if (f == 24 || f == 27) rb[0] = rb[1] = 16, rows[0] = rows[1] = 16, count = 2;
    else if (f == 26 || f == 28) rb[0] = rb[1] = 16, rows[0] = 16, rows[1] = 8, count = 2;
    else if (f == 25) rb[0] = 16, rb[1] = rb[2] = 8, rows[0] = 16, rows[1] = rows[2] = 8, count = 3;
    else if (f == 23) rb[0] = 16, rb[1] = rb[2] = 8, rows[0] = rows[1] = rows[2] = 16, count = 3;
    else rb[0] = f <= 2 || f == 29 ? 48 : f <= 14 ? 64 : 32, rows[0] = 16;
    planes = new tck::Planes(count, rb, rows, rng, 0);
    for (int p = 0; p < count; p++) cell.planes[p] = planes->plane(p), cell.pitches[p] = planes->pitch[p];
  }
  // The cell owns its block through a raw pointer, so a Cell16 must not be copied: both copies
  // would delete the same block.
  ~Cell16() { delete planes; }
  void rect(int x0, int y0, int x1, int y1) {
    cell.validRect[0] = x0, cell.validRect[1] = y0, cell.validRect[2] = x1, cell.validRect[3] = y1;
  }
  // Takes the byte vector as an argument, so the same offsets work on the block itself and on a
  // copy that holds the expected result.
  uint8_t& at(std::vector<uint8_t>& m, int p, int byte, int row) { return m[planes->off[p] + row * planes->pitch[p] + byte]; }
  std::mt19937 rng;
  tck::Planes* planes;
  tav_Panorama4ImageCell cell{};
};

TEST(ClearCell, FourBytePixelsOfTheRectangleOnly) {
  Cell16 c(8, 1);
  c.rect(5, 0, 16, 3);
  // The expected bytes start as a copy of the whole block, guards included. Any write outside the
  // rectangle therefore counts as a difference.
  std::vector<uint8_t> want = c.planes->mem;
  for (int y = 0; y < 3; y++)
    for (int x = 5; x < 16; x++) {
      c.at(want, 0, 4 * x + 0, y) = 0;  // R of RGBA8888
      c.at(want, 0, 4 * x + 1, y) = 0;
      c.at(want, 0, 4 * x + 2, y) = 0;
      c.at(want, 0, 4 * x + 3, y) = 255;
    }
  EXPECT_EQ(tableOf(8).clearCell(&c.cell, 8), 0u);
  EXPECT_EQ(tck::firstDiff(c.planes->mem, want), "");
}

TEST(ClearCell, Interleaved444And422) {
  for (int f : {29, 1}) {
    Cell16 c(f, 2);
    c.rect(3, 2, 7, 4);
    std::vector<uint8_t> want = c.planes->mem;
    for (int y = 2; y < 4; y++)
      for (int x = 3; x < 7; x++)
        for (int k = 0; k < 3; k++) c.at(want, 0, 3 * x + k, y) = f == 29 && k > 0 ? 128 : 0;
    EXPECT_EQ(tableOf(f).clearCell(&c.cell, f), 0u);
    EXPECT_EQ(tck::firstDiff(c.planes->mem, want), "") << f;
  }
  // UYVY groups from the first even column: pixel 1 (its group begins left of the rectangle) is kept.
  Cell16 c(20, 3);
  c.rect(1, 0, 8, 1);
  std::vector<uint8_t> want = c.planes->mem;
  // Groups 1 to 3 hold pixels 2 to 7. Group 0 holds pixels 0 and 1 and begins before the left
  // edge, so its bytes stay as they were.
  for (int g = 1; g < 4; g++) {
    const uint8_t uyvy[4] = {128, 0, 128, 0};
    for (int k = 0; k < 4; k++) c.at(want, 0, 4 * g + k, 0) = uyvy[k];
  }
  EXPECT_EQ(tableOf(20).clearCell(&c.cell, 20), 0u);
  EXPECT_EQ(tck::firstDiff(c.planes->mem, want), "");
}

TEST(ClearCell, SubsampledChromaOfEvenAndOddRectangles) {
  struct Case {
    int f, x0, y0, x1, y1;
  };
  // Even left edges and odd widths keep the pair of the last column; odd left
  // and top edges (views over images with odd origins) keep the pair or block
  // that begins outside.
  const Case cases[] = {{26, 2, 0, 9, 4},  {26, 3, 5, 16, 16}, {25, 2, 0, 9, 4},  {25, 3, 5, 16, 16},
                        {24, 2, 1, 9, 4},  {24, 3, 5, 16, 16}, {23, 2, 1, 9, 4},  {23, 3, 5, 16, 16},
                        {28, 0, 0, 16, 16}, {26, 5, 3, 6, 9},  {25, 15, 15, 16, 16}};
  for (const Case& k : cases) {
    Cell16 c(k.f, 4);
    c.rect(k.x0, k.y0, k.x1, k.y1);
    std::vector<uint8_t> want = c.planes->mem;
    for (int y = k.y0; y < k.y1; y++)
      for (int x = k.x0; x < k.x1; x++) c.at(want, 0, x, y) = 0;
    const bool v420 = k.f == 25 || k.f == 26 || k.f == 28, semi = k.f == 24 || k.f == 26 || k.f == 28;
    // Chroma of every pair or block that begins inside the rectangle and whose
    // pixels lie in it (semi-planar 4:2:2 also the left byte of a last half pair).
    for (int y = k.y0; y < k.y1; y++)
      for (int x = k.x0; x < k.x1; x++) {
        // First column of the pixel's pair and first row of its block. For format 26 with the
        // corner at 3, 5, column 3 belongs to the pair at 2 and row 5 to the block at 4, so both
        // are skipped; chroma starts at column 4 of chroma row 3.
        const int bx = x & ~1, by = v420 ? y & ~1 : y;
        if (bx < k.x0 || by < k.y0) continue;
        const int cr = v420 ? y >> 1 : y;
        if (semi) {
          // For columns 2 to 8, pixel 8 has no partner inside. In 4:2:2 its left chroma byte is
          // still cleared, in 4:2:0 neither byte is.
          if (x + 1 < k.x1 || (!v420 && x == bx)) c.at(want, 1, x, cr) = 128;
          // The right byte is set from the even pixel, because an odd last column fails the test
          // above: with a right edge of 16, pixel 15 has no column after it, and pixel 14 has to
          // cover byte 15.
          if (x + 1 < k.x1 && x == bx) c.at(want, 1, x + 1, cr) = 128;
        } else if (x == bx && x + 1 < k.x1) {
          c.at(want, 1, x >> 1, cr) = 128;
          c.at(want, 2, x >> 1, cr) = 128;
        }
      }
    EXPECT_EQ(tableOf(k.f).clearCell(&c.cell, k.f), 0u);
    EXPECT_EQ(tck::firstDiff(c.planes->mem, want), "") << k.f << " " << k.x0 << "," << k.y0;
  }
}

TEST(ClearCell, EmptyRectanglesChangeNothing) {
  for (int f : kFamilyFormats) {
    Cell16 c(f, 5);
    const std::vector<uint8_t> before = c.planes->mem;
    c.rect(4, 4, 4, 9);
    EXPECT_EQ(tableOf(f).clearCell(&c.cell, f), 0u);
    c.rect(2, 6, 9, 6);
    EXPECT_EQ(tableOf(f).clearCell(&c.cell, f), 0u);
    // Right and bottom edges below the left and top ones count as empty too. The three rectangles
    // in turn have no width, no height and negative extents.
    c.rect(0, 0, -1, -1);
    EXPECT_EQ(tableOf(f).clearCell(&c.cell, f), 0u);
    EXPECT_EQ(c.planes->mem, before) << f;
  }
}

// A destination image of W x H in a guarded block.
struct Dest {
  Dest(int f, int W, int H, std::mt19937& rng) {
    // Halves are rounded up so that an odd last column or row has its chroma: a width of 5 gives 3
    // chroma units, or 6 interleaved bytes.
    const int hw = (W + 1) / 2, hh = (H + 1) / 2;
    int rb[3] = {0, 0, 0}, rows[3] = {H, 0, 0}, count = 1;
    if (f == 24) rb[0] = W, rb[1] = 2 * hw, rows[1] = H, count = 2;
    else if (f == 26) rb[0] = W, rb[1] = 2 * hw, rows[1] = hh, count = 2;
    else if (f == 25) rb[0] = W, rb[1] = rb[2] = hw, rows[1] = rows[2] = hh, count = 3;
    else if (f == 23) rb[0] = W, rb[1] = rb[2] = hw, rows[1] = rows[2] = H, count = 3;
    else rb[0] = f == 29 ? 3 * W : f == 8 ? 4 * W : 4 * hw;
    // Three padding bytes a row make the pitch differ from the row width. A copy that steps by
    // width instead of pitch lands on wrong bytes.
    planes = new tck::Planes(count, rb, rows, rng, 3);
    img.width = W, img.height = H, img.format = (uint32_t)f;
    img.plane0 = planes->plane(0), img.pitch0 = planes->pitch[0];
    if (count > 1) img.plane1 = planes->plane(1), img.pitch1 = planes->pitch[1];
    if (count > 2) img.plane2 = planes->plane(2), img.pitch2 = planes->pitch[2];
  }
  ~Dest() { delete planes; }
  tck::Planes* planes;
  tav_Image img{};
};

// Expected bytes of a copy from the cell into the destination: destination
// pixel (x0 + i, y0 + j) from cell pixel (sx + step i, sy + step j), chroma by
// the copy rules of each family (q15: the rules of the Q15 copy).
void modelCopy(int f, bool q15, Cell16& c, Dest& d, std::vector<uint8_t>& out, const int* r, int sx, int sy, int step) {
  const int x0 = r[0], y0 = r[1], x1 = r[2], y1 = r[3], w = x1 - x0;
  // D writes to the expected bytes only, while S reads the cell by value, so neither the real
  // destination nor the cell changes here.
  auto D = [&](int p, int byte, int row) -> uint8_t& { return out[d.planes->off[p] + row * d.planes->pitch[p] + byte]; };
  auto S = [&](int p, int byte, int row) { return c.planes->mem[c.planes->off[p] + row * c.planes->pitch[p] + byte]; };
  const int bpp = f == 29 ? 3 : f == 8 ? 4 : 1;
  for (int y = y0, j = 0; y < y1; y++, j++) {
    const int srow = sy + step * j;
    if (f == 20) {
      if (!q15) {
        // The plain copy moves 2 * w bytes of whole groups, stepping group by group: with step 2,
        // byte 5 is byte 1 of group 1 and comes from source byte 8 + 1 = 9. An odd width ends with
        // the first half of a group.
        for (int b = 0; b < 2 * w; b++) D(0, 4 * (x0 >> 1) + b, y) = S(0, 4 * ((b / 4) * step) + b % 4, srow);
      } else {
        int iy0, iy1, iu, iv;
        tav_ImageYuv422Interleaved_getYuvIndex(&iy0, &iy1, &iu, &iv, 20);
        for (int x = x0; x < x1; x++) {
          const int k = (x >> 1) - (x0 >> 1), g = 4 * (x0 >> 1) + 4 * k, s = 4 * (sx >> 1);
          // An odd pixel brings only the second luma of its group; an even pixel brings the first
          // luma and both chroma bytes.
          if (x & 1) {
            D(0, g + iy1, y) = S(0, s + 4 * k * step + iy1, srow);
          } else {
            // When the rectangle starts at an odd pixel, the first even pixel is in group k = 1
            // and reads the source group right after the first, whatever the step. With x0 = 3 and
            // step 3, pixel 4 reads group 1 and pixel 6 group 4.
            const int sg = s + 4 * ((x0 & 1) ? (k - 1) * step + 1 : k * step);
            for (int b : {iy0, iu, iv}) D(0, g + b, y) = S(0, sg + b, srow);
          }
        }
      }
      continue;
    }
    for (int i = 0; i < w; i++)
      for (int b = 0; b < bpp; b++) D(0, bpp * (x0 + i) + b, y) = S(0, bpp * (sx + step * i) + b, srow);
  }
  if (f == 24 || f == 26) {
    const bool v420 = f == 26;
    // The plain copy counts pairs by width, the Q15 copy by the pairs between the two edges. For
    // columns 3 to 7 (x1 = 8) the first gives 5 >> 1 = 2 and the second 4 - 1 = 3.
    const int units = !q15 ? w >> 1 : v420 ? (x1 >> 1) - (x0 >> 1) : ((x1 & ~1) - (x0 & ~1)) >> 1;
    // The Q15 copy of 4:2:0 starts at the even row. For rows 3 and 4 it visits 2 and 4, writing
    // chroma rows 1 and 2, while the plain copy visits only row 3 and writes chroma row 1.
    const int ys = q15 && v420 ? y0 & ~1 : y0;
    for (int y = ys, rr = 0; y < y1; y += v420 ? 2 : 1, rr++) {
      const int drow = v420 ? y >> 1 : y, srow = (v420 ? sy >> 1 : sy) + rr * step;
      // The plain 4:2:2 copy at step 1 moves w bytes, so a width of 5 also brings the left byte of
      // a third pair. The other cases move whole pairs only.
      const int bytes = !q15 && !v420 && step == 1 ? w : 2 * units;
      // The step applies to pairs and not to bytes, which keeps the two chroma values together:
      // with step 2, bytes 0 to 3 come from offsets 0, 1, 4 and 5.
      for (int b = 0; b < bytes; b++) D(1, (x0 & ~1) + b, drow) = S(1, (sx & ~1) + 2 * (b / 2) * step + b % 2, srow);
    }
  }
  if (f == 23 || f == 25) {
    const bool v420 = f == 25;
    const int units = !q15 ? w >> 1 : v420 ? (x1 >> 1) - (x0 >> 1) : ((x1 & ~1) - (x0 & ~1)) >> 1;
    // Unlike the interleaved planes above, the Q15 copy of planar 4:2:0 also rounds the bottom
    // edge down: from row 2 to y1 = 5 only row 2 is visited, so the chroma of row 4 is not copied.
    const int ys = q15 && v420 ? y0 & ~1 : y0, ye = q15 && v420 ? y1 & ~1 : y1;
    for (int y = ys, rr = 0; y < ye; y += v420 ? 2 : 1, rr++)
      for (int p = 1; p <= 2; p++)
        for (int k = 0; k < units; k++)
          D(p, (x0 >> 1) + k, v420 ? y >> 1 : y) = S(p, (sx >> 1) + k * step, (v420 ? sy >> 1 : sy) + rr * step);
  }
}

TEST(CopyCellToImage, MatchesCopyRulesOfEveryFamily) {
  std::mt19937 rng(77);
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int f : kFamilyFormats)
    for (int q15 = 0; q15 < 2; q15++)
      for (int it = 0; it < 400; it++) {
        Cell16 c(f, (uint32_t)rng());
        c.rect(0, 0, 16, 16);
        const int W = uni(4, 40), H = uni(4, 30), step = uni(1, 3);
        Dest d(f, W, H, rng);
        // Source positions (and the chroma units a rectangle reads) stay in the cell.
        const int sx = q15 ? uni(0, 4) : 0, sy = q15 ? uni(0, 4) : 0;
        const int maxW = (16 - sx - 2) / step, maxH = (16 - sy - 2) / step + 1;
        int r[4];
        r[0] = uni(0, W - 1), r[1] = uni(0, H - 1);
        r[2] = uni(r[0] + 1, std::min(W, r[0] + maxW)), r[3] = uni(r[1] + 1, std::min(H, r[1] + maxH));
        if (uni(0, 7) == 0) r[3] = r[1];  // empty: nothing written
        std::vector<uint8_t> want = d.planes->mem;
        // The model must not run for an empty rectangle. With both edges at 3 its Q15 4:2:0 rule
        // would start at row 2 and expect a chroma row, where the copy must write nothing.
        if (r[1] < r[3]) modelCopy(f, q15, c, d, want, r, sx, sy, step);
        const Panorama4ImageFuncTable t = tableOf(f);
        const int start[2] = {sx, sy};
        const uint32_t st = q15 ? t.copyCellToImageQ15(&d.img, r, &c.cell, start, step << 15)
                                : t.copyCellToImage(&d.img, r, &c.cell, step);
        // Fatal checks stop at the first failing case, so the printed format, rectangle, step and
        // start belong to one drawing.
        ASSERT_EQ(st, 0u);
        ASSERT_EQ(tck::firstDiff(d.planes->mem, want), "")
            << "format " << f << " q15 " << q15 << " rect " << r[0] << "," << r[1] << "," << r[2] << "," << r[3]
            << " step " << step << " start " << sx << "," << sy;
      }
}

TEST(CopyCellToImage, Q15StepWithFractionIsRefused) {
  std::mt19937 rng(3);
  Cell16 c(26, 9);
  Dest d(26, 16, 16, rng);
  const std::vector<uint8_t> before = d.planes->mem;
  const int r[4] = {0, 0, 4, 4}, start[2] = {0, 0};
  // 81920 / 32768 = 2.5, a step with a fraction: the call must return this error and leave every
  // destination byte as it was.
  EXPECT_EQ(tableOf(26).copyCellToImageQ15(&d.img, r, &c.cell, start, 81920), 0x80000010u);
  EXPECT_EQ(d.planes->mem, before);
  // 3.0 in Q15 copies every third pixel.
  EXPECT_EQ(tableOf(26).copyCellToImageQ15(&d.img, r, &c.cell, start, 98304), 0u);
  // One pixel right and one row down in the destination must be cell pixel 3, 3, which shows that
  // the step applies in both directions.
  EXPECT_EQ(d.img.plane0[d.img.pitch0 + 1], c.planes->plane(0)[3 * c.planes->pitch[0] + 3]);
}

}  // namespace
