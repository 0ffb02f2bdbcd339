// Parameter record, work-buffer sizing, initialize's checks and defaults, and
// the raw image helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>

#include "interface/tav_if_raw_image.h"
#include "if_testutil.h"

using if_test::captureParam;

namespace {

// The engine 1 capture rows follow one sum: 45 MiB in render mode 0 or 30 MiB in render mode 1,
// plus 60 times the input image's bytes, or 10 times when there is a callback. For 640x480 YUV420
// that is 47185920 + 60 * 460800 = 74833920. A still size puts 10 * 11985408 in place of 10 *
// 460800 and leaves the other 50 shares alone. Refusals take two forms: 0xFFFFFFFF for an input
// side below 64, and 0 for the other refused records.
TEST(InterfaceBufferSize, GoldenSizes) {
  struct Case {
    const char* what;
    // The sizes are signed, so a record can carry a negative still. -3264 * -2448 is a positive
    // pixel count, so the product alone would not show that the sides are wrong.
    int32_t version, mode, render, w, h, still, sw, sh;
    const char* format;
    bool callback;
    // An exact byte count, because a caller allocates this much and hands the same number to
    // initialize, as if_test::Context does. 0xFFFFFFFF must be told apart from a real size before
    // allocating.
    uint32_t size;
  } cases[] = {
      {"render 0", 0, 0, 0, 640, 480, 0, 0, 0, "YUV420_SEMIPLANAR", false, 74833920u},
      {"render 0, callback", 0, 0, 0, 640, 480, 0, 0, 0, "YUV420_SEMIPLANAR", true, 51793920u},
      {"render 1", 0, 0, 1, 640, 480, 0, 0, 0, "YUV420_SEMIPLANAR", false, 59105280u},
      {"render 1, callback", 0, 0, 1, 640, 480, 0, 0, 0, "YUV420_SEMIPLANAR", true, 36065280u},
      {"still", 0, 0, 0, 640, 480, 1, 3264, 2448, "YUV420_SEMIPLANAR", false, 190080000u},
      {"still, callback", 0, 0, 0, 640, 480, 1, 3264, 2448, "YUV420_SEMIPLANAR", true, 167040000u},
      {"64x64", 0, 0, 0, 64, 64, 0, 0, 0, "YUV420_SEMIPLANAR", false, 47554560u},
      {"width 63", 0, 0, 0, 63, 480, 0, 0, 0, "YUV420_SEMIPLANAR", false, 0xFFFFFFFFu},
      {"height 63", 0, 0, 0, 640, 63, 0, 0, 0, "YUV420_SEMIPLANAR", false, 0xFFFFFFFFu},
      {"viewer", 0, 1, 1, 640, 480, 0, 0, 0, "RGB888", false, 3147472u},
      {"engine 2, any format", 1, 0, 0, 640, 480, 0, 0, 0, "RGB888", false, 0x9600000u},
      {"engine 2, 640x480", 1, 0, 0, 640, 480, 0, 0, 0, "YUV420_SEMIPLANAR", false, 0x9600000u},
      // Engine 2's fixed budget is raised where the engine-1 rule needs more.
      {"engine 2, 1920x1080", 1, 0, 1, 1920, 1080, 0, 0, 0, "YUV420_SEMIPLANAR", false, 218081280u},
      {"version 2", 2, 0, 0, 640, 480, 0, 0, 0, "YUV420_SEMIPLANAR", false, 0u},
      {"capture RGB888", 0, 0, 0, 640, 480, 0, 0, 0, "RGB888", false, 0u},
      {"capture RGB565", 0, 0, 0, 640, 480, 0, 0, 0, "RGB565", false, 0u},
      {"capture BGRA8888", 0, 0, 0, 640, 480, 0, 0, 0, "BGRA8888", false, 47185920u + 60u * 1228800u},
      {"unknown format", 0, 0, 0, 640, 480, 0, 0, 0, "NV99", false, 0u},
      {"render 2", 0, 0, 2, 640, 480, 0, 0, 0, "YUV420_SEMIPLANAR", false, 0u},
      {"viewer, render 0", 0, 1, 0, 640, 480, 0, 0, 0, "RGB888", false, 0u},
      {"viewer, YUV", 0, 1, 1, 640, 480, 0, 0, 0, "YUV420_SEMIPLANAR", false, 0u},
      {"mode 2", 0, 2, 0, 640, 480, 0, 0, 0, "YUV420_SEMIPLANAR", false, 0u},
      // 16384 x 16384 RGBA8888 needs more than 2^31 bytes: no size, not a wrapped one.
      {"16384x16384", 0, 0, 0, 16384, 16384, 0, 0, 0, "RGBA8888", true, 0u},
      {"negative still", 0, 0, 0, 640, 480, 1, -3264, -2448, "YUV420_SEMIPLANAR", true, 0u},
  };
  // A zeroed callback record is enough: setting the pointer is what lowers the size, by 50 *
  // 460800 = 23040000 bytes at 640x480.
  tavrel_VeltiScopeImageCallback cb{};
  for (const Case& c : cases) {
    tavrel_VeltiScopeInitParam p = captureParam(c.w, c.h, c.format);
    p.version = c.version;
    p.mode = c.mode;
    p.render_mode = c.render;
    p.use_still_capture = c.still;
    p.still_width = c.sw;
    p.still_height = c.sh;
    p.image_callback = c.callback ? &cb : nullptr;
    EXPECT_EQ(c.size, tavrel_VeltiScope_getBufferSize(&p)) << c.what;
  }
}

// Each case spoils a record that is otherwise valid, so the refusal can be traced to the one rule
// named in the row. The buffer is owned by the test rather than by if_test::Context, which would
// try to allocate 0xFFFFFFFF bytes for the width 63 and height 63 rows.
TEST(InterfaceInitialize, ChecksEveryFieldBeforeTheBuffer) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*edit)(tavrel_VeltiScopeInitParam&);
  } cases[] = {
      {"width 63", [](tavrel_VeltiScopeInitParam& p) { p.input_width = 63; }},
      {"height 63", [](tavrel_VeltiScopeInitParam& p) { p.input_height = 63; }},
      {"still flag 2", [](tavrel_VeltiScopeInitParam& p) { p.use_still_capture = 2; }},
      {"still flag -1", [](tavrel_VeltiScopeInitParam& p) { p.use_still_capture = -1; }},
      {"still 3264x2449", [](tavrel_VeltiScopeInitParam& p) {
         // 640x480 is 4:3 and 3264x2448 matches it exactly (3264 * 480 = 2448 * 640). One more row
         // breaks the match, so the aspect check has no slack of even a single row here.
         p.use_still_capture = 1, p.still_width = 3264, p.still_height = 2449;
       }},
      {"still of 48x36 keeps the aspect but is too small", [](tavrel_VeltiScopeInitParam& p) {
         // 48 * 480 = 36 * 640, so the aspect rule passes and the refusal has to come from the
         // size.
         p.use_still_capture = 1, p.still_width = 48, p.still_height = 36;
       }},
      {"still angle 1 degree off", [](tavrel_VeltiScopeInitParam& p) {
         // This still size is accepted when the angles agree, which leaves the angle below as the
         // sole fault.
         p.use_still_capture = 1, p.still_width = 3264, p.still_height = 2448;
         // captureParam sets both angles to 60, so 61 makes the still differ from the input.
         p.still_angle_of_view_degree = 61.0;
       }},
      {"engine 2 with RGB888", [](tavrel_VeltiScopeInitParam& p) { p.version = 1, p.format = "RGB888"; }},
      {"render mode 2", [](tavrel_VeltiScopeInitParam& p) { p.render_mode = 2; }},
      {"viewer with render mode 0", [](tavrel_VeltiScopeInitParam& p) { p.mode = 1, p.format = "RGB888"; }},
      {"mode 2", [](tavrel_VeltiScopeInitParam& p) { p.mode = 2; }},
      {"version 2", [](tavrel_VeltiScopeInitParam& p) { p.version = 2; }},
      {"version -1", [](tavrel_VeltiScopeInitParam& p) { p.version = -1; }},
  };
  // Non-null and of positive size, so the buffer arguments cannot be what is refused. The 0xA5
  // fill makes a write to the first byte visible.
  std::vector<uint8_t> buffer(64 << 20, 0xA5);
  for (const Case& c : cases) {
    tavrel_VeltiScopeInitParam p = captureParam();
    c.edit(p);
    // A made-up address that is compared but not followed. Starting from null would not show
    // whether a refused call had cleared the handle.
    tavrel_VeltiScope* ctx = reinterpret_cast<tavrel_VeltiScope*>(0x1234);
    EXPECT_EQ(0x80000001u, tavrel_VeltiScope_initialize(&ctx, buffer.data(), (int32_t)buffer.size(), &p))
        << c.what;
    // Neither the handle nor the buffer was touched.
    EXPECT_EQ(reinterpret_cast<tavrel_VeltiScope*>(0x1234), ctx) << c.what;
    EXPECT_EQ(0xA5, buffer[0]) << c.what;
  }
  // From here the record is valid and the other arguments are at fault: no buffer, a size of zero,
  // a negative size (the parameter is a signed int32_t), and no place to store the handle.
  tavrel_VeltiScopeInitParam p = captureParam();
  tavrel_VeltiScope* ctx = nullptr;
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_initialize(&ctx, nullptr, 1 << 20, &p));
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_initialize(&ctx, buffer.data(), 0, &p));
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_initialize(&ctx, buffer.data(), -5, &p));
  EXPECT_EQ(0x80000001u, tavrel_VeltiScope_initialize(nullptr, buffer.data(), 1 << 20, &p));
}

