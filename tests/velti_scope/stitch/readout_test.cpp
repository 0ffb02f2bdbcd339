// Reading the canvas out: bounding and clipping rectangles, the copy-out at a
// Q15 scale, the preview copy with its masks, the live-frame overlay and the
// frame outline.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "velti_scope/canvas/tav_panorama4_image.h"
#include "velti_scope/stitch/tav_panorama4_image_readout.h"
#include "velti_scope/stitch/tav_panorama4_stitcher.h"

namespace {

constexpr uint32_t kFormat = 26;  // YUV420_SEMIPLANAR

// A 4:2:0 semi-planar image over a vector, every byte preset.
struct Img {
  Img(tav_Environment* env, int32_t w, int32_t h, uint8_t fill) : bytes((size_t)w * h * 3 / 2 + 2, fill) {
    uint8_t* planes[2] = {bytes.data(), bytes.data() + (size_t)w * h};
    tav_construct_Image(&im, env);
    EXPECT_EQ(tav_Image_init(&im, w, h, planes, kFormat), 0u);
  }
  uint8_t y(int32_t x, int32_t yy) const { return im.plane0[yy * im.pitch0 + x]; }
  uint8_t u(int32_t x, int32_t yy) const { return im.plane1[(yy >> 1) * im.pitch1 + (x & ~1)]; }
  std::vector<uint8_t> bytes;
  tav_Image im;
};

struct Canvas {
  explicit Canvas(int32_t n = 32) : buffer(16u << 20) {
    tav_construct_Environment(&env, buffer.data(), (uint32_t)buffer.size());
    tav_construct_Panorama4Image(&canvas, &env);
    EXPECT_EQ(tav_Panorama4Image_init(&canvas, n, kFormat, 0), 0u);
  }
  ~Canvas() { tav_destruct_Panorama4Image(&canvas); }
  // A drawn cell whose luma is all `value`; full unless covered is given.
  tav_Panorama4ImageCell* put(int32_t cx, int32_t cy, uint8_t value, int32_t covered = -1) {
    tav_Panorama4ImageCell* c = nullptr;
    uint32_t lookup = 0;
    const int32_t n = canvas.cellSide;
    EXPECT_EQ(tav_Panorama4Image_getCell(&canvas, &c, &lookup, cx * n, cy * n, 1), 0u);
    tav_Panorama4ImageCell_clearRenderInfo(c, &canvas);
    std::memset(c->planes[0], value, (size_t)n * n);
    std::memset(c->planes[1], 100, (size_t)n * n / 2);
    c->coveredCount = covered < 0 ? n * n : covered;
    c->state = c->coveredCount == n * n ? TAV_P4CELL_FULL : TAV_P4CELL_PARTIAL;
    c->flags = TAV_P4CELL_FLAG_RENDERED;
    return c;
  }
  std::vector<int32_t> bounding() {
    int32_t r[4];
    EXPECT_EQ(tav_Panorama4Image_getBoundingRect(&canvas, r), 0u);
    return {r[0], r[1], r[2], r[3]};
  }
  std::vector<int32_t> clipping() {
    int32_t r[4];
    EXPECT_EQ(tav_Panorama4Image_getClippingRect(&canvas, r), 0u);
    return {r[0], r[1], r[2], r[3]};
  }
  std::vector<uint8_t> buffer;
  tav_Environment env;
  tav_Panorama4Image canvas;
};

struct Mask {
  Mask(tav_Environment* env, int32_t w, int32_t h, uint32_t fill) {
    tav_construct_Panorama4BinaryImage(&b, env);
    EXPECT_EQ(tav_Panorama4BinaryImage_init(&b, w, h, fill), 0u);
  }
  ~Mask() { tav_destruct_Panorama4BinaryImage(&b); }
  bool bit(int32_t x, int32_t y) const { return (b.bits[y * b.wordsPerRow + (x >> 5)] >> (x & 31)) & 1u; }
  tav_Panorama4BinaryImage b;
};

using Rect = std::vector<int32_t>;

TEST(Readout, BoundingRect) {
  Canvas c;
  Rect empty = c.bounding();
  EXPECT_TRUE(empty[2] <= empty[0] && empty[3] <= empty[1]);
  c.put(3, -2, 50);
  EXPECT_EQ(c.bounding(), (Rect{96, -64, 128, -32}));
  c.put(-1, 4, 50, 0);  // a cell that holds nothing does not count
  EXPECT_EQ(c.bounding(), (Rect{96, -64, 128, -32}));
  c.put(-1, 5, 50, 7);  // partly covered counts
  EXPECT_EQ(c.bounding(), (Rect{-32, -64, 128, 192}));
}

TEST(Readout, ClippingRectOfLShapes) {
  {
    Canvas c;
    EXPECT_EQ(c.clipping(), (Rect{0, 0, 0, 0}));
  }
  {
    // A 4 by 1 bar over a 1 by 2 column under its left end: the bar (4 against 3).
    Canvas c;
    for (int x = 0; x < 4; ++x) c.put(x, 0, 1);
    c.put(0, 1, 1), c.put(0, 2, 1);
    EXPECT_EQ(c.clipping(), (Rect{0, 0, 128, 32}));
  }
  {
    // With a 1 by 3 column both have area 4; the column is found first.
    Canvas c;
    for (int x = 0; x < 4; ++x) c.put(x, 0, 1);
    c.put(0, 1, 1), c.put(0, 2, 1), c.put(0, 3, 1);
    EXPECT_EQ(c.clipping(), (Rect{0, 0, 32, 128}));
  }
  {
    // A block of 3 by 2 full cells with a partly covered cell in it, off the origin.
    Canvas c;
    for (int y = 5; y < 8; ++y)
      for (int x = -3; x < 1; ++x) c.put(x, y, 1);
    c.put(0, 7, 1, 100);
    c.put(-3, 9, 1);                                    // an empty row between keeps it apart
    EXPECT_EQ(c.clipping(), (Rect{-96, 160, 0, 256}));  // 3 by 3
  }
}

TEST(Readout, CopyOutCellsAndGaps) {
  Canvas c;
  for (int x = 0; x < 4; ++x) c.put(x, 0, (uint8_t)(10 + x));
  c.put(0, 1, 20);  // cell (1, 1) and the rest of row 1 are missing
  Img out(&c.env, 100, 40, 77);
  const int32_t origin[2] = {0, 0};
  ASSERT_EQ(tav_Panorama4Image_getImage(&c.canvas, &out.im, nullptr, origin, 32768, nullptr, nullptr, nullptr), 0u);
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 100; ++x) {
      const int want = y < 32 ? 10 + x / 32 : (x < 32 ? 20 : 0);
      ASSERT_EQ(out.y(x, y), want) << x << "," << y;
    }
  EXPECT_EQ(out.u(40, 36), 128);  // blackened chroma is neutral
  // Every second canvas pixel: output x shows canvas 2x.
  Img half(&c.env, 64, 20, 77);
  ASSERT_EQ(tav_Panorama4Image_getImage(&c.canvas, &half.im, nullptr, origin, 65536, nullptr, nullptr, nullptr), 0u);
  for (int32_t x = 0; x < 64; ++x) EXPECT_EQ(half.y(x, 3), 10 + (2 * x) / 32) << x;
  EXPECT_EQ(half.y(20, 17), 0);
  EXPECT_EQ(tav_Panorama4Image_getImage(&c.canvas, &half.im, nullptr, origin, 49152, nullptr, nullptr, nullptr), 0u);
}

