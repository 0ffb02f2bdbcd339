// Multi-frame motion detector: a sliding set of rendered frames with known
// camera turns solved jointly, the slot rings, argument checks and the
// report of an arena too small for the slots.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "softgyro/mvec_detect_multi_scene.h"

namespace {

using namespace mvec_multi_test;

TEST(MvecDetectMulti, SolvesSlidingSet) { slidingSet(nullptr, 0, 0); }

TEST(MvecDetectMulti, SolvesSlidingSetWithBaseSlot) { slidingSet(nullptr, 1, 1); }

TEST(MvecDetectMulti, ArgumentsAndRings) {
  Arena a(32u << 20);
  Detector det(a);
  EXPECT_EQ(tav_MvecDetectMulti_getBufferSize(), 16777216u);
  EXPECT_EQ(det.d.slotNum, 6);
  EXPECT_EQ(det.d.fitKind, 3);
  EXPECT_EQ(det.d.alignerParams[0], 3);
  EXPECT_EQ(det.d.alignerParams[1], 1);
  EXPECT_EQ(tav_MvecDetectMulti_setBaseNum(&det.d, -1), 0x80000001u);
  EXPECT_EQ(tav_MvecDetectMulti_init(&det.d, kW, kH, 1), 0x80000001u);
  det.d.mode = 2;
  EXPECT_EQ(tav_MvecDetectMulti_init(&det.d, kW, kH, 3), 0x80000001u);
  det.d.mode = 0;
  // The current slot starts at b, which must name a slot.
  EXPECT_EQ(tav_MvecDetectMulti_setBaseNum(&det.d, 3), 0u);
  EXPECT_EQ(tav_MvecDetectMulti_init(&det.d, kW, kH, 3), 0x80000001u);
  tav_Image none{};
  EXPECT_EQ(tav_MvecDetectMulti_addImage(&det.d, &none), 0x80000002u);

  // b = 0: every slot is intermediate.
  tav_MvecDetectMulti_setBaseNum(&det.d, 0);
  ASSERT_EQ(tav_MvecDetectMulti_init(&det.d, kW, kH, 3), 0u);
  EXPECT_EQ(tav_MvecDetectMulti_updateBaseImage(&det.d), 0x80000001u);
  for (int32_t want : {1, 2, 0, 1}) {
    EXPECT_EQ(tav_MvecDetectMulti_updateIntermediateImage(&det.d), 0u);
    EXPECT_EQ(det.d.currentSlot, want);
  }
  tav_Mvec8Real m;
  EXPECT_EQ(tav_MvecDetectMulti_outputMvecReal(&det.d, &m, 3, 0), 0x80000001u);
  EXPECT_EQ(tav_MvecDetectMulti_outputMvecReal(&det.d, &m, 0, -1), 0x80000001u);

  // b = 2 of 4: bases 0 and 1 (current base 1), intermediates 2 and 3.
  tav_MvecDetectMulti_setBaseNum(&det.d, 2);
  ASSERT_EQ(tav_MvecDetectMulti_init(&det.d, kW, kH, 4), 0u);
  EXPECT_EQ(det.d.currentSlot, 2);
  EXPECT_EQ(det.d.currentBaseSlot, 1);
  tav_SoftGyro* s1 = det.d.slots[1];
  tav_SoftGyro* s2 = det.d.slots[2];
  ASSERT_EQ(tav_MvecDetectMulti_updateBaseImage(&det.d), 0u);
  EXPECT_EQ(det.d.slots[1], s2);
  EXPECT_EQ(det.d.slots[2], s1);
  EXPECT_EQ(det.d.imageIndices[1], 2);
  EXPECT_EQ(det.d.imageIndices[2], 1);
  EXPECT_EQ(det.d.currentBaseSlot, 0);
  // b = N - 1 leaves one intermediate slot: it cannot advance.
  tav_MvecDetectMulti_setBaseNum(&det.d, 3);
  ASSERT_EQ(tav_MvecDetectMulti_init(&det.d, kW, kH, 4), 0u);
  EXPECT_EQ(tav_MvecDetectMulti_updateIntermediateImage(&det.d), 0x80000001u);
}

// Arenas too small for the slots, their soft gyros or the solver: init
// reports 0x80000004, the detector stays unset, and nothing is kept.
TEST(MvecDetectMulti, InitReportsMissingRoom) {
  for (uint32_t kb : {4u, 64u, 256u, 1024u}) {
    SCOPED_TRACE(kb);
    Arena a(kb << 10);
    const uint32_t before = a.env.usedBytes;
    {
      Detector det(a);
      EXPECT_EQ(tav_MvecDetectMulti_init(&det.d, 640, 480, 6), 0x80000004u);
      EXPECT_EQ(det.d.allocatedNum, 0);
      std::vector<uint8_t> frame(640 * 480 * 3 / 2, 100);
      tav_Image img = sg_test::wrapNv12(a, 640, 480, frame);
      EXPECT_EQ(tav_MvecDetectMulti_addImage(&det.d, &img), 0x80000002u);
      EXPECT_EQ(tav_MvecDetectMulti_solve(&det.d), 0x80000002u);
    }
    EXPECT_EQ(tav_Heap2_checks(&a.env), 1);
    EXPECT_EQ(a.env.usedBytes, before);
  }
}

}  // namespace
