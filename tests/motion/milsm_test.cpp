// The dispatcher of the multi-image solvers and the behaviour every model
// shares through it: slots, copies, image counts, failure words and an
// exhausted arena.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/tav_status.h"
#include "milsm_scene_testutil.h"
#include "motion/tav_milsm.h"
#include "motion/tav_milsm8.h"
#include "motion/tav_milsm8r.h"
#include "motion/tav_milsm8r_fixed_point.h"
#include "motion/tav_milsm8st.h"
#include "motion_testutil.h"

namespace {

using namespace motion_test;

// One scene per model type, with motions the type can represent.
Scene sceneFor(uint32_t type, int32_t n) {
  Scene s;
  s.truth.push_back({1, 0, 0, 0, 1, 0, 0, 0, 1});
  for (int32_t k = 1; k < n; ++k) {
    double t = 0.04 * k;
    if (type == 0)
      s.truth.push_back(similarityMotion(1.0, t, 3.0 * k, -2.0 * k));
    else if (type == 1)
      s.truth.push_back(similarityMotion(1.0 + 0.01 * k, t, 3.0 * k, -2.0 * k));
    else if (type <= 3)
      s.truth.push_back({1.0 + 0.01 * k, 0.01, 2.0 * k, -0.01, 1.0, -1.5 * k, 1e-5 * k, -1e-5, 1.0});
    else
      s.truth.push_back(rotationMotion(s, 0.05 * k, -0.02 * k, 0.03 * k));
  }
  return s;
}

int32_t solvesFor(uint32_t type) { return type == 5 ? 8 : 1; }

// Pixels: exact data is solved back to rounding, the fixed-point model to the
// precision of its Q15 rotations.
double tolFor(uint32_t type) { return type == 5 ? 0.1 : 1e-3; }

void setUp(tav_MILsm* m, uint32_t type, const Scene& s) {
  ASSERT_EQ(tav_MILsm_init(m, type, s.count()), TAV_OK);
  ASSERT_EQ(tav_MILsm_setCameraParam(m, s.width, s.height, s.aov), TAV_OK);
}

uint32_t failureCode(tav_MILsm* m) {
  uint32_t c = 99;
  EXPECT_EQ(tav_MILsm_getFailureCode(m, &c), TAV_OK);
  return c;
}

// Takes every block of the arena, so that the next allocation fails.
struct Exhaust {
  explicit Exhaust(tav_Heap2* h) : heap(h) {
    for (uint32_t size = 1u << 28; size >= 1; size /= 2)
      while (void* p = tav_Heap2_malloc(heap, size)) blocks.push_back(p);
  }
  ~Exhaust() { release(); }
  void release() {
    for (void* p : blocks) tav_Heap2_free(heap, p);
    blocks.clear();
  }
  tav_Heap2* heap;
  std::vector<void*> blocks;
};

TEST(MILsm, InvalidTypeLeavesNoModel) {
  TestArena arena;
  for (uint32_t type : {6u, 0xFFFFFFFFu}) {
    tav_MILsm m;
    tav_construct_MILsm(&m, arena.heap());
    EXPECT_EQ(tav_MILsm_init(&m, type, 3), TAV_E_INVALID_ARG);
    EXPECT_EQ(m.type, type);
    EXPECT_EQ(m.imageNum, 3);
    EXPECT_EQ(m.modelRecord, nullptr);
    tav_Mvec8F32 f;
    tav_Mvec8Real r;
    uint32_t code;
    EXPECT_EQ(tav_MILsm_clear(&m), TAV_E_INVALID_STATE);
    EXPECT_EQ(tav_MILsm_changeImageNum(&m, 4), TAV_E_INVALID_STATE);
    EXPECT_EQ(tav_MILsm_add(&m, 0, 1, 2, 1, 3, 4, 1), TAV_E_INVALID_STATE);
    EXPECT_EQ(tav_MILsm_addF32(&m, 0, 1, 2, 1, 3, 4, 1), TAV_E_INVALID_STATE);
    EXPECT_EQ(tav_MILsm_addReal(&m, 0, 1, 1, 2, 3, 4, 1), TAV_E_INVALID_STATE);
    EXPECT_EQ(tav_MILsm_solve(&m), TAV_E_INVALID_STATE);
    EXPECT_EQ(tav_MILsm_outputMvec(&m, &f, 0), TAV_E_INVALID_STATE);
    EXPECT_EQ(tav_MILsm_outputMvecReal(&m, &r, 0), TAV_E_INVALID_STATE);
    EXPECT_EQ(tav_MILsm_setInitialMvec(&m, &f, 1), TAV_E_INVALID_STATE);
    EXPECT_EQ(tav_MILsm_setInitialMvecReal(&m, &r, 1), TAV_E_INVALID_STATE);
    EXPECT_EQ(tav_MILsm_setCameraParam(&m, 320, 240, 60.0), TAV_E_INVALID_STATE);
    EXPECT_EQ(tav_MILsm_getFailureCode(&m, &code), TAV_E_INVALID_STATE);
    EXPECT_EQ(tav_MILsm_clearBlock(&m, 0, 1), TAV_E_INVALID_STATE);
    tav_destruct_MILsm(&m);
  }
  EXPECT_EQ(arena.env.usedBytes, 0u);
}

TEST(MILsm, SlotTablePerType) {
  TestArena arena;
  tav_MILsm m;
  tav_construct_MILsm(&m, arena.heap());
  ASSERT_EQ(tav_MILsm_init(&m, 4, 2), TAV_OK);
  EXPECT_EQ(m.model, m.modelRecord);
  ASSERT_EQ(tav_MILsm_init(&m, 1, 2), TAV_OK);  // a new type replaces the slots
  EXPECT_EQ(m.setInitialMvec, nullptr);
  EXPECT_EQ(m.setInitialMvecReal, nullptr);
  EXPECT_EQ(m.setCameraParam, nullptr);
  tav_Mvec8Real mv;
  tav_Mvec8F32 mf;
  tav_Mvec8Real_setRotationAngle(&mv, 320, 240, 0, 0.1, 0.2, 0.3, 60);
  tav_Mvec8F32_setIdentity(&mf);
  EXPECT_EQ(tav_MILsm_setInitialMvecReal(&m, &mv, 1), TAV_OK);
  EXPECT_EQ(tav_MILsm_setInitialMvec(&m, &mf, 1), TAV_OK);
  EXPECT_EQ(tav_MILsm_setCameraParam(&m, 320, 240, 60.0), TAV_OK);
  // What every type leaves empty or refuses.
  const uint32_t clearBlockResult[6] = {TAV_OK, TAV_E_UNSUPPORTED, TAV_OK, TAV_OK, TAV_E_UNSUPPORTED, TAV_E_UNSUPPORTED};
  for (uint32_t type = 0; type < 6; ++type) {
    ASSERT_EQ(tav_MILsm_init(&m, type, 3), TAV_OK) << type;
    EXPECT_EQ(m.setCameraParam == nullptr, type <= 3) << type;
    EXPECT_EQ(m.setInitialMvec == nullptr, type == 1) << type;
    EXPECT_NE(m.clearBlock, nullptr);
    EXPECT_EQ(tav_MILsm_setCameraParam(&m, 640, 480, 61.0), TAV_OK);
    EXPECT_EQ(tav_MILsm_clearBlock(&m, 1, 2), clearBlockResult[type]) << type;
    EXPECT_EQ(failureCode(&m), 4u);
    // Index 0 is the identity, before and after a solve.
    for (int pass = 0; pass < 2; ++pass) {
      tav_Mvec8F32 f;
      tav_Mvec8Real r;
      ASSERT_EQ(tav_MILsm_outputMvec(&m, &f, 0), TAV_OK) << type;
      ASSERT_EQ(tav_MILsm_outputMvecReal(&m, &r, 0), TAV_OK) << type;
      for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(f.m[i], i % 4 == 0 ? 32768 : 0) << type << "," << i;
        EXPECT_EQ(r.m[i], i % 4 == 0 ? 1.0 : 0.0) << type << "," << i;
      }
      Scene s = sceneFor(type, 3);
      feed(&m, makeCorrespondences(s, starAndChain(3), 20, 0, 0, 5), AddKind::Real);
      tav_MILsm_solve(&m);
    }
  }
  tav_destruct_MILsm(&m);
  EXPECT_EQ(arena.env.usedBytes, 0u);
}