// The refusal is followed through the later calls: with no context made, start, attach and end
// must report an error as well, so that a caller who ignores the first status cannot believe
// frames were taken.
TEST(InterfaceInitialize, PackedYuv422FramesOfAnOddWidthAreRefused) {
  // A YUYV row holds whole pixel pairs. Refused at initialize, the capture
  // never starts: no call reports a frame taken.
  const struct {
    const char* format;
    int32_t width, height;
  } refused[] = {{"YUV422_YUYV", 641, 480}, {"YUV422_YUYV", 639, 480}, {"YUV422_YUYV", 643, 480},
                 {"YUV422_YUYV", 65, 64},   {"YUV422_UYVY", 641, 480}};
  for (const auto& r : refused) {
    SCOPED_TRACE(std::string(r.format) + " " + std::to_string(r.width));
    if_test::Context c(captureParam(r.width, r.height, r.format));
    EXPECT_EQ(0x80000001u, c.status);
    ASSERT_EQ(nullptr, c.ctx);
    // Two bytes per pixel with the width rounded up to a whole pair, 642 pixels for 641, so
    // reading complete pairs would stay inside the vector.
    std::vector<uint8_t> pixels((size_t)(r.width + 1) * r.height * 2);
    RawImage raw{(uint32_t)r.width, (uint32_t)r.height, pixels.data(), nullptr, nullptr};
    int32_t id = 0, status = 0;
    // c.h() is a valid pointer to a null context. That counts as a bad argument, 0x80000001, and
    // not as a call in the wrong state, which would be 0x80000002.
    EXPECT_EQ(0x80000001u, tavrel_VeltiScope_start(c.h(), 0));
    EXPECT_EQ(0x80000001u, tavrel_VeltiScope_attach(c.h(), &raw, 0, &id, &status));
    EXPECT_EQ(0x80000001u, tavrel_VeltiScope_end(c.h()));
  }
  // Stills come in the input format: an odd still width is refused the same
  // way (325 x 195 keeps the 5:3 aspect of 640 x 384).
  tavrel_VeltiScopeInitParam p = captureParam(640, 384, "YUV422_YUYV");
  // 325 * 3 = 195 * 5, so the aspect is right and the odd width is the only thing left to refuse.
  p.use_still_capture = 1, p.still_width = 325, p.still_height = 195;
  EXPECT_EQ(0x80000001u, if_test::Context(p).status);
  // 330 * 3 = 198 * 5 as well. The same record with an even width passes, which shows that stills
  // in this format are not refused as such.
  p.still_width = 330, p.still_height = 198;
  EXPECT_EQ(0u, if_test::Context(p).status);
  // Even widths, any height, and the other formats' odd widths stay accepted.
  for (const auto& [format, w, h] : {std::tuple{"YUV422_YUYV", 640, 480}, std::tuple{"YUV422_YUYV", 642, 481},
                                     std::tuple{"YUV444_YUV", 641, 480}}) {
    EXPECT_EQ(0u, if_test::Context(captureParam(w, h, format)).status) << format << " " << w << "x" << h;
  }
}

