/*
 * Builds the surroundings a motion engine needs in a test and stands in for the worker that would
 * run its tasks. All engine memory comes from an Arena, so a test can count it or use it up with
 * Hog. Engine writes its options, initialises the dispatcher and later plays the worker through
 * drain, which passes results back until the queue stays empty. The last two helpers write engine
 * state directly, so graph tests can shape keyframes without tracking real frames.
 */
#include "velti_scope/engine/engine_testutil.h"

#include <gtest/gtest.h>

#include <cstring>

namespace engine_test {

// The environment lives on top of buffer, so it is constructed in the body, once the buffer
// exists, and destructed before the buffer is freed.
Arena::Arena(uint32_t bytes) : buffer(bytes) { tav_construct_Environment(&env, buffer.data(), bytes); }
Arena::~Arena() { tav_destruct_Environment(&env); }

Hog::Hog(Arena& a) : arena(a) {
  // Each size is requested until it is refused, from large to small, so the smaller requests fill
  // the gaps that the larger ones could not use.
  for (uint32_t size : {65536u, 4096u, 256u, 16u})
    while (void* b = tav_Heap2_malloc(&a.env, size)) blocks.push_back(b);
}
Hog::~Hog() {
  for (void* b : blocks) tav_Heap2_free(&arena.env, b);
}

Engine::Engine(Arena& a, double aov, int32_t gridKind, int32_t width, int32_t height, uint32_t version) : arena(a) {
  tav_construct_Panorama4Engine(&dispatcher, &a.env);
  tav_construct_LinkedBlockingQueue(&tasks, &a.env);
  tav_LinkedBlockingQueue_init(&tasks, 100);
  dispatcher.param.gridKind = gridKind;
  dispatcher.param.taskQueue = &tasks;
  dispatcher.param.motionlessThreshold = 1e9;
  if (version == 2) dispatcher.param.movingThreshold = 1e9;
  // The status is stored and not checked here, so a test can look at a failed init itself.
  initStatus = tav_Panorama4Engine_init(&dispatcher, width, height, version, aov);
}

Engine::~Engine() {
  // Queued tasks go first, while the engine and the queue still exist: a solve task holds a
  // pointer to the engine's solverLock.
  for (tav_Panorama4MTTask* t : takeTasks()) tav_Panorama4MTTask_release(t);
  tav_destruct_Panorama4Engine(&dispatcher);
  tav_destruct_LinkedBlockingQueue(&tasks);
}

// The caller takes over the messages and must release each one.
std::vector<tav_Panorama4MTTask*> Engine::takeTasks() {
  std::vector<tav_Panorama4MTTask*> out;
  while (void* m = tav_LinkedBlockingQueue_poll(&tasks)) out.push_back(static_cast<tav_Panorama4MTTask*>(m));
  return out;
}

uint32_t Engine::drain() {
  uint32_t st = 0;
  // Results may queue further tasks (a match result queues a solve).
  for (std::vector<tav_Panorama4MTTask*> batch = takeTasks(); !batch.empty(); batch = takeTasks()) {
    for (tav_Panorama4MTTask* t : batch) {
      tav_Panorama4MTTask* r = nullptr;
      if (t->kind == TAV_P4TASK_SG_ADD_IMAGE) ++matchesRun;
      if (t->kind == TAV_P4TASK_SOLVE_MILSM) ++solvesRun;
      st |= tav_Panorama4MTTask_runEngineTask(t, &r);
      tav_Panorama4MTTask_release(t);
      // A task may finish without a result, and then there is nothing to hand back.
      if (!r) continue;
      if (r->kind == TAV_P4TASK_SG_ADD_IMAGE_RESULT) {
        ++matchResults;
        st |= tav_Panorama4Engine_acceptSGAddImageResult(&dispatcher, r);
      } else {
        // A result older than the latest refinement changes nothing.
        const int32_t generation = dispatcher.param.refineGeneration;
        st |= tav_Panorama4Engine_acceptSolveMiLsmResult(&dispatcher, r);
        // An accepted result raises refineGeneration. With the generation at 4, a result tagged 4
        // makes it 5, while one tagged 3 leaves it at 4 and is counted as dropped.
        if (dispatcher.param.refineGeneration == generation) ++solvesDropped;
      }
      tav_Panorama4MTTask_release(r);
    }
  }
  return st;
}

Frame::Frame(Arena& a, uint32_t seed, int32_t width, int32_t height) : bytes((size_t)width * height * 3 / 2) {
  std::vector<uint8_t> noise((size_t)width * height);
  uint32_t s = seed * 2654435761u + 1u;
  for (uint8_t& v : noise) {
    s = s * 1664525u + 1013904223u;
    // The top byte is used because the low bits of such a generator repeat after short periods.
    v = (uint8_t)(s >> 24);
  }
  // A 5x5 box blur gives blobs the tracker can follow.
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      int32_t sum = 0, n = 0;
      for (int32_t dy = -2; dy <= 2; ++dy)
        for (int32_t dx = -2; dx <= 2; ++dx) {
          const int32_t u = x + dx, v = y + dy;
          // At the border only the pixels inside the frame are averaged: a corner has 9 of the 25,
          // so edges do not darken.
          if (u < 0 || v < 0 || u >= width || v >= height) continue;
          sum += noise[(size_t)v * width + u];
          ++n;
        }
      bytes[(size_t)y * width + x] = (uint8_t)(sum / n);
    }
  // Chroma 128 is neutral, which leaves a grey picture.
  std::memset(bytes.data() + (size_t)width * height, 128, (size_t)width * height / 2);
  tav_construct_Image(&image, &a.env);
  uint8_t* planes[2] = {bytes.data(), bytes.data() + (size_t)width * height};
  tav_Image_init(&image, width, height, planes, TAV_FMT_YUV420_SEMIPLANAR);
}

