// Engine version 1 with a real worker thread: the caller tracks frames
// while the worker runs the engine's match and solve tasks; results go back
// through a result queue and are accepted on the caller's thread at the next
// frame, as the owner does. The camera turns out and back, so that old
// keyframes come into view again and are matched while tracking goes on;
// the worker's solves take the solver lock.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "foundation/tav_thread.h"
#include "support/photo_scene.h"
#include "velti_scope/engine/engine_testutil.h"

using namespace engine_test;
using tav_test::Mat3;

namespace {

constexpr double kAov = 60.0;
constexpr int kFrames = 80;  // out to 78 degrees and back

// Yaw moves 1.95 degrees a frame: frame 40 stands at 78 degrees, and frame 41 gives k = 39, the
// 76.05 degrees of frame 39. Frame 80 is back at the pose of frame 0. The pitch stays at 1 degree.
Mat3 truth(int i) {
  const int k = i <= kFrames / 2 ? i : kFrames - i;
  return tav_test::makeRotation(tav_test::deg2rad(2.0 * k * 0.975), tav_test::deg2rad(1.0), 0);
}

// Both queues belong to the test and must outlive the thread; the two atomics are what the threads
// share directly.
struct Worker {
  tav_LinkedBlockingQueue* tasks;
  tav_LinkedBlockingQueue* results;
  std::atomic<int> stop{0};
  std::atomic<int> handled{0};
  static void* main(void* arg) {
    auto* w = static_cast<Worker*>(arg);
    for (;;) {
      void* m = tav_LinkedBlockingQueue_pollMillis(w->tasks, 10);
      if (!m) {
        // The stop flag is read only when a poll comes back empty, so tasks queued before the stop
        // are still run before the thread ends.
        if (w->stop.load()) return nullptr;
        continue;
      }
      auto* t = static_cast<tav_Panorama4MTTask*>(m);
      tav_Panorama4MTTask* r = nullptr;
      tav_Panorama4MTTask_runEngineTask(t, &r);
      tav_Panorama4MTTask_release(t);
      // A task may yield no result. One that is queued here is released by acceptResults, while
      // the task itself is released by this thread.
      if (r) tav_LinkedBlockingQueue_put(w->results, r);
      w->handled.fetch_add(1);
    }
  }
};

// Empties the queue without waiting and returns how many results it took, stale solves included.
// The count in dropped is added to, not reset, so the caller starts it at zero.
int acceptResults(Engine& e, tav_LinkedBlockingQueue* results, int* dropped) {
  int n = 0;
  while (void* m = tav_LinkedBlockingQueue_poll(results)) {
    auto* r = static_cast<tav_Panorama4MTTask*>(m);
    if (r->kind == TAV_P4TASK_SG_ADD_IMAGE_RESULT)
      EXPECT_EQ(0u, tav_Panorama4Engine_acceptSGAddImageResult(&e.dispatcher, r) & 0x80000000u);
    else {
      // Read before the call, since a solve that is taken changes the generation; an unchanged one
      // marks the solve as dropped, which is not an error.
      const int32_t generation = e.param().refineGeneration;
      EXPECT_EQ(0u, tav_Panorama4Engine_acceptSolveMiLsmResult(&e.dispatcher, r) & 0x80000000u);
      *dropped += e.param().refineGeneration == generation;
    }
    tav_Panorama4MTTask_release(r);
    ++n;
  }
  return n;
}

TEST(EngineV1Worker, TracksWhileTheWorkerMatchesAndSolves) {
  const tav_test::PhotoScene& scene = tav_test::PhotoScene::get();
  tav_test::Camera cam;
  cam.aovDeg = kAov;
  Arena a(160u << 20);
  Engine e(a, kAov);
  e.param().engineFlags |= TAV_P4ENGINE_FLAG_AOV_CALIBRATION;
  tav_LinkedBlockingQueue results;
  tav_construct_LinkedBlockingQueue(&results, &a.env);
  tav_LinkedBlockingQueue_init(&results, 100);
  Worker w{&e.tasks, &results};
  tav_Thread thread;
  tav_construct_Thread(&thread, &a.env);
  ASSERT_EQ(0u, tav_Thread_start(&thread, &Worker::main, &w));
  int accepted = 0, dropped = 0;
  double worst = 0;
  for (int i = 0; i <= kFrames; ++i) {
    // Done before this frame's detection, so that the frame is tracked with whatever the worker
    // has finished by now.
    accepted += acceptResults(e, &results, &dropped);
    const Mat3 s = tav_test::matTranspose(truth(i));
    tav_Panorama4Engine_setSensorRotationMatrix(&e.dispatcher, s.data(), 1);
    tav_test::Frame f = scene.render(cam, truth(i), 1.0, 2.0, 50u + (uint32_t)i, true);
    tav_Image img;
    tav_construct_Image(&img, &a.env);
    uint8_t* planes[2] = {f.yuv.data(), f.yuv.data() + kW * kH};
    tav_Image_init(&img, kW, kH, planes, TAV_FMT_YUV420_SEMIPLANAR);
    ASSERT_EQ(0u, tav_Panorama4Engine_detectMotion(&e.dispatcher, &img) & 0x80000000u) << i;
    tav_Mvec8Real m, r;
    tav_Panorama4Engine_outputMvec(&e.dispatcher, &m);
    tav_Mvec8Real_estimateRotationMatrix(&r, &m, kW, kH, e.param().angleOfView);
    Mat3 est;
    std::copy(r.m, r.m + 9, est.begin());
    // The engine's motion is relative to the first frame, so the truth is too: at frame 0 this
    // product is the identity, and the constant pitch does not count as error.
    const Mat3 t = tav_test::matMul(truth(i), tav_test::matTranspose(truth(0)));
    worst = std::max(worst, tav_test::rotationDistanceDeg(est, t));
  }
  w.stop.store(1);
  ASSERT_EQ(0u, tav_Thread_join(&thread));
  // Results put after the last frame's pass are still queued; with the worker joined, no more can
  // follow.
  accepted += acceptResults(e, &results, &dropped);
  std::printf("[figures] out and back with a worker thread: %d tasks handled, %d results accepted, %d refinements, "
              "%d stale solves dropped, worst rotation error %.3f deg\n",
              w.handled.load(), accepted, e.param().refineGeneration, dropped, worst);
  EXPECT_GT(w.handled.load(), 0);
  EXPECT_GT(accepted, 0);
  EXPECT_LT(worst, 0.5);
  // With the worker gone nobody can hold the lock, so anything but zero means a solve left it
  // taken.
  EXPECT_EQ(0, tav_AtomicInt32_get(&e.v1()->solverLock));
  tav_destruct_Thread(&thread);
  tav_destruct_LinkedBlockingQueue(&results);
}

}  // namespace
