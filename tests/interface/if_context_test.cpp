// The interface context over the real panorama object: state words through
// the lifecycle, attach's refusals, frame-id boundaries, settings, the
// host-callback store and a capture of a real photograph.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "if_capture.h"
#include "if_testutil.h"
#include "interface/tav_if_matrix.h"
#include "interface/tav_if_panorama_calls.h"
#include "support/photo_scene.h"
#include "velti_scope/output/output_photo_testutil.h"

using if_test::captureParam;
using if_test::capture;
using if_test::CaptureResult;
using if_test::Context;
using if_test::HostStore;

namespace {

// A context made from captureParam() takes frames of this size. RefusesBeforeChangingAnything gets
// status 4 for a 320x240 frame on such a context.
constexpr int kW = 640, kH = 480;

// A YUV 4:2:0 semiplanar frame with some texture.
struct YuvFrame {
  std::vector<uint8_t> pix;
  // Its plane pointers lead into pix, so a copied YuvFrame would still describe the pixels of the
  // one it was copied from. Tests keep the frame in place and pass it by reference.
  RawImage raw{};
  explicit YuvFrame(int w = kW, int h = kH, int seed = 0) : pix((size_t)w * h * 3 / 2) {
    // Luma and chroma bytes get the same ramp, wrapped to 8 bits. With w = 640, byte 640 (row 1,
    // column 0) is 4480 + 13 = 4493, which is stored as 141. A different seed shifts the bytes by
    // a constant, so two frames of one size can be told apart.
    for (size_t i = 0; i < pix.size(); ++i) pix[i] = (uint8_t)((i * 7 + (i / w) * 13 + seed) & 0xFF);
    // Chroma follows the luma directly: at 640x480 plane1 starts at byte 307200 of 460800. The
    // semiplanar layout has no third plane, hence the null.
    raw = {(uint32_t)w, (uint32_t)h, pix.data(), pix.data() + (size_t)w * h, nullptr};
  }
};

// The interface refuses a null id pointer, so this passes its own locals and copies them out only
// where the caller asked. The locals start at 0 and replace whatever the caller had stored, so a 0
// does not prove that the call wrote anything.
uint32_t attach(Context& c, YuvFrame& f, int32_t index = 0, int32_t* idOut = nullptr, int32_t* statusOut = nullptr) {
  int32_t id = 0, status = 0;
  const uint32_t st = tavrel_VeltiScope_attach(c.h(), &f.raw, index, &id, &status);
  if (idOut) *idOut = id;
  if (statusOut) *statusOut = status;
  return st;
}

// The numbers are sums of bits: creation gives 2, start adds 4 (6), the first attach adds 8 (14),
// and end trades the 4 for 16 (26). Calls that do not fit the current state answer 0x80000002,
// while a null handle or context answers 0x80000001.
TEST(InterfaceLifecycle, StateWords) {
  Context c(captureParam());
  ASSERT_EQ(0u, c.status);
  EXPECT_EQ(2u, c.ctx->state);
  EXPECT_EQ(0x80000002u, tavrel_VeltiScope_end(c.h()));  // before start
  ASSERT_EQ(0u, tavrel_VeltiScope_start(c.h(), 0));
  EXPECT_EQ(6u, c.ctx->state);
  EXPECT_EQ(0x80000002u, tavrel_VeltiScope_start(c.h(), 0));  // running
  YuvFrame f;
  int32_t id = -5, status = -5;
  ASSERT_EQ(0u, attach(c, f, 0, &id, &status));
  EXPECT_EQ(0, status);
  EXPECT_EQ(0, id);
  EXPECT_EQ(14u, c.ctx->state);
  ASSERT_EQ(0u, tavrel_VeltiScope_end(c.h()));
  EXPECT_EQ(26u, c.ctx->state);
  EXPECT_EQ(0x80000002u, tavrel_VeltiScope_end(c.h()));  // end after end
  EXPECT_EQ(0x80000002u, attach(c, f));
  ASSERT_EQ(0u, tavrel_VeltiScope_start(c.h(), 0));
  // 14 appears here before any attach: the second start removes 16 and puts 4 back, but the 8 from
  // the first capture stays.
  EXPECT_EQ(14u, c.ctx->state);
  // The earlier capture's frames are gone; the new one counts from id 0.
  EXPECT_EQ(nullptr, c.ctx->frame_images[0]);
  EXPECT_EQ(0, c.ctx->preview.frame_used[0]);
  ASSERT_EQ(0u, attach(c, f, 0, &id, &status));
  EXPECT_EQ(0, id);
  // setAlignmentData's bit does not outlive a new capture.
  ASSERT_EQ(0u, tavrel_VeltiScope_end(c.h()));
  // The bit is set by hand, so the test needs no alignment data to load.
  c.ctx->state |= TAV_IF_STATE_LOADED;
  ASSERT_EQ(0u, tavrel_VeltiScope_start(c.h(), 0));
  EXPECT_EQ(14u, c.ctx->state);
  // Finalize is accepted while a capture is still running. It also nulls the caller's context
  // pointer, which is why the second finalize below meets a null context and is refused with
  // 0x80000001.
  EXPECT_EQ(0u, tavrel_VeltiScope_finalize(c.h()));
  EXPECT_EQ(nullptr, c.ctx);
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_finalize(c.h()));
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_start(nullptr, 0));
}

