// The output's work on a fork/join pool gives the same bytes as on the
// calling thread: the colour corrector's maps and pixels, and mesh
// stitching of more cells than one join spans.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "velti_scope/output/tav_panorama4_color_corrector.h"
#include "velti_scope/stitch/tav_panorama4_stitcher_mesh.h"
#include "velti_scope/panorama_testutil.h"
#include "velti_scope/stitch/tav_panorama4_image_readout.h"

namespace {

using ptest::Arena;

// Depends on nothing but its arguments, so two runs get identical input. The sum wraps to a byte:
// (10, 20, 1) gives 130 + 140 + 50 + 25 = 345, stored as 89. The x * y term keeps the pattern from
// repeating evenly.
uint8_t texture(int32_t x, int32_t y, int c) { return (uint8_t)((x * 13 + y * 7 + c * 50 + ((x * y) >> 3)) & 255); }

// Ties the executor to a scope. It is built on the arena's env, so the tests declare the arena
// first and it is destroyed last.
struct Pool {
  explicit Pool(Arena& a) {
    tav_construct_ParallelExecutor(&p, &a.env);
    EXPECT_EQ(tav_ParallelExecutor_init(&p, 4, 1024), 0u);
  }
  ~Pool() { tav_destruct_ParallelExecutor(&p); }
  tav_ParallelExecutor p;
};

// Four shots along a row, each 40 pixels on and brighter than the last.
std::vector<int32_t> correct(Arena& a, tav_ParallelExecutor* pool) {
  // Shots 96 wide and 40 apart overlap their neighbour by 56 columns and the next but one by 16,
  // while the first and last do not meet.
  const int32_t w = 96, h = 64, n = 4;
  tav_Panorama4CorrespondenceManager cm;
  tav_construct_Panorama4CorrespondenceManager(&cm, &a.env);
  tav_Panorama4CorrespondenceManager_init(&cm, w, h, 4, 60.0);
  std::vector<std::vector<uint8_t>> px((size_t)n, std::vector<uint8_t>((size_t)w * h * 3));
  std::vector<tav_Image> shots((size_t)n);
  tav_Panorama4ColorCorrector cc;
  tav_construct_Panorama4ColorCorrector(&cc, &a.env);
  tav_Panorama4ColorCorrector_init(&cc, &cm, 1.0);
  for (int32_t k = 0; k < n; ++k) {
    // Sampling at x + 40 * k makes overlapping shots show the same content, differing only by the
    // 10 * k of brightness. Halving the texture leaves room for it: at most 127 + 30 = 157, so
    // nothing wraps.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c)
          px[(size_t)k][((size_t)y * w + x) * 3 + c] = (uint8_t)(texture(x + 40 * k, y, c) / 2 + 10 * k);
    tav_construct_Image(&shots[(size_t)k], &a.env);
    tav_Image_init(&shots[(size_t)k], w, h, px[(size_t)k].data(), 29);
    tav_Mvec8Real g;
    tav_Mvec8Real_setIdentity(&g);
    // Takes a position on the shared texture to the shot's own pixel: texture column 100 is column
    // 60 of shot 1 and column 20 of shot 2.
    g.m[2] = -40.0 * k;
    tav_Panorama4CorrespondenceManager_add(&cm, k, &g);
    tav_Panorama4ColorCorrector_addImage(&cc, k, &shots[(size_t)k]);
  }
  EXPECT_EQ(tav_Panorama4ColorCorrector_calc(&cc, pool), 0u);
  // Gathers, shot by shot, three maps of w * h values and then the shot's pixel bytes, so one
  // vector comparison covers both.
  std::vector<int32_t> out;
  for (int32_t k = 0; k < n; ++k) {
    tav_Image* maps = nullptr;
    tav_Panorama4ColorCorrector_getColorCorrectMap(&cc, &maps, k);
    for (int c = 0; c < 3; ++c) {
      // Each map is read as packed 32-bit integers, w to a row. They are copied here, before the
      // corrector is destroyed.
      const int32_t* m = reinterpret_cast<const int32_t*>(maps[c].plane0);
      out.insert(out.end(), m, m + w * h);
    }
    out.insert(out.end(), px[(size_t)k].begin(), px[(size_t)k].end());
  }
  // The corrector was given a pointer to cm, so it goes first.
  tav_destruct_Panorama4ColorCorrector(&cc);
  tav_destruct_Panorama4CorrespondenceManager(&cm);
  return out;
}

TEST(OutputPool, ColourCorrectionSameOnThePool) {
  Arena a;
  Pool pool(a);
  const std::vector<int32_t> alone = correct(a, nullptr);
  const std::vector<int32_t> pooled = correct(a, &pool.p);
  EXPECT_EQ(alone, pooled);
  bool moved = false;
  // The first 96 * 64 values are the first map of shot 0. At least one must be nonzero, or the
  // equality above could hold merely because no correction took place.
  for (size_t k = 0; k < 96 * 64; ++k) moved = moved || alone[k] != 0;
  EXPECT_TRUE(moved);
}

// 40 x 30 cells of side 8 (1,200 renders, beyond one span of 769 forks).
std::vector<uint8_t> stitch(Arena& a, tav_ParallelExecutor* pool) {
  const int32_t w = 320, h = 240;
  std::vector<uint8_t> px((size_t)w * h * 3);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) px[((size_t)y * w + x) * 3 + c] = texture(x, y, c);
  tav_Image frame;
  tav_construct_Image(&frame, &a.env);
  tav_Image_init(&frame, w, h, px.data(), 29);
  tav_Panorama4Image canvas;
  tav_Panorama4Stitcher st;
  tav_construct_Panorama4Image(&canvas, &a.env);
  tav_Panorama4Image_init(&canvas, 8, 29, 0);
  tav_construct_Panorama4Stitcher(&st, &a.env);
  tav_Panorama4Stitcher_init(&st, 5, &canvas, w, h, TAV_STITCH_QUEUE_RENDER, 0, 0, 60.0);
  tav_Panorama4WarpMesh mesh;
  tav_construct_Panorama4WarpMesh(&mesh, &a.env);
  const int32_t r[4] = {0, 0, w, h};
  tav_Panorama4WarpMesh_init(&mesh, r, 32);
  // Frame positions are in 1/64 pixel, so a step of 60 is 0.94 of a pixel and canvas column 1
  // reads frame column 100 / 64 = 1.56. The last column, 319, lands at 299.7 and the last row,
  // 239, at 224.7, both inside the frame, so every point can be reported valid.
  tav_Panorama4WarpMesh_set(&mesh, nullptr, [](void*, int32_t* valid, int32_t* x, int32_t* y, int32_t px,
                                               int32_t py) -> uint32_t {
    *valid = 1;  // a slight zoom, so that samples fall between frame pixels
    *x = px * 60 + 40;
    *y = py * 60 + 40;
    return 0;
  });
  EXPECT_EQ(tav_Panorama4Stitcher_stitch2(&st, &mesh, &frame, nullptr, nullptr, 1, pool), 0u);
  // Forked cells may still be rendering when stitch2 returns, so the join has to come before the
  // canvas is read and before the mesh and frame go away.
  if (pool) EXPECT_EQ(tav_ParallelExecutor_join(pool), 0u);
  int32_t b[4];
  // The output takes its size from what the canvas holds, so a difference in extent between the
  // two runs shows up as well.
  tav_Panorama4Image_getBoundingRect(&canvas, b);
  tav_Image out;
  tav_construct_Image(&out, &a.env);
  tav_Image_init(&out, b[2] - b[0], b[3] - b[1], nullptr, 29);
  EXPECT_EQ(tav_Panorama4Image_getImage(&canvas, &out, nullptr, b, 32768, nullptr, nullptr, nullptr), 0u);
  // Copied into a vector of its own, so the result outlives the image that is reset on the next
  // line.
  std::vector<uint8_t> bytes(out.plane0, out.plane0 + (size_t)out.pitch0 * out.height);
  tav_Image_init(&out, 0, 0, nullptr, 255);
  tav_destruct_Panorama4WarpMesh(&mesh);
  // The stitcher holds a pointer to the canvas and is therefore destroyed before it.
  tav_destruct_Panorama4Stitcher(&st);
  tav_destruct_Panorama4Image(&canvas);
  return bytes;
}

TEST(OutputPool, MeshStitchingSameOnThePool) {
  Arena a;
  Pool pool(a);
  const std::vector<uint8_t> alone = stitch(a, nullptr);
  const std::vector<uint8_t> pooled = stitch(a, &pool.p);
  // Guards against two equal but nearly empty results: a full 320 by 240 canvas of three bytes a
  // pixel has 230400 bytes, and more than 180000 are required.
  ASSERT_GT(alone.size(), 300u * 200u * 3u);
  EXPECT_EQ(alone, pooled);
  EXPECT_TRUE(a.guardIntact());
}

}  // namespace
