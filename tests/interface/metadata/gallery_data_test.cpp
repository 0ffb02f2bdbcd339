// XMP GPano packet, full-panorama size and gallery geometry. The packet is
// checked byte for byte on one example, and read by exiftool and xmllint from
// a JPEG (made with cjpeg) that carries it; djpeg must still decode that file.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "interface/metadata/tav_gallery_data.h"
#include "support/tool_testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The two dates differ in their last digit, so a packet with first and last swapped fails the byte
// comparison.
const char *kDate1 = "2026:12:31 10:00:00", *kDate2 = "2026:12:31 10:00:09";

// rect holds left, top, right and bottom in pixels from the panorama's centre. With a full size of
// 4352 x 2176 the crop therefore starts at 2176 - 1000 = 1176 and 1088 - 200 = 888 and measures
// 2000 x 400. The dates are bare pointers, so a string put there must outlive the packet call.
tav_GalleryPacketInfo exampleInfo() {
  tav_GalleryPacketInfo p{};
  p.frames = 3;
  EXPECT_EQ(tav_GalleryData_fullPanoSize(640, 480, 60.0, &p.fullWidth, &p.fullHeight), 0u);
  p.rect[0] = -1000;
  p.rect[1] = -200;
  p.rect[2] = 1000;
  p.rect[3] = 200;
  p.heading = 12.34;
  p.firstDate = kDate1;
  p.lastDate = kDate2;
  return p;
}

// Returns the written bytes, or an empty string when the writer refuses. size goes in as the
// capacity and comes back as the packet's length. The 64 filler bytes behind the capacity must
// survive a refusal as well as a success.
std::string packet(const tav_GalleryPacketInfo &p, uint32_t *status = nullptr, int32_t capacity = 4096) {
  std::string buf(static_cast<size_t>(capacity) + 64, '\x55');
  int32_t size = capacity;
  const uint32_t st = tav_GalleryData_writePacket(reinterpret_cast<uint8_t *>(&buf[0]), &size, &p);
  if (status != nullptr) *status = st;
  EXPECT_EQ(buf.substr(static_cast<size_t>(capacity)), std::string(64, '\x55'));  // nothing past the capacity
  return st == 0 ? buf.substr(0, static_cast<size_t>(size)) : std::string();
}

// The property values of a packet, by name.
std::map<std::string, std::string> properties(const std::string &xmp) {
  std::map<std::string, std::string> m;
  // The namespace declaration has an equals sign after GPano, not a colon, so this search passes
  // over it.
  for (size_t at = xmp.find("GPano:"); at != std::string::npos; at = xmp.find("GPano:", at + 1)) {
    const size_t eq = xmp.find("=\"", at), end = xmp.find('"', eq + 2);
    // A name whose value does not open on the same line is skipped; otherwise it would be paired
    // with the value of a later property.
    if (eq == std::string::npos || xmp.find('\n', at) < eq) continue;
    // 6 is the length of the prefix with its colon, and eq + 2 steps over the equals sign and the
    // opening quote. Values keep their XML escapes.
    m[xmp.substr(at + 6, eq - at - 6)] = xmp.substr(eq + 2, end - eq - 2);
  }
  return m;
}

TEST(GalleryData, FullPanoramaSizes) {
  int32_t w = 0, h = 0;
  // Half the diagonal is 400 pixels, so the focal length is 400 / tan(30 degrees) = 692.82 and the
  // full circle 2 pi f = 4353.1 pixels, which comes out as the even 4352, with half of it as
  // height. The larger frame gives 22200.9 and so 22200.
  ASSERT_EQ(tav_GalleryData_fullPanoSize(640, 480, 60.0, &w, &h), 0u);
  EXPECT_EQ(w, 4352);
  EXPECT_EQ(h, 2176);
  ASSERT_EQ(tav_GalleryData_fullPanoSize(3264, 2448, 60.0, &w, &h), 0u);
  EXPECT_EQ(w, 22200);
  EXPECT_EQ(h, 11100);
  for (double a : {0.0, 180.0, -5.0, std::numeric_limits<double>::quiet_NaN()})
    EXPECT_EQ(tav_GalleryData_fullPanoSize(640, 480, a, &w, &h), 0x80000001u) << a;
  EXPECT_EQ(tav_GalleryData_fullPanoSize(0, 480, 60.0, &w, &h), 0x80000001u);
  // The focal length would be about 4.6e10 pixels and the circle about 2.9e11, against an int32_t
  // limit of 2147483647.
  EXPECT_EQ(tav_GalleryData_fullPanoSize(640, 480, 1e-6, &w, &h), 0x80000001u);  // past i32
}

