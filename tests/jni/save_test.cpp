// Saving: the orientation APP1, encode parameters, the full-turn crop, the
// created output with progress, EXIF and GPS tags, segment order and write
// failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "jni/tav_jni_object.h"
#include "jni_testutil.h"

#ifdef TAV_HAVE_LIBJPEG
#include <jpeglib.h>
#endif

namespace {

using namespace tavtest;
using Bytes = std::vector<uint8_t>;

StitcherNativeObject* native(jlong obj) { return reinterpret_cast<StitcherNativeObject*>(obj); }

constexpr const char* kSaveJpeg = "(JLjava/lang/String;[BLjava/lang/String;IIS)I";
constexpr const char* kCreate =
    "(JIIIILcom/dvx/android/korvellix/ostrivex/core/TavrelImageStitcher$Progress;[IZ)I";
constexpr const char* kSaveCreated =
    "(JLjava/lang/String;S[ILjava/lang/String;Ljava/lang/String;ZLcom/dvx/android/korvellix/ostrivex/core/"
    "TavrelImageStitcher$ExifData;)I";
constexpr const char* kSaveOutput = "(JLjava/lang/String;IIIIS[ILjava/lang/String;Ljava/lang/String;Z)I";
constexpr const char* kRationals = "[Lcom/dvx/android/korvellix/ostrivex/core/TavrelImageStitcher$Rational;";

// Markers of the segments before the scan, in file order.
std::vector<std::pair<uint8_t, Bytes>> segments(const Bytes& f) {
  std::vector<std::pair<uint8_t, Bytes>> r;
  size_t p = 2;
  while (p + 4 <= f.size() && f[p] == 0xFF && f[p + 1] != 0xDA) {
    const size_t L = static_cast<size_t>(f[p + 2]) << 8 | f[p + 3];
    if (p + 2 + L > f.size()) break;
    r.emplace_back(f[p + 1], Bytes(f.begin() + static_cast<long>(p), f.begin() + static_cast<long>(p + 2 + L)));
    p += 2 + L;
  }
  return r;
}


std::string exiftool(const std::string& args) {
  std::string out;
  FILE* p = popen(("exiftool " + args + " 2>&1").c_str(), "r");
  if (p == nullptr) return out;
  char b[512];
  while (std::fgets(b, sizeof b, p) != nullptr) out += b;
  pclose(p);
  return out;
}

Bytes fakeApp9() {
  Bytes s = {0xFF, 0xE9, 0x00, 0x2D, 'K', 'V', 'X', 'R'};
  while (s.size() < 47) s.push_back(static_cast<uint8_t>(s.size()));
  return s;
}

Bytes fakeXmp() {
  const std::string x =
      "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
      "xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\" GPano:ProjectionType=\"cylindrical\" "
      "GPano:FullPanoWidthPixels=\"3140\" GPano:FullPanoHeightPixels=\"1570\"/></rdf:RDF></x:xmpmeta>"
      "<?xpacket end=\"w\"?>";
  const std::string payload = std::string("http://ns.adobe.com/xap/1.0/", 29) + x;
  Bytes s = {0xFF, 0xE1, static_cast<uint8_t>((payload.size() + 2) >> 8), static_cast<uint8_t>(payload.size() + 2)};
  s.insert(s.end(), payload.begin(), payload.end());
  return s;
}

class Save : public ::testing::Test {
 protected:
  void SetUp() override {
    if (jvm() == nullptr) GTEST_SKIP() << "no JVM for this processor (cross build): JVM tests skipped";
    scope_ = std::make_unique<StandInScope>();
    o_ = std::make_unique<NativeObject>();
    ASSERT_EQ(o_->init(param("RGB888", 640, 480)), 0);
    standIn().app9 = fakeApp9();
    standIn().xmp = fakeXmp();
    standIn().gradient = true;
    dir_ = ::testing::TempDir();
    env = jvm()->env;
  }
  std::string dir_;
  JNIEnv* env = nullptr;
  std::unique_ptr<StandInScope> scope_;
  std::unique_ptr<NativeObject> o_;
};

TEST_F(Save, SaveJpegWritesTheOrientationApp1AndOurEncodeParameters) {
  const std::string path = dir_ + "/tav_save6.jpg";
  Bytes pic(64 * 32 * 3);
  for (size_t i = 0; i < pic.size(); ++i) pic[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(callInt("nativeSaveJpeg", kSaveJpeg, o_->obj, str(path), bytes(pic), str("RGB888"), 64, 32,
                    static_cast<jshort>(6)),
            0);
  const Bytes f = readFile(path);
  const Bytes app1 = {0xFF, 0xE1, 0x00, 0x22, 0x45, 0x78, 0x69, 0x66, 0x00, 0x00, 0x4D, 0x4D,
                      0x00, 0x2A, 0x00, 0x00, 0x00, 0x08, 0x00, 0x01, 0x01, 0x12, 0x00, 0x03,
                      0x00, 0x00, 0x00, 0x01, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  ASSERT_GE(f.size(), 2 + app1.size());
  EXPECT_EQ(Bytes(f.begin() + 2, f.begin() + 2 + static_cast<long>(app1.size())), app1);
  bool sawSof = false, sawDqt = false;
  for (const auto& [marker, s] : segments(f)) {
    if (marker == 0xC0) {
      sawSof = true;
      EXPECT_EQ(s[9], 3);        // components
      EXPECT_EQ(s[11], 0x22);    // 16 x 16 MCUs: luma sampled 2 x 2
      EXPECT_EQ(s[14], 0x11);
    }
    if (marker == 0xDB && !sawDqt) {
      sawDqt = true;
      // Quality 230: scale (256 - 230) x 2 = 52; luma DC (16 x 52) >> 8 = 3.
      EXPECT_EQ(s[5], 3);
    }
  }
  EXPECT_TRUE(sawSof);
  EXPECT_TRUE(sawDqt);
#ifdef TAV_HAVE_LIBJPEG
  int w = 0, h = 0;
  const Bytes px = decodeJpeg(f, &w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 32);
#endif
}

TEST_F(Save, SaveJpegRefusesUnknownFormatsAndShortArrays) {
  const std::string path = dir_ + "/tav_refused.jpg";
  std::remove(path.c_str());
  EXPECT_EQ(static_cast<uint32_t>(callInt("nativeSaveJpeg", kSaveJpeg, o_->obj, str(path), bytes(64 * 32 * 4),
                                          str("BGRA8888"), 64, 32, static_cast<jshort>(1))),
            0x80000010u);
  EXPECT_EQ(static_cast<uint32_t>(callInt("nativeSaveJpeg", kSaveJpeg, o_->obj, str(path), bytes(64 * 32 * 3 - 1),
                                          str("RGB888"), 64, 32, static_cast<jshort>(1))),
            0x80000001u);
  EXPECT_TRUE(readFile(path).empty());
}

TEST_F(Save, ShortResultArraysAreRefusedBeforeAnyWork) {
  standIn().corners[2] = 1.0;
  std::copy_n(std::vector<int32_t>{0, 0, 64, 32}.begin(), 4, standIn().rectOut);
  standIn().calls.clear();
  EXPECT_EQ(static_cast<uint32_t>(
                callInt("nativeCreateOutputImage", kCreate, o_->obj, 0, 0, 64, 32, nullptr, ints(3), JNI_FALSE)),
            0x80000001u);
  EXPECT_EQ(static_cast<uint32_t>(callInt("nativeSaveOutputJpeg", kSaveOutput, o_->obj, str(dir_ + "/s.jpg"), 0, 0,
                                          64, 32, static_cast<jshort>(1), ints(0), str("a"), str("b"), JNI_TRUE)),
            0x80000001u);
  EXPECT_TRUE(standIn().calls.empty());
  ASSERT_EQ(callInt("nativeCreateOutputImage", kCreate, o_->obj, 0, 0, 64, 32, nullptr, ints(4), JNI_FALSE), 0);
  EXPECT_EQ(static_cast<uint32_t>(callInt("nativeSaveCreatedOutputImage", kSaveCreated, o_->obj, str(dir_ + "/s.jpg"),
                                          static_cast<jshort>(1), ints(0), str("a"), str("b"), JNI_TRUE, nullptr)),
            0x80000001u);
}

TEST_F(Save, AFullDiskIsNoSuccess) {
  FILE* probe = std::fopen("/dev/full", "wb");
  if (probe == nullptr) GTEST_SKIP() << "no /dev/full";
  std::fclose(probe);
  const uint32_t s = static_cast<uint32_t>(callInt("nativeSaveJpeg", kSaveJpeg, o_->obj, str("/dev/full"),
                                                   bytes(64 * 32 * 3), str("RGB888"), 64, 32, static_cast<jshort>(1)));
  EXPECT_NE(s & 0x80000008u, 0u) << std::hex << s;
}

TEST_F(Save, SavingCreatedOutputNeedsOneAndALiveInterface) {
  jintArray size = ints(1);
  EXPECT_EQ(static_cast<uint32_t>(callInt("nativeSaveCreatedOutputImage", kSaveCreated, o_->obj,
                                          str(dir_ + "/x.jpg"), static_cast<jshort>(1), size, str("a"), str("b"),
                                          JNI_TRUE, nullptr)),
            0x80000002u);
  standIn().corners[0] = -1.0;
  standIn().corners[2] = 1.0;
  std::copy_n(std::vector<int32_t>{0, 0, 200, 100}.begin(), 4, standIn().rectOut);
  ASSERT_EQ(callInt("nativeCreateOutputImage", kCreate, o_->obj, 0, 0, 200, 100, nullptr, ints(4), JNI_FALSE), 0);
  ASSERT_EQ(callInt("nativeFinish", "(J)I", o_->obj), 0);
  EXPECT_EQ(static_cast<uint32_t>(callInt("nativeSaveCreatedOutputImage", kSaveCreated, o_->obj,
                                          str(dir_ + "/x.jpg"), static_cast<jshort>(1), size, str("a"), str("b"),
                                          JNI_TRUE, nullptr)),
            0x80000002u);
}

TEST_F(Save, CreatedOutputIsEvenedCroppedToOneTurnAndReportsProgress) {
  const int32_t L = 100, T = 50, R = 1100, B = 250;  // 1000 x 200 requested
  // Rendered valid area with odd edges.
  std::copy_n(std::vector<int32_t>{3, 5, 991, 197}.begin(), 4, standIn().rectOut);
  // One turn of 600.6 pixels: d = 1000 x 2 pi / 600.6.
  standIn().corners[0] = 0.0;
  standIn().corners[2] = 1000.0 * 2.0 * M_PI / 600.6;
  standIn().progress = {0, 100, 16384, 30000, 32768};
  jobject receiver = newObject("Progress");
  env->SetBooleanField(receiver, env->GetFieldID(env->GetObjectClass(receiver), "throwOnce", "Z"), JNI_TRUE);
  jintArray crop = ints(4);
  ASSERT_EQ(callInt("nativeCreateOutputImage", kCreate, o_->obj, L, T, R, B, receiver, crop, JNI_FALSE), 0);
  // Width of a turn 600 (even) below 1000: cut from the left edge; the
  // half-turn height 300 is above 200: the evened rows stay.
  EXPECT_EQ(read(crop), (std::vector<jint>{0, 6, 600, 196}));
  const CreatedOutputImage* c = native(o_->obj)->created;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->crop[0], 100);
  EXPECT_EQ(c->crop[1], 56);
  EXPECT_EQ(c->crop[2], 700);
  EXPECT_EQ(c->crop[3], 246);
  EXPECT_EQ(c->picture.width, 600u);
  EXPECT_EQ(c->picture.height, 190u);
  EXPECT_EQ(c->picture.pitch0, 3000u);
  EXPECT_EQ(static_cast<uint8_t*>(c->picture.plane0) - c->pixels, 6 * 3000);
  EXPECT_EQ(standIn().of(TAV_SLOT(getRectLocation)).back().args[1], "100,50,1100,250");
  // Every value reached Java in order although the first call threw.
  jintArray values = static_cast<jintArray>(
      env->GetObjectField(receiver, env->GetFieldID(env->GetObjectClass(receiver), "values", "[I")));
  const jint count = env->GetIntField(receiver, env->GetFieldID(env->GetObjectClass(receiver), "count", "I"));
  ASSERT_EQ(count, 5);
  const std::vector<jint> v = read(values);
  EXPECT_EQ(std::vector<jint>(v.begin(), v.begin() + 5), (std::vector<jint>{0, 100, 16384, 30000, 32768}));

  // Kept whole: the evened valid area.
  ASSERT_EQ(callInt("nativeCreateOutputImage", kCreate, o_->obj, L, T, R, B, nullptr, crop, JNI_TRUE), 0);
  EXPECT_EQ(read(crop), (std::vector<jint>{4, 6, 604, 196}));
  // A render failure leaves no created output.
  standIn().status = 0x80000002u;
  EXPECT_EQ(static_cast<uint32_t>(callInt("nativeCreateOutputImage", kCreate, o_->obj, L, T, R, B, nullptr, crop,
                                          JNI_TRUE)),
            0x80000002u);
  EXPECT_EQ(native(o_->obj)->created, nullptr);
  // Corners without extent are refused instead of dividing by zero.
  standIn().status = 0;
  standIn().corners[2] = standIn().corners[0];
  EXPECT_EQ(static_cast<uint32_t>(callInt("nativeCreateOutputImage", kCreate, o_->obj, L, T, R, B, nullptr, crop,
                                          JNI_TRUE)),
            0x80000002u);
}

jobject rationals(JNIEnv* env, std::initializer_list<std::pair<jint, jint>> values) {
  jclass c = env->FindClass("com/dvx/android/korvellix/ostrivex/core/TavrelImageStitcher$Rational");
  jmethodID init = env->GetMethodID(c, "<init>", "(II)V");
  jobjectArray a = env->NewObjectArray(static_cast<jsize>(values.size()), c, nullptr);
  jsize i = 0;
  for (const auto& [n, d] : values) env->SetObjectArrayElement(a, i++, env->NewObject(c, init, n, d));
  return a;
}

TEST_F(Save, CreatedOutputSavesWithExifGpsAndSegmentsInOrder) {
  standIn().corners[0] = -1.0;
  standIn().corners[2] = 1.0;  // one turn far wider than the picture
  std::copy_n(std::vector<int32_t>{0, 0, 320, 160}.begin(), 4, standIn().rectOut);
  ASSERT_EQ(callInt("nativeCreateOutputImage", kCreate, o_->obj, 40, 20, 360, 180, nullptr, ints(4), JNI_FALSE), 0);
  jobject exif = newObject("ExifData");
  setInt(exif, "ImageWidth", 320);
  setInt(exif, "ImageHeight", 160);
  setInt(exif, "ColorSpace", 1);
  setString(exif, "Maker", nullptr);
  setString(exif, "Model", "Tavrel \xc3\xa9 Cam");
  setString(exif, "Software", "tavrel");
  setString(exif, "DateTime", "2026:12:31 12:00:00");
  setString(exif, "DateTimeOriginal", "2026:12:31 11:59:00");
  setString(exif, "DateTimeDigitized", "2026:12:31 11:59:30");
  setString(exif, "ImageUniqueID", "0123456789abcdef");
  setString(exif, "GPSLatitudeRef", "N");
  setString(exif, "GPSLongitudeRef", "E");
  const char* bsig = "[B";
  setObject(exif, "ExifVersion", bsig, bytes(Bytes{'0', '2', '3', '0'}));
  setObject(exif, "GPSVersionID", bsig, bytes(Bytes{2, 2, 0, 0}));
  setObject(exif, "GPSAltitudeRef", bsig, bytes(Bytes{0}));
  setObject(exif, "MaxApertureValue", kRationals, rationals(env, {{169, 100}}));
  setObject(exif, "FocalLength", kRationals, rationals(env, {{430, 100}}));
  setObject(exif, "GPSLatitude", kRationals, rationals(env, {{35, 1}, {39, 1}, {1234, 100}}));
  setObject(exif, "GPSLongitude", kRationals, rationals(env, {{139, 1}, {44, 1}, {5678, 100}}));
  setObject(exif, "GPSAltitude", kRationals, rationals(env, {{405, 10}}));
  const std::string path = dir_ + "/tav_created.jpg";
  jintArray size = ints(1);
  ASSERT_EQ(callInt("nativeSaveCreatedOutputImage", kSaveCreated, o_->obj, str(path), static_cast<jshort>(1), size,
                    str("2026:12:31 11:59:00"), str("2026:12:31 12:00:00"), JNI_TRUE, exif),
            0);
  const Bytes f = readFile(path);
  EXPECT_EQ(read(size)[0], static_cast<jint>(f.size()));
  const auto segs = segments(f);
  ASSERT_GE(segs.size(), 3u);
  EXPECT_EQ(segs[0].first, 0xE1);
  EXPECT_EQ(0, std::memcmp(segs[0].second.data() + 4, "Exif", 4));
  EXPECT_EQ(segs[1].second, fakeApp9());
  EXPECT_EQ(segs[2].second, fakeXmp());
  EXPECT_EQ(standIn().of(TAV_SLOT(getPostviewData)).back().args[2], "40,20,360,180");
  const std::string tags = exiftool("-G1 -s -a -Orientation# -Make -Model -ImageWidth -ImageHeight -ExifVersion "
                                    "-ColorSpace# -FocalLength# -ImageUniqueID -GPSVersionID -GPSLatitude# "
                                    "-GPSLongitudeRef -GPSAltitude# -XMP-GPano:all " + path);
  if (tags.find("not found") != std::string::npos || tags.empty()) GTEST_SKIP() << "exiftool missing";
  EXPECT_EQ(tags.find("Make"), std::string::npos) << tags;  // null maker: no tag
  for (const char* want :
       {"[IFD0]          Orientation                     : 1", "[IFD0]          Model                           : "
                                                                "Tavrel \xc3\xa9 Cam",
        "[ExifIFD]       ExifVersion                     : 0230", "[ExifIFD]       ColorSpace                      : 1",
        "[ExifIFD]       FocalLength                     : 4.3", "[ExifIFD]       ImageUniqueID                   : "
                                                                  "0123456789abcdef",
        "[GPS]           GPSVersionID                    : 2.2.0.0", "[GPS]           GPSLongitudeRef                 : "
                                                                      "East",
        "[GPS]           GPSAltitude                     : 40.5", "[XMP-GPano]     ProjectionType"})
    EXPECT_NE(tags.find(want), std::string::npos) << want << "\n" << tags;
  // Only minor remarks (our APP9 is unknown to exiftool) and the tags this
  // system does not write: no error, no other warning.
  const std::string validate = exiftool("-validate -warning -error -a " + path);
  for (size_t p = validate.find("Warning"); p != std::string::npos; p = validate.find("Warning", p + 1)) {
    const std::string line = validate.substr(p, validate.find('\n', p) - p);
    const bool known = line.find("[minor]") != std::string::npos || line.find("Missing required") != std::string::npos ||
                       line.find("Warnings (") != std::string::npos;
    EXPECT_TRUE(known) << line;
  }
  EXPECT_EQ(validate.find("Error"), std::string::npos) << validate;

  // Without a latitude no GPS tag at all.
  setObject(exif, "GPSLatitude", kRationals, nullptr);
  ASSERT_EQ(callInt("nativeSaveCreatedOutputImage", kSaveCreated, o_->obj, str(path), static_cast<jshort>(3), size,
                    str("a"), str("b"), JNI_FALSE, exif),
            0);
  const std::string noGps = exiftool("-G1 -s -a -gps:all -Orientation# " + path);
  EXPECT_EQ(noGps.find("[GPS]"), std::string::npos) << noGps;
  EXPECT_NE(noGps.find("Orientation                     : 3"), std::string::npos) << noGps;
  EXPECT_EQ(segments(readFile(path)).size() >= 2 && segments(readFile(path))[2].first == 0xE1 &&
                segments(readFile(path))[2].second == fakeXmp(),
            false);  // XMP not asked for: APP9 only
}

TEST_F(Save, SaveOutputEncodesTheValidAreaWhereTheMetadataSaysItStarts) {
  // The rendered valid area starts at (8, 4) of the picture.
  std::copy_n(std::vector<int32_t>{8, 4, 200, 100}.begin(), 4, standIn().rectOut);
  standIn().corners[0] = 0.0;
  standIn().corners[2] = 192.0 * 2.0 * M_PI / 128.4;  // one turn of 128 pixels
  standIn().galleryStatus = 0x80000001u;              // the XMP writer refuses
  const std::string path = dir_ + "/tav_output.jpg";
  jintArray size = ints(1);
  ASSERT_EQ(callInt("nativeSaveOutputJpeg", kSaveOutput, o_->obj, str(path), 0, 0, 200, 100, static_cast<jshort>(1),
                    size, str("a"), str("b"), JNI_TRUE),
            0);
  EXPECT_EQ(standIn().of(TAV_SLOT(getPostviewData)).back().args[2], "8,4,136,68");
  const Bytes f = readFile(path);
  const auto segs = segments(f);
  ASSERT_GE(segs.size(), 2u);
  EXPECT_EQ(segs[1].second, fakeApp9());
  for (const auto& s : segs) EXPECT_NE(s.second, fakeXmp());
#ifdef TAV_HAVE_LIBJPEG
  int w = 0, h = 0;
  const Bytes px = decodeJpeg(f, &w, &h);
  ASSERT_EQ(w, 128);
  ASSERT_EQ(h, 64);  // half a turn
  // The top-left pixel is picture pixel (8, 4) of the gradient.
  EXPECT_NEAR(px[0], 8, 5);
  EXPECT_NEAR(px[1], 4, 5);
  EXPECT_NEAR(px[(10 * 128 + 50) * 3], 58, 5);
#endif
}

}  // namespace
