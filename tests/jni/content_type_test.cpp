// Content sniffing of JPEG headers: marked APP9, GPano XMP, Exif skipping and
// bounded reads at every length.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "jni/tav_jni_jpeg.h"
#include "jni_testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;
const std::string kNs = "http://ns.google.com/photos/1.0/panorama/";

// Builds one JPEG segment. The big-endian length covers itself and the payload but not the marker:
// 43 payload bytes give 45, stored as 00 2D. The payload may have at most 65533 bytes, or the
// length no longer fits 16 bits.
Bytes segment(uint8_t marker, const Bytes& payload) {
  Bytes s = {0xFF, marker, static_cast<uint8_t>((payload.size() + 2) >> 8),
             static_cast<uint8_t>(payload.size() + 2)};
  s.insert(s.end(), payload.begin(), payload.end());
  return s;
}
Bytes text(const std::string& t) { return Bytes(t.begin(), t.end()); }
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes r;
  for (const Bytes& p : parts) r.insert(r.end(), p.begin(), p.end());
  return r;
}
const Bytes kSoi = {0xFF, 0xD8}, kDqt = {0xFF, 0xDB, 0x00, 0x04, 0x00, 0x00}, kSos = {0xFF, 0xDA, 0x00, 0x02};

Bytes app9() {
  // The mark stands at the very start of the payload; the rest is filler up to 43 bytes.
  Bytes p = text("KVXR");
  p.resize(43, 0x11);
  return segment(0xE9, p);
}
Bytes xmp(const std::string& prefix = "http://ns.adobe.com/xap/1.0/\0") {
  return segment(0xE1, cat({text(prefix), text("<x:xmpmeta xmlns:GPano=\"" + kNs + "\"/>")}));
}

int32_t type(const Bytes& b) {
  // Starting from -1, which is no content type, shows up a call that leaves the result unwritten.
  int32_t t = -1;
  getContentType(b.data(), static_cast<int64_t>(b.size()), &t);
  return t;
}

TEST(ContentType, TypesOfHeaders) {
  const Bytes a9 = app9();
  ASSERT_EQ(a9[2], 0x00);
  ASSERT_EQ(a9[3], 0x2D);
  // The explicit length 6 keeps the two zero bytes of the Exif header, which would otherwise end
  // the string early.
  const Bytes exifWithNs = segment(0xE1, cat({text(std::string("Exif\0\0", 6)), text(kNs), Bytes(8, 0)}));
  // A marked APP9 wins even behind the XMP. The one running past the data declares 64 bytes while
  // only 12 follow its length field, so its mark must not count.
  const struct {
    const char* name;
    Bytes bytes;
    int32_t type;
  } cases[] = {
      {"marked APP9", cat({kSoi, a9, kDqt}), 1},
      {"GPano XMP", cat({kSoi, xmp(), kSos}), 2},
      {"XMP then marked APP9", cat({kSoi, xmp(), a9, kDqt}), 1},
      {"namespace inside Exif", cat({kSoi, exifWithNs, kDqt}), 0},
      {"APP9 without mark", cat({kSoi, segment(0xE9, Bytes(43, 0x22)), kDqt}), 0},
      {"APP9 running past the data", cat({kSoi, Bytes{0xFF, 0xE9, 0x00, 0x40}, text("KVXR"), Bytes(8, 0)}), 0},
      {"plain", cat({kSoi, segment(0xE0, text("JFIF")), kDqt}), 0},
      {"marker only", kSoi, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(type(c.bytes), c.type) << c.name;
}

// Every prefix of a header ending exactly at a page end: no read past it.
TEST(ContentType, EveryTruncationStaysInsideTheData) {
  const Bytes full = cat({kSoi, xmp(), app9(), kDqt});
  const size_t xmpEnd = kSoi.size() + xmp().size(), app9End = xmpEnd + app9().size();
  const long page = sysconf(_SC_PAGESIZE);
  auto* map = static_cast<uint8_t*>(
      mmap(nullptr, static_cast<size_t>(2 * page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(map, MAP_FAILED);
  // The second page allows no access, so a read even one byte past the data crashes the test.
  ASSERT_EQ(mprotect(map + page, static_cast<size_t>(page), PROT_NONE), 0);
  for (size_t n = 0; n <= full.size(); ++n) {
    // The data ends exactly at the page end; with n = 0 the pointer is already on the forbidden
    // page, so nothing at all may be read. The header has to fit in one page.
    uint8_t* at = map + page - n;
    std::memcpy(at, full.data(), n);
    int32_t t = -1;
    getContentType(at, static_cast<int64_t>(n), &t);
    // A segment counts once it ends inside the data.
    EXPECT_EQ(t, n > app9End ? 1 : n > xmpEnd ? 2 : 0) << n;
  }
  munmap(map, static_cast<size_t>(2 * page));
}

TEST(ContentType, FromJavaFileAndArray) {
  TAV_NEED_JVM();
  using namespace tavtest;
  const Bytes b = cat({kSoi, app9(), kDqt});
  EXPECT_EQ(callStaticInt("nativeGetContentTypeFromData", "([B)I", bytes(b)), 1);
  // An empty array and a null one both count as plain data, type 0.
  EXPECT_EQ(callStaticInt("nativeGetContentTypeFromData", "([B)I", bytes(Bytes{})), 0);
  EXPECT_EQ(callStaticInt("nativeGetContentTypeFromData", "([B)I", nullptr), 0);
  const std::string dir = ::testing::TempDir();
  const std::string path = dir + "/tav_ct.jpg", empty = dir + "/tav_ct_empty.jpg";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
  // Leaves a file of zero bytes; like the missing file below, it must give 0 and not an error.
  std::fclose(std::fopen(empty.c_str(), "wb"));
  const char* sig = "(Ljava/lang/String;)I";
  EXPECT_EQ(callStaticInt("nativeGetContentTypeFromFile", sig, str(path)), 1);
  EXPECT_EQ(callStaticInt("nativeGetContentTypeFromFile", sig, str(empty)), 0);
  EXPECT_EQ(callStaticInt("nativeGetContentTypeFromFile", sig, str(dir + "/missing.jpg")), 0);
}

TEST(ScaleSnapping, SnapsToPowersOfTwo) {
  // Values go up to the next power of two, never below 0.125: 0.3 becomes 0.5, while 0.25 stays.
  // These powers are exact in a double, so plain equality holds.
  const struct {
    double in, out;
  } cases[] = {{0.6, 1.0}, {0.5, 0.5}, {0.3, 0.5}, {0.25, 0.25}, {0.2, 0.25}, {0.125, 0.125}, {0.01, 0.125}};
  for (const auto& c : cases) EXPECT_EQ(tav_jni_snapScale(c.in), c.out) << c.in;
}

}  // namespace
