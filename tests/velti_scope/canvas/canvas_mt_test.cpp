// Cells created, drawn and cleared from two threads at once: every cell is
// created exactly once, rows stay sorted, and the bounding cells hold them all.
#include <gtest/gtest.h>

#include <thread>

#include "velti_scope/canvas/canvas_testutil.h"
#include "velti_scope/canvas/tav_panorama4_image.h"
#include "velti_scope/canvas/tav_panorama4_renderer.h"

namespace {

TEST(CanvasThreads, TwoCreatorsShareRowsAndCells) {
  tav_Panorama4Image cv;
  ASSERT_EQ(tav_construct_Panorama4Image(&cv, tcv::arena()), 0u);
  ASSERT_EQ(tav_Panorama4Image_init(&cv, 16, TAV_FMT_YUV420_SEMIPLANAR, 0), 0u);
  tcv::Frame frame(64, 64, 3);
  constexpr int kSide = 12;
  tav_Panorama4ImageCell* seen[2][kSide][kSide] = {};
  auto work = [&](int t) {
    for (int round = 0; round < 3; round++)
      for (int i = 0; i < kSide * kSide; i++) {
        // The two threads walk the grid in opposite orders, so they meet in every row.
        const int k = t ? kSide * kSide - 1 - i : i, cx = k % kSide - 5, cy = k / kSide - 4;
        tav_Panorama4ImageCellIterator* row = nullptr;
        uint32_t lookup = 0;
        ASSERT_EQ(tav_Panorama4Image_getCellIterator(&cv, &row, &lookup, cx * 16, cy * 16, 1), 0u);
        ASSERT_NE(row, nullptr);
        tav_Panorama4ImageCell* cell = nullptr;
        ASSERT_EQ(tav_Panorama4ImageCellIterator_getCell(row, &cell, &lookup, &cv, 1), 0u);
        ASSERT_NE(cell, nullptr);
        tav_Panorama4ImageCellRenderInfo ri = tcv::squareInfo(frame, 16, 8 + t, 8, 40);
        EXPECT_EQ(tav_Panorama4ImageCell_pushRenderInfo(cell, &cv, &ri), 0u);
        EXPECT_EQ(tav_Panorama4Renderer_renderAll(cell, nullptr, &cv, cv.funcs), 0u);
        tav_Panorama4ImageCellIterator_unlock(row);
        seen[t][k / kSide][k % kSide] = cell;
      }
  };
  std::thread a(work, 0), b(work, 1);
  a.join();
  b.join();
  for (int y = 0; y < kSide; y++)
    for (int x = 0; x < kSide; x++) EXPECT_EQ(seen[0][y][x], seen[1][y][x]);
  const int32_t bounds[4] = {-5, -4, kSide - 5, kSide - 4};
  for (int i = 0; i < 4; i++) EXPECT_EQ(cv.bounds[i], bounds[i]);
  for (int cy = -4; cy < kSide - 4; cy++) {
    tav_Panorama4ImageCellIterator* row = nullptr;
    uint32_t lookup = 0;
    ASSERT_EQ(tav_Panorama4Image_getCellIterator(&cv, &row, &lookup, -1000, cy * 16, 0), 0u);
    int count = 0, last = -1000;
    for (tav_Panorama4ImageCell* c = row->cell; c; c = c->next, count++) {
      EXPECT_GT(c->x, last);
      last = c->x;
      EXPECT_EQ(c->state, 2);
    }
    EXPECT_EQ(count, kSide);
    tav_Panorama4ImageCellIterator_unlock(row);
  }
  // After a clear (no drawing runs meanwhile) both threads draw into the same cells again.
  ASSERT_EQ(tav_Panorama4Image_clear(&cv), 0u);
  std::thread c(work, 0), d(work, 1);
  c.join();
  d.join();
  EXPECT_EQ(seen[0][3][4], seen[1][3][4]);
  EXPECT_EQ(tav_destruct_Panorama4Image(&cv), 0u);
}

}  // namespace