TEST(MILsm, ChangeImageNumStoresTheCountWhateverTheModelSays) {
  TestArena arena;
  tav_MILsm m;
  tav_construct_MILsm(&m, arena.heap());
  EXPECT_EQ(tav_MILsm_changeImageNum(&m, 3), TAV_E_INVALID_STATE);
  ASSERT_EQ(tav_MILsm_init(&m, 4, 3), TAV_OK);
  EXPECT_EQ(tav_MILsm_changeImageNum(&m, 1), TAV_E_INVALID_ARG);  // the rotation model needs two images
  EXPECT_EQ(m.imageNum, 1);
  EXPECT_EQ(static_cast<tav_MILsm8R*>(m.model)->imageNum, 3);  // the model kept its data
  tav_destruct_MILsm(&m);
}

// Grows and shrinks the image set of every type between estimations; the
// images that remain keep their data.
TEST(MILsm, ChangeImageNumKeepsTheImagesThatRemain) {
  for (uint32_t type = 0; type < 6; ++type) {
    SCOPED_TRACE(type);
    TestArena arena;
    tav_MILsm m;
    tav_construct_MILsm(&m, arena.heap());
    Scene all = sceneFor(type, 5);
    Scene first = all;
    first.truth.resize(3);
    setUp(&m, type, first);
    auto corr = makeCorrespondences(all, starAndChain(5), 30, 0, 0, 11);
    std::vector<Correspondence> early, late;
    for (auto& c : corr) (c.j < 3 ? early : late).push_back(c);
    ASSERT_EQ(feed(&m, early, AddKind::Real), TAV_OK);
    for (int s = 0; s < solvesFor(type); ++s) tav_MILsm_solve(&m);
    ASSERT_EQ(failureCode(&m), 0u);
    ASSERT_EQ(tav_MILsm_changeImageNum(&m, 5), TAV_OK);
    EXPECT_EQ(m.imageNum, 5);
    ASSERT_EQ(feed(&m, late, AddKind::Real), TAV_OK);
    for (int s = 0; s < solvesFor(type); ++s) tav_MILsm_solve(&m);
    ASSERT_EQ(failureCode(&m), 0u);
    for (int32_t k = 1; k < 5; ++k) EXPECT_LT(outputError(&m, all, k), tolFor(type)) << k;
    ASSERT_EQ(tav_MILsm_changeImageNum(&m, 3), TAV_OK);
    for (int s = 0; s < solvesFor(type); ++s) tav_MILsm_solve(&m);
    ASSERT_EQ(failureCode(&m), 0u);
    for (int32_t k = 1; k < 3; ++k) EXPECT_LT(outputError(&m, first, k), tolFor(type)) << k;
    tav_destruct_MILsm(&m);
    EXPECT_EQ(arena.env.usedBytes, 0u);
  }
}