TEST(InterfaceLifecycle, EndWithoutFramesAndFinalizeWithoutStart) {
  {
    Context c(captureParam());
    ASSERT_EQ(0u, tavrel_VeltiScope_start(c.h(), 0));
    EXPECT_EQ(0u, tavrel_VeltiScope_end(c.h()));
    // 18 is 2 + 16: without an attached frame the 8 is missing, and that sets this apart from the
    // 26 of an ended capture with frames.
    EXPECT_EQ(18u, c.ctx->state);
    int32_t rect[4];
    EXPECT_EQ(0x80000002u, tavrel_VeltiScope_getBoundingRect(c.h(), rect));
    // The planes are null, yet the answer below is the state error 0x80000002 and not the argument
    // error 0x80000001, so the state is judged before the planes.
    RawImage out{640, 480, nullptr, nullptr, nullptr};
    EXPECT_EQ(0x80000002u, tavrel_VeltiScope_getImage(c.h(), &out, rect));
  }
  Context c(captureParam());
  EXPECT_EQ(0u, tavrel_VeltiScope_finalize(c.h()));
}

TEST(InterfaceLifecycle, PreviewTexturesAtStart) {
  tavrel_VeltiScopeInitParam p = captureParam();
  // Has to be set before the context is built from p, and the preview sizes are read only after
  // start.
  p.render_mode = 1;
  Context c(p);
  ASSERT_EQ(0u, c.status);
  ASSERT_EQ(0u, tavrel_VeltiScope_start(c.h(), 0));
  const tav_PreviewState& s = c.ctx->preview;
  // Ratio 2 halves the 640x480 frame to 320x240. The texture sides are the next powers of two that
  // hold it: 512 for 320 and 256 for 240.
  EXPECT_EQ(2, s.preview_texture_ratio);
  EXPECT_EQ(320, s.preview_image_width);
  EXPECT_EQ(240, s.preview_image_height);
  EXPECT_EQ(512, s.preview_texture_width);
  EXPECT_EQ(256, s.preview_texture_height);
  EXPECT_EQ(320, s.preview_rgb_shrunk.width);
  EXPECT_EQ((uint32_t)TAV_FMT_YUV420_SEMIPLANAR, s.preview_rgb_shrunk.format);
  EXPECT_EQ(240, s.preview_rgb.height);
  EXPECT_EQ((uint32_t)TAV_FMT_RGB888, s.preview_rgb.format);
  // No canvas pixels with the live preview; frame copies without host callbacks.
  EXPECT_EQ(0x02u, c.ctx->panorama.flags[0] & 0x0Fu);
}

TEST(InterfaceAttach, RefusesBeforeChangingAnything) {
  Context c(captureParam());
  ASSERT_EQ(0u, tavrel_VeltiScope_start(c.h(), 0));
  YuvFrame f;
  YuvFrame small(320, 240);
  // Copies a good frame and removes only the chroma plane, so the refusal below cannot come from
  // the size.
  RawImage noChroma = f.raw;
  noChroma.plane1 = nullptr;
  int32_t id = 0, status = 0;
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_attach(c.h(), &small.raw, 0, &id, &status));
  EXPECT_EQ(4, status);
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_attach(c.h(), &noChroma, 0, &id, &status));
  // 4096 is the first index past the range, 5000 lies well beyond it and -2 is below it.
  for (int32_t index : {4096, 5000, -2}) {
    EXPECT_EQ(0x80000001u, attach(c, f, index, &id, &status)) << index;
    EXPECT_EQ(4, status);
  }
  // The refused calls must leave no trace: no frame counted, no initial rotation taken from them,
  // and the state still 6 instead of the 14 that a first accepted attach gives.
  EXPECT_EQ(0, c.ctx->attach_count);
  EXPECT_EQ(0u, c.ctx->initial_rotation_set);
  EXPECT_EQ(6u, c.ctx->state);
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_attach(c.h(), nullptr, 0, &id, &status));
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_attach(c.h(), &f.raw, 0, nullptr, &status));
  // 4095 is a valid forcing index.
  ASSERT_EQ(0u, attach(c, f, 4095, &id, &status));
  // The forcing index is not the frame's id: the first frame kept gets id 0 even when it was
  // attached with 4095.
  EXPECT_EQ(0, id);
  EXPECT_EQ(1, c.ctx->attach_count);
  int32_t stop = -1;
  ASSERT_EQ(0u, tavrel_VeltiScope_getIsStop(c.h(), &stop));
  EXPECT_EQ(0, stop);
  // After an out-of-memory status the capture is over for attach.
  c.ctx->last_status = 1;
  EXPECT_EQ(0x80000002u, attach(c, f, 0, &id, &status));
  EXPECT_EQ(4, status);
}

TEST(InterfaceCallbacks, FrameIdBoundaries) {
  // The host has no functions at all, so the answers below can only come from the interface's own
  // checks.
  tavrel_VeltiScopeImageCallback host{};
  tavrel_VeltiScopeInitParam p = captureParam();
  p.image_callback = &host;
  Context c(p);
  ASSERT_EQ(0u, c.status);
  tav_Image* img = nullptr;
  for (int32_t id : {4096, 5000, -2}) {
    EXPECT_EQ(0x80000001u, tavrel_VeltiScope_cb_getImage(c.ctx, &img, id)) << id;
    EXPECT_EQ(0x80000001u, tavrel_VeltiScope_cb_eraseImage(c.ctx, id)) << id;
    EXPECT_EQ(0x80000001u, tavrel_VeltiScope_cb_releaseImage(c.ctx, nullptr, id)) << id;
  }
  // 4095 is a frame id; none is stored there.
  c.ctx->preview.frame_used[4095] = 1;
  // Marking the id as used is not enough for a get to succeed. By the end of these two calls the
  // mark must be cleared, although both of them report an error.
  EXPECT_EQ(0x80000002u, tavrel_VeltiScope_cb_getImage(c.ctx, &img, 4095));
  EXPECT_EQ(0x80000002u, tavrel_VeltiScope_cb_eraseImage(c.ctx, 4095));
  EXPECT_EQ(0, c.ctx->preview.frame_used[4095]);
  EXPECT_EQ(nullptr, tav_IF_frameRecord(c.ctx, 4096));
  EXPECT_NE(nullptr, tav_IF_frameRecord(c.ctx, 4095));
}


