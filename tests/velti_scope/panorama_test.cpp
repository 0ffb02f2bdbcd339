// The panorama object on a scripted engine: the status sequence of a
// capture, stitching one frame late, the redraw, the worker's messages, the
// image list managers, the guide, the base motion, the alignment data and a
// capture that runs out of arena.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "foundation/tav_status.h"
#include "panorama_testutil.h"
#include "velti_scope/projection/tav_panorama4_util.h"

using namespace ptest;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The defaults describe a frame the engine does not store by itself: decision 1, no status bits,
// no refinement. In the scripts below 2 stores a shot, 3 stores it hidden and 0 skips the frame.
Step at(double yaw, int32_t decision = 1, uint32_t status = 0, int32_t refine = 0) {
  Step s;
  s.motion = rotation(yaw);
  s.decision = decision;
  s.engineStatus = status;
  s.refine = refine;
  return s;
}

// Covered pixels of the cell in the middle of the canvas's bounding cells.
int32_t coveredInMiddle(tav_Panorama4Image* c) {
  // The bounds count cells and getCell takes pixels, so the middle cell is shifted up to its pixel
  // position. With a shift of 4, bounds 2 and 8 give cell 5 and pixel 80.
  const int32_t x = ((c->bounds[0] + c->bounds[2]) / 2) << c->shift, y = ((c->bounds[1] + c->bounds[3]) / 2) << c->shift;
  tav_Panorama4ImageCell* cell = nullptr;
  uint32_t lookup = 0;
  tav_Panorama4Image_getCell(c, &cell, &lookup, x, y, 0);
  // A missing cell gives -1 and a cell without covered pixels gives 0, so a test can tell a
  // cleared canvas from one that has no cell there.
  return cell ? cell->coveredCount : -1;
}

// Four zero bounds stand for a canvas that nothing was stitched into. Stitching has to widen them,
// so this shows whether a stitch task ran without looking at pixels.
bool canvasEmpty(const tav_Panorama4& o) {
  return o.image.bounds[0] == 0 && o.image.bounds[1] == 0 && o.image.bounds[2] == 0 && o.image.bounds[3] == 0;
}

TEST(PanoramaCapture, StatusSequenceForcedAndHiddenShots) {
  Arena a;
  Script s;
  // Frame 0 first shot; 1 close to it; 2 forced with id 5; 3 hidden (decision 3);
  // 4 skipped by decision 0; 5 on the engine's verdict alone (id -1) with its
  // status word. Frame 3 qualifies by spacing, but engine version 2 stores
  // only on the engine's verdict and reports the camera as moving.
  s.steps = {at(0), at(0.01), at(0.02), at(0.6, 3), at(0.9, 0), at(1.2, 2, 0x12)};
  Pano p(a, s);
  Frame f(a, 1);
  // idIn is what the host passes and idOut what it gets back. A positive idIn forces a shot but
  // does not choose its id: 5 comes back as 1, the next free id. The hidden shot reports -1 and
  // still uses up id 2, so the last frame gets 3.
  struct Expect {
    int32_t idIn, idOut;
    uint32_t status;
  } table[] = {{0, 0, 0x30000}, {0, -1, 0}, {5, 1, 0x20000}, {0, -1, 0x50000}, {0, -1, 0}, {-1, 3, 0x20012}};
  for (const Expect& e : table) {
    int32_t id = e.idIn;
    EXPECT_EQ(p.add(f, &id), 0u) << "frame " << p.obj.frameCount + 1;  // queueing a stitch is no status
    EXPECT_EQ(id, e.idOut);
    // The mask keeps bits 16 to 19, which the object sets, and the low byte, which carries the
    // engine's status word. The last frame therefore reads 0x20000 | 0x12 = 0x20012.
    EXPECT_EQ(p.obj.status & 0xF00FFu, e.status) << "frame " << p.obj.frameCount;
  }
  ASSERT_EQ(p.shots(), 4);
  ASSERT_TRUE(p.listsEqual());
  EXPECT_EQ(p.stateAt(1), TAV_P4_SHOT_FORCED);
  EXPECT_EQ(p.useAt(2), 0);  // the hidden shot keeps its id 2
  EXPECT_EQ(p.idAt(2), 2);
  // A shot is stitched when the next frame arrives. No frame follows shot 3, so it is still
  // pending here.
  EXPECT_EQ(p.obj.pendingStitchId, 3);
  EXPECT_EQ(tav_Panorama4_end(&p.obj), 0u);
  EXPECT_EQ(s.ends, 1);
  EXPECT_EQ(tav_Panorama4_end(&p.obj), 0u);  // no worker left: only the engine ends again
  EXPECT_EQ(s.ends, 2);
  double r[9];
  EXPECT_EQ(tav_Panorama4_getRotationMatrix(&p.obj, r, -1, 0), 0u);  // the engine's last motion
}

TEST(PanoramaSetup, SettersNeedAnEngineAndIsEndReadsTheGrid) {
  Arena a;
  Script s;
  // The last argument keeps the constructor from initialising the object, so the setter runs
  // without an engine and fields can be set before init.
  Pano p(a, s, false);
  EXPECT_EQ(tav_Panorama4_setAngleOfViewDegree(&p.obj, 50.0), TAV_E_INVALID_STATE);
  p.obj.gridKind = 1;
  p.init();
  EXPECT_EQ(tav_Panorama4_setAngleOfViewDegree(&p.obj, 50.0), 0u);
  double aov = 0;
  tav_Panorama4_getAngleOfViewDegree(&p.obj, &aov);
  EXPECT_EQ(aov, 50.0);
  int32_t end = -1;
  EXPECT_EQ(tav_Panorama4_isEnd(&p.obj, &end), 0u);
  EXPECT_EQ(end, 1);  // version 2, a grid kind and no targets
  // The capture has ended only when both targets are in state 3: {3, 1} reads as 0 and {3, 3} as
  // 1.
  int32_t states[2] = {3, 1};
  p.obj.engine.param.targetCount = 2;
  p.obj.engine.param.targetStates = states;
  tav_Panorama4_isEnd(&p.obj, &end);
  EXPECT_EQ(end, 0);
  states[1] = 3;
  tav_Panorama4_isEnd(&p.obj, &end);
  EXPECT_EQ(end, 1);
  // The states array is declared after p and so goes away before it. Taking the borrowed pointer
  // out first leaves nothing dangling for the teardown of p.
  p.obj.engine.param.targetStates = nullptr;
  p.obj.engine.param.targetCount = 0;
}

TEST(PanoramaCapture, FarFrameRaisesFarBit) {
  Arena a;
  Script s;
  // The second frame is turned 2.5 radians, about 143 degrees, from the only shot, and decision 1
  // does not store it. It reports just the far bit.
  s.steps = {at(0), at(2.5)};
  Pano p(a, s);
  Frame f(a, 2);
  int32_t id = 0;
  p.add(f, &id);
  // The id is both input and output: add has overwritten it with its result, so the request is set
  // again before the next frame.
  id = 0;
  p.add(f, &id);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(p.obj.status & 0xF0000u, TAV_P4_STATUS_FAR);
}