// A model shrunk to its first images solves exactly like a model that was
// only ever given those images: the pairs with a removed image, weighted here
// far above the others, leave nothing behind in the images that remain. The
// shrink runs on a copy, so the copy must carry everything a shrink needs.
TEST(MILsm, ShrinkingEqualsAModelOfTheRemainingImages) {
  // (1, 2) and (0, k) stay; (2, 3), (1, 3), (2, 4) link a remaining image to a
  // removed one; (0, 3), (0, 4), (3, 4) go entirely.
  const std::vector<std::pair<int32_t, int32_t>> pairs = {{0, 1}, {0, 2}, {1, 2}, {2, 3}, {1, 3},
                                                          {2, 4}, {0, 3}, {0, 4}, {3, 4}};
  for (uint32_t type = 0; type < 6; ++type) {
    SCOPED_TRACE(type);
    TestArena arena;
    Scene all = sceneFor(type, 5);
    Scene kept = all;
    kept.truth.resize(3);
    std::vector<Correspondence> corr = makeCorrespondences(all, pairs, 20, 0.5, 0, 21), early;
    for (Correspondence& c : corr) {
      if (c.j >= 3) c.w = 50.0;
      else early.push_back(c);
    }
    tav_MILsm big, shrunk, fresh;
    tav_construct_MILsm(&big, arena.heap());
    tav_construct_MILsm(&shrunk, arena.heap());
    tav_construct_MILsm(&fresh, arena.heap());
    setUp(&big, type, all);
    ASSERT_EQ(feed(&big, corr, AddKind::Real), TAV_OK);
    ASSERT_EQ(tav_MILsm_copy(&shrunk, &big), TAV_OK);
    ASSERT_EQ(tav_MILsm_changeImageNum(&shrunk, 3), TAV_OK);
    setUp(&fresh, type, kept);
    ASSERT_EQ(feed(&fresh, early, AddKind::Real), TAV_OK);
    for (int s = 0; s < solvesFor(type); ++s) {
      ASSERT_EQ(tav_MILsm_solve(&shrunk), TAV_OK);
      ASSERT_EQ(tav_MILsm_solve(&fresh), TAV_OK);
    }
    EXPECT_EQ(failureCode(&shrunk), 0u);
    EXPECT_EQ(failureCode(&fresh), 0u);
    for (int32_t k = 1; k < 3; ++k) {
      tav_Mvec8Real a, b;
      ASSERT_EQ(tav_MILsm_outputMvecReal(&shrunk, &a, k), TAV_OK);
      ASSERT_EQ(tav_MILsm_outputMvecReal(&fresh, &b, k), TAV_OK);
      for (int i = 0; i < 9; ++i) EXPECT_NEAR(a.m[i], b.m[i], 1e-9 * (1.0 + std::fabs(b.m[i]))) << k << "," << i;
    }
    // An image whose only partner went is as unknown as if it never had one.
    tav_MILsm orphan;
    tav_construct_MILsm(&orphan, arena.heap());
    setUp(&orphan, type, all);
    feed(&orphan, makeCorrespondences(all, {{0, 1}, {2, 3}, {0, 3}}, 20, 0.5, 0, 22), AddKind::Real);
    tav_MILsm_changeImageNum(&orphan, 3);
    tav_MILsm_clear(&fresh);
    feed(&fresh, makeCorrespondences(all, {{0, 1}}, 20, 0.5, 0, 22), AddKind::Real);
    for (int s = 0; s < solvesFor(type); ++s) {
      tav_MILsm_solve(&orphan);
      tav_MILsm_solve(&fresh);
    }
    EXPECT_EQ(failureCode(&orphan), failureCode(&fresh));
    tav_destruct_MILsm(&big);
    tav_destruct_MILsm(&shrunk);
    tav_destruct_MILsm(&fresh);
    tav_destruct_MILsm(&orphan);
    EXPECT_EQ(arena.env.usedBytes, 0u);
  }
}