TEST(InterfaceCallbacks, SlotsOfLoadedFramesAndProgressClamp) {
  HostStore store;
  // The order is context, get, release, erase. Store and callback table are declared before the
  // context, so they are destroyed after it.
  tavrel_VeltiScopeImageCallback host{&store, HostStore::get, HostStore::release, HostStore::erase};
  tavrel_VeltiScopeInitParam p = captureParam();
  p.image_callback = &host;
  Context c(p);
  ASSERT_EQ(0u, c.status);
  YuvFrame f;
  store.byId[7] = &f.raw;
  // The list takes its element through a pointer, so the ids must be uint32_t objects in memory.
  // Together with the state bit set below, the list makes an id fetchable without an attach: 7 is
  // served, while 4, which is not listed, answers 0x80000002.
  for (uint32_t id : {3u, 7u, 9u}) tav_ArrayList_add(&c.ctx->loaded_frame_ids, &id);
  c.ctx->state |= TAV_IF_STATE_LOADED;
  tav_Image* img = nullptr;
  ASSERT_EQ(0u, tavrel_VeltiScope_cb_getImage(c.ctx, &img, 7));
  EXPECT_EQ(f.raw.plane0, img->plane0);
  EXPECT_EQ(c.ctx->frame_images[7], img);
  EXPECT_EQ(0u, tavrel_VeltiScope_cb_releaseImage(c.ctx, img, 7));
  EXPECT_EQ(0, store.lent[7]);
  // After the release the interface's image must no longer point at the host's pixels. The
  // expression gives img, and so fails, if plane0 still equals the host's plane, and null
  // otherwise. The image record itself has to stay readable for this.
  EXPECT_EQ(nullptr, img->plane0 == f.raw.plane0 ? img : nullptr);
  EXPECT_EQ(0x80000002u, tavrel_VeltiScope_cb_getImage(c.ctx, &img, 4));
  // A host frame of another size is handed back, not read.
  YuvFrame small(320, 240);
  store.byId[9] = &small.raw;
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_cb_getImage(c.ctx, &img, 9));
  // The host's get raised the count to 1 before the size could be compared, so 0 here shows that
  // the interface released the frame on its error path as well.
  EXPECT_EQ(0, store.lent[9]);

  struct Progress {
    std::vector<int32_t> seen;
    // Static, because the callback is a plain function pointer. The object comes back through the
    // context argument.
    static uint32_t fn(void* c, int32_t q) {
      static_cast<Progress*>(c)->seen.push_back(q);
      return 0;
    }
  } prog;
  tavrel_VeltiScopeProgressCallback pc{&prog, Progress::fn};
  // These planes must not be written: f.pix has 460800 bytes and a 1000x500 4:2:0 frame takes
  // 750000. Both output calls below have to be refused before they touch pixels.
  RawImage out{1000, 500, f.pix.data(), f.pix.data(), nullptr};
  int32_t rect[4] = {0, 0, 0, 0};
  // Installed even though the call is refused by state.
  c.ctx->state = TAV_IF_STATE_INITIALISED;
  EXPECT_EQ(0x80000002u, tavrel_VeltiScope_getImageCallback(c.h(), &out, rect, &pc));
  // Calls what the interface installed in the panorama object, not Progress::fn itself. That
  // wrapper limits the value to 0..32768 before passing it on, so 40000 arrives as 32768 and -5 as
  // 0.
  c.ctx->panorama.progressFunction(c.ctx->panorama.progressContext, 40000);
  c.ctx->panorama.progressFunction(c.ctx->panorama.progressContext, -5);
  EXPECT_EQ((std::vector<int32_t>{32768, 0}), prog.seen);
  EXPECT_EQ(0x80000002u, tavrel_VeltiScope_getImage(c.h(), &out, rect));
  // The plain getImage removes the earlier callback even though it is refused, so a later output
  // cannot report to a stale context.
  EXPECT_EQ(nullptr, c.ctx->panorama.progressFunction);
}

TEST(InterfaceCallbacks, OutputParity) {
  Context c(captureParam());
  // With loaded frames the state check passes. Without this bit the calls below would answer
  // 0x80000002 and the size rules would not be reached.
  c.ctx->state |= TAV_IF_STATE_LOADED;
  std::vector<uint8_t> pix(1002 * 502 * 2);
  int32_t rect[4] = {0, 0, 0, 0};
  // Only one side is odd at a time: here the width, then the height. 4:2:0 output refuses both,
  // because a chroma sample covers two pixels in either direction.
  RawImage odd{1001, 500, pix.data(), pix.data() + 1001 * 500, nullptr};
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_getImage(c.h(), &odd, rect));
  odd = {1000, 501, pix.data(), pix.data() + 1000 * 501, nullptr};
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_getImage(c.h(), &odd, rect));
  RawImage noChroma{1000, 500, pix.data(), nullptr, nullptr};
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_getImage(c.h(), &noChroma, rect));
  // The rule depends on the format: 4:2:2 shares chroma only along a row, so 1000x501 fits and
  // 1001x500 does not, while RGBA accepts odd sides.
  EXPECT_EQ(1, tav_IF_sizeFitsFormat(1000, 501, TAV_FMT_YUV422_YUYV));
  EXPECT_EQ(0, tav_IF_sizeFitsFormat(1001, 500, TAV_FMT_YVU422_SEMIPLANAR));
  EXPECT_EQ(1, tav_IF_sizeFitsFormat(1001, 501, TAV_FMT_RGBA8888));
}

