// Viewer methods: panorama metadata, postview decoding at display scales, the
// XMP packet handed to Java, decoding into a Java array.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cmath>
#include <cstring>

#include "jni/tav_jni_object.h"
#include "jni_testutil.h"

namespace {

using namespace tavtest;
using Bytes = std::vector<uint8_t>;

// The Java-side handle is the native object's address carried in a jlong, so the tests can read
// the fields the JNI calls leave behind.
StitcherNativeObject* native(jlong obj) { return reinterpret_cast<StitcherNativeObject*>(obj); }

// Red holds the column and green the row, so a decoded pixel tells which source position it came
// from. The casts wrap at 256; the 64 x 48 pictures whose pixels are checked stay below that.
void ramp(int x, int y, uint8_t rgb[3]) {
  rgb[0] = static_cast<uint8_t>(x);
  rgb[1] = static_cast<uint8_t>(y);
  rgb[2] = 200;
}

// Builds a whole JPEG segment: marker, big-endian length, payload. The length counts its own two
// bytes but not the marker, so a payload of 43 gives a length of 45 and 47 bytes in all. Two
// length bytes limit the payload to 65533.
Bytes segment(uint8_t marker, const Bytes& payload) {
  Bytes s = {0xFF, marker, static_cast<uint8_t>((payload.size() + 2) >> 8),
             static_cast<uint8_t>(payload.size() + 2)};
  s.insert(s.end(), payload.begin(), payload.end());
  return s;
}

Bytes app9() {
  Bytes p = {'K', 'V', 'X', 'R'};
  // Pads the 4 letters with the values 0 to 38 up to 43 bytes. With marker and length the segment
  // is the 47 bytes the tests expect.
  for (int i = 0; p.size() < 43; ++i) p.push_back(static_cast<uint8_t>(i));
  return segment(0xE9, p);
}

Bytes xmp() {
  // The explicit count of 29 takes in the terminating NUL, which is part of the XMP identifier;
  // without the count the string would stop one byte earlier.
  const std::string t = std::string("http://ns.adobe.com/xap/1.0/", 29) +
                        "<x:xmpmeta xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\"/>";
  return segment(0xE1, Bytes(t.begin(), t.end()));
}

// EXIF APP1, big endian, IFD0 with one SHORT Orientation.
Bytes exifOrientation(uint16_t v) {
  // After the 6-byte Exif header comes the TIFF header with IFD0 at offset 8, then one entry: tag
  // 0x0112, type 3 (SHORT), count 1. A SHORT sits in the first two bytes of the 4-byte value
  // field, hence the two zeros behind it; the last four zeros say that no further IFD follows.
  Bytes p = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 0x2A, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1,
             static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v), 0, 0, 0, 0, 0, 0};
  return segment(0xE1, p);
}

// The JPEG with segments inserted after SOI.
Bytes withSegments(const Bytes& jpeg, std::initializer_list<Bytes> segments) {
  // Keeps the 2-byte SOI first, as a JPEG must begin with it, then adds the segments in the order
  // given, ahead of the picture's own. The input needs at least two bytes.
  Bytes r(jpeg.begin(), jpeg.begin() + 2);
  for (const Bytes& s : segments) r.insert(r.end(), s.begin(), s.end());
  r.insert(r.end(), jpeg.begin() + 2, jpeg.end());
  return r;
}

// JNI signatures: the jlong handle, the JPEG bytes, then int arrays that serve as out parameters,
// each receiving its result in element 0.
constexpr const char* kInfo = "(J[B[I[I[I)I";
constexpr const char* kDecode = "(J[B[I[I[I[I[I)I";
constexpr const char* kDecode2 = "(J[B[I[ILcom/dvx/android/korvellix/ostrivex/core/TavrelImageStitcher$GalleryData;)I";

class Viewer : public ::testing::Test {
 protected:
  // A skip or failed assertion here keeps the test body from running, so the tests use the members
  // without checking them for null.
  void SetUp() override {
    if (jvm() == nullptr) GTEST_SKIP() << "no JVM for this processor (cross build): JVM tests skipped";
    plain_ = makeJpeg(64, 48, ramp);
    if (plain_.empty()) GTEST_SKIP() << "libjpeg not available";
    scope_ = std::make_unique<StandInScope>();
    o_ = std::make_unique<NativeObject>();
    ASSERT_EQ(o_->init(param("RGB888", 64, 48, 0, 1)), 0);
  }
  Bytes plain_;
  std::unique_ptr<StandInScope> scope_;
  std::unique_ptr<NativeObject> o_;
};