// The full width a file states comes back through the viewer's angle of view.
TEST(GalleryData, WidthSurvivesTheRoundTripThroughTheAngle) {
  // Even widths only, as a full width comes out even. The angle runs close to 180 degrees at the
  // small end (about 179.9 for W = 2), and its rounding error must not move a width to the
  // neighbouring even number. The 10 x 10 crop is accepted even where it exceeds the full size.
  for (int32_t W = 2; W <= 40000; W += 2) {
    GalleryData g = {W, W / 2, 0, 0, 10, 10};
    tav_PostviewInfo v{};
    ASSERT_EQ(tav_GalleryData_geometry(&g, &v), 0u);
    int32_t w = 0, h = 0;
    ASSERT_EQ(tav_GalleryData_fullPanoSize(v.width, v.height, v.angle, &w, &h), 0u);
    ASSERT_EQ(w, W);
  }
}

TEST(GalleryData, GeometryOfGalleryData) {
  // The inverse of the packet's crop arithmetic: left is 1176 - 4352 / 2 = -1000 and right is
  // -1000 + 2000 = 1000. The file states no frame size, so the geometry comes back for a 640 x 480
  // frame.
  GalleryData g = {4352, 2176, 1176, 888, 2000, 400};
  tav_PostviewInfo v{};
  ASSERT_EQ(tav_GalleryData_geometry(&g, &v), 0u);
  EXPECT_EQ(v.projection, 5u);
  EXPECT_EQ(v.width, 640u);
  EXPECT_EQ(v.height, 480u);
  // 400 is half the diagonal of 640 x 480. The angle is 60.01 and not 60 because the width was cut
  // from 4353.1 to 4352 before the focal length is taken back from it.
  EXPECT_NEAR(v.angle, 2 * std::atan(400.0 / (4352 / (2 * M_PI))) * 180 / M_PI, 1e-9);
  EXPECT_NEAR(v.angle, 60.01, 0.005);
  const int32_t want[4] = {-1000, -200, 1000, 200};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(v.rect[i], want[i]);
  // In the last case the left edge still fits an int32_t after centring, but left plus width does
  // not.
  for (GalleryData bad : {GalleryData{0, 2176, 0, 0, 1, 1}, GalleryData{4352, 0, 0, 0, 1, 1},
                          GalleryData{4352, 2176, 0, 0, -1, 1}, GalleryData{4352, 2176, 0x7FFFFFFF, 0, 0x7FFFFFFF, 1}})
    EXPECT_EQ(tav_GalleryData_geometry(&bad, &v), 0x80000001u);
}

TEST(GalleryData, ExamplePacketByteForByte) {
  const std::string xmp = packet(exampleInfo());
  // Both literals hold their length explicitly, since the 29-byte identifier ends in a zero byte
  // that must be kept. The length field 0x03DE is 990: it counts itself but not the two marker
  // bytes, hence 992 in total.
  const std::string want = std::string("\xFF\xE1\x03\xDE", 4) + std::string("http://ns.adobe.com/xap/1.0/\0", 29) +
                           R"(<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="Adobe XMP Core 5.1.0-jc003">
  <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
    <rdf:Description rdf:about=""
        xmlns:GPano="http://ns.google.com/photos/1.0/panorama/"
      GPano:UsePanoramaViewer="True"
      GPano:ProjectionType="equirectangular"
      GPano:PoseHeadingDegrees="12.3"
      GPano:CroppedAreaLeftPixels="1176"
      GPano:FullPanoWidthPixels="4352"
      GPano:FirstPhotoDate="2026:12:31 10:00:00"
      GPano:CroppedAreaImageHeightPixels="400"
      GPano:FullPanoHeightPixels="2176"
      GPano:SourcePhotosCount="3"
      GPano:CroppedAreaImageWidthPixels="2000"
      GPano:LastPhotoDate="2026:12:31 10:00:09"
      GPano:CroppedAreaTopPixels="888"
      GPano:LargestValidInteriorRectLeft="0"
      GPano:LargestValidInteriorRectTop="0"
      GPano:LargestValidInteriorRectWidth="2000"
      GPano:LargestValidInteriorRectHeight="400"/>
  </rdf:RDF>
</x:xmpmeta>
)";
  EXPECT_EQ(xmp.size(), 992u);
  EXPECT_EQ(xmp, want);
}