TEST(InterfaceSettings, SettersAndGetters) {
  Context c(captureParam());
  ASSERT_EQ(0u, c.status);
  auto h = c.h();
  for (uint32_t s : {8u, 16u, 32u, 64u}) EXPECT_EQ(0u, tavrel_VeltiScope_setBlockSize(h, s)) << s;
  for (uint32_t s : {24u, 128u, 0u}) EXPECT_EQ(0x80000001u, tavrel_VeltiScope_setBlockSize(h, s)) << s;
  uint32_t u = 0;
  ASSERT_EQ(0u, tavrel_VeltiScope_getBlockSize(h, &u));
  // 64 is the last accepted size; the refused 24, 128 and 0 have not replaced it.
  EXPECT_EQ(64u, u);
  EXPECT_EQ(0x80000002u, tavrel_VeltiScope_setBlendType(h, 3));
  ASSERT_EQ(0u, tavrel_VeltiScope_getBlendType(h, &u));
  EXPECT_EQ(2u, u);

  int32_t i = 0;
  ASSERT_EQ(0u, tavrel_VeltiScope_getProjectionType(h, &i));
  EXPECT_EQ(3, i);
  EXPECT_EQ(0u, tavrel_VeltiScope_setProjectionType(h, 3));
  // The interface and the panorama object number projections differently: 3 is stored as 5 and 4
  // as 8. The getter maps back, so the 9 forced in below has no interface number and the getter
  // fails.
  EXPECT_EQ(5, c.ctx->panorama.projectionType);
  EXPECT_EQ(0u, tavrel_VeltiScope_setProjectionType(h, 4));
  EXPECT_EQ(8, c.ctx->panorama.projectionType);
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_setProjectionType(h, 6));
  c.ctx->panorama.projectionType = 9;
  EXPECT_EQ(0x80000002u, tavrel_VeltiScope_getProjectionType(h, &i));

  ASSERT_EQ(0u, tavrel_VeltiScope_setGuideType(h, 4));
  ASSERT_EQ(0u, tavrel_VeltiScope_getGuideType(h, &i));
  EXPECT_EQ(4, i);
  ASSERT_EQ(0u, tavrel_VeltiScope_setGuideType(h, 0));
  ASSERT_EQ(0u, tavrel_VeltiScope_getGuideType(h, &i));
  EXPECT_EQ(0, i);
  // -1 selects the default, which reads back as 4.
  ASSERT_EQ(0u, tavrel_VeltiScope_setGuideType(h, -1));
  ASSERT_EQ(0u, tavrel_VeltiScope_getGuideType(h, &i));
  EXPECT_EQ(4, i);
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_setGuideType(h, 6));

  tavrel_VeltiScopeGuideCallback gcb{&c, nullptr, nullptr, nullptr};
  ASSERT_EQ(0u, tavrel_VeltiScope_setGuideCallback(h, &gcb));
  ASSERT_EQ(0u, tavrel_VeltiScope_getGuideType(h, &i));
  // 6 is reported only while a guide callback is installed; setGuideType refused it just above.
  // The panorama object is given the interface context, not the host's own context &c, so
  // callbacks pass through the interface first.
  EXPECT_EQ(6, i);
  EXPECT_EQ(c.ctx, c.ctx->panorama.guide.callback.context);
  ASSERT_EQ(0u, tavrel_VeltiScope_setGuideCallback(h, nullptr));
  EXPECT_EQ(4, c.ctx->panorama.guideMode);
  EXPECT_EQ(nullptr, c.ctx->panorama.guide.callback.context);
  EXPECT_EQ(nullptr, c.ctx->panorama.guide.callback.fillTargets);

  EXPECT_EQ(0u, tavrel_VeltiScope_setAngleOfViewDegree(h, 20.0));
  EXPECT_EQ(0u, tavrel_VeltiScope_setAngleOfViewDegree(h, 120.0));
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_setAngleOfViewDegree(h, 19.99));
  // Both ends, 20 and 120, are accepted, and the refused 19.99 leaves the last good value in
  // place.
  EXPECT_EQ(120.0, c.ctx->input_angle_of_view_degree);
  ASSERT_EQ(0u, tavrel_VeltiScope_setAngleOfViewDegree(h, 60.0));

  int32_t w = 0, hh = 0;
  ASSERT_EQ(0u, tavrel_VeltiScope_setMaxOutputSize(h, 4000, 2000));
  ASSERT_EQ(0u, tavrel_VeltiScope_getMaxOutputSize(h, &w, &hh));
  EXPECT_EQ(4000, w);
  EXPECT_EQ(2000, hh);
  const int32_t rr[4] = {10, 600, 20, 400};  // left, right, top, bottom
  ASSERT_EQ(0u, tavrel_VeltiScope_setRenderingRect(h, rr));
  // The panorama object orders the rectangle differently: its element 1 is the top (20), where the
  // interface has the right edge (600). The getter has to reorder it, which the byte comparison
  // below checks.
  EXPECT_EQ(20, c.ctx->panorama.canvasClip[1]);
  int32_t back[4];
  ASSERT_EQ(0u, tavrel_VeltiScope_getRenderingRect(h, back));
  EXPECT_EQ(0, std::memcmp(rr, back, sizeof rr));
  // Filled with 9 so that the zeros must have been written by the call.
  int32_t det[4] = {9, 9, 9, 9};
  ASSERT_EQ(0u, tavrel_VeltiScope_getDetectionRect(h, det));  // no soft gyro yet
  for (int32_t v : det) EXPECT_EQ(0, v);

  ASSERT_EQ(0u, tavrel_VeltiScope_getBrightnessCorrection(h, &u));
  EXPECT_EQ(1u, u);
  ASSERT_EQ(0u, tavrel_VeltiScope_getPreviewImageAttr(h, &u));
  EXPECT_EQ(1u, u);
  ASSERT_EQ(0u, tavrel_VeltiScope_getUseThreshold(h, &u));
  EXPECT_EQ(3u, u);
  ASSERT_EQ(0u, tavrel_VeltiScope_getUseSensorThreshold(h, &u));
  EXPECT_EQ(800u, u);
  ASSERT_EQ(0u, tavrel_VeltiScope_getMotionlessThreshold(h, &u));
  EXPECT_EQ(32768u, u);
  ASSERT_EQ(0u, tavrel_VeltiScope_getPreviewCeilPixNum(h, &i));
  EXPECT_EQ(76800, i);
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_setPreviewCeilPixNum(h, 4799));
  EXPECT_EQ(0u, tavrel_VeltiScope_setUseSensorAssist(h, 1, 1));
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_setUseSensorAssist(h, 2, 1));
  ASSERT_EQ(0u, tavrel_VeltiScope_getUseSensorAssist(h, 1, &i));
  EXPECT_EQ(1, i);
  ASSERT_EQ(0u, tavrel_VeltiScope_setUseSensorAssist(h, 1, 0));

  int32_t used = -1;
  ASSERT_EQ(0u, tavrel_VeltiScope_getUsedHeapSize(h, &used));
  EXPECT_GT(used, (int32_t)sizeof(tavrel_VeltiScope));
  EXPECT_EQ((int32_t)c.ctx->env.usedBytes, used);

  EXPECT_EQ(0x80000010u, tavrel_VeltiScope_setWholeGuidePosition(h));
  // The same code comes back for a null handle, so it does not depend on having a context.
  EXPECT_EQ(0x80000010u, tavrel_VeltiScope_getCorrectedGuideAngle(nullptr));
  EXPECT_EQ(0x80000010u, tavrel_VeltiScope_getStitchOptimizedImage(h, 1, 2));
  // A valid handle that leads to a null context, as finalize leaves it. This is a different case
  // from passing a null handle.
  tavrel_VeltiScope* none = nullptr;
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_setDrawBgBlankMode(&none, 1));
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_setDrawBgBlankMode(h, 3));
  EXPECT_EQ(0u, tavrel_VeltiScope_setAnimationProgress(h, 3, 32768, 2));
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_setAnimationProgress(h, 4, 0, 0));

  // While running: setters refused by state, value-first setters by value.
  ASSERT_EQ(0u, tavrel_VeltiScope_start(h, 0));
  EXPECT_EQ(0x80000002u, tavrel_VeltiScope_setBlockSize(h, 16));
  // 24 was an argument error before start and is a state error now, because setBlockSize looks at
  // the state first. setUseThreshold checks the value first, so 11 below is still an argument
  // error.
  EXPECT_EQ(0x80000002u, tavrel_VeltiScope_setBlockSize(h, 24));
  EXPECT_EQ(0x80000002u, tavrel_VeltiScope_setUseThreshold(h, 5));
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_setUseThreshold(h, 11));
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_setMotionlessThreshold(h, 32769));
  EXPECT_EQ(0x80000002u, tavrel_VeltiScope_setGuideType(h, 1));
  EXPECT_EQ(0u, tavrel_VeltiScope_setBrightnessCorrection(h, 0));
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_setBrightnessCorrection(h, 2));
  EXPECT_EQ(0x80000002u, tavrel_VeltiScope_setTextureShrinkRatio(h, 2));
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_setTextureShrinkRatio(h, -1));
  // The engine's use threshold came from the table entry of index 3.
  EXPECT_EQ(0.325, c.ctx->panorama.useThreshold);
  EXPECT_EQ(10000, c.ctx->panorama.movingThreshold);
}