// Detaches the image from bytes before the vector is freed.
Frame::~Frame() { tav_Image_init(&image, 0, 0, nullptr, TAV_FMT_NONE); }

tav_Mvec8Real rotationMotion(double yaw, double pitch, double roll, double aov, int32_t width, int32_t height) {
  tav_Mvec8Real m;
  tav_Mvec8Real_setRotationAngle(&m, width, height, 0, yaw, pitch, roll, aov);
  // Fills the angle fields from the finished homography so that they agree with it; setOutput
  // subtracts these fields.
  tav_Mvec8Real_estimateRotationAngle(&m.yaw, &m.pitch, &m.roll, &m, width, height, aov);
  return m;
}

void addKeyframe(Engine& e, const tav_Mvec8Real& motion, int32_t previous) {
  tav_Panorama4EngineV1* v = e.v1();
  ASSERT_GE(v->featureData.size, 1) << "keyframe 0 must come from a first frame";
  const auto* fd0 = static_cast<const tav_Panorama4V1FeatureData*>(v->featureData.data);
  // The new entry gets a block of its own, so no two keyframes share feature data.
  tav_Panorama4V1FeatureData fd{static_cast<uint8_t*>(tav_Heap2_malloc(&e.arena.env, fd0->size)), fd0->size};
  ASSERT_NE(nullptr, fd.data);
  std::memcpy(fd.data, fd0->data, fd.size);
  ASSERT_EQ(0u, tav_ArrayList_add(&v->keyframes, &motion));
  ASSERT_EQ(0u, tav_ArrayList_add(&v->featureData, &fd));
  const int32_t n = v->keyframes.size;
  if (previous >= 0) {
    tav_Mvec8Real rel, inv;
    tav_Mvec8Real_inv(&inv, tav_Panorama4EngineV1_keyframe(v, previous));
    // Motion times the inverse of the previous one leaves the step between them: keyframes at 20
    // and 40 degrees give 20.
    tav_Mvec8Real_mult(&rel, &motion, &inv);
    tav_Panorama4EngineV1_addPairConstraint(v, previous, n - 1, &rel, -1.0);
  }
  // Base takes the new motion and relative becomes the identity, so the output now equals the
  // keyframe's motion.
  v->currentKeyframe = n - 1;
  v->keyframeRef = motion;
  v->base = motion;
  tav_Mvec8Real_setIdentity(&v->relative);
}

void setOutput(Engine& e, const tav_Mvec8Real& m) {
  tav_Panorama4EngineV1* v = e.v1();
  tav_Mvec8Real inv;
  tav_Mvec8Real_inv(&inv, &v->base);
  // The output is relative times base, so relative must be m times the inverse of base. The angles
  // are plain differences: base yaw 1.047 and wanted yaw 0.02 give -1.027. The current keyframe
  // stays as it is.
  tav_Mvec8Real_mult(&v->relative, &m, &inv);
  v->relative.yaw = m.yaw - v->base.yaw;
  v->relative.pitch = m.pitch - v->base.pitch;
  v->relative.roll = m.roll - v->base.roll;
}

}  // namespace engine_test
