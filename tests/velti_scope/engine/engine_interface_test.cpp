// The motion-engine dispatcher: versions, the 19 slots, empty-dispatcher
// answers, re-initialisation, and what engine version 1 writes into the
// parameter record at init.
#include <gtest/gtest.h>

#include "foundation/tav_status.h"
#include "velti_scope/engine/engine_testutil.h"
#include "velti_scope/panorama_testutil.h"

using namespace engine_test;

namespace {

// Every wrapper that needs an implementation, called on one dispatcher.
std::vector<uint32_t> callAllWrappers(tav_Panorama4Engine* d) {
  // The arguments are bare: the image gets no planes or size, and the ids and messages are zeroed.
  // That is enough for a dispatcher that must refuse every call, so this helper is for dispatchers
  // without an implementation.
  tav_Mvec8Real m;
  tav_Panorama4MotionId id{};
  tav_Panorama4MTTask msg{};
  int32_t v = 0, count = 0;
  double mats[9];
  tav_SoftGyro* sg = nullptr;
  Arena a(1u << 20);
  tav_Image img;
  tav_construct_Image(&img, &a.env);
  // A braced list is evaluated left to right, so element k of the result belongs to the k-th call
  // written here.
  return {tav_Panorama4Engine_detectMotion(d, &img),
          tav_Panorama4Engine_outputMvec(d, &m),
          tav_Panorama4Engine_getCurMotionId(d, &id),
          tav_Panorama4Engine_getMotion(d, &m, &id),
          tav_Panorama4Engine_end(d),
          tav_Panorama4Engine_acceptSGAddImageResult(d, &msg),
          tav_Panorama4Engine_acceptSolveMiLsmResult(d, &msg),
          tav_Panorama4Engine_perturbStart(d, kW, kH, 1, 60.0),
          tav_Panorama4Engine_perturbAddImage(d, &img, &m, 0),
          tav_Panorama4Engine_perturbEnd(d, &m),
          tav_Panorama4Engine_getVelocity(d, &v),
          tav_Panorama4Engine_getSensorVelocity(d, &v),
          tav_Panorama4Engine_getGuideRotationMatrix(d, &count, mats, 1),
          tav_Panorama4Engine_outputSensorMvec(d, &m, 0, 0),
          tav_Panorama4Engine_setSensorRotationMatrix(d, mats, 0),
          tav_Panorama4Engine_getSoftGyro(d, &sg)};
}

TEST(EngineInterface, UnknownVersionLeavesAnEmptyDispatcher) {
  Arena a;
  tav_Panorama4Engine d;
  ASSERT_EQ(0u, tav_construct_Panorama4Engine(&d, &a.env));
  // A dispatcher that has only been constructed already names version 2, yet it has no
  // implementation behind it until init succeeds.
  EXPECT_EQ(2u, d.version);
  for (uint32_t s : callAllWrappers(&d)) EXPECT_EQ(TAV_E_INVALID_STATE, s);
  EXPECT_EQ(TAV_E_INVALID_ARG, tav_Panorama4Engine_init(&d, kW, kH, 3, 60.0));
  // The requested version is stored even when init rejects it, so version alone does not tell
  // whether an engine is present; impl does.
  EXPECT_EQ(3u, d.version);
  EXPECT_EQ(nullptr, d.impl);
  for (uint32_t s : callAllWrappers(&d)) EXPECT_EQ(TAV_E_INVALID_STATE, s);
  // A good version after a bad one works, and a bad one after it empties it.
  ASSERT_EQ(0u, tav_Panorama4Engine_init(&d, kW, kH, 1, 60.0));
  EXPECT_EQ(1u, d.version);
  // The failed init does not keep the working version 1 engine: it is gone afterwards and impl is
  // null.
  EXPECT_EQ(TAV_E_INVALID_ARG, tav_Panorama4Engine_init(&d, kW, kH, 0, 60.0));
  EXPECT_EQ(nullptr, d.impl);
  EXPECT_EQ(0u, tav_destruct_Panorama4Engine(&d));
  // Nothing may stay allocated after the chain of rejected, accepted and rejected inits.
  EXPECT_EQ(0u, a.env.usedBytes);
}

TEST(EngineInterface, InitFillsEverySlotAndReleasesThePreviousEngine) {
  Arena a;
  tav_Panorama4Engine d;
  tav_construct_Panorama4Engine(&d, &a.env);
  ASSERT_EQ(0u, tav_Panorama4Engine_init(&d, kW, kH, 1, 60.0));
  // The table of operations is read as a plain array of pointers. The static_assert ties the loop
  // bound to the struct: adding or removing a slot stops the build until 19 is changed in both
  // places.
  const void* const* slots = reinterpret_cast<const void* const*>(&d.ops);
  static_assert(sizeof(tav_Panorama4EngineOps) == 19 * sizeof(void*));
  for (int i = 0; i < 19; ++i) EXPECT_NE(nullptr, slots[i]) << "slot " << i;
  EXPECT_EQ(d.impl, d.implBlock);
  // A second init with the same arguments must end at exactly these figures. If the first engine
  // were kept, both the bytes and the block count would grow.
  const uint32_t used = a.env.usedBytes, blocks = a.env.blockCount;
  ASSERT_EQ(0u, tav_Panorama4Engine_init(&d, kW, kH, 1, 60.0));
  EXPECT_EQ(used, a.env.usedBytes);
  EXPECT_EQ(blocks, a.env.blockCount);
  tav_SoftGyro* sg = nullptr;
  EXPECT_EQ(0u, tav_Panorama4Engine_getSoftGyro(&d, &sg));
  // The tracker handed out is the one inside the engine, not a copy, so the pointer lasts only as
  // long as this engine does.
  EXPECT_EQ(&static_cast<tav_Panorama4EngineV1*>(d.impl)->tracker, sg);
  tav_destruct_Panorama4Engine(&d);
  EXPECT_EQ(0u, a.env.usedBytes);
}

TEST(EngineInterface, VersionTwoIsTheRealEngineUnlessAStandInIsPut) {
  Arena a;
  const uint32_t used = a.env.usedBytes;
  tav_Panorama4Engine d;
  tav_construct_Panorama4Engine(&d, &a.env);
  ASSERT_EQ(&tav_Panorama4EngineV2_version, tav_Panorama4Engine_findVersion(2));
  ASSERT_EQ(0u, tav_Panorama4Engine_init(&d, kW, kH, 2, 60.0));
  tav_SoftGyro* sg = nullptr;
  EXPECT_EQ(0u, tav_Panorama4Engine_getSoftGyro(&d, &sg));
  EXPECT_EQ(&static_cast<tav_Panorama4EngineV2*>(d.impl)->tracker, sg);
  EXPECT_EQ(0u, tav_Panorama4Engine_perturbStart(&d, kW, kH, 3, 60.0));
  tav_destruct_Panorama4Engine(&d);
  EXPECT_EQ(used, a.env.usedBytes);

  // This changes the version 2 entry for the whole process, not just for this dispatcher. The
  // checks up to the restoring call are EXPECTs, which carry on after a failure, so the real
  // engine is put back for later tests.
  ptest::useVersion2(nullptr);
  tav_construct_Panorama4Engine(&d, &a.env);
  // A known version with no implementation answers TAV_E_UNSUPPORTED, while the unknown numbers 0
  // and 3 answer TAV_E_INVALID_ARG.
  EXPECT_EQ(TAV_E_UNSUPPORTED, tav_Panorama4Engine_init(&d, kW, kH, 2, 60.0));
  EXPECT_EQ(nullptr, d.impl);
  tav_destruct_Panorama4Engine(&d);
  ptest::useRealVersion2();
}

TEST(EngineInterface, NoMemoryForTheEngineLeavesTheDispatcherEmpty) {
  // 4096 bytes are enough to construct the dispatcher but not to allocate a version 1 engine, so
  // the failure comes from init.
  Arena a(4096);
  tav_Panorama4Engine d;
  tav_construct_Panorama4Engine(&d, &a.env);
  EXPECT_EQ(TAV_E_NO_MEMORY, tav_Panorama4Engine_init(&d, kW, kH, 1, 60.0));
  EXPECT_EQ(nullptr, d.impl);
  EXPECT_EQ(1u, d.version);
  tav_Mvec8Real m;
  EXPECT_EQ(TAV_E_INVALID_STATE, tav_Panorama4Engine_outputMvec(&d, &m));
  tav_destruct_Panorama4Engine(&d);
}

TEST(EngineV1Init, WritesItsSettings) {
  Arena a;
  Engine e(a, 60.0);
  ASSERT_EQ(0u, e.initStatus);
  const tav_Panorama4EngineParam& p = e.param();
  const tav_Panorama4EngineV1* v = e.v1();
  EXPECT_EQ(kW, p.width);
  EXPECT_EQ(kH, p.height);
  EXPECT_EQ(60.0, p.angleOfView);
  EXPECT_EQ(1000, p.sensorThreshold);
  EXPECT_EQ(1, p.decision);
  EXPECT_EQ(1, p.sensorSlot);
  EXPECT_EQ(0, p.fallbackSensorSlot);
  EXPECT_EQ(0, p.refineGeneration);
  EXPECT_EQ(0u, p.engineStatus);
  EXPECT_EQ(TAV_P4ENGINE_FLAG_SENSOR_FALLBACK, p.engineFlags);
  // EXPECT_EQ compares doubles exactly, and this literal is a different double from 0.04, so
  // shortening it would make the test fail.
  EXPECT_EQ(0.04000000000000001, p.distanceThreshold);
  EXPECT_EQ(0.04000000000000001, v->keyframeDistance);
  EXPECT_EQ(0.81, v->switchRatio);
  EXPECT_EQ(0.15, v->loopOverlap);
  EXPECT_EQ(3276, v->matchScoreThreshold);
  // The engine's match threshold must also reach its matcher; the tracker keeps a separate, lower
  // limit of 1000.
  EXPECT_EQ(3276, v->matcher.minMeanScore);
  EXPECT_EQ(1000, v->tracker.minMeanScore);
  EXPECT_EQ(0, v->matcher.globalSearchMode);
  EXPECT_EQ(5, v->tracker.modelType);
  EXPECT_EQ(32768.0, v->stillThreshold);
  EXPECT_EQ(20.0 / 19.0, v->shotCostThreshold);
  EXPECT_EQ(2, v->imageRotationSlot);
  EXPECT_EQ(5u, v->solver.type);
  // Starting at -1 shows that the first 0 was written by the call and was not there before.
  int32_t vel = -1;
  EXPECT_EQ(0u, tav_Panorama4Engine_getVelocity(&e.dispatcher, &vel));
  EXPECT_EQ(0, vel);
  EXPECT_EQ(0u, tav_Panorama4Engine_getSensorVelocity(&e.dispatcher, &vel));
  EXPECT_EQ(0, vel);
}

// The engine is built here without a dispatcher or init, which shows the values that init later
// replaces: 0.3 becomes 0.04000000000000001 and 0.9 becomes 0.81.
TEST(EngineV1Init, ConstructionValues) {
  Arena a;
  tav_Panorama4EngineV1 v;
  ASSERT_EQ(0u, tav_construct_Panorama4EngineV1(&v, &a.env));
  EXPECT_EQ(0.3, v.keyframeDistance);
  EXPECT_EQ(0.9, v.switchRatio);
  EXPECT_EQ(0u, tav_destruct_Panorama4EngineV1(&v));
  EXPECT_EQ(0u, a.env.usedBytes);
}

}  // namespace
