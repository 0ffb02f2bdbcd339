// Pinned digests of whole-picture decodes of a real photograph (the Path
// wallpaper as Debian ships it) in the main output formats at every scale:
// the decoder's fast paths may change how output is produced, never a byte of
// it, also where the data is damaged. The same digests hold on x86-64 and
// ARM64.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "jpeg/base/tav_qjx_image.h"
#include "jpeg/codec/io/tav_qjx_istream_memory.h"
#include "jpeg/codec/decode/tav_qjx_jpeg_dec.h"

namespace {

const char *kPhoto = "/usr/share/wallpapers/Path/contents/images/2560x1600.jpg";

std::vector<uint8_t> readFile(const char *path) {
  std::vector<uint8_t> data;
  FILE *fp = std::fopen(path, "rb");
  if (!fp) return data;
  uint8_t buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, fp)) > 0;) data.insert(data.end(), buf, buf + n);
  std::fclose(fp);
  return data;
}

// FNV-1a over the image's rows (its planes as laid out by the image record).
uint64_t digest(const tav_qjx_Image &img) {
  uint64_t h = 1469598103934665603ull;
  auto add = [&](const uint8_t *p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  };
  add(img.plane0, size_t(img.pitch0) * img.allocHeight);
  if (img.plane1) add(img.plane1, size_t(img.pitch1) * ((img.format == TAV_QJX_YUV420_PLANAR ||
                                                          img.format == TAV_QJX_YUV420_SEMIPLANAR)
                                                             ? (img.allocHeight + 1) / 2
                                                             : img.allocHeight));
  if (img.plane2) add(img.plane2, size_t(img.pitch2) * (img.format == TAV_QJX_YUV420_PLANAR
                                                             ? (img.allocHeight + 1) / 2
                                                             : img.allocHeight));
  return h;
}

// FNV-1a over the picture's own samples (the padding past its width and
// height left out): RGB888 or YUV 4:2:0 planar.
uint64_t pictureDigest(const tav_qjx_Image &img) {
  uint64_t h = 1469598103934665603ull;
  auto add = [&](const uint8_t *p, uint32_t pitch, uint32_t bytes, uint32_t rows) {
    for (uint32_t y = 0; y < rows; ++y)
      for (uint32_t x = 0; x < bytes; ++x) h = (h ^ p[size_t(y) * pitch + x]) * 1099511628211ull;
  };
  if (img.format == TAV_QJX_RGB888) {
    add(img.plane0, img.pitch0, 3 * uint32_t(img.width), uint32_t(img.height));
  } else {
    add(img.plane0, img.pitch0, uint32_t(img.width), uint32_t(img.height));
    add(img.plane1, img.pitch1, uint32_t(img.width + 1) / 2, uint32_t(img.height + 1) / 2);
    add(img.plane2, img.pitch2, uint32_t(img.width + 1) / 2, uint32_t(img.height + 1) / 2);
  }
  return h;
}

// One decoder over memory for whole-picture decodes.
struct Session {
  tav_qjx_Environment env;
  tav_qjx_IStreamMemory mem;
  tav_qjx_JpegDec dec;
  tav_qjx_Image img;
  Session() {
    tav_qjx_construct_Environment(&env, nullptr, 0);
    tav_qjx_construct_IStreamMemory(&mem, &env);
    tav_qjx_construct_JpegDec(&dec, &env);
    tav_qjx_construct_Image(&img, &env);
    EXPECT_EQ(0u, tav_qjx_JpegDec_init(&dec, 16, 16));
  }
  ~Session() {
    tav_qjx_Image_init(&img, 0, 0, nullptr, 255);
    tav_qjx_destruct_JpegDec(&dec);
  }
  // The whole picture into img; *status: the read's, *fails: the scans'
  // fails-to-read flags (scan 0 in the top bit used). fill >= 0: the image's
  // planes hold that byte before the read.
  void decode(const std::vector<uint8_t> &jpeg, uint32_t format, uint32_t scale, tav_qjx_Status *status,
              uint32_t *fails, int fill = -1) {
    tav_qjx_IStreamMemory_setMemory(&mem, jpeg.data(), jpeg.data() + jpeg.size());
    ASSERT_EQ(0u, tav_qjx_JpegDec_header(&dec, &mem.head));
    tav_qjx_JpegDec_moveToScanHead(&dec);
    ASSERT_EQ(0u, tav_qjx_JpegDec_begin(&dec, format, scale, 0));
    ASSERT_EQ(0u, tav_qjx_Image_init(&img, dec.outputWidth, dec.outputHeight, nullptr, format));
    if (fill >= 0)
      for (int p = 0; p < 3; ++p)
        if (plane(p) != nullptr) std::memset(plane(p), fill, planeBytes(p));
    *status = tav_qjx_JpegDec_read(&dec, &img, 0, 0);
    *fails = 0;
    for (int32_t i = 0; i < dec.scanUsed; ++i) *fails = *fails << 1 | (dec.scanPool[i].failsToRead != 0 ? 1u : 0u);
    tav_qjx_JpegDec_end(&dec);
  }
  uint8_t *plane(int p) const { return p == 0 ? img.plane0 : p == 1 ? img.plane1 : img.plane2; }
  // The bytes of plane p: its pitch times its rows (half the rows for the
  // chroma of 4:2:0 layouts).
  size_t planeBytes(int p) const {
    const bool half = p > 0 && (img.format == TAV_QJX_YUV420_PLANAR || img.format == TAV_QJX_YUV420_SEMIPLANAR);
    const uint32_t pitch = p == 0 ? img.pitch0 : p == 1 ? img.pitch1 : img.pitch2;
    return size_t(pitch) * (half ? (img.allocHeight + 1) / 2 : img.allocHeight);
  }
};