TEST(PanoramaCapture, ShotIsStitchedByTheNextFrame) {
  Arena a;
  Script s;
  s.steps = {at(0), at(0.01)};
  Pano p(a, s);
  Frame f(a, 3);
  int32_t id = 0;
  p.add(f, &id);
  // The first frame queues nothing. Its shot only becomes the pending one, so neither the task
  // count nor the canvas has changed yet.
  EXPECT_EQ(p.obj.tasksInFlight, 0);
  EXPECT_EQ(tav_Panorama4_flushWorker(&p.obj), 0u);
  EXPECT_TRUE(canvasEmpty(p.obj));  // no stitch task yet
  // The flush has left the worker stopped, which makes it possible to read the canvas without a
  // race. It is started again before the next frame queues a task.
  tav_Panorama4MT_run(p.obj.worker);
  id = 0;
  p.add(f, &id);
  // This frame queued the stitch of shot 0 and stored no shot of its own, so nothing is pending
  // afterwards.
  EXPECT_EQ(p.obj.pendingStitchId, -1);
  EXPECT_EQ(tav_Panorama4_flushWorker(&p.obj), 0u);
  EXPECT_EQ(p.obj.tasksInFlight, 0);
  EXPECT_FALSE(canvasEmpty(p.obj));
}

TEST(PanoramaCapture, RefinementQueuesOneRedrawOfEveryShot) {
  Arena a;
  Script s;
  // Three shots come first, the last one hidden. The fourth step reports a refinement and the
  // fifth does not; neither of them stores a shot.
  s.steps = {at(0), at(0.5, 2), at(1.0, 3), at(1.0, 1, 0, 1), at(1.0, 1, 0, 0)};
  Pano p(a, s);
  Frame f(a, 4);
  for (int i = 0; i < 3; ++i) {
    int32_t id = 0;
    p.add(f, &id);
  }
  const int32_t before = p.obj.redrawGeneration;
  int32_t id = 0;
  p.add(f, &id);  // refined: a redraw is queued, no partial stitching
  EXPECT_EQ(p.obj.redrawGeneration, before + 1);
  EXPECT_GT(p.obj.tasksInFlight, 0);
  id = 0;
  p.add(f, &id);  // same generation: no second redraw
  EXPECT_EQ(tav_Panorama4_flushWorker(&p.obj), 0u);
  EXPECT_EQ(p.obj.tasksInFlight, 0);
  EXPECT_FALSE(canvasEmpty(p.obj));
}

// A step of a 640 x 480 capture.
Step big(double yaw, int32_t decision = 1, int32_t refine = 0) {
  Step st;
  // The motion is a homography in pixels, so it has to be built for the same 640 x 480 that the
  // object is initialised with.
  st.motion = rotation(yaw, 0, 0, 640, 480);
  st.decision = decision;
  st.refine = refine;
  return st;
}

// A redraw that erases takes two rounds. The worker finds shots that add nothing and sends their
// states back with its result; the capture thread takes these marks and removes the shots at a
// later refinement.
TEST(PanoramaCapture, RedrawWithEraseMarksAndThenErasesCoveredShots) {
  Arena a(64u << 20);
  Script s;
  // Shots 0, 2 and the forced 3 look the same way; shot 1 elsewhere. Frames
  // of 640 x 480 with 8-pixel cells: every cell that touches the frame's
  // inner part lies inside the frame, so a repeated shot adds no new cell.
  s.steps = {big(0), big(0.4, 2), big(0, 2), big(0), big(0, 1, 1), big(0, 1, 1)};
  Pano p(a, s, false);
  // The erase flag and the cell size are set ahead of init, on an object constructed without it,
  // so that the canvas is made with 8-pixel cells.
  p.obj.flags[0] |= TAV_P4_F0_REDRAW_WITH_ERASE;
  p.obj.cellSize = 8;
  ASSERT_FALSE(tav_failed(tav_Panorama4_init(&p.obj, 640, 480, kFormat, 2, kAov)));
  Frame f(a, 15, 640, 480);
  // The first frame is stored as the first shot, the two -1 leave it to the engine's decision 2,
  // and 5 forces a shot in spite of decision 1. The last 0 stores nothing and brings the
  // refinement, which makes four shots.
  const int32_t ids[] = {0, -1, -1, 5, 0};
  for (int32_t id0 : ids) {
    int32_t id = id0;
    p.add(f, &id);
  }
  ASSERT_EQ(p.shots(), 4);
  EXPECT_EQ(tav_Panorama4_flushWorker(&p.obj), 0u);  // takes the redraw's states
  tav_Panorama4MT_run(p.obj.worker);
  EXPECT_EQ(p.stateAt(3), TAV_P4_SHOT_FORCED);  // forced shots are never marked
  EXPECT_EQ(p.stateAt(1), TAV_P4_SHOT_NORMAL);
  // The drawing order decides which repeated shots are marked. If the forced shot 3 is drawn
  // first, both 0 and 2 add nothing and are marked; if shot 0 comes first, only 2 is. One or two
  // marks are therefore right.
  const int32_t marked = (p.stateAt(0) == TAV_P4_SHOT_ERASE) + (p.stateAt(2) == TAV_P4_SHOT_ERASE);
  EXPECT_GE(marked, 1);
  int32_t id = 0;
  p.add(f, &id);  // the next refinement erases the marked shots first
  EXPECT_EQ(p.shots(), 4 - marked);
  EXPECT_TRUE(p.listsEqual());
  // The erase generation counts erased shots, not erasing passes: two marked shots raise it by
  // two.
  EXPECT_EQ(p.obj.eraseGeneration, marked);
  // The stored source images must shrink together with the shot lists, or a later redraw would
  // meet an id without a shot.
  EXPECT_EQ(p.obj.sourceImages.idList.size, 4 - marked);
  EXPECT_EQ(tav_Panorama4_end(&p.obj), 0u);
}

// The host's side of the frame callbacks: frames lent by id and handed
// back; an erase while a frame is still lent is a frame freed under a task.
struct Lender {
  tav_Image* frame = nullptr;
  // A count for each id, not a flag, because several queued tasks can hold the same frame, such as
  // two redraws of the same shots.
  std::map<int32_t, int> lent;
  std::vector<int32_t> erased;
  int erasedWhileLent = 0;
  // The lambdas capture nothing, so they convert to plain function pointers. They reach the
  // counters through the context pointer, which is this object.
  tav_Panorama4ImageCallback callbacks() {
    return {this,
            [](void* c, tav_Image** out, int32_t id) -> uint32_t {
              auto* l = static_cast<Lender*>(c);
              *out = l->frame;
              ++l->lent[id];
              return 0;
            },
            [](void* c, int32_t id) -> uint32_t {
              auto* l = static_cast<Lender*>(c);
              // The check comes at the moment of the erase. Looking at the balance later would
              // miss a frame that was erased first and handed back afterwards.
              if (l->lent[id] != 0) ++l->erasedWhileLent;
              l->erased.push_back(id);
              return 0;
            },
            [](void* c, tav_Image*, int32_t id) -> uint32_t {
              --static_cast<Lender*>(c)->lent[id];
              return 0;
            }};
  }
  // Zero when the frames handed out and the frames handed back balance over the ids.
  int outstanding() const {
    int n = 0;
    for (const auto& [id, k] : lent) n += k;
    return n;
  }
};

// The worker's part for the tasks queued so far, on the test's thread: the
// results are posted, or kept back when `keep` asks for the last one.
tav_Panorama4MTTask* handleQueued(tav_Panorama4& o, bool keepLast) {
  tav_Panorama4MTTask* last = nullptr;
  // The loop ends at the first empty poll. It needs the worker to be stopped, as a running worker
  // would take tasks from the same queue.
  while (void* m = tav_LinkedBlockingQueue_poll(o.taskQueue)) {
    auto* task = static_cast<tav_Panorama4MTTask*>(m);
    tav_Panorama4MTTask* result = nullptr;
    EXPECT_EQ(tav_Panorama4MT_handle(task, &result), 0u);
    // The result is a message of its own, so the handled task is released here while the result
    // goes on to the result queue or the caller.
    tav_Panorama4MTTask_release(task);
    // Each result is held until the next one exists, so the last is still in hand when the queue
    // runs empty. With three tasks, two results are posted inside the loop and the third is kept
    // or posted below.
    if (last) tav_LinkedBlockingQueue_put(o.resultQueue, last);
    last = result;
  }
  if (last && !keepLast) {
    tav_LinkedBlockingQueue_put(o.resultQueue, last);
    last = nullptr;
  }
  return last;
}