// The accepting side of the limits that the refusal test approaches from outside, and then a
// failure that comes from the memory and not from the record.
TEST(InterfaceInitialize, AcceptsBoundaryRecordsAndFailsCleanlyWithoutMemory) {
  {
    // 64 is the smallest side accepted for the input; 63 is refused.
    if_test::Context c(captureParam(64, 64));
    EXPECT_EQ(0u, c.status);
  }
  {
    tavrel_VeltiScopeInitParam p = captureParam();
    p.use_still_capture = 1, p.still_width = 3264, p.still_height = 2448;
    if_test::Context c(p);
    EXPECT_EQ(0u, c.status);
  }
  // A buffer too small for the context: out of memory, no handle.
  tavrel_VeltiScopeInitParam p = captureParam();
  // 64 KiB against the 74833920 bytes that getBufferSize gives for this record. The status differs
  // from that of a bad record, so a caller can tell that a larger buffer may help.
  std::vector<uint8_t> small(64 << 10);
  tavrel_VeltiScope* ctx = nullptr;
  EXPECT_EQ(0x80000004u, tavrel_VeltiScope_initialize(&ctx, small.data(), (int32_t)small.size(), &p));
  EXPECT_EQ(nullptr, ctx);
}

// Values out of range in these fields do not make initialize fail. It replaces them in the
// context, so what the context holds can differ from what the caller passed.
TEST(InterfaceInitialize, DefaultsAndClamps) {
  tavrel_VeltiScopeInitParam p = captureParam();
  // The input angle becomes 61.0 while the same value in the still angle is kept, so after
  // initialize the two may differ even though the caller gave equal ones.
  p.input_angle_of_view_degree = 19.5;
  p.still_angle_of_view_degree = 19.5;
  // 7 is stored as 2, the -3 below as 0, and the 400 as 360.
  p.fix_current_image = 7;
  p.scroll_limit_type = -3;
  p.max_angle_fov = 400;
  // The fifth value decides whether a colour counts as set. The results fit adding 0.9 and cutting
  // to an integer, where zero means unset: 0.05 gives 0.95 and so 0, 0.1 gives 1, and -1.8 gives
  // -0.9 and so 0. An unset colour loses all five values, not just the fifth.
  p.preview_frame_color = {0.1f, 0.2f, 0.3f, 0.4f, 0.05f};     // takes the default whole
  p.registered_frame_color = {0.1f, 0.2f, 0.3f, 0.4f, 0.1f};   // kept
  p.guide_frame_color = {0.5f, 0.5f, 0.5f, 0.5f, -1.8f};       // default
  p.wire_frame_color = {0.5f, 0.5f, 0.5f, 0.5f, -2.0f};        // kept: (int)(-1.1) is -1
  // A fully transparent background is a legal choice, and its zero alpha must survive without
  // being taken for a missing value.
  p.bg_color = {0.0f, 0.0f, 0.0f, 0.0f};
  if_test::Context c(p);
  ASSERT_EQ(0u, c.status);
  const tavrel_VeltiScope& x = *c.ctx;
  EXPECT_EQ(2u, x.state);
  EXPECT_EQ(61.0, x.input_angle_of_view_degree);
  EXPECT_EQ(19.5, x.still_angle_of_view_degree);
  EXPECT_EQ(2u, x.fix_current_image);
  EXPECT_EQ(0u, x.scroll_limit_type);
  EXPECT_EQ(360, x.max_angle_fov);
  const float preview[5] = {0.0f, 0.0f, 1.0f, 1.0f, 1.0f}, registered[5] = {0.1f, 0.2f, 0.3f, 0.4f, 0.1f},
              guide[5] = {0.0f, 1.0f, 0.0f, 1.0f, 3.0f}, wire[5] = {0.5f, 0.5f, 0.5f, 0.5f, -2.0f};
  // A byte comparison, so the floats must match exactly and the context must hold them as five
  // adjacent values in this order.
  EXPECT_EQ(0, std::memcmp(preview, &x.colors[TAV_IF_COLOR_PREVIEW], sizeof preview));
  EXPECT_EQ(0, std::memcmp(registered, &x.colors[TAV_IF_COLOR_REGISTERED], sizeof registered));
  EXPECT_EQ(0, std::memcmp(guide, &x.colors[TAV_IF_COLOR_GUIDE], sizeof guide));
  EXPECT_EQ(0, std::memcmp(wire, &x.colors[TAV_IF_COLOR_WIRE], sizeof wire));
  EXPECT_EQ(0.0f, x.bg_color.A);
  // The record's version counts from 0 and the context's engine from 1, so version 0 is engine 1.
  EXPECT_EQ(1u, x.engine_version);
  EXPECT_EQ((uint32_t)TAV_FMT_YUV420_SEMIPLANAR, x.format);
  for (int32_t v : x.pole_display_position) EXPECT_EQ(-1, v);
}

