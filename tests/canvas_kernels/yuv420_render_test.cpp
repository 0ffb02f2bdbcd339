// The 4:2:0 render kernels (semi-planar and planar, bilinear and nearest,
// opaque and alpha, clipped and not) against a model written from the
// rendering rules: per-pixel positions and weights by multiplication instead
// of accumulation, samples, mixing, the source test, coverage and the chroma
// rule table of the clipped kernels. Every byte of the cell block, including
// the guard bytes around and between its planes, is compared.
#include <gtest/gtest.h>

#include <random>

#include "canvas_kernels/canvas_kernels_testutil.h"
#include "canvas_kernels/tav_panorama4_image_func.h"
#include "canvas_kernels/tav_panorama4_yuv420_rows.h"

namespace {

using tck::asr;
using tck::wrap;

struct Variant {
  bool planar, nearest, alpha, clipped;
};

tav_P4RenderFunc kernelOf(const Variant& v) {
  Panorama4ImageFuncTable t;
  tav_Panorama4ImageFunc_getFuncTable(&t, v.planar ? TAV_FMT_YUV420_PLANAR : TAV_FMT_YUV420_SEMIPLANAR,
                                      v.nearest ? 1 : 0);
  return v.clipped ? (v.alpha ? t.renderAlphaClipped : t.renderOpaqueClipped)
                   : (v.alpha ? t.renderAlpha : t.renderOpaque);
}

// One random drawing: a source frame, a render info and a cell.
struct Scene {
  Variant v;
  int n = 16, L = 4, W = 0, H = 0;
  tck::Planes* src = nullptr;
  tck::Planes* cell = nullptr;
  std::vector<uint8_t> cov;  // n * n coverage bytes and 16 guard bytes
  int covered = 0;
  tav_Panorama4ImageCellRenderInfo ri{};
  int valid[4] = {0, 0, 0, 0};
  ~Scene() {
    delete src;
    delete cell;
  }