TEST(InterfaceSensors, ShootableAndAngleMatrix) {
  struct Case {
    double pitchDeg;
    int32_t shootable;
  } cases[] = {{4.9, 1}, {-4.9, 1}, {5.0, 0}, {-5.0, 0}, {0.0, 1}};
  // The limit is 5 degrees of pitch either way and is exclusive: 4.9 is shootable and 5.0 is not.
  // A fresh context for each case keeps the rotation of one from reaching the next.
  for (const Case& k : cases) {
    Context c(captureParam());
    ASSERT_EQ(0u, tavrel_VeltiScope_start(c.h(), 1));
    // Device rotation T (pitch only) from the sensor matrix transpose(T).
    double t[9], s[9];
    _tavrel_VeltiScope_rotationFromAngles(t, 0, 0.0, k.pitchDeg * M_PI / 180.0, 0.0);
    // Transposes t into s. For a rotation the transpose is the inverse, so the interface has to
    // turn it back to find the pitch.
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 3; ++col) s[3 * col + r] = t[3 * r + col];
    ASSERT_EQ(0u, tavrel_VeltiScope_setAngleMatrix(c.h(), s, 0));
    EXPECT_EQ(0x80000001u, tavrel_VeltiScope_setAngleMatrix(c.h(), s, 5));
    YuvFrame f;
    int32_t id = 0, status = 4;
    ASSERT_EQ(0u, attach(c, f, 0, &id, &status));
    // After start with flag 1 an attach succeeds but hands out no frame id, hence -1 with status
    // 0.
    EXPECT_EQ(-1, id);
    EXPECT_EQ(0, status);
    int32_t out = -1;
    ASSERT_EQ(0u, tavrel_VeltiScope_getIsShootable(c.h(), &out));
    EXPECT_EQ(k.shootable, out) << k.pitchDeg;
  }
  Context c(captureParam());
  const double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(0x80000002u, tavrel_VeltiScope_setAngleMatrix(c.h(), m, 0));  // not running
  ASSERT_EQ(0u, tavrel_VeltiScope_start(c.h(), 0));
  ASSERT_EQ(0u, tavrel_VeltiScope_setAngleMatrix(c.h(), m, 4));
  // The type picks the interface's slot, here 4, while the panorama object receives the matrix in
  // its slot 0. The two numbers must not be mixed up.
  EXPECT_EQ(1u, c.ctx->sensor_matrix_set[4]);
  EXPECT_EQ(1, c.ctx->panorama.engine.param.sensorSlotSet[0]);
}