TEST(Readout, CopyOutWithCellMaskAndCountMap) {
  Canvas c;
  tav_Panorama4ImageCell* a = c.put(0, 0, 30);
  tav_Panorama4ImageCell* b = c.put(1, 0, 40);
  a->flags = TAV_P4CELL_FLAG_COPIED;  // copied before, unchanged since
  b->flags = TAV_P4CELL_FLAG_RENDERED;
  Img out(&c.env, 64, 32, 77), count(&c.env, 2, 1, 0);
  Mask mask(&c.env, 2, 1, 1);
  const int32_t origin[2] = {0, 0};
  ASSERT_EQ(tav_Panorama4Image_getImage(&c.canvas, &out.im, nullptr, origin, 32768, &count.im, &mask.b, nullptr), 0u);
  EXPECT_EQ(out.y(5, 5), 77);   // masked and unchanged: not copied again
  EXPECT_EQ(out.y(40, 5), 40);  // rendered anew: copied
  EXPECT_EQ(b->flags & 12u, (uint32_t)TAV_P4CELL_FLAG_COPIED);
  EXPECT_EQ(count.y(0, 0), 1);
  EXPECT_EQ(count.y(1, 0), 1);
  // Rendered again after its copy (bits 2 and 3 set): copied again.
  b->flags = TAV_P4CELL_FLAG_COPIED | TAV_P4CELL_FLAG_RENDERED;
  std::memset(b->planes[0], 41, 32 * 32);
  ASSERT_EQ(tav_Panorama4Image_getImage(&c.canvas, &out.im, nullptr, origin, 32768, nullptr, &mask.b, nullptr), 0u);
  EXPECT_EQ(out.y(40, 5), 41);
}