TEST(PanoramaCapture, EraseWaitsForTheTasksThatHoldTheFrame) {
  Arena a(64u << 20);
  Script s;
  // As in the test above: shots 0, 2 and the forced 3 look the same way, and
  // every frame from the fifth on refines the motions.
  s.steps = {big(0), big(0.4, 2), big(0, 2), big(0), big(0, 1, 1)};
  Pano p(a, s, false);
  Frame f(a, 15, 640, 480);
  Lender host;
  // Each id is answered with the same picture. This test depends on who holds a frame, not on what
  // the frame shows.
  host.frame = &f.image;
  const tav_Panorama4ImageCallback cb = host.callbacks();
  // The callbacks are set before init, so that frames are lent by the host from the first shot on.
  tav_Panorama4_setCallback(&p.obj, &cb);
  p.obj.flags[0] |= TAV_P4_F0_REDRAW_WITH_ERASE;
  p.obj.cellSize = 8;
  ASSERT_FALSE(tav_failed(tav_Panorama4_init(&p.obj, 640, 480, kFormat, 2, kAov)));
  ASSERT_EQ(tav_Panorama4_flushWorker(&p.obj), 0u);  // the test plays the worker
  auto add = [&](int32_t id) {
    EXPECT_EQ(p.add(f, &id), 0u) << "frame " << p.obj.frameCount + 1;
  };
  for (int32_t id0 : {0, -1, -1, 5, 0}) add(id0);  // the fifth queues redraw 1
  tav_Panorama4MTTask* first = handleQueued(p.obj, true);
  ASSERT_NE(first, nullptr);
  // The redraw was queued after the stitches, so its result is the last one. The test relies on
  // that order to hold back exactly the message with the marks.
  ASSERT_EQ(first->kind, (uint32_t)TAV_P4TASK_REDRAW_ERASE_RESULT);
  add(0);  // redraw 2 is queued while the result of redraw 1 is still out
  tav_LinkedBlockingQueue_put(p.obj.resultQueue, first);
  add(0);  // takes the marks of redraw 1; redraw 2 still holds every frame
  EXPECT_EQ(host.erasedWhileLent, 0);
  EXPECT_TRUE(host.erased.empty());
  // The marks have arrived, yet all four shots are still listed. Erasing now would free frames
  // that the queued redraw 2 is going to read, so the erase is put off.
  EXPECT_EQ(p.shots(), 4);
  const int32_t marked = (p.stateAt(0) == TAV_P4_SHOT_ERASE) + (p.stateAt(2) == TAV_P4_SHOT_ERASE);
  ASSERT_GE(marked, 1);
  // Handling redraw 2 and posting its result ends its hold on the frames. The next frame can then
  // carry out the erase that was put off.
  handleQueued(p.obj, false);
  add(0);  // nothing holds the marked frames now: they go
  EXPECT_EQ(host.erasedWhileLent, 0);
  const int32_t erased = (int32_t)host.erased.size();
  EXPECT_GE(erased, marked);  // the latest redraw may have marked the other one too
  for (int32_t e : host.erased) EXPECT_TRUE(e == 0 || e == 2) << e;
  EXPECT_EQ(p.shots(), 4 - erased);
  EXPECT_EQ(p.obj.eraseGeneration, erased);
  EXPECT_TRUE(p.listsEqual());
  EXPECT_EQ(tav_Panorama4_end(&p.obj), 0u);
  EXPECT_EQ(host.outstanding(), 0);
  EXPECT_EQ(p.obj.tasksInFlight, 0);
}

// A stitch task is lent its frame before it is queued. When queueing fails, the frame has to go
// back, the task count must not rise and the shot has to stay pending, so that a later frame can
// try again.
TEST(PanoramaCapture, TaskThatCannotBeQueuedIsReleasedAndReported) {
  Arena a;
  Script s;
  s.steps = {at(0), at(0.6, 2), at(1.2, 2), at(1.8, 2)};
  Pano p(a, s, false);
  Frame f(a, 5);
  Lender host;
  host.frame = &f.image;
  const tav_Panorama4ImageCallback cb = host.callbacks();
  tav_Panorama4_setCallback(&p.obj, &cb);
  ASSERT_FALSE(tav_failed(p.init()));
  int32_t id = 0;
  ASSERT_EQ(p.add(f, &id), 0u);
  ASSERT_EQ(id, 0);
  // A task queue that takes nothing (never set up) in place of the worker's.
  tav_LinkedBlockingQueue refusing;
  tav_construct_LinkedBlockingQueue(&refusing, &a.env);
  // The worker's own queue is remembered because it is needed again for the retry and for the end
  // of the capture.
  tav_LinkedBlockingQueue* workers = p.obj.taskQueue;
  p.obj.taskQueue = &refusing;
  id = -1;
  EXPECT_EQ(p.add(f, &id), TAV_E_INVALID_STATE);  // the stitch of shot 0 cannot go
  EXPECT_EQ(p.obj.tasksInFlight, 0);
  EXPECT_EQ(host.outstanding(), 0);  // the frame it held is back
  EXPECT_EQ(p.obj.pendingStitchId, 0);  // still to be stitched
  // The failing frame is not stored either, although the engine decided for a shot. Storing it
  // would need the pending place that shot 0 still occupies.
  EXPECT_EQ(p.shots(), 1);
  p.obj.taskQueue = workers;
  id = -1;
  EXPECT_EQ(p.add(f, &id), 0u);  // now it goes
  // The stitch of shot 0 has left, this frame was stored as shot 1, and shot 1 now takes the
  // pending place.
  EXPECT_EQ(p.obj.pendingStitchId, 1);
  EXPECT_EQ(tav_Panorama4_end(&p.obj), 0u);
  EXPECT_EQ(p.obj.tasksInFlight, 0);
  EXPECT_EQ(host.outstanding(), 0);
  tav_destruct_LinkedBlockingQueue(&refusing);
}