// A phone's rotation sensor as type 0 (camera to the world with y down along
// gravity) and as type 1 (camera to the world x east, y north, z up): both
// give the device rotation of the same camera, its camera-to-world rotation.
TEST(InterfaceSensors, TypeZeroAndOneGiveTheSameDeviceRotation) {
  // World y down, z north -> x east, y north, z up.
  const double up[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
  // Yaw, pitch and roll in degrees. The first row makes the camera rotation the identity, so any
  // error there comes from the axis change alone.
  const double angles[][3] = {{0, 0, 0}, {30, 10, 3}, {-50, -20, -2}, {120, 5, 1}};
  for (const auto& a : angles)
    for (uint32_t type : {0u, 1u}) {
      const double y = a[0] * M_PI / 180, p = a[1] * M_PI / 180, r = a[2] * M_PI / 180;
      // World-to-camera Rz(r) Rx(p) Ry(y), a positive pitch looking down.
      const double rx[9] = {1, 0, 0, 0, std::cos(p), -std::sin(p), 0, std::sin(p), std::cos(p)};
      const double ry[9] = {std::cos(y), 0, std::sin(y), 0, 1, 0, -std::sin(y), 0, std::cos(y)};
      const double rz[9] = {std::cos(r), -std::sin(r), 0, std::sin(r), std::cos(r), 0, 0, 0, 1};
      // Row-major 3x3 product o = u v. The output must be a different array from both inputs,
      // since it is written while they are still being read.
      auto mul = [](const double* u, const double* v, double* o) {
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) o[3 * i + j] = u[3 * i] * v[j] + u[3 * i + 1] * v[3 + j] + u[3 * i + 2] * v[6 + j];
      };
      double t[9], w[9], toWorld[9], s[9];
      mul(rx, ry, t);
      mul(rz, t, w);
      // Transposing the world-to-camera rotation inverts it and gives camera to world.
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) toWorld[3 * j + i] = w[3 * i + j];
      // Type 1 reports in the other world frame, so its axes are changed after the camera
      // rotation. For example, down (0, 1, 0) becomes (0, 0, -1) and north (0, 0, 1) becomes (0,
      // 1, 0).
      if (type == 1)
        mul(up, toWorld, s);
      else
        std::copy(toWorld, toWorld + 9, s);
      Context c(captureParam());
      ASSERT_EQ(0u, tavrel_VeltiScope_start(c.h(), 1));
      ASSERT_EQ(0u, tavrel_VeltiScope_setAngleMatrix(c.h(), s, type));
      YuvFrame f;
      int32_t id = 0, status = 4;
      ASSERT_EQ(0u, attach(c, f, 0, &id, &status));
      // Both types are compared with toWorld and not with s, so for type 1 the interface must have
      // undone the axis change.
      for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(toWorld[k], c.ctx->preview.device_rotation[k], 1e-9) << "type " << type << " angles " << a[0]
                                                                          << " " << a[1] << " " << a[2] << " [" << k << "]";
    }
}

// The ASSERT lines leave only this function, so a caller goes on to checkOutput even after one
// fails.
void checkCapture(const CaptureResult& r, const Context& c) {
  EXPECT_EQ(0u, r.endStatus);
  EXPECT_EQ(26u, c.ctx->state);
  for (int32_t s : r.statuses) EXPECT_TRUE(s == 0 || (s >= 5 && s <= 12)) << s;
  ASSERT_GE(r.ids.size(), 2u);
  for (size_t k = 0; k < r.ids.size(); ++k) {
    EXPECT_EQ((int32_t)k, r.ids[k]);  // dense
    EXPECT_NE(nullptr, c.ctx->frame_images[r.ids[k]]);
  }
  // Rectangles are left, top, right, bottom. The clipping rectangle must lie inside the bounding
  // one and must not be empty.
  EXPECT_LE(r.bounding[0], r.clipping[0]);
  EXPECT_LE(r.bounding[1], r.clipping[1]);
  EXPECT_GE(r.bounding[2], r.clipping[2]);
  EXPECT_GE(r.bounding[3], r.clipping[3]);
  EXPECT_LT(r.clipping[0], r.clipping[2]);
  EXPECT_LT(r.clipping[1], r.clipping[3]);
}