TEST(MILsm, CopyMakesAnIndependentSolverOfTheSourceType) {
  TestArena arena;
  tav_MILsm src, dst;
  tav_construct_MILsm(&src, arena.heap());
  tav_construct_MILsm(&dst, arena.heap());
  // Copying from a dispatcher without a model initialises the destination only.
  src.type = 3;
  src.imageNum = 2;
  EXPECT_EQ(tav_MILsm_copy(&dst, &src), TAV_E_INVALID_STATE);
  EXPECT_EQ(dst.type, 3u);
  EXPECT_NE(dst.modelRecord, nullptr);
  for (uint32_t type = 0; type < 6; ++type) {
    SCOPED_TRACE(type);
    Scene s = sceneFor(type, 3);
    setUp(&src, type, s);
    ASSERT_EQ(tav_MILsm_init(&dst, (type + 2) % 6, 4), TAV_OK);  // another type and count
    feed(&src, makeCorrespondences(s, starAndChain(3), 25, 0.2, 0, 3), AddKind::F32);
    ASSERT_EQ(tav_MILsm_copy(&dst, &src), TAV_OK);
    EXPECT_EQ(dst.type, type);
    EXPECT_EQ(dst.imageNum, 3);
    for (int i = 0; i < solvesFor(type); ++i) {
      tav_MILsm_solve(&src);
      tav_MILsm_solve(&dst);
    }
    for (int32_t k = 0; k < 3; ++k) {
      tav_Mvec8Real a, b;
      tav_MILsm_outputMvecReal(&src, &a, k);
      tav_MILsm_outputMvecReal(&dst, &b, k);
      for (int i = 0; i < 9; ++i) ASSERT_EQ(a.m[i], b.m[i]) << k << "," << i;
    }
    // Changing the copy leaves the source alone.
    tav_Mvec8Real before, after;
    tav_MILsm_outputMvecReal(&src, &before, 2);
    tav_MILsm_clear(&dst);
    feed(&dst, makeCorrespondences(sceneFor(type, 3), {{0, 2}}, 10, 5.0, 0, 9), AddKind::Real);
    tav_MILsm_solve(&dst);
    tav_MILsm_outputMvecReal(&src, &after, 2);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(before.m[i], after.m[i]);
  }
  tav_destruct_MILsm(&src);
  tav_destruct_MILsm(&dst);
  EXPECT_EQ(arena.env.usedBytes, 0u);
}