// The photograph as it is (baseline) and recoded losslessly to a progressive
// file by jpegtran (the same coefficients, so the same pixels).
class OutputChecksum : public ::testing::TestWithParam<bool> {};

TEST_P(OutputChecksum, PhotographDecodesUnchanged) {
  std::vector<uint8_t> jpeg = readFile(kPhoto);
  if (jpeg.empty()) GTEST_SKIP() << kPhoto << " is missing (Debian plasma-workspace-wallpapers)";
  if (GetParam()) {
    const std::string out = std::string(TAV_BINARY_DIR) + "/output_checksum_progressive.jpg";
    const std::string cmd = std::string("jpegtran -progressive -outfile ") + out + " " + kPhoto;
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "jpegtran is missing";
    jpeg = readFile(out.c_str());
    ASSERT_FALSE(jpeg.empty());
  }
  struct Case {
    uint32_t format;
    uint64_t digest[4];  // by scale 1/1 .. 1/8
  };
  const Case cases[] = {
      {TAV_QJX_RGB888,
       {0x3d0361e4edabe8c8ull, 0x4431e5182a82d185ull,
        0xdade26a3e9f384ecull, 0x5b21558afda3b2c4ull}},
      {TAV_QJX_RGB565,
       {0x35c08f285b4ee644ull, 0x7fd4600d9b63fdb3ull,
        0xa9ef33a76dc67138ull, 0x1f0cb2c9c411779cull}},
      {TAV_QJX_RGBA8888,
       {0x5848eb8f0ccfea64ull, 0x5b0f938959fdcb07ull,
        0x18c774c8a1451d68ull, 0xc23a371f8a878d32ull}},
      {TAV_QJX_YUV420_PLANAR,
       {0x8288c0b3e2c57892ull, 0x00663cf5dcf31e74ull,
        0xb555f0d7aed7ed0eull, 0x8f69f2e12cf5bc2aull}},
      {TAV_QJX_YUV420_SEMIPLANAR,
       {0xc287c33da545c3c0ull, 0xeca53901b8483718ull,
        0xd1839986a1ab5d5eull, 0xea77903c02270022ull}},
      {TAV_QJX_YUV422_YUYV,
       {0xcdf6c8415f99d8ddull, 0x78544d330ed3aef0ull,
        0xa2e3c1ec7c2d1821ull, 0xcd7db30dc47d948cull}},
      {TAV_QJX_YUV444_YUV,
       {0x77ad5350e047f4d3ull, 0xd1f809aa1a273fa1ull,
        0xc5757ed7857f987eull, 0xa37437f6de0693c3ull}},
  };
  Session s;
  for (const Case &c : cases)
    for (uint32_t scale = 0; scale < 4; ++scale) {
      tav_qjx_Status st;
      uint32_t fails;
      s.decode(jpeg, c.format, scale, &st, &fails);
      ASSERT_EQ(0u, st & 0x80000000u);
      const uint64_t d = digest(s.img);
      EXPECT_EQ(c.digest[scale], d) << "format " << c.format << " scale " << scale;
    }
}

INSTANTIATE_TEST_SUITE_P(BaselineAndProgressive, OutputChecksum, ::testing::Bool());