struct Preview : Canvas {
  Preview() : Canvas(16) {
    tav_construct_Panorama4Stitcher(&st, &env);
    EXPECT_EQ(tav_Panorama4Stitcher_init(&st, 5, &canvas, 128, 96, TAV_STITCH_QUEUE_RENDER, 0, 0, 60.0), 0u);
  }
  ~Preview() { tav_destruct_Panorama4Stitcher(&st); }
  tav_Panorama4Stitcher st;
};

TEST(Preview, CopyAtAStepWithMasks) {
  Preview p;
  // Cells (0..3, 0) drawn, row 1 missing, cell (1, 2) drawn.
  for (int x = 0; x < 4; ++x) p.put(x, 0, (uint8_t)(10 + x));
  p.put(1, 2, 50);
  const int32_t origin[2] = {0, 0};
  Img view(&p.env, 32, 24, 77);
  ASSERT_EQ(tav_Panorama4Stitcher_getImage(&p.st, &view.im, nullptr, origin, 2, nullptr, nullptr), 0u);
  // Step 2: a cell of 16 covers 8 preview pixels.
  for (int32_t x = 0; x < 32; ++x) EXPECT_EQ(view.y(x, 3), 10 + x / 8) << x;
  EXPECT_EQ(view.y(5, 10), 0);  // the missing row is blackened
  EXPECT_EQ(view.y(12, 18), 50);
  EXPECT_EQ(view.y(2, 18), 0);  // a missing cell too
  // With the row mask saying row 1 is black already, it is left alone.
  Img again(&p.env, 32, 24, 77);
  Mask rows(&p.env, 1, 8, 0), cells(&p.env, 8, 8, 0);
  rows.b.bits[1 * rows.b.wordsPerRow] = 1;
  ASSERT_EQ(tav_Panorama4Stitcher_getImage(&p.st, &again.im, nullptr, origin, 2, &cells.b, &rows.b), 0u);
  EXPECT_EQ(again.y(5, 10), 77);
  // All cell bits set and nothing rendered since the copies: nothing changes.
  Img third(&p.env, 32, 24, 77);
  Mask all(&p.env, 8, 8, 1);
  ASSERT_EQ(tav_Panorama4Stitcher_getImage(&p.st, &third.im, nullptr, origin, 2, &all.b, nullptr), 0u);
  EXPECT_EQ(third.y(3, 3), 77);
  EXPECT_EQ(third.y(2, 18), 77);  // masked missing cells stay as they are
}