TEST(GalleryData, HeadingsFramesAndCropClamp) {
  // Headings are brought into one turn first and rounded to tenths afterwards, so -12.34 becomes
  // 347.66 and then 347.7, while 359.96 rounds up to 360.0 and is not wrapped again. The double
  // nearest 5.05 lies slightly below it, so printing it with %.1f would give 5.0; the expected 5.1
  // needs arithmetic rounding.
  struct Case {
    double heading;
    const char *text;
  } const cases[] = {{12.34, "12.3"},  {5.05, "5.1"},   {359.96, "360.0"}, {-12.34, "347.7"},
                     {-0.5, "359.5"},  {725.0, "5.0"},  {360.0, "0.0"},    {-720.0, "0.0"}};
  for (const Case &c : cases) {
    tav_GalleryPacketInfo p = exampleInfo();
    p.heading = c.heading;
    EXPECT_EQ(properties(packet(p))["PoseHeadingDegrees"], c.text) << c.heading;
  }
  // Radians in, degrees out; both points fit 180 minus the angle.
  EXPECT_DOUBLE_EQ(tav_GalleryData_heading(0.0), 180.0);
  EXPECT_DOUBLE_EQ(tav_GalleryData_heading(M_PI / 2), 90.0);
  // A single frame switches the panorama viewer off; two are enough to switch it on.
  for (int frames : {1, 2}) {
    tav_GalleryPacketInfo p = exampleInfo();
    p.frames = frames;
    auto m = properties(packet(p));
    EXPECT_EQ(m["UsePanoramaViewer"], frames == 2 ? "True" : "False");
    EXPECT_EQ(m["SourcePhotosCount"], std::to_string(frames));
  }
  tav_GalleryPacketInfo p = exampleInfo();
  p.rect[0] = -3000;  // further left than -W/2
  // 2176 - 3000 = -824 is raised to 0.
  EXPECT_EQ(properties(packet(p))["CroppedAreaLeftPixels"], "0");
  int32_t i = 0, t = 0;
  // The tenths round to 10 and must carry into the whole part, which is the return value.
  EXPECT_EQ(_tavrel_VeltiScope_dtoi(&i, &t, 359.96), 360);
  EXPECT_EQ(t, 0);
}

TEST(GalleryData, RefusesWhatDoesNotFitAndEscapesDates) {
  uint32_t st = 0;
  tav_GalleryPacketInfo p = exampleInfo();
  // The packet needs 992 bytes, yet 4095 is refused: the writer asks for a capacity of at least
  // 4096 whatever the content.
  packet(p, &st, 4095);
  EXPECT_EQ(st, 0x80000001u);
  const std::string longDate(3000, '9');
  p.firstDate = p.lastDate = longDate.c_str();
  EXPECT_EQ(packet(p, &st), "");  // about 6.9 KB into 4096 bytes
  EXPECT_EQ(st, 0x80000001u);
  EXPECT_NE(packet(p, &st, 8192), "");
  EXPECT_EQ(st, 0u);
  p = exampleInfo();
  p.heading = std::numeric_limits<double>::quiet_NaN();
  packet(p, &st);
  EXPECT_EQ(st, 0x80000001u);
  p = exampleInfo();
  // Quotes and angle brackets in a date are escaped, but a line break makes the writer refuse.
  p.firstDate = "a\nb";
  packet(p, &st);
  EXPECT_EQ(st, 0x80000001u);
  p = exampleInfo();
  p.firstDate = "<\"a&b\">";
  p.lastDate = nullptr;
  const std::string xmp = packet(p, &st);
  ASSERT_EQ(st, 0u);
  auto m = properties(xmp);
  EXPECT_EQ(m["FirstPhotoDate"], "&lt;&quot;a&amp;b&quot;&gt;");
  EXPECT_EQ(m["LastPhotoDate"], "");
  // The casts matter where char is signed: a length byte of 0x80 or more would otherwise turn
  // negative and spoil the sum.
  EXPECT_EQ(xmp.size(), 2u + (static_cast<uint8_t>(xmp[2]) << 8 | static_cast<uint8_t>(xmp[3])));
}

// ---- other programs ----