// A worker on its own queues.
struct Worker {
  // The order follows the pointers: the worker is given both queues and the stitcher is given the
  // canvas, so those are set up first. The thread is not started here; each test queues its tasks
  // and then calls run.
  explicit Worker(Arena& a) : arena(a) {
    tav_construct_LinkedBlockingQueue(&tasks, &a.env);
    tav_construct_LinkedBlockingQueue(&results, &a.env);
    tav_LinkedBlockingQueue_init(&tasks, 100);
    tav_LinkedBlockingQueue_init(&results, 100);
    tav_construct_Panorama4MT(&mt, &a.env);
    tav_Panorama4MT_init(&mt, &tasks, &results);
    tav_construct_Panorama4Image(&canvas, &a.env);
    tav_Panorama4Image_init(&canvas, 16, kFormat, 0);
    tav_construct_Panorama4Stitcher(&st, &a.env);
    st.projStep = 1;
    st.srcRect[2] = kW;
    st.srcRect[3] = kH;
    tav_Panorama4Stitcher_init(&st, 5, &canvas, kW, kH, TAV_STITCH_QUEUE_RENDER, 2, 1, kAov);
  }
  ~Worker() {
    // The worker goes first, so that no thread uses the queues while they are emptied. Messages
    // left over are released before their queue is destructed, and the stitcher goes before the
    // canvas it points to.
    tav_destruct_Panorama4MT(&mt);
    for (auto* q : {&tasks, &results}) {
      while (void* m = tav_LinkedBlockingQueue_poll(q)) tav_Panorama4MTTask_release(static_cast<tav_Panorama4MTTask*>(m));
      tav_destruct_LinkedBlockingQueue(q);
    }
    tav_destruct_Panorama4Stitcher(&st);
    tav_destruct_Panorama4Image(&canvas);
  }
  void put(tav_Panorama4MTTask* m) { tav_LinkedBlockingQueue_put(&tasks, m); }
  tav_Panorama4MTTask* redraw(int32_t generation, const int32_t* current) {
    tav_Panorama4MTTask* m = tav_Panorama4MTTask_create(&arena.env);
    // The task lists no shots, so a current redraw does nothing but clear the canvas. It is stale
    // when its generation differs from the value behind the pointer, as 3 does from 4.
    tav_Panorama4MTTask_initRedrawTask(m, &st, 0, nullptr, nullptr, generation, current);
    return m;
  }
  std::vector<uint32_t> takeKinds() {
    std::vector<uint32_t> kinds;
    while (void* m = tav_LinkedBlockingQueue_poll(&results)) {
      kinds.push_back(static_cast<tav_Panorama4MTTask*>(m)->kind);
      // Whoever polls a message owns it, so it is released once its kind has been read.
      tav_Panorama4MTTask_release(static_cast<tav_Panorama4MTTask*>(m));
    }
    return kinds;
  }
  Arena& arena;
  tav_LinkedBlockingQueue tasks, results;
  tav_Panorama4MT mt;
  tav_Panorama4Image canvas;
  tav_Panorama4Stitcher st;
};

TEST(PanoramaWorker, StopHandlesEveryQueuedTaskAndStaleRedrawIsAnswered) {
  Arena a;
  Worker w(a);
  EXPECT_EQ(tav_Panorama4MT_stop(&w.mt), 0u);  // never ran
  // Stopping a worker that never ran succeeds and leaves its state alone, so it can still be run
  // afterwards.
  EXPECT_EQ(tav_AtomicInt32_get(&w.mt.state), TAV_P4MT_INITIALISED);
  Frame f(a, 5);
  tav_Mvec8Real id = rotation(0);
  auto* stitch = tav_Panorama4MTTask_create(&a.env);
  tav_Panorama4MTTask_initStitchTask(stitch, &w.st, &f.image, &id);
  w.put(stitch);
  int32_t current = 4;
  w.put(w.redraw(3, &current));  // stale: skipped, the canvas keeps its cells
  for (int i = 0; i < 3; ++i) {
    auto* bad = tav_Panorama4MTTask_create(&a.env);
    tav_Panorama4MTTask_initStitchTask(bad, nullptr, &f.image, &id);  // fails, still answered
    w.put(bad);
  }
  // The five tasks are queued before the thread starts, so stop is called while some are probably
  // still waiting. The count of five handled tasks shows that stop lets the queue drain instead of
  // dropping the rest.
  ASSERT_EQ(tav_Panorama4MT_run(&w.mt), 0u);
  EXPECT_EQ(tav_Panorama4MT_stop(&w.mt), 0u);
  EXPECT_EQ(tav_AtomicInt32_get(&w.mt.state), TAV_P4MT_STOPPED);
  EXPECT_EQ(w.mt.handled, 5);
  // There is one answer for each task, in queue order: 6 for a stitch, even a failed one, and 8
  // for a redraw, even a stale one. Without these answers the capture side's count of tasks in
  // flight would not come back to zero.
  EXPECT_EQ(w.takeKinds(), (std::vector<uint32_t>{6, 8, 6, 6, 6}));
  uint32_t failures = 0;
  int32_t lost = 0;
  tav_Panorama4MT_takeFailures(&w.mt, &failures, &lost);
  EXPECT_EQ(failures, TAV_E_INVALID_ARG);
  EXPECT_EQ(lost, 0);
  // The stale redraw came after the good stitch. Covered pixels here mean that it was skipped and
  // did not clear the canvas.
  EXPECT_GT(coveredInMiddle(&w.canvas), 0);
  // A current redraw clears the canvas.
  w.put(w.redraw(4, &current));
  // A stopped worker can be run again on the same queues.
  tav_Panorama4MT_run(&w.mt);
  tav_Panorama4MT_stop(&w.mt);
  EXPECT_EQ(w.takeKinds(), (std::vector<uint32_t>{8}));
  // The result is 0 and not -1: the cell is found, but it has no covered pixels.
  EXPECT_EQ(coveredInMiddle(&w.canvas), 0);
}

TEST(PanoramaWorker, RedrawOrderIsSeededByBothGenerations) {
  int32_t one[1];
  tav_Panorama4MT_redrawOrder(one, 1, 0, 0);
  EXPECT_EQ(one[0], 0);
  // Reference: the seed walk written out from its definition.
  for (auto [gen, erase] : {std::pair{0, 0}, {3, 1}, {7, 2}}) {
    const int32_t n = 9;
    // The redraw generation fills the low bits and the erase generation starts at bit 15, so {3,
    // 1} gives 3 + 32768 = 32771. The product wraps modulo 2^32, which unsigned arithmetic
    // defines, and a port must wrap the same way.
    uint32_t s = ((uint32_t)gen | ((uint32_t)erase << 15)) * 123456789u + 12345u;
    std::vector<int32_t> left;
    // The comma puts both expressions into the loop body: the seed takes one step for each index,
    // so nine steps pass before the first draw.
    for (int32_t i = 0; i < n; ++i) left.push_back(i), s = s * s + s + 1;
    std::vector<int32_t> want;
    while (!left.empty()) {
      // s * s + s is even, so after a step the lowest bit of s is 1 whatever the seed. The draw
      // leaves out the five low bits and takes the rest modulo the number of indices left.
      const size_t idx = (s >> 5) % left.size();
      want.push_back(left[idx]);
      // The indices behind the drawn one move down. If place 4 of 0 to 8 is drawn first, place 4
      // holds index 5 in the next draw.
      left.erase(left.begin() + (long)idx);
      s = s * s + s + 1;
    }
    std::vector<int32_t> got(n);
    tav_Panorama4MT_redrawOrder(got.data(), n, gen, erase);
    EXPECT_EQ(got, want);
  }
}

TEST(PanoramaWorker, FlushDrainsMoreResultsThanTheQueueHolds) {
  Arena a;
  Script s;
  s.steps = {at(0)};
  Pano p(a, s);
  tav_Panorama4MT_stop(p.obj.worker);  // tasks pile up while nothing runs
  // The count is set to zero by hand because the test queues its tasks past the object and counts
  // them itself, as the object would.
  p.obj.tasksInFlight = 0;
  int32_t current = -1;
  for (int i = 0; i < 100; ++i) {
    auto* m = tav_Panorama4MTTask_create(&a.env);
    tav_Panorama4MTTask_initRedrawTask(m, &p.obj.stitcher, 0, nullptr, nullptr, -1, &current);
    tav_LinkedBlockingQueue_put(p.obj.taskQueue, m);
    ++p.obj.tasksInFlight;
  }
  tav_Panorama4MT_run(p.obj.worker);
  // The first 100 results fill the result queue; more tasks arrive while
  // the worker waits to post.
  for (int i = 0; i < 20; ++i) {
    auto* m = tav_Panorama4MTTask_create(&a.env);
    tav_Panorama4MTTask_initRedrawTask(m, &p.obj.stitcher, 0, nullptr, nullptr, -1, &current);
    tav_LinkedBlockingQueue_put(p.obj.taskQueue, m);
    ++p.obj.tasksInFlight;
  }
  // There are 120 answers for a queue of 100, so the worker blocks while posting. The flush has to
  // keep taking results while it waits for the worker; if it waited first, each would wait for the
  // other forever.
  EXPECT_EQ(tav_Panorama4_flushWorker(&p.obj), 0u);
  EXPECT_EQ(p.obj.tasksInFlight, 0);
  EXPECT_EQ(tav_LinkedBlockingQueue_size(p.obj.taskQueue), 0u);
  EXPECT_EQ(tav_LinkedBlockingQueue_size(p.obj.resultQueue), 0u);
}