// getImage over the bounding rectangle: the rectangle it gives back lies
// inside it, and there the panorama matches the scene's true cylindrical
// projection placed by the registration the capture found.
void checkOutput(const CaptureResult& r, Context& c) {
  const int32_t* b = r.bounding;
  // Rounds down to even, since output of this format refuses odd sides: 1333 becomes 1332 and 1332
  // stays.
  const int32_t w = (b[2] - b[0]) & ~1, h = (b[3] - b[1]) & ~1;
  // Wider than a single frame, so the output must hold more than one photograph's width.
  ASSERT_GT(w, kW);
  ASSERT_GE(h, kH / 2);
  std::vector<uint8_t> pix((size_t)w * h * 3 / 2);
  RawImage out{(uint32_t)w, (uint32_t)h, pix.data(), pix.data() + (size_t)w * h, nullptr};
  // On input the rectangle is in canvas coordinates; on return it is in pixels of the output
  // image. With b[0] = -500 and w = 1000 it goes in as -500..500 and must come back within
  // 0..1000.
  int32_t rect[4] = {b[0], b[1], b[0] + w, b[1] + h};
  ASSERT_EQ(0u, tavrel_VeltiScope_getImage(c.h(), &out, rect));
  EXPECT_LE(0, rect[0]);
  EXPECT_LE(0, rect[1]);
  EXPECT_GE(w, rect[2]);
  EXPECT_GE(h, rect[3]);
  ASSERT_GT(rect[2] - rect[0], kW);
  ASSERT_GT(rect[3] - rect[1], kH / 2);
  tav_Mvec8Real base;
  ASSERT_EQ(0u, tav_Panorama4_computeBaseMvec(&c.ctx->panorama, &base));
  tav_Image luma{};
  luma.width = w, luma.height = h;
  luma.plane0 = pix.data();
  luma.pitch0 = w;
  // The truth is rendered from the registration's base and the same canvas origin b[0], b[1], so
  // pixel (0, 0) means the same point in both images. Only luma is compared, and only inside the
  // returned rectangle.
  const otest::Compare m = otest::compare(luma, otest::truthLuma(base, b[0], b[1], w, h), rect);
  std::printf("output %dx%d: PSNR %.2f dB, worst block offset %.3f px over %d blocks\n", rect[2] - rect[0],
              rect[3] - rect[1], m.psnr, m.worstShift, m.blocks);
  EXPECT_GE(m.psnr, 33.0);
  EXPECT_LT(m.worstShift, 1.0);  // the short sweep under sanitizers and qemu steps 6 degrees
}

TEST(InterfaceCallbacks, FramesByIdAcrossAGap) {
  HostStore store;
  tavrel_VeltiScopeImageCallback host{&store, HostStore::get, HostStore::release, HostStore::erase};
  tavrel_VeltiScopeInitParam p = captureParam();
  p.image_callback = &host;
  Context c(p);
  ASSERT_EQ(0u, c.status);
  // Ids 0 and 2 stored, 1 never handed to the interface (a hidden shot).
  YuvFrame f0(kW, kH, 0), f2(kW, kH, 2);
  store.byId[0] = &f0.raw;
  store.byId[2] = &f2.raw;
  for (int32_t id : {0, 2}) {
    ASSERT_NE(nullptr, tav_IF_frameRecord(c.ctx, id));
    // No attach has run here, so the used marks are set by hand; id 1 stays unmarked and forms the
    // gap.
    c.ctx->preview.frame_used[id] = 1;
  }
  tav_Image* img = nullptr;
  ASSERT_EQ(0u, tavrel_VeltiScope_cb_getImage(c.ctx, &img, 2));
  EXPECT_EQ(f2.raw.plane0, img->plane0);
  EXPECT_EQ(c.ctx->frame_images[2], img);
  EXPECT_EQ(0u, tavrel_VeltiScope_cb_releaseImage(c.ctx, img, 2));
  EXPECT_EQ(0x80000002u, tavrel_VeltiScope_cb_getImage(c.ctx, &img, 1));
  // After an erase the host is not asked for the frame again.
  ASSERT_EQ(0u, tavrel_VeltiScope_cb_eraseImage(c.ctx, 0));
  EXPECT_EQ(1u, store.erased.count(0));
  EXPECT_EQ(0x80000002u, tavrel_VeltiScope_cb_getImage(c.ctx, &img, 0));
  EXPECT_EQ(0, store.getAfterErase);
  EXPECT_EQ(store.gets, store.releases);
}

// Stand-ins for the panorama object's output and still re-alignment.
struct SeamCalls {
  uint8_t* plane0 = nullptr;
  uint32_t format = 0;
  int32_t rectIn[4] = {};
  int32_t perturbW = 0, perturbH = 0;
  double perturbAov = 0;
  int perturbs = 0;
};
// Global, because the replaced calls have no argument through which a test could hand them a
// recorder.
SeamCalls g_seam;

uint32_t fakeOutput(tav_Panorama4* p, tav_Image* out, int32_t rect[4]) {
  g_seam.plane0 = out->plane0;
  g_seam.format = out->format;
  // The incoming rectangle has to be saved before it is overwritten with 1, 2, 3, 4 below.
  std::memcpy(g_seam.rectIn, rect, sizeof g_seam.rectIn);
  for (int32_t q : {3276, 20000, 32768}) {
    // A plain getImage leaves no progress function installed, so null has to be allowed for.
    if (p->progressFunction) p->progressFunction(p->progressContext, q);
  }
  rect[0] = 1, rect[1] = 2, rect[2] = 3, rect[3] = 4;
  return 0;
}
uint32_t fakePerturb(tav_Panorama4*, int32_t w, int32_t h, double aov) {
  g_seam.perturbW = w, g_seam.perturbH = h, g_seam.perturbAov = aov;
  ++g_seam.perturbs;
  return 0;
}

bool g_faked = false;

struct SeamScope {
  SeamScope() {
    g_seam = {};
    g_faked = true;
  }
  // Runs also when an ASSERT leaves the test early, so later tests reach the real panorama calls
  // again.
  ~SeamScope() { g_faked = false; }
};

}  // namespace