TEST_F(Viewer, MetadataOfStoredPanoramas) {
  const Bytes pano = withSegments(plain_, {exifOrientation(6), app9(), xmp()});
  jintArray ori = ints(1), a9 = ints(1), x = ints(1);
  EXPECT_EQ(callInt("nativeGetPostviewDataInfoFromData", kInfo, o_->obj, bytes(pano), ori, a9, x), 0);
  EXPECT_EQ(read(ori)[0], 6);
  EXPECT_EQ(read(a9)[0], 47);
  EXPECT_EQ(read(x)[0], static_cast<jint>(xmp().size()));
  StitcherNativeObject* n = native(o_->obj);
  // The stored segments include marker and length, since they are compared with the complete
  // output of the builders: slot 0 holds the APP9 segment, slot 1 the XMP one.
  EXPECT_EQ(0, std::memcmp(n->segments[0].pointer, app9().data(), 47));
  EXPECT_EQ(0, std::memcmp(n->segments[1].pointer, xmp().data(), xmp().size()));

  // Without an Orientation tag the upright default; XMP alone is enough.
  EXPECT_EQ(callInt("nativeGetPostviewDataInfoFromData", kInfo, o_->obj, bytes(withSegments(plain_, {xmp()})), ori,
                    a9, x),
            0);
  // The arrays still held 6 and 47 from the call before, so 1 and 0 show that absent metadata is
  // written out and not just left alone.
  EXPECT_EQ(read(ori)[0], 1);
  EXPECT_EQ(read(a9)[0], 0);
  // A camera picture: no panorama metadata.
  EXPECT_EQ(static_cast<uint32_t>(
                callInt("nativeGetPostviewDataInfoFromData", kInfo, o_->obj, bytes(plain_), ori, a9, x)),
            0xFFFFFFFFu);
  // The sizes are reset on the failing path too; the XMP size was nonzero after the previous call.
  EXPECT_EQ(read(a9)[0], 0);
  EXPECT_EQ(read(x)[0], 0);
  // An orientation array without room for one element is refused as a bad argument, although the
  // picture itself is good.
  EXPECT_EQ(static_cast<uint32_t>(
                callInt("nativeGetPostviewDataInfoFromData", kInfo, o_->obj, bytes(pano), ints(0), a9, x)),
            0x80000001u);

  const std::string path = ::testing::TempDir() + "/tav_pano.jpg";
  writeFile(path, pano);
  EXPECT_EQ(callInt("nativeGetPostviewDataInfoFromFile", "(JLjava/lang/String;[I[I[I)I", o_->obj, str(path), ori, a9,
                    x),
            0);
  EXPECT_EQ(read(ori)[0], 6);
}

TEST_F(Viewer, GalleryPacketGoesToAnArrayOfItsExactSize) {
  const Bytes pano = withSegments(plain_, {app9(), xmp()});
  jintArray ori = ints(1), a9 = ints(1), x = ints(1);
  // Has to come first: it makes the object keep the XMP segment and supplies the size that the
  // Java array must have.
  ASSERT_EQ(callInt("nativeGetPostviewDataInfoFromData", kInfo, o_->obj, bytes(pano), ori, a9, x), 0);
  const jint size = read(x)[0];
  // The 0x5A fill makes a partial copy visible: after the refusal every byte must still be 0x5A.
  jbyteArray shortArray = bytes(static_cast<size_t>(size - 1), 0x5A);
  EXPECT_EQ(static_cast<uint32_t>(callInt("nativeGetGalleryDataOfAppSeg", "(J[B)I", o_->obj, shortArray)),
            0x80000001u);
  EXPECT_EQ(read(shortArray), Bytes(static_cast<size_t>(size - 1), 0x5A));
  jbyteArray exact = bytes(static_cast<size_t>(size));
  EXPECT_EQ(callInt("nativeGetGalleryDataOfAppSeg", "(J[B)I", o_->obj, exact), 0);
  EXPECT_EQ(read(exact), xmp());
}