TEST(GalleryData, OtherProgramsReadTheSplicedPacket) {
  int st = 0;
  // The && chain fails as soon as one tool is missing, and the test is then skipped.
  tavtest::runTool("exiftool -ver && xmllint --version && cjpeg -version && djpeg -version", &st);
  if (st != 0) GTEST_SKIP() << "exiftool, xmllint or libjpeg tools missing";
  const std::string dir = tavtest::toolDir();
  {
    // The block closes the stream, so the picture is complete on disk before cjpeg opens it.
    std::ofstream ppm(dir + "/in.ppm", std::ios::binary);
    ppm << "P6\n64 32\n255\n";
    for (int i = 0; i < 64 * 32 * 3; ++i) ppm.put(static_cast<char>(i * 7));
  }
  tavtest::runTool("cjpeg " + dir + "/in.ppm > " + dir + "/plain.jpg", &st);
  ASSERT_EQ(st, 0);
  const Bytes plain = tavtest::readToolFile(dir + "/plain.jpg");
  ASSERT_GT(plain.size(), 2u);
  tav_GalleryPacketInfo p = exampleInfo();
  p.firstDate = "2026:12:31 <10&11>";
  const std::string xmp = packet(p);
  ASSERT_FALSE(xmp.empty());
  const tav_PostviewInfo view = {5, 640, 480, 60.0, {-1000, -200, 1000, 200}};
  uint8_t app9[TAV_POSTVIEW_DATA_SIZE];
  int32_t app9Size = sizeof app9;
  ASSERT_EQ(tav_PostviewData_write(app9, &app9Size, &view), 0u);
  // Segments go between the two-byte start marker and the rest of the JPEG: first the APP9 record,
  // then the XMP packet.
  Bytes jpeg(plain.begin(), plain.begin() + 2);
  jpeg.insert(jpeg.end(), app9, app9 + app9Size);
  jpeg.insert(jpeg.end(), xmp.begin(), xmp.end());
  jpeg.insert(jpeg.end(), plain.begin() + 2, plain.end());
  const std::string path = dir + "/pano.jpg";
  tavtest::writeToolFile(path, jpeg);
  // 4 bytes of marker and length plus the 29-byte identifier come before the XML.
  tavtest::writeToolFile(dir + "/packet.xml", xmp.substr(33));

  tavtest::runTool("xmllint --noout " + dir + "/packet.xml 2>&1", &st);
  EXPECT_EQ(st, 0);
  tavtest::runTool("djpeg " + path + " > /dev/null", &st);
  EXPECT_EQ(st, 0);
  const std::string out = tavtest::runTool("exiftool -args -G1 -n -XMP-GPano:all -Warning " + path + " 2>&1", &st);
  const std::map<std::string, std::string> want = {
      {"UsePanoramaViewer", "True"}, {"ProjectionType", "equirectangular"}, {"PoseHeadingDegrees", "12.3"},
      {"CroppedAreaLeftPixels", "1176"}, {"FullPanoWidthPixels", "4352"}, {"FirstPhotoDate", "2026:12:31 <10&11>"},
      {"CroppedAreaImageHeightPixels", "400"}, {"FullPanoHeightPixels", "2176"}, {"SourcePhotosCount", "3"},
      {"CroppedAreaImageWidthPixels", "2000"}, {"LastPhotoDate", kDate2}, {"CroppedAreaTopPixels", "888"},
      {"LargestValidInteriorRectLeft", "0"}, {"LargestValidInteriorRectTop", "0"},
      {"LargestValidInteriorRectWidth", "2000"}, {"LargestValidInteriorRectHeight", "400"}};
  std::map<std::string, std::string> got;
  for (size_t at = 0, nl; at < out.size(); at = nl + 1) {
    nl = out.find('\n', at);
    if (nl == std::string::npos) nl = out.size();
    const std::string line = out.substr(at, nl - at);  // -XMP-GPano:Name=value
    EXPECT_EQ(line.find("Warning"), std::string::npos) << line;
    // The first colon ends the group name; later ones belong to the dates.
    const size_t colon = line.find(':'), eq = line.find('=');
    if (line.rfind("-XMP-GPano:", 0) == 0 && eq != std::string::npos)
      got[line.substr(colon + 1, eq - colon - 1)] = line.substr(eq + 1);
  }
  // Whole maps are compared, so a missing or an extra property fails too. exiftool undoes the
  // escapes, which gives the date back as it was set.
  EXPECT_EQ(got, want) << out;

  // The APP9 record reads back from the file; the six gallery values the
  // viewer takes give back the same rectangle and about the same angle.
  tav_PostviewInfo back{};
  // Reading starts at the APP9 marker, with the rest of the file left behind the record.
  ASSERT_EQ(tav_PostviewData_read(jpeg.data() + 2, static_cast<int32_t>(jpeg.size() - 2), &back), 0u);
  EXPECT_EQ(back.angle, 60.0);
  EXPECT_EQ(back.rect[0], -1000);
  const GalleryData g = {std::stoi(got["FullPanoWidthPixels"]), std::stoi(got["FullPanoHeightPixels"]),
                         std::stoi(got["CroppedAreaLeftPixels"]), std::stoi(got["CroppedAreaTopPixels"]),
                         std::stoi(got["CroppedAreaImageWidthPixels"]), std::stoi(got["CroppedAreaImageHeightPixels"])};
  tav_PostviewInfo fromGallery{};
  ASSERT_EQ(tav_GalleryData_geometry(&g, &fromGallery), 0u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(fromGallery.rect[i], view.rect[i]) << i;
  EXPECT_NEAR(fromGallery.angle, 60.0, 0.05);
}

}  // namespace
