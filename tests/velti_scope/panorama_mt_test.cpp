// 200 frames through the panorama object's worker while another thread draws
// the preview from the same canvas (run under ThreadSanitizer as well).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "foundation/tav_status.h"
#include "panorama_testutil.h"

using namespace ptest;

namespace {

TEST(PanoramaThreads, FramesThroughTheWorkerWithAConcurrentPreview) {
  Arena a(48u << 20);
  Script s;
  // A slow sweep: a shot every few frames, and two refinements on the way.
  for (int i = 0; i < 200; ++i) {
    Step st;
    st.motion = rotation(0.02 * i, 0.005 * (i % 7));
    st.decision = (i % 5 == 0) ? 2 : 1;
    st.refine = (i == 80 || i == 150) ? 1 : 0;
    s.steps.push_back(st);
  }
  Pano p(a, s);
  std::atomic<bool> done{false};
  std::atomic<int> previews{0};
  uint32_t previewStatus = 0;
  std::thread preview([&] {
    tav_Image img;
    tav_construct_Image(&img, &a.env);
    tav_Image_init(&img, 96, 64, nullptr, kFormat);
    while (!done.load()) {
      // Before the first shot there is nothing to show.
      const uint32_t st = tav_Panorama4_getPreviewImage(&p.obj, &img, nullptr);
      if (st != TAV_ERROR) previewStatus |= st;
      previews.fetch_add(1);
      std::this_thread::yield();
    }
    tav_Image_init(&img, 0, 0, nullptr, 255);
  });
  Frame f(a, 11);
  uint32_t status = 0;
  int32_t visible = 0;
  for (int i = 0; i < 200; ++i) {
    // Every 20 frames the preview thread draws at least once more, so the two
    // threads overlap however the scheduler runs them.
    if (i % 20 == 0)
      for (const int seen = previews.load(); previews.load() == seen;) std::this_thread::yield();
    int32_t id = 0;
    status |= p.add(f, &id);
    if (id >= 0) ++visible;
  }
  done.store(true);
  preview.join();
  EXPECT_FALSE(tav_failed(status)) << std::hex << status;
  EXPECT_FALSE(tav_failed(previewStatus)) << std::hex << previewStatus;
  EXPECT_GE(previews.load(), 10);
  EXPECT_GT(visible, 10);
  EXPECT_EQ(tav_Panorama4_end(&p.obj), 0u);
  EXPECT_EQ(p.obj.tasksInFlight, 0);
  EXPECT_EQ(p.obj.redrawGeneration, 2);
}

}  // namespace