struct Manager {
  explicit Manager(Arena& a, uint32_t mode, int32_t ratio = 1) {
    tav_construct_Panorama4ImageListManager(&m, &a.env);
    // Mode and ratio are set between construct and init, as they are plain fields that the manager
    // works from.
    m.mode = mode;
    m.subsampleRatio = ratio;
    tav_Panorama4ImageListManager_init(&m);
  }
  ~Manager() { tav_destruct_Panorama4ImageListManager(&m); }
  tav_Panorama4ImageListManager m;
};

TEST(PanoramaImageList, Modes) {
  Arena a;
  Frame f(a, 6), g(a, 7, 641, 481);
  {
    Manager keep(a, TAV_P4LIST_KEEP_NOTHING);
    ASSERT_EQ(tav_Panorama4ImageListManager_add(&keep.m, 0, &f.image), 0u);
    ASSERT_EQ(tav_Panorama4ImageListManager_add(&keep.m, 1, &f.image), 0u);
    tav_Image *x = nullptr, *y = nullptr;
    EXPECT_EQ(tav_Panorama4ImageListManager_get(&keep.m, &x, 0), 0u);
    EXPECT_EQ(tav_Panorama4ImageListManager_get(&keep.m, &y, 1), 0u);
    // Nothing is kept for each shot in this mode: both ids lead to one shared image with the size
    // of the frames. An id that was not added is still refused.
    EXPECT_EQ(x, y);
    EXPECT_EQ(x->width, kW);
    EXPECT_EQ(x->height, kH);
    EXPECT_EQ(tav_Panorama4ImageListManager_get(&keep.m, &x, 7), TAV_ERROR);
  }
  {
    Manager copy(a, TAV_P4LIST_DEEP_COPY);
    ASSERT_EQ(tav_Panorama4ImageListManager_add(&copy.m, 3, &f.image), 0u);
    tav_Image* x = nullptr;
    tav_Panorama4ImageListManager_get(&copy.m, &x, 3);
    // The copy has a buffer of its own, so the host may reuse its frame, while the pixels compared
    // below are the same.
    ASSERT_NE(x, &f.image);
    EXPECT_EQ(std::memcmp(x->plane0, f.image.plane0, (size_t)kW * kH), 0);
    EXPECT_EQ(tav_Panorama4ImageListManager_erase(&copy.m, 3), 0u);
    EXPECT_EQ(copy.m.idList.size, 0);
    EXPECT_EQ(copy.m.imageList.size, 0);
    EXPECT_EQ(tav_Panorama4ImageListManager_erase(&copy.m, 3), TAV_ERROR);
  }
  {
    Manager sub(a, TAV_P4LIST_SUBSAMPLE, 2);
    ASSERT_EQ(tav_Panorama4ImageListManager_add(&sub.m, 0, &g.image), 0u);
    tav_Image* x = nullptr;
    tav_Panorama4ImageListManager_get(&sub.m, &x, 0);
    // Odd sizes are rounded down: 641 / 2 gives 320 and 481 / 2 gives 240.
    EXPECT_EQ(x->width, 320);
    EXPECT_EQ(x->height, 240);
    EXPECT_EQ(sub.m.storedWidth, 320);
  }
  {
    // Only getImage set: asked even for ids it does not hold.
    Manager cb(a, TAV_P4LIST_KEEP_NOTHING);
    // It is static so that the lambda can write it without a capture, which the function pointer
    // would not allow.
    static int32_t asked = -1;
    cb.m.getImage = [](void*, tav_Image** img, int32_t id) -> uint32_t {
      asked = id;
      *img = nullptr;
      return 0;
    };
    tav_Image* x = nullptr;
    EXPECT_EQ(tav_Panorama4ImageListManager_get(&cb.m, &x, 42), 0u);
    EXPECT_EQ(asked, 42);
    tav_Panorama4ImageListManager_add(&cb.m, 9, &f.image);
    // With no erase callback set, the erase still succeeds and removes the id from the list.
    EXPECT_EQ(tav_Panorama4ImageListManager_erase(&cb.m, 9), 0u);
    EXPECT_EQ(cb.m.idList.size, 0);
  }
  Manager none(a, 0);
  EXPECT_EQ(tav_Panorama4ImageListManager_add(&none.m, 0, &f.image), TAV_E_INVALID_STATE);
}

struct Guide {
  Guide(Arena& a, int32_t mode, int32_t w = 640, int32_t h = 480, double aov = 70.0) {
    tav_construct_Panorama4Guide(&g, &a.env);
    // The status is kept for the test to check, because the fatal ASSERT macros cannot be used in
    // a constructor.
    status = tav_Panorama4Guide_init(&g, mode, w, h, 4, 0.1, aov);
  }
  ~Guide() { tav_destruct_Panorama4Guide(&g); }
  // A frame looking exactly at target i.
  int32_t hitTarget(int32_t i, int32_t noAdvance = 0) {
    int32_t hit = -1;
    // A copy, because a hit can move the target in the guide's table during the update. The value
    // returned is a flag, not the index of the target: hitting target 1 or target 2 both give 1.
    tav_Mvec8Real m = g.targetMvec[i];
    EXPECT_EQ(tav_Panorama4Guide_update(&g, &hit, &m, noAdvance), 0u);
    return hit;
  }
  tav_Panorama4Guide g;
  uint32_t status;
};

TEST(PanoramaGuide, HorizontalTargetsAndNoAdvance) {
  Arena a;
  Guide gd(a, 0);
  ASSERT_EQ(gd.status, 0u);
  ASSERT_EQ(gd.g.targetCount, 2);
  // The 70 degrees belong to the diagonal, sqrt(640 * 640 + 480 * 480) = 800 pixels, and are
  // shared out by length. The targets lie 0.7 of the 56 degrees to either side: 39.2 degrees, or
  // 0.6842 radians.
  const double h = 70.0 * 640 / 800;  // 56 degrees
  EXPECT_NEAR(gd.g.targetAngle[0][0], 0.7 * h * kPi / 180, 1e-12);
  EXPECT_NEAR(gd.g.targetAngle[0][0], 0.6842, 1e-4);
  EXPECT_NEAR(gd.g.targetAngle[1][0], -0.6842, 1e-4);
  EXPECT_EQ(gd.hitTarget(1, 1), 1);
  EXPECT_NEAR(gd.g.targetAngle[1][0], -0.6842, 1e-4);  // not moved
  EXPECT_EQ(gd.hitTarget(1), 1);
  // The hit target moves on by another step in its own direction, from -0.6842 to about -1.3684.
  EXPECT_NEAR(gd.g.targetAngle[1][0], -2 * 0.6842, 1e-3);
  int32_t hit = -1;
  tav_Mvec8Real straight = rotation(0, 0, 0, 640, 480, 70.0);
  tav_Panorama4Guide_update(&gd.g, &hit, &straight, 0);
  // Looking straight ahead is 39.2 degrees from the nearer target, so nothing is hit.
  EXPECT_EQ(hit, 0);
}