TEST_F(Viewer, DecodePostviewReadsMetadataAndPixels) {
  const Bytes pano = withSegments(plain_, {app9(), xmp()});
  jintArray w = ints(1), h = ints(1), ori = ints(1), a9 = ints(1), x = ints(1);
  EXPECT_EQ(callInt("nativeDecodePostviewFromData", kDecode, o_->obj, bytes(pano), w, h, ori, a9, x), 0);
  EXPECT_EQ(read(w)[0], 64);
  EXPECT_EQ(read(h)[0], 48);
  EXPECT_EQ(read(a9)[0], 47);
  // Row 20, column 40 of packed RGB rows, byte offset (20 * 64 + 40) * 3 = 3960. The ramp put 40,
  // 20, 200 there; the tolerance allows for JPEG loss.
  const auto* px = static_cast<const uint8_t*>(native(o_->obj)->postview.plane0) + (20 * 64 + 40) * 3;
  EXPECT_NEAR(px[0], 40, 6);
  EXPECT_NEAR(px[1], 20, 6);
  EXPECT_NEAR(px[2], 200, 6);
  // A fresh object, because the fixture's already holds a postview and could not show that nothing
  // was decoded.
  NativeObject other;
  ASSERT_EQ(other.init(param("RGB888", 64, 48, 0, 1)), 0);
  EXPECT_EQ(static_cast<uint32_t>(callInt("nativeDecodePostviewFromData", kDecode, other.obj, bytes(plain_), w, h,
                                          ori, a9, x)),
            0xFFFFFFFFu);
  EXPECT_EQ(native(other.obj)->postview.plane0, nullptr);  // not decoded
}