TEST(InterfaceVersion, Text) {
  const std::string v = tavrel_VeltiScope_getVersion();
  EXPECT_EQ(0u, v.find("Tavrel "));
  const std::string tail = " Ver.2.0.1 for Dolvane 2013/12/03";
  // This has to stop the test on failure: with a shorter text the unsigned subtraction below would
  // wrap and substr would throw.
  ASSERT_GT(v.size(), tail.size());
  EXPECT_EQ(tail, v.substr(v.size() - tail.size()));
}

// The class depends on the pixel count and not on the shape: 307200 pixels are class 18, and a
// single row of 307199 falls to 19. Class numbers go down as images grow, 23 takes what is too
// small for 22, and 24 takes what exceeds class 0. 65536 x 65536 is 2^32, which is 0 in 32 bits,
// so a wrapped product would land among the smallest images instead.
TEST(InterfaceRawImage, DisplayClassesAndPixelSizes) {
  const struct {
    uint32_t w, h;
    int32_t cls;
  } cases[] = {{7680, 4320, 0}, {7680, 4321, 24}, {640, 480, 18}, {1920, 1080, 8}, {3264, 2448, 3},
               {64, 64, 23},    {307199, 1, 19},  {65536, 65536, 24}, {0x80000000u, 2, 24}};
  for (const auto& c : cases) EXPECT_EQ(c.cls, tav_IF_getDisplayMode(c.w, c.h)) << c.w << "x" << c.h;
  EXPECT_EQ(33177600u, tav_IF_getPixelSize(0));
  EXPECT_EQ(307200u, tav_IF_getPixelSize(18));
  EXPECT_EQ(12288u, tav_IF_getPixelSize(22));
  // Classes 23 and 24 have no pixel count of their own and answer 0, just like numbers outside the
  // table.
  for (int32_t cls : {23, 24, -1, 1000}) EXPECT_EQ(0u, tav_IF_getPixelSize(cls));
}

