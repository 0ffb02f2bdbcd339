// Multi-frame motion detector: a sliding set of rendered frames with known
// camera turns solved jointly, the slot rings, argument checks and the
// report of an arena too small for the slots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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

// The first frame after set-up becomes the base of every slot; the next one
// only of the current slot. A frame that nothing can be tracked into puts
// the trackers' failure bits into the failure word.
TEST(MvecDetectMulti, FirstFrameBasesEverySlotAndFailuresShow) {
  Arena a(64u << 20);
  const sg_test::Camera cam{kW, kH, 60.0};
  Detector det(a);
  ASSERT_EQ(tav_MvecDetectMulti_setBaseNum(&det.d, 1), 0u);
  ASSERT_EQ(tav_MvecDetectMulti_init(&det.d, kW, kH, 4), 0u);
  auto level0 = [&](int32_t slot) {
    const tav_Image& l = det.d.slots[slot]->basePyramid[0];
    return std::vector<uint8_t>(l.plane0, l.plane0 + (size_t)l.pitch0 * l.height);
  };
  std::vector<uint8_t> f0, f1;
  sg_test::renderFrame(cam, 0, 0, 0, f0);
  sg_test::renderFrame(cam, 0.03, 0, 0, f1);
  tav_Image i0 = sg_test::wrapNv12(a, kW, kH, f0), i1 = sg_test::wrapNv12(a, kW, kH, f1);
  for (int32_t s = 0; s < 4; ++s) EXPECT_EQ(det.d.slots[s]->state, 1);
  ASSERT_EQ(tav_MvecDetectMulti_addImage(&det.d, &i0), 0u);
  const int32_t first = det.d.currentSlot;
  for (int32_t s = 0; s < 4; ++s) {
    EXPECT_EQ(det.d.slots[s]->state, 2) << s;
    EXPECT_EQ(level0(s), level0(first)) << s;
  }
  ASSERT_EQ(tav_MvecDetectMulti_updateIntermediateImage(&det.d), 0u);
  ASSERT_EQ(tav_MvecDetectMulti_addImage(&det.d, &i1), 0u);
  const int32_t second = det.d.currentSlot;
  int32_t failure = -1;
  tav_MvecDetectMulti_getFailureCode(&det.d, &failure);
  EXPECT_EQ(failure, 0);
  for (int32_t s = 0; s < 4; ++s) {
    EXPECT_EQ(level0(s) == level0(second), s == second) << s;
    // The slot holding solver image 0 measured the start of the newest
    // frame's image for the next solve in mode 1.
    if (s != second && det.d.imageIndices[s] == 0) {
      EXPECT_EQ(std::memcmp(&det.d.initial[det.d.imageIndices[second]], &det.d.measured[s], sizeof(tav_Mvec8Real)), 0);
    }
  }

  std::vector<uint8_t> flat(f0.size(), 128);
  tav_Image i2 = sg_test::wrapNv12(a, kW, kH, flat);
  ASSERT_EQ(tav_MvecDetectMulti_updateIntermediateImage(&det.d), 0u);
  ASSERT_EQ(tav_MvecDetectMulti_addImage(&det.d, &i2), 0u);
  tav_MvecDetectMulti_getFailureCode(&det.d, &failure);
  EXPECT_NE(failure & 1, 0);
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