TEST_F(Viewer, ScaledDecodeSnapsTheDisplayScale) {
  const Bytes big = makeJpeg(4000, 2000, ramp);
  jintArray w = ints(1), h = ints(1);
  standIn().scaleOut = 0.25;
  EXPECT_EQ(callInt("nativeDecodePostviewFromData2", kDecode2, o_->obj, bytes(big), w, h, nullptr), 0);
  EXPECT_EQ(read(w)[0], 1000);
  EXPECT_EQ(read(h)[0], 500);
  EXPECT_EQ(native(o_->obj)->postviewScale, 0.25);
  ASSERT_EQ(standIn().of(TAV_SLOT(getPostviewImageScale)).size(), 1u);

  // The scale is rounded up to a step the decoder offers: 0.3 becomes 1/2 (32 x 24) and 0.6
  // becomes 1, where the nearest step would be smaller. Tiny and negative values end at 1/8 (8 x
  // 6), and NaN counts as 1.
  const struct {
    double scale;
    jint w, h;
  } cases[] = {{0.3, 32, 24}, {0.6, 64, 48}, {0.01, 8, 6}, {NAN, 64, 48}, {-2.0, 8, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    NativeObject o;
    ASSERT_EQ(o.init(param("RGB888", 64, 48, 0, 1)), 0);
    standIn().scaleOut = c.scale;
    EXPECT_EQ(callInt("nativeDecodePostviewFromData2", kDecode2, o.obj, bytes(plain_), w, h, nullptr), 0);
    EXPECT_EQ(read(w)[0], c.w);
    EXPECT_EQ(read(h)[0], c.h);
  }

  // A gallery crop that is not the stored size: decoded whole at scale 1.
  NativeObject o;
  ASSERT_EQ(o.init(param("RGB888", 64, 48, 0, 1)), 0);
  jobject g = newObject("GalleryData");
  setInt(g, "cropped_area_image_width", 100);
  setInt(g, "cropped_area_image_height", 40);
  standIn().scaleOut = 0.5;
  EXPECT_EQ(callInt("nativeDecodePostviewFromData2", kDecode2, o.obj, bytes(plain_), w, h, g), 0);
  EXPECT_EQ(read(w)[0], 64);
  EXPECT_EQ(native(o.obj)->postviewScale, 1.0);
  // The recorded gallery text starts with the full panorama width and ends with the crop width and
  // height; fields not set here read as 0.
  EXPECT_EQ(standIn().of(TAV_SLOT(getGalleryImageScale)).back().args[1], "0,0,0,0,100,40");
}

TEST_F(Viewer, PostviewAndGalleryDataGoToTheInterface) {
  const Bytes pano = withSegments(plain_, {app9(), xmp()});
  jintArray w = ints(1), h = ints(1), ori = ints(1), a9 = ints(1), x = ints(1);
  ASSERT_EQ(callInt("nativeDecodePostviewFromData", kDecode, o_->obj, bytes(pano), w, h, ori, a9, x), 0);
  EXPECT_EQ(callInt("nativeSetPostviewData", "(JII)I", o_->obj, 5, 1), 0);
  // The fourth argument is compared with itself, so this line leaves it open; the next one checks
  // its leading size. The 47 is the size of the APP9 segment found by the decode above.
  EXPECT_EQ(standIn().calls.back().args,
            (std::vector<std::string>{"obj", "bytes", "47", standIn().calls.back().args[3], "5", "1", "1"}));
  EXPECT_EQ(standIn().calls.back().args[3].substr(0, 5), "64x48");
  // Already the scaled crop size: no resize.
  jobject g = newObject("GalleryData");
  setInt(g, "cropped_area_image_width", 64);
  setInt(g, "cropped_area_image_height", 48);
  setInt(g, "full_pano_width", 200);
  // Comparing the buffer address shows that a matching crop leaves the postview in place instead
  // of making a resized copy.
  void* before = native(o_->obj)->postview.plane0;
  EXPECT_EQ(callInt("nativeSetGalleryData",
                    "(JLcom/dvx/android/korvellix/ostrivex/core/TavrelImageStitcher$GalleryData;II)I", o_->obj, g, 5,
                    0),
            0);
  EXPECT_EQ(native(o_->obj)->postview.plane0, before);
  EXPECT_EQ(standIn().calls.back().args[1], "200,0,0,0,64,48");
  // Another crop size: the postview is fitted to it first.
  setInt(g, "cropped_area_image_width", 32);
  setInt(g, "cropped_area_image_height", 24);
  EXPECT_EQ(callInt("nativeSetGalleryData",
                    "(JLcom/dvx/android/korvellix/ostrivex/core/TavrelImageStitcher$GalleryData;II)I", o_->obj, g, 5,
                    0),
            0);
  EXPECT_EQ(native(o_->obj)->postview.width, 32u);
  EXPECT_EQ(native(o_->obj)->postview.height, 24u);
  EXPECT_EQ(standIn().calls.back().args[2].substr(0, 5), "32x24");
  // Column 20, row 10 of the halved picture stems from about column 40, row 20 of the original, so
  // red is near 40. The tolerance is wider because scaling adds to the JPEG loss.
  const auto* px = static_cast<const uint8_t*>(native(o_->obj)->postview.plane0) + (10 * 32 + 20) * 3;
  EXPECT_NEAR(px[0], 40, 8);  // the ramp halved
}

TEST_F(Viewer, DecodeJpegIntoAJavaArray) {
  const std::string path = ::testing::TempDir() + "/tav_plain.jpg";
  writeFile(path, plain_);
  const char* sig = "(JLjava/lang/String;[BLjava/lang/String;II)I";
  jbyteArray pic = bytes(64 * 48 * 3);
  EXPECT_EQ(callInt("nativeDecodeJpeg", sig, o_->obj, str(path), pic, str("RGB888"), 64, 48), 0);
  const Bytes v = read(pic);
  // Row 10, column 30: the red byte equals the column, 30.
  EXPECT_NEAR(v[(10 * 64 + 30) * 3], 30, 6);
  // One byte less than the 9216 that 64 x 48 RGB needs is refused with the same code as a zero
  // width; a format name that is not accepted has a code of its own.
  EXPECT_EQ(static_cast<uint32_t>(callInt("nativeDecodeJpeg", sig, o_->obj, str(path), bytes(64 * 48 * 3 - 1),
                                          str("RGB888"), 64, 48)),
            0x80000001u);
  EXPECT_EQ(static_cast<uint32_t>(callInt("nativeDecodeJpeg", sig, o_->obj, str(path), pic, str("RGB888"), 0, 48)),
            0x80000001u);
  EXPECT_EQ(static_cast<uint32_t>(callInt("nativeDecodeJpeg", sig, o_->obj, str(path), pic, str("BGRA8888"), 64, 48)),
            0x80000010u);
}

TEST_F(Viewer, TruncatedAndHostileStreamsNeverCrash) {
  const Bytes pano = withSegments(plain_, {exifOrientation(3), app9(), xmp()});
  jintArray w = ints(1), h = ints(1), ori = ints(1), a9 = ints(1), x = ints(1);
  // The cuts fall in different parts: nothing, SOI alone, inside EXIF (bytes 2 to 37), APP9 (38 to
  // 84) and XMP (85 to 185), then in the picture's own data.
  for (size_t n : {size_t{0}, size_t{2}, size_t{30}, size_t{60}, size_t{130}, size_t{250}, pano.size() / 2,
                   pano.size() - 1}) {
    SCOPED_TRACE(n);
    NativeObject o;
    ASSERT_EQ(o.init(param("RGB888", 64, 48, 0, 1)), 0);
    jbyteArray cut = bytes(Bytes(pano.begin(), pano.begin() + static_cast<long>(n)));
    // The return codes are ignored, as they may differ from cut to cut. What counts is that the
    // calls return and that the reported sizes stay within bounds.
    callInt("nativeGetPostviewDataInfoFromData", kInfo, o.obj, cut, ori, a9, x);
    EXPECT_LE(read(a9)[0], 47);
    EXPECT_LE(read(x)[0], 4096);
    callInt("nativeDecodePostviewFromData", kDecode, o.obj, cut, w, h, ori, a9, x);
    callInt("nativeDecodePostviewFromData2", kDecode2, o.obj, cut, w, h, nullptr);
    callStaticInt("nativeGetContentTypeFromData", "([B)I", cut);
  }
}

// The count includes the "." and ".." entries and the descriptor opendir itself holds, so only the
// difference between two calls means anything.
int openFiles() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (d != nullptr && readdir(d) != nullptr) ++n;
  if (d != nullptr) closedir(d);
  return n;
}

