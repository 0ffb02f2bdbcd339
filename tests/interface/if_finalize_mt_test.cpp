// Finalize at any point of a busy capture: the worker still stitching frames
// it fetched through the host's image callback. Finalize stops and drains it
// before the frame records it reads go, and every frame the host lent comes
// back to it (one release per get), whatever the order of calls.
#include <gtest/gtest.h>

#include <random>

#include "if_capture.h"
#include "if_testutil.h"

namespace {

using if_test::HostStore;

TEST(InterfaceFinalize, AtRandomPointsOfABusyCaptureEveryLentFrameComesBack) {
  const if_test::Sweep& sw = if_test::Sweep::get();
  const int frames = static_cast<int>(sw.frames.size());
  std::mt19937 rng(52);
  for (int run = 0; run < 50; ++run) {
    // Where the capture is cut: after k attaches, and in one run of five
    // after end (the output's calls may then hold frames too).
    const int k = 1 + static_cast<int>(rng() % static_cast<uint32_t>(frames < 8 ? frames : 8));
    const bool afterEnd = rng() % 5 == 0;
    SCOPED_TRACE(::testing::Message() << "run " << run << ": " << k << " frames" << (afterEnd ? ", end" : ""));
    HostStore store;
    tavrel_VeltiScopeImageCallback host{&store, HostStore::get, HostStore::release, HostStore::erase};
    tavrel_VeltiScopeInitParam p = if_test::captureParam();
    p.image_callback = &host;
    if_test::Context c(p);
    ASSERT_EQ(0u, c.status);
    ASSERT_EQ(0u, tavrel_VeltiScope_start(c.h(), 0));
    std::vector<RawImage> raws(static_cast<size_t>(k));
    for (int i = 0; i < k; ++i) {
      const tav_test::Mat3 s = tav_test::matTranspose(sw.truth[static_cast<size_t>(i)]);
      tavrel_VeltiScope_setAngleMatrix(c.h(), s.data(), 0);
      tavrel_VeltiScope_setAngleMatrix(c.h(), s.data(), 1);
      uint8_t* yuv = const_cast<uint8_t*>(sw.frames[static_cast<size_t>(i)].yuv.data());
      raws[static_cast<size_t>(i)] = {(uint32_t)if_test::kCaptureW, (uint32_t)if_test::kCaptureH, yuv,
                                      yuv + if_test::kCaptureW * if_test::kCaptureH, nullptr};
      {
        std::lock_guard<std::mutex> g(store.lock);
        store.pending = &raws[static_cast<size_t>(i)];
      }
      int32_t id = -1, status = 0;
      const uint32_t st = tavrel_VeltiScope_attach(c.h(), &raws[static_cast<size_t>(i)], 0, &id, &status);
      std::lock_guard<std::mutex> g(store.lock);
      if (id >= 0) store.byId[id] = &raws[static_cast<size_t>(i)];
      store.pending = nullptr;
      if (st != 0) break;
    }
    if (afterEnd) tavrel_VeltiScope_end(c.h());
    ASSERT_EQ(0u, tavrel_VeltiScope_finalize(c.h()));
    std::lock_guard<std::mutex> g(store.lock);
    EXPECT_EQ(store.gets, store.releases);
    for (const auto& [id, lent] : store.lent) EXPECT_EQ(0, lent) << "frame " << id;
    EXPECT_EQ(0, store.badId);
  }
}

}  // namespace