TEST(InterfaceRawImage, PlaneSizesAndWrapping) {
  // The total is the sum of the planes: 307200 + 153600 = 460800. Semiplanar chroma is one shared
  // plane, so asking for U alone gives 0; in the planar format it is the UV question that gives 0,
  // and U and V have 76800 each.
  EXPECT_EQ(460800u, tav_IF_getImageSize(640, 480, "YUV420_SEMIPLANAR"));
  EXPECT_EQ(307200u, tav_IF_getImageSizeY(640, 480, "YUV420_SEMIPLANAR"));
  EXPECT_EQ(153600u, tav_IF_getImageSizeUV(640, 480, "YUV420_SEMIPLANAR"));
  EXPECT_EQ(0u, tav_IF_getImageSizeU(640, 480, "YUV420_SEMIPLANAR"));
  EXPECT_EQ(76800u, tav_IF_getImageSizeU(640, 480, "YUV420_PLANAR"));
  EXPECT_EQ(76800u, tav_IF_getImageSizeV(640, 480, "YUV420_PLANAR"));
  EXPECT_EQ(0u, tav_IF_getImageSizeUV(640, 480, "YUV420_PLANAR"));
  EXPECT_EQ(0u, tav_IF_getImageSize(640, 480, "NV99"));

  tav_Environment env;
  std::vector<uint8_t> arena(1 << 20);
  tav_construct_Environment(&env, arena.data(), (uint32_t)arena.size());
  // Three bytes per pixel, enough for both formats wrapped below.
  std::vector<uint8_t> pix(640 * 480 * 3);
  uint8_t* a = pix.data();
  // The third plane is a made-up address, which shows up in img.plane2 if a two-plane format takes
  // it over.
  RawImage raw{640, 480, a, a + 307200, reinterpret_cast<void*>(0x10)};
  tav_Image img;
  tav_construct_Image(&img, &env);
  ASSERT_EQ(0u, tav_IF_initImage(&img, &raw, TAV_FMT_YUV420_SEMIPLANAR));
  // The same address comes back, so the image refers to the caller's pixels and they must outlive
  // it.
  EXPECT_EQ(a, img.plane0);
  EXPECT_EQ(a + 307200, img.plane1);
  EXPECT_EQ(nullptr, img.plane2);  // plane2 is not read
  RawImage back{0, 0, nullptr, nullptr, nullptr};
  tav_IF_initImageData(&back, &img);
  EXPECT_EQ(640u, back.width);
  EXPECT_EQ(a + 307200, back.plane1);
  tav_Image_init(&img, 0, 0, nullptr, 255);

  ASSERT_EQ(0u, tav_IF_initImage(&img, &raw, TAV_FMT_RGB888));
  EXPECT_EQ(a, img.plane0);
  // RGB888 has one plane, and the other two pointers in the caller's record are left as they were.
  // A caller who wants them null has to clear them first.
  RawImage keep{0, 0, nullptr, reinterpret_cast<void*>(0x20), reinterpret_cast<void*>(0x30)};
  tav_IF_initImageData(&keep, &img);
  EXPECT_EQ(a, keep.plane0);
  EXPECT_EQ(reinterpret_cast<void*>(0x20), keep.plane1);
  EXPECT_EQ(reinterpret_cast<void*>(0x30), keep.plane2);
  tav_Image_init(&img, 0, 0, nullptr, 255);
  tav_destruct_Environment(&env);
}

}  // namespace