// This test program links these in place of the interface's own calls of
// the panorama object: inside a SeamScope they record and answer as a
// scripted panorama object would, elsewhere they are the real calls.
extern "C" uint32_t tav_IF_outputImage2(tav_Panorama4* p, tav_Image* out, int32_t rect[4]) {
  // Defined outside the unnamed namespace and with C linkage, so that the interface's calls by
  // this name link to it.
  return g_faked ? fakeOutput(p, out, rect) : tav_Panorama4_outputImage2(p, out, rect);
}
extern "C" uint32_t tav_IF_perturb(tav_Panorama4* p, int32_t w, int32_t h, double aov) {
  return g_faked ? fakePerturb(p, w, h, aov) : tav_Panorama4_perturb(p, w, h, aov);
}

namespace {

TEST(InterfaceOutput, StillCaptureEndAndOutputWithProgress) {
  SeamScope seam;
  tavrel_VeltiScopeInitParam p = captureParam();
  p.use_still_capture = 1, p.still_width = 3264, p.still_height = 2448;
  p.still_angle_of_view_degree = 60.5;
  Context c(p);
  ASSERT_EQ(0u, c.status);
  ASSERT_EQ(0u, tavrel_VeltiScope_start(c.h(), 0));
  YuvFrame f;
  ASSERT_EQ(0u, attach(c, f));
  ASSERT_EQ(0u, tavrel_VeltiScope_end(c.h()));
  // end asks for exactly one re-alignment, with the still size and angle from the init parameters.
  EXPECT_EQ(1, g_seam.perturbs);
  EXPECT_EQ(3264, g_seam.perturbW);
  EXPECT_EQ(2448, g_seam.perturbH);
  EXPECT_EQ(60.5, g_seam.perturbAov);

  struct Progress {
    std::vector<int32_t> seen;
    static uint32_t fn(void* c, int32_t q) {
      static_cast<Progress*>(c)->seen.push_back(q);
      return 0;
    }
  } prog;
  tavrel_VeltiScopeProgressCallback pc{&prog, Progress::fn};
  std::vector<uint8_t> pix(2000 * 1000 * 3 / 2);
  RawImage out{2000, 1000, pix.data(), pix.data() + 2000 * 1000, nullptr};
  int32_t rect[4] = {-5, -6, 7, 8};
  ASSERT_EQ(0u, tavrel_VeltiScope_getImageCallback(c.h(), &out, rect, &pc));
  EXPECT_EQ(pix.data(), g_seam.plane0);
  EXPECT_EQ((uint32_t)TAV_FMT_YUV420_SEMIPLANAR, g_seam.format);
  EXPECT_EQ(-5, g_seam.rectIn[0]);
  EXPECT_EQ(8, g_seam.rectIn[3]);
  EXPECT_EQ(1, rect[0]);
  EXPECT_EQ(4, rect[3]);
  ASSERT_FALSE(prog.seen.empty());
  EXPECT_EQ(32768, prog.seen.back());

  // A start-flag capture does not re-align for the stills.
  ASSERT_EQ(0u, tavrel_VeltiScope_start(c.h(), 1));
  ASSERT_EQ(0u, tavrel_VeltiScope_end(c.h()));
  // Still the single call from the first capture.
  EXPECT_EQ(1, g_seam.perturbs);
}

TEST(InterfaceCapture, PhotographWithFrameCopies) {
  Context c(captureParam());
  ASSERT_EQ(0u, c.status);
  const CaptureResult r = capture(c, nullptr);
  checkCapture(r, c);
  checkOutput(r, c);
  double rot[9];
  EXPECT_EQ(0u, tavrel_VeltiScope_getRotationMatrix(c.h(), rot, r.ids.back()));
  EXPECT_EQ(0x80000020u, tavrel_VeltiScope_getRotationMatrix(c.h(), rot, 4000));
}

TEST(InterfaceCapture, PhotographFromTheHostStore) {
  HostStore store;
  tavrel_VeltiScopeImageCallback host{&store, HostStore::get, HostStore::release, HostStore::erase};
  tavrel_VeltiScopeInitParam p = captureParam();
  p.image_callback = &host;
  Context c(p);
  ASSERT_EQ(0u, c.status);
  // Passing the store makes capture() set pending around each attach, so the host can answer a get
  // for a frame whose id it has not learned yet. The store points into r.raws, so r must outlive
  // the fetches made by checkOutput.
  const CaptureResult r = capture(c, &store);
  checkCapture(r, c);
  checkOutput(r, c);
  EXPECT_GT(store.gets, 0);
  // Every frame the object fetched has been handed back, once.
  EXPECT_EQ(store.releases, store.gets);
  // Checked id by id, because equal totals could hide one frame released twice and another not at
  // all.
  for (const auto& [id, n] : store.lent) EXPECT_EQ(0, n) << id;
  EXPECT_EQ(0, store.getAfterErase);
  EXPECT_EQ(0, store.badId);
}

TEST(InterfaceCapture, GuideMatricesCapped) {
  Context c(captureParam());
  ASSERT_EQ(0u, tavrel_VeltiScope_setGuideType(c.h(), 0));
  ASSERT_EQ(0u, tavrel_VeltiScope_start(c.h(), 0));
  YuvFrame f;
  ASSERT_EQ(0u, attach(c, f));
  for (int32_t max : {0, 1, 2, 10}) {
    // Room for 12 matrices, more than the largest max of 10, filled with a marker value. Whatever
    // lies past 9 * count must still be 7.5: with a count of 4, that is elements 36 to 107, and
    // with max 0 the whole buffer.
    std::vector<double> out(9 * 12, 7.5);
    int32_t count = -1;
    ASSERT_EQ(0u, tavrel_VeltiScope_getGuideRotationMatrix(c.h(), &count, out.data(), max));
    EXPECT_LE(count, std::min(max, 4));
    EXPECT_GE(count, 0);
    for (size_t k = 9 * (size_t)count; k < out.size(); ++k) ASSERT_EQ(7.5, out[k]) << max << " " << k;
  }
}

}  // namespace