// Progressive crops of two photographs, 4:2:0 and 4:4:4 (with and without
// restart intervals), cut short or with bytes of their scans overwritten: the
// pixels and the status of every decode (RGB and YUV 4:2:0, every scale) are
// pinned, so that damaged data keeps taking the same course through the scans.
// Only the picture is compared, not the padding past it.
TEST(OutputChecksum, DamagedProgressiveDecodesUnchanged) {
  const char *k420 = "/usr/share/wallpapers/BytheWater/contents/images/1280x1024.jpg";
  if (readFile(kPhoto).empty() || readFile(k420).empty())
    GTEST_SKIP() << "the Path or BytheWater wallpaper is missing (Debian plasma-workspace-wallpapers)";
  struct Damage {
    const char *name;
    const char *source;
    const char *args;     // jpegtran
    uint32_t keepTenths;  // of the file kept; 10: all
    uint32_t overwrite;   // bytes overwritten, spread over the second half
    uint64_t digest;
  };
  const Damage cases[] = {
      {"4:2:0, cut in the first scans", k420, "", 2, 0, 0xa9aa2747d197df99ull},
      {"4:2:0, cut in the refinement scans", k420, "", 7, 0, 0x3d9db700c5607daaull},
      {"4:2:0, cut near the end", k420, "", 9, 0, 0x45cd7ea6f40f75c3ull},
      {"4:2:0, bytes overwritten", k420, "", 10, 6, 0xc39b695f6676c02aull},
      {"4:2:0, restarts, cut", k420, "-restart 3", 6, 0, 0x7f133d763b3f19d3ull},
      {"4:2:0, restarts, bytes overwritten", k420, "-restart 3", 10, 6, 0xe5f3a99e2c160567ull},
      {"4:4:4, cut in the refinement scans", kPhoto, "", 7, 0, 0x1fc2f17acaceb5e3ull},
      {"4:4:4, bytes overwritten", kPhoto, "", 10, 6, 0xe9cc2b84723c4a21ull},
  };
  Session s;
  for (const Damage &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = std::string(TAV_BINARY_DIR) + "/output_checksum_damaged.jpg";
    const std::string cmd = std::string("jpegtran -progressive -crop 712x536+328+200 ") + c.args + " -outfile " + out +
                            " " + c.source;
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "jpegtran is missing";
    std::vector<uint8_t> jpeg = readFile(out.c_str());
    ASSERT_GT(jpeg.size(), 10000u);
    jpeg.resize(jpeg.size() * c.keepTenths / 10);
    for (uint32_t i = 0; i < c.overwrite; ++i) jpeg[jpeg.size() / 2 + i * jpeg.size() / 13] ^= 0x5A;
    uint64_t h = 1469598103934665603ull;
    for (const uint32_t format : {TAV_QJX_RGB888, TAV_QJX_YUV420_PLANAR})
      for (uint32_t scale = 0; scale < 4; ++scale) {
        tav_qjx_Status st;
        uint32_t fails;
        s.decode(jpeg, format, scale, &st, &fails);
        h = (h ^ pictureDigest(s.img) ^ st ^ (uint64_t(fails) << 32)) * 1099511628211ull;
      }
    EXPECT_EQ(c.digest, h) << std::hex << "0x" << h;
  }
}

// At 1/8 a 4:4:4 picture's MCUs are single pixels: with an odd width and
// height, the subsampled YUV layouts' padding column and row (which complete
// the last chroma pair and row pair) are written all the same, so that no
// byte of the image keeps what its memory held before (the last column's Cr
// was left so).
TEST(OutputChecksum, EighthScaleOddPicturesWriteEveryByte) {
  if (readFile(kPhoto).empty()) GTEST_SKIP() << kPhoto << " is missing (Debian plasma-workspace-wallpapers)";
  Session s;
  for (const char *args : {"", "-progressive"}) {
    const std::string out = std::string(TAV_BINARY_DIR) + "/output_checksum_odd.jpg";
    const std::string cmd =
        std::string("jpegtran -crop 712x536+328+200 ") + args + " -outfile " + out + " " + kPhoto;
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "jpegtran is missing";
    const std::vector<uint8_t> jpeg = readFile(out.c_str());
    for (const uint32_t format : {TAV_QJX_YUV420_PLANAR, TAV_QJX_YUV420_SEMIPLANAR, TAV_QJX_YUV422_PLANAR,
                                  TAV_QJX_YUV422_SEMIPLANAR, TAV_QJX_YUV422_YUYV}) {
      SCOPED_TRACE(std::string(args) + " format " + std::to_string(format));
      std::vector<uint8_t> planes[2][3];
      for (int fill = 0; fill < 2; ++fill) {
        tav_qjx_Status st;
        uint32_t fails;
        s.decode(jpeg, format, 3, &st, &fails, fill * 255);
        ASSERT_EQ(0u, st & 0x80000000u);
        ASSERT_EQ(89, s.img.width);
        ASSERT_EQ(67, s.img.height);
        for (int p = 0; p < 3; ++p)
          if (s.plane(p) != nullptr) planes[fill][p].assign(s.plane(p), s.plane(p) + s.planeBytes(p));
      }
      for (int p = 0; p < 3; ++p) EXPECT_EQ(planes[0][p], planes[1][p]) << "plane " << p;
    }
  }
}

}  // namespace