TEST(PanoramaGuide, SpiralWalk) {
  Arena a;
  Guide gd(a, 2);
  // Directions of successive steps: 0 right, 1 up, 2 left, 3 down.
  const int32_t want[] = {1, 2, 2, 3, 3, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2, 3};
  const double sh = gd.g.stepAngle[0][0], sv = gd.g.stepAngle[1][1];
  // The runs grow by one after every second turn: one up, two left, two down, three right, three
  // up, four left, and then down again. Each round compares the change of the target's angles with
  // one horizontal or one vertical step.
  for (int32_t d : want) {
    const double y0 = gd.g.targetAngle[0][0], p0 = gd.g.targetAngle[0][1];
    ASSERT_EQ(gd.hitTarget(0), 1);
    const double dy = gd.g.targetAngle[0][0] - y0, dp = gd.g.targetAngle[0][1] - p0;
    const double ey = d == 0 ? sh : d == 2 ? -sh : 0, ep = d == 1 ? sv : d == 3 ? -sv : 0;
    EXPECT_NEAR(dy, ey, 1e-12);
    EXPECT_NEAR(dp, ep, 1e-12);
  }
}

TEST(PanoramaGuide, FixedRouteEndsAfterFifteenAdvances) {
  Arena a;
  Guide gd(a, 3);
  const int32_t route[15] = {3, 4, 5, 4, 1, 4, 7, 4, 0, 4, 8, 4, 2, 4, 6};
  for (int32_t i = 0; i < 15; ++i) {
    ASSERT_EQ(gd.g.targetCount, 1);
    // Position 4 comes between the others at every second step. It reports no hit, but the target
    // advances all the same, so all fifteen updates are needed to reach the end.
    EXPECT_EQ(gd.hitTarget(0), route[i] == 4 ? 0 : 1) << i;
  }
  EXPECT_EQ(gd.g.targetCount, 0);
  int32_t n = -1;
  double m[9];
  tav_Panorama4Guide_getRotationMatrix(&gd.g, &n, m, 4);
  // With no target left, the count is written as 0, so a caller must look at it before using the
  // matrix.
  EXPECT_EQ(n, 0);
}

TEST(PanoramaGuide, HostTargetsAreClampedToFour) {
  Arena a;
  tav_Panorama4Guide g;
  tav_construct_Panorama4Guide(&g, &a.env);
  // The callback is set before init because init already asks it for the first targets.
  g.callback.fillTargets = [](void*, int32_t* count, double (*angles)[3], int32_t max) -> uint32_t {
    for (int32_t i = 0; i < max; ++i) angles[i][0] = 0.1 * (i + 1);
    *count = 9;  // more than the table holds
    return 0;
  };
  EXPECT_EQ(tav_Panorama4Guide_init(&g, 4, 640, 480, 4, 0.1, 70.0), 0u);
  // The host's 9 is cut to the four entries of the table. Taken as it is, it would send the
  // guide's loops past the end.
  EXPECT_EQ(g.targetCount, 4);
  int32_t hit = 0;
  tav_Mvec8Real m = g.targetMvec[2];
  tav_Panorama4Guide_update(&g, &hit, &m, 0);
  EXPECT_EQ(hit, 1);
  EXPECT_EQ(g.targetCount, 4);
  tav_destruct_Panorama4Guide(&g);
}

TEST(PanoramaGuide, CaptureStoresOnlyWhileStill) {
  Arena a;
  Script s;
  Pano p(a, s, false);
  p.obj.guideMode = 0;
  // The script needs the target's motion, which exists only after init. It can be filled this late
  // because its steps are read as the frames arrive.
  p.init();
  const tav_Mvec8Real target = p.obj.guide.targetMvec[0];
  Step onTarget;
  onTarget.motion = target;
  s.steps = {at(0), onTarget, onTarget};
  Frame f(a, 8);
  int32_t id = 0;
  p.add(f, &id);
  p.obj.motionlessThreshold = 0;  // every velocity counts as moving
  id = 0;
  p.add(f, &id);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(p.obj.status & 0xF0000u, TAV_P4_STATUS_TARGET | TAV_P4_STATUS_TOO_FAST);
  EXPECT_EQ(std::memcmp(&p.obj.guide.targetMvec[0], &target, sizeof target), 0);  // not advanced
  // With a limit this high each velocity counts as still. The same view of the target is now
  // stored, and the target moves on.
  p.obj.motionlessThreshold = 1 << 30;
  id = 0;
  p.add(f, &id);
  EXPECT_EQ(id, 1);
  EXPECT_NE(std::memcmp(&p.obj.guide.targetMvec[0], &target, sizeof target), 0);
}

TEST(PanoramaRotation, CylindricalBaseBetweenShotsAcrossTheBack) {
  Arena a;
  Script s;
  const double d170 = 170 * kPi / 180;
  s.steps = {at(-d170), at(d170)};
  Pano p(a, s);
  Frame f(a, 9);
  for (int i = 0; i < 2; ++i) {
    // A positive id forces both shots, since the scripted decision 1 would not store the second
    // one.
    int32_t id = 1;
    p.add(f, &id);
  }
  ASSERT_EQ(p.shots(), 2);
  tav_Mvec8Real base, want;
  tav_Panorama4_computeBaseMvec(&p.obj, &base);
  tav_Mvec8Real_setIdentity(&want);
  EXPECT_EQ(std::memcmp(base.m, want.m, sizeof want.m), 0);  // no search asked for
  p.obj.flags[0] |= TAV_P4_F0_SEARCH_BASE;
  EXPECT_EQ(tav_Panorama4_computeBaseMvec(&p.obj, &base), 0u);
  // The shots at -170 and 170 degrees are 20 degrees apart across the back, so the middle of the
  // covered arc is 180 degrees. A plain mean of the two yaws would give 0, the opposite side.
  tav_Mvec8Real_setRotationAngle(&want, kW, kH, 1, kPi, 0, 0, kAov);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(base.m[i], want.m[i], 1e-9) << i;

  double r[9];
  EXPECT_EQ(tav_Panorama4_getRotationMatrix(&p.obj, r, 7, 0), TAV_E_NOT_FOUND);
  EXPECT_EQ(tav_Panorama4_getRotationMatrix(&p.obj, r, 1, 0), 0u);
  double ref[9];
  tav_Panorama4Util_calcRotationMatrix(ref, 1, d170, 0, 0);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(r[i], ref[i], 1e-9);
}

