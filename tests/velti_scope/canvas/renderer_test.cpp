// Render types, blending one render info, and renderAll's two passes.
#include <gtest/gtest.h>

#include <cstring>

#include "velti_scope/canvas/canvas_testutil.h"
#include "velti_scope/canvas/tav_panorama4_image.h"
#include "velti_scope/canvas/tav_panorama4_renderer.h"

namespace {

struct Fixture : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(tav_construct_Panorama4Image(&cv, tcv::arena()), 0u);
    ASSERT_EQ(tav_Panorama4Image_init(&cv, 32, TAV_FMT_YUV420_SEMIPLANAR, 0), 0u);
    uint32_t lookup = 0;
    ASSERT_EQ(tav_Panorama4Image_getCell(&cv, &cell, &lookup, 0, 0, 1), 0u);
    ASSERT_NE(cell, nullptr);
  }
  void TearDown() override { EXPECT_EQ(tav_destruct_Panorama4Image(&cv), 0u); }
  int32_t type(const tav_Panorama4ImageCellRenderInfo* ri) {
    int32_t t = 99;
    EXPECT_EQ(tav_Panorama4Renderer_getRenderType(&t, cell, &cv, ri, cv.funcs), 0u);
    return t;
  }
  std::vector<uint8_t> pixels() const { return std::vector<uint8_t>(cell->planes[0], cell->planes[0] + 1536); }
  // The same render info drawn by a kernel into a copy of the cell's pixels.
  void drawInto(std::vector<uint8_t>& px, tav_P4RenderFunc k, const tav_Panorama4ImageCellRenderInfo& ri) {
    tav_Panorama4ImageCell view = *cell;
    view.planes[0] = px.data();
    view.planes[1] = px.data() + 1024;
    ASSERT_EQ(k(&view, &cv, &ri), 0u);
  }
  tav_Panorama4Image cv;
  tav_Panorama4ImageCell* cell = nullptr;
  tcv::Frame frame{120, 90, 7};
};

TEST_F(Fixture, RenderTypes) {
  EXPECT_EQ(type(nullptr), -1);
  tav_Panorama4ImageCellRenderInfo ri = tcv::squareInfo(frame, 32, 10, 10, -128);
  EXPECT_EQ(type(&ri), 0);  // an empty cell is drawn opaque whatever the weights
  cell->coveredCount = 1024;
  const int32_t kWeights[][4] = {{64, 64, 64, 64}, {64, 90, 70, 64}, {32, 32, 32, 32}, {0, 0, 0, 0},
                                 {5, 5, 5, 5},     {64, 63, 64, 64}, {0, -5, 0, 0}};
  const int32_t kTypes[] = {0, 0, 1, 2, 2, 3, -2};
  for (int i = 0; i < 7; i++) {
    std::memcpy(ri.weights, kWeights[i], sizeof ri.weights);
    EXPECT_EQ(type(&ri), kTypes[i]) << i;
  }
  // The sampling margin: three frame pixels at the right and bottom, none at the left and top.
  ri = tcv::squareInfo(frame, 32, 0, 0, 32);
  EXPECT_EQ(type(&ri), 1);
  ri.corners[6] = 120 * 32768 - 98304;
  cell->coverage = nullptr;
  EXPECT_EQ(type(&ri), 1 + 8);
  ri.corners[6] -= 1;
  EXPECT_EQ(type(&ri), 1);
  ri.corners[1] = -1;
  EXPECT_EQ(type(&ri), 1 + 8);
  cell->coverage = cv.fullCoverage;
  EXPECT_EQ(type(&ri), 1 + 12);
  // Partly covered with a coverage block, colour flag, part of the cell.
  ri = tcv::squareInfo(frame, 32, 4, 4, 32);
  ri.colorFlag = 1;
  cell->coveredCount = 100;
  EXPECT_EQ(type(&ri), 37);
  cell->validRect[2] = 20;
  EXPECT_EQ(type(&ri), 53);
  cell->coverage = nullptr;
  EXPECT_EQ(type(&ri), 49);
}

