// The render kernels of all seven format families (slots 4 to 7 in both
// samplings, and the colour-corrected slots 8 to 11) against the model of
// render_model_testutil over random drawings: every byte of the cell block,
// its guard bytes included, the coverage and the covered count.
#include <gtest/gtest.h>

#include <random>

#include "canvas_kernels/render_model_testutil.h"
#include "canvas_kernels/tav_panorama4_image_func.h"
#include "canvas_kernels/tav_panorama4_yuv420_rows.h"

namespace {

using tck::Variant;

void runOne(const Variant& v, uint32_t seed) {
  std::mt19937 rng(seed);
  tck::Scene s;
  s.v = v;
  tck::makeScene(s, rng);
  const tck::Expected want = tck::expected(s);
  const std::vector<uint8_t> src0 = s.src[0], cellBefore = s.cell->mem;
  // The unclipped kernels of the families with a luma plane also in their
  // scalar and vector row forms.
  const bool rows = v.fam != tck::kFour && v.fam != tck::kPacked3 && v.fam != tck::kGroups;
  for (tav_P4RowForm form : {TAV_P4ROW_C, TAV_P4ROW_NEON}) {
    if (!rows || v.clipped) break;
    ASSERT_EQ(tav_p4_renderUnclippedRows(&s.cellRec, &s.canvas, &s.ri, s.code, v.nearest, v.alpha, v.corrected, form),
              0u);
    ASSERT_EQ(tck::differs(s, want), "") << "seed " << seed << " form " << form;
    s.cell->mem = cellBefore;
  }
  ASSERT_EQ(tck::kernelOf(v, s.code)(&s.cellRec, &s.canvas, &s.ri), 0u);
  ASSERT_EQ(tck::differs(s, want), "") << "seed " << seed << " code " << s.code << " n " << s.n;
  ASSERT_EQ(s.src[0], src0);
}

// Parameter: family * 16 + corrected * 8 + nearest * 4 + alpha * 2 + clipped.
class FamilyRender : public ::testing::TestWithParam<int> {};

TEST_P(FamilyRender, MatchesModelOverRandomDrawings) {
  const int i = GetParam();
  const Variant v{i >> 4, (i & 4) != 0, (i & 2) != 0, (i & 1) != 0, (i & 8) != 0};
  for (int c = 0; c < 3000; c++) {
    runOne(v, (uint32_t)(i * 1000003 + c));
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(tav_Heap2_checks(tck::arena()), 1);
}

std::vector<int> variants() {
  std::vector<int> out;
  for (int f = 0; f < 7; f++)
    for (int k = 0; k < 16; k++) {
      const bool nearest = k & 4, corrected = k & 8;
      if (nearest && (corrected || f == tck::kFour)) continue;  // corrected and four-byte kernels are bilinear only
      out.push_back(f * 16 + k);
    }
  return out;
}

INSTANTIATE_TEST_SUITE_P(AllKernels, FamilyRender, ::testing::ValuesIn(variants()), [](const auto& info) {
  const int i = info.param;
  return std::string(tck::kFamNames[i >> 4]) + (i & 8 ? "Corrected" : i & 4 ? "Nearest" : "Bilinear") +
         (i & 2 ? "Alpha" : "Opaque") + (i & 1 ? "Clipped" : "");
});

}  // namespace
