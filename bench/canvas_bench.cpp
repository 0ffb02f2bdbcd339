// Warping a 640 x 480 NV21 frame into 32 x 32 canvas cells (20 x 15 cells,
// a slight rotation and zoom): bilinear and nearest, opaque and mixing, the
// scalar and NEON row forms, and the clipped kernels for reference; the same
// drawings from a 4:2:2 semi-planar and an RGB888 frame, and the
// colour-corrected kernels. Rates are in cell megapixels per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "canvas_kernels/tav_panorama4_image_func.h"
#include "canvas_kernels/tav_panorama4_yuv420_rows.h"

namespace {

constexpr int kW = 640, kH = 480, kN = 32, kCols = kW / kN, kRows = kH / kN;

struct Scene {
  Scene() : arenaBuf(8u << 20), frame(kW * kH * 3), pixels((size_t)kCols * kRows * 3 * kN * kN),
            coverage((size_t)kCols * kRows * kN * kN) {
    tav_construct_Environment(&env, arenaBuf.data(), (uint32_t)arenaBuf.size());
    std::mt19937 rng(1);
    for (auto& b : frame) b = (uint8_t)rng();
    canvas.cellSide = kN, canvas.shift = 5, canvas.cellPixels = kN * kN, canvas.format = TAV_FMT_YVU420_SEMIPLANAR;
    canvas.heap = &env;
    const double a = 3.0 * 3.14159265358979 / 180.0, z = 0.9;
    auto map = [&](double x, double y, int32_t* out) {
      const double dx = x - kW / 2.0, dy = y - kH / 2.0;
      out[0] = (int32_t)std::lround((kW / 2.0 + z * (dx * std::cos(a) - dy * std::sin(a))) * 32768.0);
      out[1] = (int32_t)std::lround((kH / 2.0 + z * (dx * std::sin(a) + dy * std::cos(a))) * 32768.0);
    };
    for (int cy = 0; cy < kRows; cy++)
      for (int cx = 0; cx < kCols; cx++) {
        const int i = cy * kCols + cx;
        tav_Panorama4ImageCell c{};
        c.validRect[2] = c.validRect[3] = kN;
        c.planes[0] = pixels.data() + (size_t)i * 3 * kN * kN;
        c.planes[1] = c.planes[0] + kN * kN;
        c.pitches[0] = c.pitches[1] = kN;
        c.coverage = coverage.data() + (size_t)i * kN * kN;
        cells.push_back(c);
        tav_Panorama4ImageCellRenderInfo r{};
        r.srcPlanes[0] = frame.data();
        r.srcPlanes[1] = frame.data() + kW * kH;
        r.srcPitches[0] = r.srcPitches[1] = kW;
        r.srcRect[2] = kW, r.srcRect[3] = kH;
        map(cx * kN, cy * kN, r.corners);
        map((cx + 1) * kN, cy * kN, r.corners + 2);
        map(cx * kN, (cy + 1) * kN, r.corners + 4);
        map((cx + 1) * kN, (cy + 1) * kN, r.corners + 6);
        const int32_t w[4] = {20, 40, 30, 64};
        for (int k = 0; k < 4; k++) r.weights[k] = w[k];
        for (int k = 0; k < 12; k++) r.colorOffsets[k] = (int32_t)(rng() % (16u << 15)) - (8 << 15);
        infos.push_back(r);
        // The same drawing of an RGB888 frame into an RGB888 cell.
        c.pitches[0] = 3 * kN;
        r.srcPitches[0] = 3 * kW;
        rgbCells.push_back(c);
        rgbInfos.push_back(r);
      }
  }
  std::vector<uint8_t> arenaBuf, frame, pixels, coverage;
  tav_Environment env;
  tav_Panorama4Image canvas{};
  std::vector<tav_Panorama4ImageCell> cells;
  std::vector<tav_Panorama4ImageCellRenderInfo> infos;
  std::vector<tav_Panorama4ImageCell> rgbCells;
  std::vector<tav_Panorama4ImageCellRenderInfo> rgbInfos;
};

Scene& scene() {
  static Scene s;
  return s;
}

void setRate(benchmark::State& state) {
  state.counters["MP/s"] =
      benchmark::Counter((double)kW * kH * 1e-6 * (double)state.iterations(), benchmark::Counter::kIsRate);
}

// args: nearest, alpha, row form (1 scalar, 2 NEON)
void BM_WarpUnclipped(benchmark::State& state) {
  Scene& s = scene();
  const int nearest = (int)state.range(0), alpha = (int)state.range(1);
  const tav_P4RowForm form = (tav_P4RowForm)state.range(2);
  for (auto _ : state)
    for (size_t i = 0; i < s.cells.size(); i++)
      benchmark::DoNotOptimize(tav_p4_renderUnclippedRows(&s.cells[i], &s.canvas, &s.infos[i], TAV_FMT_YVU420_SEMIPLANAR,
                                                          nearest, alpha, 0, form));
  setRate(state);
}
BENCHMARK(BM_WarpUnclipped)
    ->ArgNames({"nearest", "alpha", "form"})
    ->ArgsProduct({{0, 1}, {0, 1}, {TAV_P4ROW_C, TAV_P4ROW_NEON}});

// args: nearest, alpha; coverage cleared before every frame so each draw covers anew.
void BM_WarpClipped(benchmark::State& state) {
  Scene& s = scene();
  Panorama4ImageFuncTable t;
  tav_Panorama4ImageFunc_getFuncTable(&t, TAV_FMT_YVU420_SEMIPLANAR, (int32_t)state.range(0));
  const tav_P4RenderFunc k = state.range(1) ? t.renderAlphaClipped : t.renderOpaqueClipped;
  for (auto _ : state) {
    state.PauseTiming();
    std::fill(s.coverage.begin(), s.coverage.end(), 0);
    state.ResumeTiming();
    for (size_t i = 0; i < s.cells.size(); i++) benchmark::DoNotOptimize(k(&s.cells[i], &s.canvas, &s.infos[i]));
  }
  setRate(state);
}
BENCHMARK(BM_WarpClipped)->ArgNames({"nearest", "alpha"})->ArgsProduct({{0, 1}, {0, 1}});

// The 4:2:2 semi-planar frame (chroma in every row) into 4:2:2 cells.
// args: nearest, alpha, row form (1 scalar, 2 NEON)
void BM_WarpYuv422Semiplanar(benchmark::State& state) {
  Scene& s = scene();
  const int nearest = (int)state.range(0), alpha = (int)state.range(1);
  const tav_P4RowForm form = (tav_P4RowForm)state.range(2);
  for (auto _ : state)
    for (size_t i = 0; i < s.cells.size(); i++)
      benchmark::DoNotOptimize(tav_p4_renderUnclippedRows(&s.cells[i], &s.canvas, &s.infos[i],
                                                          TAV_FMT_YUV422_SEMIPLANAR, nearest, alpha, 0, form));
  setRate(state);
}
BENCHMARK(BM_WarpYuv422Semiplanar)
    ->ArgNames({"nearest", "alpha", "form"})
    ->ArgsProduct({{0, 1}, {0, 1}, {TAV_P4ROW_C, TAV_P4ROW_NEON}});

// The colour-corrected unclipped NV21 kernels (slots 8 and 10) in both row forms.
// args: alpha, row form
void BM_WarpCorrectedRows(benchmark::State& state) {
  Scene& s = scene();
  const int alpha = (int)state.range(0);
  const tav_P4RowForm form = (tav_P4RowForm)state.range(1);
  for (auto _ : state)
    for (size_t i = 0; i < s.cells.size(); i++)
      benchmark::DoNotOptimize(tav_p4_renderUnclippedRows(&s.cells[i], &s.canvas, &s.infos[i],
                                                          TAV_FMT_YVU420_SEMIPLANAR, 0, alpha, 1, form));
  setRate(state);
}
BENCHMARK(BM_WarpCorrectedRows)->ArgNames({"alpha", "form"})->ArgsProduct({{0, 1}, {TAV_P4ROW_C, TAV_P4ROW_NEON}});

// Slots 4 to 11 (arg) of a table: the RGB888 family, or the 4:2:0 one for
// the corrected slots 8 to 11; coverage cleared before every frame.
void runSlot(benchmark::State& state, int32_t format, std::vector<tav_Panorama4ImageCell>& cells,
             std::vector<tav_Panorama4ImageCellRenderInfo>& infos) {
  Scene& s = scene();
  Panorama4ImageFuncTable t;
  tav_Panorama4ImageFunc_getFuncTable(&t, format, 0);
  const tav_P4RenderFunc k[8] = {t.renderOpaque,         t.renderOpaqueClipped,          t.renderAlpha,
                                 t.renderAlphaClipped,   t.renderOpaqueCorrected,        t.renderOpaqueClippedCorrected,
                                 t.renderAlphaCorrected, t.renderAlphaClippedCorrected};
  const tav_P4RenderFunc f = k[state.range(0) - 4];
  for (auto _ : state) {
    state.PauseTiming();
    std::fill(s.coverage.begin(), s.coverage.end(), 0);
    state.ResumeTiming();
    for (size_t i = 0; i < cells.size(); i++) benchmark::DoNotOptimize(f(&cells[i], &s.canvas, &infos[i]));
  }
  setRate(state);
}

void BM_WarpRgb888(benchmark::State& state) {
  Scene& s = scene();
  runSlot(state, TAV_FMT_RGB888, s.rgbCells, s.rgbInfos);
}
BENCHMARK(BM_WarpRgb888)->ArgName("slot")->DenseRange(4, 11);

void BM_WarpCorrectedNv21(benchmark::State& state) {
  Scene& s = scene();
  runSlot(state, TAV_FMT_YVU420_SEMIPLANAR, s.cells, s.infos);
}
BENCHMARK(BM_WarpCorrectedNv21)->ArgName("slot")->DenseRange(8, 11);

}  // namespace