// Too few points, or an unknown image without any correspondence: the solve
// reports status 0 and the failure word says what went wrong.
TEST(MILsm, FailureWordsForSingularInput) {
  struct FailCase {
    uint32_t type;
    int32_t images;
    int32_t points;       // correspondences with image 0 for image 1 only
    uint32_t expected;
  };
  const FailCase cases[] = {
      {0, 3, 20, 1}, {1, 3, 20, 2}, {1, 2, 1, 2}, {2, 2, 0, 1}, {2, 2, 3, 1}, {2, 3, 20, 1},
      // The rotation model regularises its diagonal by 1e-16: an unlinked
      // image of three stays where it was and the solve succeeds.
      {3, 3, 20, 1}, {3, 2, 0, 1}, {4, 2, 0, 2}, {4, 2, 1, 2}, {4, 3, 20, 0}, {5, 2, 0, 2},
      {5, 3, 20, 1},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.images << " images, " << c.points << " points");
    TestArena arena;
    tav_MILsm m;
    tav_construct_MILsm(&m, arena.heap());
    Scene s = sceneFor(c.type, c.images);
    setUp(&m, c.type, s);
    feed(&m, makeCorrespondences(s, {{0, 1}}, c.points, 0, 0, 7), AddKind::Real);
    tav_Mvec8Real before;
    tav_MILsm_outputMvecReal(&m, &before, c.images - 1);
    EXPECT_EQ(tav_MILsm_solve(&m), TAV_OK);
    EXPECT_EQ(failureCode(&m), c.expected);
    if (c.type >= 2) {  // the iterative and rotation models keep their estimates
      tav_Mvec8Real after;
      tav_MILsm_outputMvecReal(&m, &after, c.images - 1);
      for (int i = 0; i < 9; ++i) EXPECT_EQ(before.m[i], after.m[i]);
    }
    tav_destruct_MILsm(&m);
  }
}

TEST(MILsm, ExhaustedArenaReportsOutOfMemory) {
  for (uint32_t type = 0; type < 6; ++type) {
    SCOPED_TRACE(type);
    TestArena arena(1 << 20);
    tav_MILsm m;
    tav_construct_MILsm(&m, arena.heap());
    {
      Exhaust all(arena.heap());
      EXPECT_EQ(tav_MILsm_init(&m, type, 3), TAV_E_NO_MEMORY);
      EXPECT_EQ(m.modelRecord, nullptr);
    }
    // The model record fits but its arrays do not.
    {
      Exhaust all(arena.heap());
      all.release();
      void* most = tav_Heap2_malloc(arena.heap(), (1 << 20) - 1024);
      ASSERT_NE(most, nullptr);
      EXPECT_EQ(tav_MILsm_init(&m, type, 200) & TAV_E_NO_MEMORY, TAV_E_NO_MEMORY);
      EXPECT_EQ(tav_MILsm_solve(&m), TAV_E_INVALID_STATE);
      tav_Heap2_free(arena.heap(), most);
    }
    Scene s = sceneFor(type, 3);
    setUp(&m, type, s);
    feed(&m, makeCorrespondences(s, starAndChain(3), 20, 0, 0, 1), AddKind::Real);
    {
      Exhaust all(arena.heap());
      EXPECT_EQ(tav_MILsm_solve(&m), TAV_E_NO_MEMORY);
      EXPECT_EQ(failureCode(&m), 5u);
      EXPECT_EQ(tav_MILsm_changeImageNum(&m, 6), TAV_E_NO_MEMORY);
      tav_MILsm copy;
      tav_construct_MILsm(&copy, arena.heap());
      EXPECT_EQ(tav_MILsm_copy(&copy, &m) & TAV_E_NO_MEMORY, TAV_E_NO_MEMORY);
      tav_destruct_MILsm(&copy);
    }
    // Nothing was lost: the model still holds its three images and solves.
    tav_MILsm_changeImageNum(&m, 3);
    for (int i = 0; i < solvesFor(type); ++i) ASSERT_EQ(tav_MILsm_solve(&m), TAV_OK);
    EXPECT_EQ(failureCode(&m), 0u);
    EXPECT_LT(outputError(&m, s, 2), tolFor(type));
    tav_destruct_MILsm(&m);
    EXPECT_EQ(arena.env.usedBytes, 0u);
  }
}

TEST(MILsm, IndicesOutsideTheModelAreRefused) {
  TestArena arena;
  for (uint32_t type = 0; type < 6; ++type) {
    SCOPED_TRACE(type);
    tav_MILsm m;
    tav_construct_MILsm(&m, arena.heap());
    ASSERT_EQ(tav_MILsm_init(&m, type, 3), TAV_OK);
    tav_Mvec8Real r;
    EXPECT_EQ(tav_MILsm_addReal(&m, 0, 3, 1, 2, 3, 4, 1), TAV_E_INVALID_ARG);
    EXPECT_EQ(tav_MILsm_addReal(&m, -1, 1, 1, 2, 3, 4, 1), TAV_E_INVALID_ARG);
    EXPECT_EQ(tav_MILsm_add(&m, 1, 1, 2, 1, 3, 4, 1), TAV_E_INVALID_ARG);
    EXPECT_EQ(tav_MILsm_outputMvecReal(&m, &r, 3), TAV_E_INVALID_ARG);
    tav_destruct_MILsm(&m);
  }
}

}  // namespace
