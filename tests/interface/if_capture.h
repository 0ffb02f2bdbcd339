// A capture of a real photograph through the interface, and the host's frame
// store that lends the frames back by id.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "if_testutil.h"
#include "support/photo_scene.h"

namespace if_test {

constexpr int kCaptureW = 640, kCaptureH = 480;  // the photograph's virtual camera

// The host's frame store: frames by id, every get matched by one release.
struct HostStore {
  std::mutex lock;
  std::map<int32_t, RawImage*> byId;
  RawImage* pending = nullptr;  // the frame inside the current attach
  std::set<int32_t> erased;
  std::map<int32_t, int> lent;
  int gets = 0, releases = 0, getAfterErase = 0, badId = 0;

  static HostStore* of(void* c) { return static_cast<HostStore*>(c); }
  static uint32_t get(void* c, RawImage** out, int32_t id) {
    HostStore* s = of(c);
    std::lock_guard<std::mutex> g(s->lock);
    if (id < 0 || id >= 4096) ++s->badId;
    if (s->erased.count(id)) ++s->getAfterErase;
    auto it = s->byId.find(id);
    // A frame still inside attach has no id on the host's side yet.
    RawImage* r = it != s->byId.end() ? it->second : s->pending;
    if (it == s->byId.end()) s->byId[id] = r;
    *out = r;
    ++s->gets;
    ++s->lent[id];
    return 0;
  }
  static uint32_t release(void* c, RawImage*, int32_t id) {
    HostStore* s = of(c);
    std::lock_guard<std::mutex> g(s->lock);
    ++s->releases;
    --s->lent[id];
    return 0;
  }
  static uint32_t erase(void* c, int32_t id) {
    HostStore* s = of(c);
    std::lock_guard<std::mutex> g(s->lock);
    s->erased.insert(id);
    return 0;
  }
};

// A capture of the photograph through the interface alone: a virtual 640x480
// camera turns right in even yaw steps and the sensor reports its rotation.
struct Sweep {
  std::vector<tav_test::Frame> frames;
  std::vector<tav_test::Mat3> truth;
  Sweep() {
#if defined(__SANITIZE_ADDRESS__) || defined(__aarch64__)
    const int n = 12;
    const double step = 6.0;
#else
    const int n = 24;
    const double step = 3.0;
#endif
    const tav_test::PhotoScene& scene = tav_test::PhotoScene::get();
    tav_test::Camera cam;
    for (int i = 0; i < n; ++i) {
      truth.push_back(tav_test::makeRotation(tav_test::deg2rad(step * i), 0.0, 0.0));
      frames.push_back(scene.render(cam, truth.back(), 1.0, 1.0, 100u + (uint32_t)i, true));
    }
  }
  static const Sweep& get() {
    static const Sweep s;
    return s;
  }
};

struct CaptureResult {
  std::vector<RawImage> raws;  // one per frame, never moved (the host store points at them)
  std::vector<int32_t> ids, statuses;
  uint32_t endStatus = 0;
  int32_t bounding[4] = {}, clipping[4] = {};
};

inline CaptureResult capture(Context& c, HostStore* store) {
  CaptureResult r;
  const Sweep& sw = Sweep::get();
  r.raws.resize(sw.frames.size());
  EXPECT_EQ(0u, tavrel_VeltiScope_start(c.h(), 0));
  for (size_t i = 0; i < sw.frames.size(); ++i) {
    const tav_test::Mat3 s = tav_test::matTranspose(sw.truth[i]);
    EXPECT_EQ(0u, tavrel_VeltiScope_setAngleMatrix(c.h(), s.data(), 0));
    EXPECT_EQ(0u, tavrel_VeltiScope_setAngleMatrix(c.h(), s.data(), 1));
    RawImage* raw = &r.raws[i];
    *raw = {(uint32_t)kCaptureW, (uint32_t)kCaptureH, const_cast<uint8_t*>(sw.frames[i].yuv.data()),
            const_cast<uint8_t*>(sw.frames[i].yuv.data()) + kCaptureW * kCaptureH, nullptr};
    if (store) {
      std::lock_guard<std::mutex> g(store->lock);
      store->pending = raw;
    }
    int32_t id = 0, status = 0;
    const uint32_t st = tavrel_VeltiScope_attach(c.h(), raw, 0, &id, &status);
    EXPECT_EQ(0u, st) << "frame " << i;
    r.statuses.push_back(status);
    if (id >= 0) r.ids.push_back(id);
    if (store) {
      std::lock_guard<std::mutex> g(store->lock);
      if (id >= 0) store->byId[id] = raw;
      store->pending = nullptr;
    }
    if (st) break;
  }
  r.endStatus = tavrel_VeltiScope_end(c.h());
  EXPECT_EQ(0u, tavrel_VeltiScope_getBoundingRect(c.h(), r.bounding));
  EXPECT_EQ(0u, tavrel_VeltiScope_getClippingRect(c.h(), r.clipping));
  return r;
}

}  // namespace if_test