  // Source chroma sample j (pair j of a semi-planar row, column j of a planar one), channel c, chroma row r.
  int srcChroma(int c, int j, int r) const {
    if (v.planar) return src->mem[src->off[1 + c] + (size_t)r * src->pitch[1 + c] + j];
    return src->mem[src->off[1] + (size_t)r * src->pitch[1] + 2 * j + c];
  }
  int srcLuma(int ix, int iy) const { return src->mem[src->off[0] + (size_t)iy * src->pitch[0] + ix]; }
  size_t cellLuma(int x, int y) const { return cell->off[0] + (size_t)y * cell->pitch[0] + x; }
  size_t cellChroma(int c, int x, int y) const {
    if (v.planar) return cell->off[1 + c] + (size_t)(y >> 1) * cell->pitch[1 + c] + (x >> 1);
    return cell->off[1] + (size_t)(y >> 1) * cell->pitch[1] + 2 * (x >> 1) + c;
  }
};

int lerp(int a, int b, int f) { return (a * (32768 - f) + b * f) >> 15; }

// How a clipped kernel draws chroma for an inside pixel.
enum class Pick { None, Full, Vertical, Horizontal, Copy };
struct Rule {
  Pick pick;
  int dj, dr;     // offset of the anchoring sample from (A, B): next sample right, next row down
  int marks;      // scratch columns set: x only (1) or x and x + 1 (2)
  bool keepOwed;  // owed flag unchanged (else cleared)
};

Rule chromaRule(int x, int y, int ix, int iy, int X, int Y, bool owed, bool scratchSet) {
  const bool xe = x % 2 == 0, ye = y % 2 == 0;
  if (!xe && !owed) return {Pick::None, 0, 0, 0, false};
  if (ix == X && iy == Y) return {Pick::None, 0, 0, 0, true};
  if (ix == X) return xe && ye ? Rule{Pick::Vertical, 0, 0, 2, false} : Rule{Pick::None, 0, 0, 0, true};
  if (iy == Y) return xe && ye ? Rule{Pick::Horizontal, 0, 0, 2, false} : Rule{Pick::None, 0, 0, 0, true};
  if (xe && ye) return {Pick::Full, 0, 0, 2, false};
  if (xe) return scratchSet ? Rule{Pick::None, 0, 0, 0, true} : Rule{Pick::Horizontal, 0, 1, 1, false};
  if (ye) return {Pick::Vertical, 1, 0, 1, false};
  return scratchSet ? Rule{Pick::None, 0, 0, 0, true} : Rule{Pick::Copy, 1, 1, 1, false};
}

// The model: expected cell block, coverage and covered count.
void model(const Scene& s, std::vector<uint8_t>& cellOut, std::vector<uint8_t>& covOut, int& coveredOut) {
  const int L = s.L, n = s.n;
  const int32_t* k = s.ri.corners;
  const int32_t* wc = s.ri.weights;
  const int rx0 = s.ri.srcRect[0], ry0 = s.ri.srcRect[1], rx1 = s.ri.srcRect[2], ry1 = s.ri.srcRect[3];
  const int32_t dxL = asr(wrap((int64_t)k[4] - k[0]), L), dyL = asr(wrap((int64_t)k[5] - k[1]), L);
  const int32_t dxR = asr(wrap((int64_t)k[6] - k[2]), L), dyR = asr(wrap((int64_t)k[7] - k[3]), L);
  std::vector<uint8_t> scratch(n + 2, 0);
  int added = 0;
  auto mixInto = [&](size_t at, int sample, int w) {
    cellOut[at] = s.v.alpha ? (uint8_t)((sample * w + cellOut[at] * (64 - w)) >> 6) : (uint8_t)sample;
  };
  for (int y = s.valid[1]; y < s.valid[3]; y++) {
    const int32_t lx = wrap((int64_t)k[0] + (int64_t)y * dxL), ly = wrap((int64_t)k[1] + (int64_t)y * dyL);
    const int32_t rx = wrap((int64_t)k[2] + (int64_t)y * dxR), ry = wrap((int64_t)k[3] + (int64_t)y * dyR);
    const int32_t sxStep = asr(wrap((int64_t)rx - lx), L), syStep = asr(wrap((int64_t)ry - ly), L);
    const uint32_t q = (uint32_t)(L + 15);
    const int32_t wl = wrap((int64_t)(uint32_t)((uint32_t)wc[0] << q) +
                            (int64_t)y * (int32_t)((uint32_t)(wc[2] - (int64_t)wc[0]) << 15));
    const int32_t wr = wrap((int64_t)(uint32_t)((uint32_t)wc[1] << q) +
                            (int64_t)y * (int32_t)((uint32_t)(wc[3] - (int64_t)wc[1]) << 15));
    const int32_t wStep = asr(wrap((int64_t)wr - wl), L);
    bool owed = false;
    for (int x = s.valid[0]; x < s.valid[2]; x++) {
      const int32_t sx = wrap((int64_t)lx + (int64_t)x * sxStep), sy = wrap((int64_t)ly + (int64_t)x * syStep);
      const int ix = sx >> 15, iy = sy >> 15, fx = sx & 32767, fy = sy & 32767;
      int w = 64;
      if (s.v.alpha) {
        w = asr(wrap((int64_t)wl + (int64_t)x * wStep), L + 15);
        w = std::min(64, std::max(0, w));
      }
      if (s.v.clipped) {
        if (!(ix >= rx0 && ix < rx1 - 1 && iy >= ry0 && iy < ry1 - 1)) {
          owed = true;
          continue;
        }
        uint8_t& c = covOut[(size_t)y * n + x];
        if (c == 0) {
          c = 1;
          added++;
          w = 64;
        }
      }
      const int luma = s.v.nearest ? s.srcLuma(ix, iy)
                                   : ((32768 - fy) * lerp(s.srcLuma(ix, iy), s.srcLuma(ix + 1, iy), fx) +
                                      fy * lerp(s.srcLuma(ix, iy + 1), s.srcLuma(ix + 1, iy + 1), fx)) >>
                                         15;
      mixInto(s.cellLuma(x, y), luma, w);
      const int j = ix >> 1, B = iy >> 1;
      Rule r;
      if (!s.v.clipped) {
        r = x % 2 == 0 && y % 2 == 0 ? Rule{Pick::Full, 0, 0, 0, false} : Rule{Pick::None, 0, 0, 0, true};
      } else {
        r = chromaRule(x, y, ix, iy, rx1 - 2, ry1 - 2, owed, scratch[x - s.valid[0]] != 0);
        if (r.pick != Pick::None || !r.keepOwed) owed = r.keepOwed && owed;
        if (r.pick != Pick::None) {
          scratch[x - s.valid[0]] = 1;
          if (r.marks == 2) scratch[x - s.valid[0] + 1] = 1;
        }
      }
      // Blocks that begin left of or above the valid rectangle keep their chroma.
      const bool blockInside = (x & ~1) >= s.valid[0] && (y & ~1) >= s.valid[1];
      if (r.pick == Pick::None || !blockInside) continue;
      for (int c = 0; c < 2; c++) {
        const int j0 = j + r.dj, b0 = B + r.dr;
        int v;
        if (s.v.nearest || r.pick == Pick::Copy)
          v = s.srcChroma(c, j0, b0);
        else if (r.pick == Pick::Vertical)
          v = lerp(s.srcChroma(c, j0, b0), s.srcChroma(c, j0, b0 + 1), fy);
        else if (r.pick == Pick::Horizontal)
          v = lerp(s.srcChroma(c, j0, b0), s.srcChroma(c, j0 + 1, b0), fx);
        else
          v = ((32768 - fy) * lerp(s.srcChroma(c, j0, b0), s.srcChroma(c, j0 + 1, b0), fx) +
               fy * lerp(s.srcChroma(c, j0, b0 + 1), s.srcChroma(c, j0 + 1, b0 + 1), fx)) >>
              15;
        mixInto(s.cellChroma(c, x, y), v, w);
      }
    }
  }
  coveredOut = s.covered + added;
}

int32_t q15(std::mt19937& rng, double lo, double hi) {
  return (int32_t)std::uniform_int_distribution<int64_t>((int64_t)(lo * 32768), (int64_t)(hi * 32768))(rng);
}

void makeScene(Scene& s, std::mt19937& rng) {
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  static const int kSides[] = {8, 8, 16, 16, 16, 32, 64};
  s.n = kSides[uni(0, s.v.clipped ? 5 : 6) % 7];
  s.L = s.n == 8 ? 3 : s.n == 16 ? 4 : s.n == 32 ? 5 : 6;
  s.W = uni(12, 90);
  s.H = uni(12, 70);
  const int hw = (s.W + 1) / 2, hh = (s.H + 1) / 2, n = s.n, m = n / 2;
  if (s.v.planar) {
    const int rb[3] = {s.W, hw, hw}, rows[3] = {s.H, hh, hh};
    s.src = new tck::Planes(3, rb, rows, rng, uni(2, 9));
    const int cb[3] = {n, m, m}, cr[3] = {n, m, m};
    s.cell = new tck::Planes(3, cb, cr, rng, uni(0, 5));
  } else {
    const int rb[3] = {s.W, 2 * hw, 0}, rows[3] = {s.H, hh, 0};
    s.src = new tck::Planes(2, rb, rows, rng, uni(2, 9));
    const int cb[3] = {n, n, 0}, cr[3] = {n, m, 0};
    s.cell = new tck::Planes(2, cb, cr, rng, uni(0, 5));
  }
  for (int p = 0; p < 3; p++) {
    s.ri.srcPlanes[p] = p < (s.v.planar ? 3 : 2) ? s.src->plane(p) : nullptr;
    s.ri.srcPitches[p] = s.src->pitch[p];
  }
  if (s.v.clipped) {
    s.ri.srcRect[0] = uni(0, s.W / 3);
    s.ri.srcRect[1] = uni(0, s.H / 3);
    s.ri.srcRect[2] = uni(s.ri.srcRect[0] + 2, s.W);
    s.ri.srcRect[3] = uni(s.ri.srcRect[1] + 2, s.H);
    for (int c = 0; c < 4; c++) {
      s.ri.corners[2 * c] = q15(rng, -12, s.W + 12);
      s.ri.corners[2 * c + 1] = q15(rng, -12, s.H + 12);
    }
    if (uni(0, 19) == 0)  // any 32-bit corners: positions wrap around
      for (int32_t& c : s.ri.corners) c = (int32_t)rng();
  } else {
    s.ri.srcRect[2] = s.W;
    s.ri.srcRect[3] = s.H;
    // Every sampled neighbourhood inside the frame.
    for (int c = 0; c < 4; c++) {
      s.ri.corners[2 * c] = q15(rng, 1, s.W - 4);
      s.ri.corners[2 * c + 1] = q15(rng, 1, s.H - 4);
    }
  }
  switch (uni(0, 5)) {
    case 0: for (int32_t& w : s.ri.weights) w = 64; break;
    case 1: for (int32_t& w : s.ri.weights) w = uni(-5, 70); break;
    case 2: for (int32_t& w : s.ri.weights) w = (int32_t)rng() >> uni(0, 20); break;  // shifts wrap
    default: for (int32_t& w : s.ri.weights) w = uni(-60, 130);
  }
  if (uni(0, 3) == 0) {
    s.valid[0] = s.valid[1] = 0;
    s.valid[2] = s.valid[3] = n;
  } else {
    s.valid[0] = uni(0, n - 1);
    s.valid[1] = uni(0, n - 1);
    s.valid[2] = uni(s.valid[0] + 1, n);
    s.valid[3] = uni(s.valid[1] + 1, n);
  }
  if (uni(0, 2) == 0) {
    s.valid[0] = s.valid[1] = 0;
    s.valid[2] = s.valid[3] = n;
  }
  s.cov.assign((size_t)n * n + 16, 0);
  const int covMode = uni(0, 3);
  for (size_t i = 0; i < s.cov.size(); i++)
    s.cov[i] = i >= (size_t)n * n ? (uint8_t)rng() : covMode == 0 ? 0 : covMode == 1 ? 1 : (uint8_t)(rng() % 3 == 0);
  s.covered = uni(0, n * n);
}

void runOne(const Variant& v, uint32_t seed) {
  std::mt19937 rng(seed);
  Scene s;
  s.v = v;
  makeScene(s, rng);
  tav_Panorama4Image canvas{};
  canvas.cellSide = s.n;
  canvas.shift = s.L;
  canvas.cellPixels = s.n * s.n;
  canvas.format = v.planar ? TAV_FMT_YUV420_PLANAR : TAV_FMT_YUV420_SEMIPLANAR;
  canvas.heap = tck::arena();
  tav_Panorama4ImageCell cell{};
  for (int i = 0; i < 4; i++) cell.validRect[i] = s.valid[i];
  for (int p = 0; p < (v.planar ? 3 : 2); p++) {
    cell.planes[p] = s.cell->plane(p);
    cell.pitches[p] = s.cell->pitch[p];
  }
  cell.coverage = s.cov.data();
  cell.coveredCount = s.covered;

  std::vector<uint8_t> wantCell = s.cell->mem, wantCov = s.cov;
  int wantCovered = 0;
  model(s, wantCell, wantCov, wantCovered);
  const std::vector<uint8_t> srcBefore = s.src->mem, cellBefore = s.cell->mem;
  // The unclipped kernels also in their scalar and vector row forms.
  for (tav_P4RowForm form : {TAV_P4ROW_C, TAV_P4ROW_NEON}) {
    if (v.clipped) break;
    ASSERT_EQ(tav_p4_renderYuv420Unclipped(&cell, &canvas, &s.ri, v.planar, v.nearest, v.alpha, form), 0u);
    ASSERT_EQ(tck::firstDiff(s.cell->mem, wantCell), "") << "seed " << seed << " form " << form;
    s.cell->mem = cellBefore;
  }
  ASSERT_EQ(kernelOf(v)(&cell, &canvas, &s.ri), 0u);
  ASSERT_EQ(tck::firstDiff(s.cell->mem, wantCell), "") << "seed " << seed << " n " << s.n;
  ASSERT_EQ(tck::firstDiff(s.cov, wantCov), "") << "seed " << seed;
  ASSERT_EQ(cell.coveredCount, v.clipped ? wantCovered : s.covered) << "seed " << seed;
  ASSERT_EQ(s.src->mem, srcBefore);
}

class Yuv420Render : public ::testing::TestWithParam<int> {};

TEST_P(Yuv420Render, MatchesModelOverRandomDrawings) {
  const int i = GetParam();
  const Variant v{(i & 8) != 0, (i & 4) != 0, (i & 2) != 0, (i & 1) != 0};
  const int cases = 10000;
  for (int c = 0; c < cases; c++) {
    runOne(v, (uint32_t)(i * 1000003 + c));
    if (HasFatalFailure()) return;
  }
  // The clipped kernels' scratch rows stayed inside their arena blocks.
  EXPECT_EQ(tav_Heap2_checks(tck::arena()), 1);
}

INSTANTIATE_TEST_SUITE_P(AllKernels, Yuv420Render, ::testing::Range(0, 16), [](const auto& info) {
  const int i = info.param;
  return std::string(i & 8 ? "Planar" : "Semiplanar") + (i & 4 ? "Nearest" : "Bilinear") + (i & 2 ? "Alpha" : "Opaque") +
         (i & 1 ? "Clipped" : "");
});

}  // namespace