TEST(Preview, PartialCopySpendsItsBudgets) {
  Preview p;
  for (int x = 0; x < 4; ++x) p.put(x, 0, (uint8_t)(10 + x));
  const int32_t origin[2] = {0, 0};
  Img view(&p.env, 64, 32, 77);
  Mask rows(&p.env, 1, 4, 0), cells(&p.env, 8, 4, 0);
  ASSERT_EQ(tav_Panorama4Stitcher_getImagePartial(&p.st, &view.im, nullptr, origin, 1, &cells.b, &rows.b, 0, 0, 2), 0u);
  EXPECT_EQ(view.y(3, 3), 10);
  EXPECT_EQ(view.y(20, 3), 11);
  EXPECT_EQ(view.y(40, 3), 77);  // out of copies
  EXPECT_TRUE(cells.bit(0, 0) && cells.bit(1, 0) && !cells.bit(2, 0));
  EXPECT_EQ(view.y(3, 20), 77);  // no row clears
  EXPECT_FALSE(rows.bit(0, 1));
  ASSERT_EQ(tav_Panorama4Stitcher_getImagePartial(&p.st, &view.im, nullptr, origin, 1, &cells.b, &rows.b, 1, 0, 9), 0u);
  EXPECT_EQ(view.y(40, 3), 12);
  EXPECT_EQ(view.y(3, 20), 0);
  EXPECT_TRUE(rows.bit(0, 1));
  EXPECT_EQ(tav_Panorama4Stitcher_getImagePartial(&p.st, &view.im, nullptr, origin, 1, nullptr, &rows.b, 1, 0, 9),
            0x80000001u);
}

TEST(Preview, LiveFrameOverlayAndOutline) {
  Preview p;
  std::vector<uint8_t> pixels(128 * 96 * 3 / 2, 128);
  std::memset(pixels.data(), 200, 128 * 96);
  uint8_t* planes[2] = {pixels.data(), pixels.data() + 128 * 96};
  tav_Image frame;
  tav_construct_Image(&frame, &p.env);
  ASSERT_EQ(tav_Image_init(&frame, 128, 96, planes, kFormat), 0u);
  tav_Mvec8Real m;
  tav_Mvec8Real_setIdentity(&m);
  const int32_t origin[2] = {-64, -48};
  Img view(&p.env, 128, 96, 0), count(&p.env, 8, 6, 0);
  count.bytes[1 * count.im.pitch0 + 2] = 1;  // preview cell (2, 1) complete at step 1
  Mask cells(&p.env, 8, 6, 1), rows(&p.env, 1, 6, 1);
  ASSERT_EQ(
      tav_Panorama4Stitcher_drawImage(&p.st, &view.im, origin, &frame, &m, 128, 1, &count.im, 1, &cells.b, &rows.b),
      0u);
  EXPECT_NEAR(view.y(64, 48), 100, 1);  // a half blend of 200 over 0
  EXPECT_EQ(view.y(40, 20), 0);         // the complete preview cell is left alone
  EXPECT_FALSE(cells.bit(3, 3));        // the frame's cells are copied again next time
  EXPECT_FALSE(rows.bit(0, 2));
  // The outline and centre mark in the default colour.
  Img outline(&p.env, 128, 96, 0);
  ASSERT_EQ(tav_Panorama4Stitcher_drawFrame(&p.st, &outline.im, origin, &m, 1, 0, 0, nullptr), 0u);
  for (auto [x, y] : {std::pair<int, int>{60, 48}, {68, 48}, {64, 44}, {64, 52}}) {
    EXPECT_EQ(outline.y(x, y), 255) << x << "," << y;
    EXPECT_EQ(outline.u(x, y), 128) << x << "," << y;
  }
  EXPECT_EQ(outline.y(69, 48), 0);  // the mark's end point is not drawn
  // The edges lie within a few pixels of the preview's border (the cylinder
  // bends them slightly inwards); one pixel of each per row or column.
  auto drawn = [&](bool column, int32_t at) {
    int n = 0;
    for (int32_t k = 0; k < 8; ++k) n += (column ? outline.y(at, k) : outline.y(k, at)) == 255;
    return n;
  };
  EXPECT_EQ(drawn(true, 64), 1);   // top edge, centre column
  EXPECT_EQ(drawn(false, 30), 1);  // left edge
  EXPECT_EQ(outline.y(30, 30), 0);
}

}  // namespace