TEST(PanoramaCoverage, RectanglesSkipHiddenShotsAndPreviewReusesItsMasks) {
  Arena a;
  Script s;
  s.steps = {at(0), at(0.4, 2), at(1.5, 3), at(0.4)};
  Pano p(a, s);
  Frame f(a, 14);
  for (int i = 0; i < 3; ++i) {
    int32_t id = 0;
    p.add(f, &id);
  }
  ASSERT_EQ(p.shots(), 3);
  ASSERT_EQ(p.useAt(2), 0);
  int32_t bound[4], clip[4];
  EXPECT_EQ(tav_Panorama4_getBoundingRect(&p.obj, bound), 0u);
  EXPECT_FALSE(tav_failed(tav_Panorama4_getClippingRect(&p.obj, clip)));
  EXPECT_LT(bound[0], bound[2]);
  EXPECT_LT(bound[1], bound[3]);
  // The bounding rectangle is made of whole cells, so its edges are multiples of the cell size.
  // The clipping rectangle lies within its left and right edges.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bound[i] % p.obj.cellSize, 0);
  EXPECT_LE(bound[0], clip[0]);
  EXPECT_GE(bound[2], clip[2]);
  p.obj.imageUseList.size = 2;  // without the hidden shot the rectangle is the same
  // Only the sizes change; the entries behind them stay, so setting 3 again brings the hidden shot
  // back. The four lists are cut together because they must have equal lengths.
  p.obj.imageIdList.size = p.obj.motionIdList.size = p.obj.imageStateList.size = 2;
  int32_t two[4];
  tav_Panorama4_getBoundingRect(&p.obj, two);
  p.obj.imageUseList.size = p.obj.imageIdList.size = p.obj.motionIdList.size = p.obj.imageStateList.size = 3;
  EXPECT_EQ(std::vector<int32_t>(two, two + 4), std::vector<int32_t>(bound, bound + 4));

  int32_t id = 0;
  p.add(f, &id);  // stitches shot 1
  tav_Panorama4_flushWorker(&p.obj);
  tav_Image preview;
  tav_construct_Image(&preview, &a.env);
  EXPECT_EQ(tav_Panorama4_getPreviewImage(&p.obj, &preview, &f.image), 0u);
  EXPECT_GT(preview.width, 0);
  EXPECT_EQ(preview.width % 2, 0);
  EXPECT_EQ(preview.height % 2, 0);
  const uint32_t* masks = p.obj.previewCellMask.bits;
  EXPECT_EQ(tav_Panorama4_getPreviewImage(&p.obj, &preview, &f.image), 0u);
  // The same pointer after a second preview shows that the mask buffer was reused and not
  // allocated anew for each preview.
  EXPECT_EQ(p.obj.previewCellMask.bits, masks);
  p.obj.flags[0] &= (uint8_t)~TAV_P4_F0_STITCH_PREVIEW;
  EXPECT_EQ(tav_Panorama4_getPreviewImage(&p.obj, &preview, &f.image), TAV_E_UNSUPPORTED);
  tav_Image_init(&preview, 0, 0, nullptr, 255);
}

TEST(PanoramaCoverage, FillRatioAndCoveredLongitude) {
  Arena a;
  Script s;
  Pano p(a, s);
  int32_t ratio = -1, turn = -1;
  EXPECT_EQ(tav_Panorama4_getFillRatio(&p.obj, &ratio, nullptr), 0u);
  EXPECT_EQ(tav_Panorama4_roundTheWorld(&p.obj, &turn), 0u);
  EXPECT_EQ(ratio, 0);
  EXPECT_EQ(turn, 0);
  // The view angle belongs to the diagonal; kH over the diagonal gives the share of the height.
  // Dividing by 360 instead of 180 halves the angle while turning it into radians, and the tangent
  // gives the half width that one shot covers on the circle.
  const double half = std::fabs(std::tan(kH * kAov / std::sqrt(kW * kW + kH * kH) * kPi / 360));
  struct Case {
    std::vector<double> yaws;
    double length;  // of the union of [yaw - half, yaw + half] on the circle
  } cases[] = {{{0}, 2 * half}, {{0, 0.1}, 0.1 + 2 * half}, {{0, 2.0}, 4 * half}, {{3.0, -3.0}, 2 * kPi - 6.0 + 2 * half}};
  for (const Case& c : cases) {
    s.steps.clear();
    for (double y : c.yaws) s.steps.push_back(at(y));
    // Another init starts a new capture on the same object, so the shots of the case before do not
    // count.
    p.init();
    Frame f(a, 12);
    for (size_t i = 0; i < c.yaws.size(); ++i) {
      int32_t id = 1;
      p.add(f, &id);
    }
    EXPECT_EQ(tav_Panorama4_roundTheWorld(&p.obj, &turn), 0u);
    // A full turn is 32768, so a covered length of pi would read 16384. One unit of difference is
    // allowed for rounding.
    EXPECT_NEAR(turn, (int32_t)(c.length * 32768 / (2 * kPi) + 0.5), 1) << c.yaws.size();
  }
  s.steps = {at(0)};
  p.init();
  Frame f(a, 13);
  int32_t id = 0;
  p.add(f, &id);
  const int32_t inside[4] = {-3276, -3276, 3276, 3276};
  EXPECT_EQ(tav_Panorama4_getFillRatio(&p.obj, &ratio, inside), 0u);
  // The rectangle lies wholly inside the first shot, and 32768 stands for completely filled.
  EXPECT_EQ(ratio, 32768);
  EXPECT_EQ(tav_Panorama4_getFillRatio(&p.obj, &ratio, nullptr), 0u);
  EXPECT_GT(ratio, 0);
  EXPECT_LT(ratio, 32768 / 4);
}

std::vector<uint8_t> alignment(tav_Panorama4& o) {
  uint32_t size = 0;
  tav_Panorama4_getAlignmentDataSize(&o, &size);
  std::vector<uint8_t> b(size);
  EXPECT_EQ(tav_Panorama4_getAlignmentData(&o, b.data()), 0u);
  return b;
}

TEST(PanoramaAlignment, RoundTripRestoresEveryListAndRefusesBadBlocks) {
  Arena a;
  Script s;
  s.steps = {at(0.1), at(0.7, 2), at(1.3, 3)};
  Pano p(a, s);
  Frame f(a, 10);
  for (int i = 0; i < 3; ++i) {
    int32_t id = i == 0 ? 0 : -1;
    p.add(f, &id);
  }
  tav_Panorama4_end(&p.obj);
  const std::vector<uint8_t> b = alignment(p.obj);
  // The size is 24 + 100 * 3. The motions take 96 of each 100 bytes and start at 24 + 4 * 3 = 36,
  // so the last one ends at 36 + 3 * 96 = 324.
  ASSERT_EQ(b.size(), 324u);
  uint32_t n, w;
  std::memcpy(&n, b.data(), 4);
  std::memcpy(&w, b.data() + 4, 4);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(w, (uint32_t)kW);
  // The second motion, unaligned at 36 + 96: the engine's homography normalised.
  const tav_Mvec8Real m = rotation(0.7);
  // The norm is taken over the three diagonal elements only, not over the whole matrix.
  const double norm = std::sqrt(m.m[0] * m.m[0] + m.m[4] * m.m[4] + m.m[8] * m.m[8]);
  for (int i = 0; i < 9; ++i) {
    double v;
    std::memcpy(&v, b.data() + 36 + 96 + 8 * i, 8);
    EXPECT_NEAR(v, m.m[i] / norm, 1e-12) << i;
  }

  Pano q(a, s);
  EXPECT_EQ(tav_Panorama4_loadAlignmentData(&q.obj, b.data(), (uint32_t)b.size(), kFormat), 0u);
  ASSERT_EQ(q.shots(), 3);
  EXPECT_TRUE(q.listsEqual());
  // Writing the loaded data out again gives the same bytes, so loading neither drops nor rounds
  // anything that the block holds.
  EXPECT_EQ(alignment(q.obj), b);
  double r[9];
  EXPECT_EQ(tav_Panorama4_getRotationMatrix(&q.obj, r, 2, 0), 0u);

  // Each case names the size passed in and four bytes to overwrite: a block one byte short, a
  // count whose size would not fit 32 bits, out-of-range values in the head, and 20 bytes, which
  // is less than the 24-byte head even for zero shots.
  struct Bad {
    uint32_t size;
    uint32_t offset, value;
  } bad[] = {{323, 0, 3}, {324, 0, 0x7FFFFFFF}, {324, 4, 0}, {324, 8, 1u << 20}, {324, 12, 3}, {20, 0, 0}};
  for (const Bad& c : bad) {
    std::vector<uint8_t> x = b;
    std::memcpy(x.data() + c.offset, &c.value, 4);
    EXPECT_EQ(tav_Panorama4_loadAlignmentData(&q.obj, x.data(), c.size, kFormat), TAV_E_INVALID_ARG);
    // The block has to be checked in full before any list is touched, so a refused one leaves the
    // three loaded shots in place.
    EXPECT_EQ(q.shots(), 3);  // unchanged
  }
  std::vector<uint8_t> nan = b;
  const double q0 = std::nan("");
  // Bytes 16 to 23 of the head hold a double, and one that is not a number is refused like a bad
  // integer.
  std::memcpy(nan.data() + 16, &q0, 8);
  EXPECT_EQ(tav_Panorama4_loadAlignmentData(&q.obj, nan.data(), 324, kFormat), TAV_E_INVALID_ARG);

  std::vector<uint8_t> e = b;
  // The data is changed in place; a last argument of 1 enciphers and 0 deciphers.
  EXPECT_EQ(tav_Panorama4_cipherAlignmentData(&q.obj, e.data(), (uint32_t)e.size(), 1), 0u);
  EXPECT_NE(e, b);
  EXPECT_EQ(std::vector<uint8_t>(e.end() - 4, e.end()), std::vector<uint8_t>(b.end() - 4, b.end()));  // tail
  q.obj.alignmentKey[0] ^= 1;  // another key does not read it
  std::vector<uint8_t> other = e;
  tav_Panorama4_cipherAlignmentData(&q.obj, other.data(), (uint32_t)other.size(), 0);
  EXPECT_NE(other, b);
  // The same XOR a second time flips the bit back, so the right key is in place for the last step.
  q.obj.alignmentKey[0] ^= 1;
  tav_Panorama4_cipherAlignmentData(&q.obj, e.data(), (uint32_t)e.size(), 0);
  EXPECT_EQ(e, b);
}