TEST_F(Fixture, RenderAllStartsAtTheLastOpaqueDrawing) {
  // Queue: the cell's clear request, A opaque, B at half weight.
  const tav_Panorama4ImageCellRenderInfo a = tcv::squareInfo(frame, 32, 3, 5, 64);
  const tav_Panorama4ImageCellRenderInfo b = tcv::squareInfo(frame, 32, 40, 20, 32);
  ASSERT_EQ(tav_Panorama4ImageCell_pushRenderInfo(cell, &cv, &a), 0u);
  ASSERT_EQ(tav_Panorama4ImageCell_pushRenderInfo(cell, &cv, &b), 0u);
  std::vector<uint8_t> want = pixels();
  drawInto(want, cv.funcs->renderOpaque, a);
  drawInto(want, cv.funcs->renderAlpha, b);
  uint32_t count = 0;
  ASSERT_EQ(tav_Panorama4Renderer_renderAll(cell, &count, &cv, cv.funcs), 0u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(pixels(), want);
  EXPECT_EQ(cell->coveredCount, 1024);
  EXPECT_EQ(cell->coverage, cv.fullCoverage);
  EXPECT_EQ(cell->state, 2);
  EXPECT_EQ(cell->flags & 4u, 4u);
  EXPECT_EQ(cell->renderInfos, nullptr);

  // On a full cell, all weights below 1 are skipped (type 2 all the same) and
  // weights (0, -5, 0, 0) are nothing to draw.
  const std::vector<uint8_t> full = pixels();
  tav_Panorama4ImageCellRenderInfo z = tcv::squareInfo(frame, 32, 9, 9, 0);
  ASSERT_EQ(tav_Panorama4ImageCell_pushRenderInfo(cell, &cv, &z), 0u);
  z.weights[1] = -5;
  ASSERT_EQ(tav_Panorama4ImageCell_pushRenderInfo(cell, &cv, &z), 0u);
  ASSERT_EQ(tav_Panorama4Renderer_renderAll(cell, &count, &cv, cv.funcs), 0u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(pixels(), full);

  // An empty queue still marks the cell rendered.
  cell->flags = 0;
  ASSERT_EQ(tav_Panorama4Renderer_renderAll(cell, &count, &cv, cv.funcs), 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(cell->state, 2);
  EXPECT_EQ(cell->flags, 4u);
}

TEST_F(Fixture, NegativeWeightsOnAnEmptyCellDrawOpaque) {
  tav_Panorama4ImageCell_clearRenderInfo(cell, &cv);
  const tav_Panorama4ImageCellRenderInfo a = tcv::squareInfo(frame, 32, 3, 5, -128);
  ASSERT_EQ(tav_Panorama4ImageCell_pushRenderInfo(cell, &cv, &a), 0u);
  std::vector<uint8_t> want = pixels();
  drawInto(want, cv.funcs->renderOpaque, a);
  ASSERT_EQ(tav_Panorama4Renderer_renderAll(cell, nullptr, &cv, cv.funcs), 0u);
  EXPECT_EQ(pixels(), want);
  EXPECT_EQ(cell->state, 2);
}

TEST_F(Fixture, ClippedDrawingsKeepCoverage) {
  // A frame edge through the cell: the first drawing covers part of it, the
  // second adds nothing where the first was, the clear request ran first.
  const tav_Panorama4ImageCellRenderInfo a = tcv::squareInfo(frame, 32, -16, 0, 64);
  ASSERT_EQ(tav_Panorama4ImageCell_pushRenderInfo(cell, &cv, &a), 0u);
  ASSERT_EQ(tav_Panorama4Renderer_renderAll(cell, nullptr, &cv, cv.funcs), 0u);
  EXPECT_EQ(cell->coveredCount, 16 * 32);
  EXPECT_EQ(cell->state, 1);
  ASSERT_NE(cell->coverage, nullptr);
  EXPECT_EQ(cell->coverage[15], 0);
  EXPECT_EQ(cell->coverage[16], 1);
  EXPECT_EQ(cell->planes[0][0], 0);      // cleared, not drawn
  EXPECT_EQ(cell->planes[1][0], 128);
  ASSERT_EQ(tav_Panorama4ImageCell_pushRenderInfo(cell, &cv, &a), 0u);
  ASSERT_EQ(tav_Panorama4Renderer_renderAll(cell, nullptr, &cv, cv.funcs), 0u);
  EXPECT_EQ(cell->coveredCount, 16 * 32);
  // The other half fills the cell, which then shares the full block.
  const tav_Panorama4ImageCellRenderInfo b = tcv::squareInfo(frame, 32, 60, 0, 64);
  tav_Panorama4ImageCellRenderInfo left = b;
  left.srcRect[2] = 60 + 17;  // columns 0 .. 15 of the cell inside
  ASSERT_EQ(tav_Panorama4ImageCell_pushRenderInfo(cell, &cv, &left), 0u);
  ASSERT_EQ(tav_Panorama4Renderer_renderAll(cell, nullptr, &cv, cv.funcs), 0u);
  EXPECT_EQ(cell->coveredCount, 1024);
  EXPECT_EQ(cell->coverage, cv.fullCoverage);
  EXPECT_EQ(cell->state, 2);
}

TEST_F(Fixture, DrawingThroughOddOriginViewsStaysInTheImage) {
  // Frames drawn into cells laid over an image at odd origins (clipped
  // kernels on views whose chroma straddles cell edges) write only the image.
  for (uint32_t f : {26u, 25u})
    for (int ox : {-11, 7})
      for (int oy : {5, -3}) {
        tav_Panorama4Image out;
        tav_construct_Panorama4Image(&out, tcv::arena());
        ASSERT_EQ(tav_Panorama4Image_init(&out, 16, f, 1), 0u);
        const int w = 41, h = 27;
        std::vector<uint8_t> mem(64 + w * h + 64 + 2 * ((w + 1) / 2) * ((h + 1) / 2) + 64, 0xEE);
        uint8_t* planes[3] = {mem.data() + 64, mem.data() + 128 + w * h, nullptr};
        if (f == 25) planes[2] = planes[1] + ((w + 1) / 2) * ((h + 1) / 2);
        tav_Image img;
        tav_construct_Image(&img, tcv::arena());
        ASSERT_EQ(tav_Image_init(&img, w, h, planes, f), 0u);
        ASSERT_EQ(tav_Panorama4Image_setOutputImage(&out, &img, ox, oy, 1), 0u);
        tcv::Frame src(90, 90, 11, f);
        for (int cy = oy >> 4; cy <= (oy + h) >> 4; cy++)
          for (int cx = ox >> 4; cx <= (ox + w) >> 4; cx++) {
            tav_Panorama4ImageCell* c = nullptr;
            uint32_t lookup = 0;
            ASSERT_EQ(tav_Panorama4Image_getCell(&out, &c, &lookup, cx * 16, cy * 16, 0), 0u);
            if (!c) continue;
            tav_Panorama4ImageCellRenderInfo ri = tcv::squareInfo(src, 16, 30 + cx * 3, 30 + cy * 5, 40);
            ri.corners[2] += 12345;  // not a pure translation
            ASSERT_EQ(tav_Panorama4ImageCell_pushRenderInfo(c, &out, &ri), 0u);
            ASSERT_EQ(tav_Panorama4Renderer_renderAll(c, nullptr, &out, out.funcs), 0u);
          }
        for (size_t i = 0; i < 64; i++) ASSERT_EQ(mem[i], 0xEE);
        for (size_t i = 64 + w * h; i < 128 + w * h; i++) ASSERT_EQ(mem[i], 0xEE) << f << " " << ox << "," << oy;
        for (size_t i = mem.size() - 64; i < mem.size(); i++) ASSERT_EQ(mem[i], 0xEE) << f << " " << ox << "," << oy;
        tav_destruct_Panorama4Image(&out);
      }
}

TEST_F(Fixture, EmptyValidRectangleDrawsNothing) {
  const std::vector<uint8_t> before = pixels();
  cell->validRect[2] = 0;
  const tav_Panorama4ImageCellRenderInfo a = tcv::squareInfo(frame, 32, 3, 5, 64);
  EXPECT_EQ(tav_Panorama4Renderer_blend(cell, &cv, &a, cv.funcs), 0u);
  EXPECT_EQ(pixels(), before);
  EXPECT_EQ(cell->coveredCount, 0);
}

TEST_F(Fixture, RefusesWhatWouldDrawOutsideTheCellOrFrame) {
  tav_Panorama4Renderer_renderAll(cell, nullptr, &cv, cv.funcs);
  const std::vector<uint8_t> before = pixels();
  tav_Panorama4ImageCellRenderInfo a = tcv::squareInfo(frame, 32, 3, 5, 64);
  a.srcPlanes[1] = nullptr;  // a frame without its chroma plane
  EXPECT_EQ(tav_Panorama4Renderer_blend(cell, &cv, &a, cv.funcs), 0x80000001u);
  a = tcv::squareInfo(frame, 32, 3, 5, 64);
  cell->validRect[3] = 33;
  EXPECT_EQ(tav_Panorama4Renderer_blend(cell, &cv, &a, cv.funcs), 0x80000001u);
  cell->validRect[3] = 32;
  cell->validRect[0] = -1;
  EXPECT_EQ(tav_Panorama4Renderer_blend(cell, &cv, &a, cv.funcs), 0x80000001u);
  cell->validRect[0] = 0;
  uint8_t* chroma = cell->planes[1];
  cell->planes[1] = nullptr;
  EXPECT_EQ(tav_Panorama4Renderer_blend(cell, &cv, &a, cv.funcs), 0x80000002u);
  cell->planes[1] = chroma;
  EXPECT_EQ(pixels(), before);
  EXPECT_EQ(cell->coveredCount, 0);
}

TEST_F(Fixture, RenderAllTask) {
  uint32_t count = 9;
  tav_Panorama4RendererRenderAllArg arg{cell, &count, &cv, cv.funcs};
  EXPECT_EQ(tav_Panorama4RendererRenderAllArg_run(&arg), 0u);
  EXPECT_EQ(count, 1u);  // the clear request
  EXPECT_EQ(cell->planes[0][100], 0);
  EXPECT_EQ(cell->state, 1);
}

}  // namespace