// Jobs that stop early (truncated or missing files) close what they opened.
TEST_F(Viewer, FailingFileJobsCloseTheirFiles) {
  const Bytes pano = withSegments(plain_, {app9(), xmp()});
  const std::string cut = ::testing::TempDir() + "/tav_cut.jpg";
  // 40 bytes are SOI and 38 of the 47 APP9 bytes, so the file ends inside a segment.
  writeFile(cut, Bytes(pano.begin(), pano.begin() + 40));
  const std::string pathSig = "(JLjava/lang/String;[I[I[I[I[I)I";
  jintArray w = ints(1), h = ints(1), ori = ints(1), a9 = ints(1), x = ints(1);
  // Descriptors that a first call opens and keeps for the process would look like leaks, so one
  // call runs before the count is taken.
  callInt("nativeDecodePostviewFromFile", pathSig.c_str(), o_->obj, str(cut), w, h, ori, a9, x);  // warm up
  const int before = openFiles();
  // Repetition makes a leak plain: a single method losing one descriptor on one of the two paths
  // would raise the count by 20.
  for (int i = 0; i < 20; ++i) {
    for (const std::string& p : {cut, ::testing::TempDir() + "/tav_missing.jpg"}) {
      EXPECT_NE(callInt("nativeDecodePostviewFromFile", pathSig.c_str(), o_->obj, str(p), w, h, ori, a9, x), 0);
      EXPECT_NE(callInt("nativeGetPostviewDataInfoFromFile", "(JLjava/lang/String;[I[I[I)I", o_->obj, str(p), ori,
                        a9, x),
                0);
      EXPECT_NE(callInt("nativeDecodePostviewFromFile2",
                        "(JLjava/lang/String;[I[ILcom/dvx/android/korvellix/ostrivex/core/TavrelImageStitcher$GalleryData;)I",
                        o_->obj, str(p), w, h, nullptr),
                0);
    }
  }
  EXPECT_EQ(openFiles(), before);
}

}  // namespace