TEST(PanoramaSetup, ShrinkRatioAndCanvasExtentAcrossCaptures) {
  Arena a;
  Script s;
  s.steps = {at(0)};
  Pano p(a, s, false);
  p.obj.flags[0] |= TAV_P4_F0_SHRINK_CANVAS;
  p.obj.targetPixelCount = 4800;
  p.obj.canvasMaxWidth = 4000;
  p.obj.canvasClip[0] = -1000;
  p.obj.canvasClip[2] = 1000;
  // The second round shows that init works from the host's values and not from its own results:
  // 4000 / 2 is 2000 both times, where shrinking a shrunk value would give 1000.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(p.init(), 0u);
    EXPECT_EQ(p.obj.shrinkRatio, 2);  // 80 x 60 >= 4800, 53 x 40 is not
    EXPECT_EQ(p.obj.image.maxWidth, 2000);
    EXPECT_EQ(p.obj.image.clip[0], -500);
    EXPECT_EQ(p.obj.image.clip[2], 500);
    EXPECT_EQ(p.obj.nextImageId, 0);
  }
  Pano full(a, s, false);
  full.obj.targetPixelCount = 4800;
  full.init();
  EXPECT_EQ(full.obj.shrinkRatio, 1);
  // Without the shrink flag the canvas keeps its full scale, and the factor of 2 goes into the
  // projection step instead.
  EXPECT_EQ(full.obj.stitcher.projStep, 2);
  full.init();  // the ratio of 1 from the first capture stands
  EXPECT_EQ(full.obj.stitcher.projStep, 1);
}

TEST(PanoramaArena, ExhaustionFailsTheFrameAndKeepsTheObjectUsable) {
  Arena a(6u << 20);
  Script s;
  // Each step turns by 0.35 radians and is stored on decision 2, so shots and new canvas cells
  // keep using up the arena until a request fails.
  for (int i = 0; i < 400; ++i) s.steps.push_back(at(0.35 * i, 2));
  Pano p(a, s);
  ASSERT_NE(p.obj.worker, nullptr);
  uint32_t failed = 0;
  int frames = 0;
  for (; frames < 400 && failed == 0; ++frames) {
    Frame f(a, (uint32_t)frames);
    int32_t id = 0;
    const uint32_t st = p.add(f, &id);
    // The status can carry other bits as well, so all bits of the memory error are tested under a
    // mask and not by equality.
    if ((st & TAV_E_NO_MEMORY) == TAV_E_NO_MEMORY) failed = st;
    ASSERT_TRUE(p.listsEqual());
  }
  EXPECT_EQ(failed & TAV_E_NO_MEMORY, TAV_E_NO_MEMORY);
  EXPECT_LT(frames, 400);
  tav_Panorama4_end(&p.obj);
  // Ending the capture removes the worker even after the failure, and the alignment data still
  // follows the shots that were stored.
  EXPECT_EQ(p.obj.worker, nullptr);
  EXPECT_TRUE(p.listsEqual());
  uint32_t size = 0;
  tav_Panorama4_getAlignmentDataSize(&p.obj, &size);
  EXPECT_EQ(size, 24u + 100u * (uint32_t)p.shots());
  EXPECT_TRUE(a.guardIntact());
}

TEST(PanoramaArena, ShotListsStayEqualWhenTheirGrowthFails) {
  Arena a(8u << 20);
  Script s;
  s.steps = {at(0)};
  Pano p(a, s, false);
  // Nothing but the shot lists grows: frames stay with the host and no
  // preview is stitched.
  tav_Panorama4ImageCallback cb = {&p, [](void*, tav_Image**, int32_t) -> uint32_t { return 0; }, nullptr, nullptr};
  tav_Panorama4_setCallback(&p.obj, &cb);
  p.obj.flags[0] &= (uint8_t)~TAV_P4_F0_STITCH_PREVIEW;
  ASSERT_FALSE(tav_failed(p.init()));
  Frame f(a, 16);
  std::vector<void*> hog;
  while (void* b = tav_Heap2_malloc(&a.env, 512)) hog.push_back(b);
  for (int i = 0; i < 6; ++i) {  // a few kilobytes left in one piece
    tav_Heap2_free(&a.env, hog.back());
    hog.pop_back();
  }
  uint32_t failed = 0;
  for (int i = 0; i < 300 && !failed; ++i) {
    int32_t id = 1;
    const uint32_t st = p.add(f, &id);
    if (tav_failed(st)) {
      failed = st;
      // A frame that fails reports -1, and the lists checked below must not have grown one without
      // the others.
      EXPECT_EQ(id, -1);
    }
    ASSERT_TRUE(p.listsEqual()) << i;
  }
  EXPECT_EQ(failed & TAV_E_NO_MEMORY, TAV_E_NO_MEMORY);
  const int32_t stored = p.shots();
  for (void* b : hog) tav_Heap2_free(&a.env, b);
  int32_t id = 1;
  EXPECT_EQ(p.add(f, &id), 0u);  // usable again once memory is back
  // The new shot gets the id right after the stored ones, so the failed frame did not use up an
  // id.
  EXPECT_EQ(id, stored);
  EXPECT_EQ(p.shots(), stored + 1);
  EXPECT_EQ(tav_Panorama4_end(&p.obj), 0u);
  EXPECT_TRUE(a.guardIntact());
}

}  // namespace
