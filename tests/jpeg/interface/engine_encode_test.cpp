// Encode modes through the exported calls: stream layout, caller segments,
// EXIF tags read back by exiftool, the embedded thumbnail, the maker note,
// the quality search for a target size and the size checks of the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine_testutil.h"
#include "jpeg/codec/encode/tav_qjx_jpeg_enc.h"
#include "jpeg/interface/tav_qjx_engine_write.h"
#include "support/tool_testutil.h"

namespace tavtest {
namespace {

// Caller segments and the maker note handed out by the host callbacks.
std::vector<Bytes> gSegments;
Bytes gMakerNote;
uint32_t gMakerNoteSize = 0;  // reported size (may lie)
// Holds the offset the engine passes to supplyMakerNote, so that the maker note test can compare
// it with where the note stands in the finished stream.
uint32_t gMakerNoteOffset = 0;

// Like the other globals here it outlives a test, so a test that sets it has to put back -1, which
// matches no index.
int32_t gFailingSegment = -1;  // the index the host cannot supply

// On entry *size is the room in the buffer, on return the segment's full length. The copy is cut
// to the room but the reported length is not, so the engine can tell that a segment did not fit.
// An index past gSegments throws from at().
uint32_t supplySegment(void *, uint8_t *buffer, uint32_t *size, int32_t index) {
  if (index == gFailingSegment) {
    *size = 0;
    return 0x80000008u;
  }
  const Bytes &s = gSegments.at(size_t(index));
  std::memcpy(buffer, s.data(), std::min<size_t>(s.size(), *size));
  *size = uint32_t(s.size());
  return 0;
}

// The reported size comes from gMakerNoteSize and not from the note itself, which lets a test
// claim 70000 bytes while 300 are copied.
uint32_t supplyMakerNote(void *, uint32_t offset, uint8_t *buffer, uint32_t *size) {
  gMakerNoteOffset = offset;
  std::memcpy(buffer, gMakerNote.data(), std::min<size_t>(gMakerNote.size(), *size));
  *size = gMakerNoteSize;
  return 0;
}

// Builds a whole marker segment. The big-endian length counts its own two bytes but not the
// marker: a payload of 40 gives 00 2A and 44 bytes in all. The payload must stay at or below 65533
// for the length to fit 16 bits.
Bytes segment(uint8_t marker, size_t payload, uint8_t fill) {
  Bytes s{0xFF, marker, uint8_t((payload + 2) >> 8), uint8_t(payload + 2)};
  s.insert(s.end(), payload, fill);
  return s;
}

// The defaults describe a plain RGB888 encode at quality 200 into a 4 MiB block; a test changes
// just the fields it is about, and encode() turns them into calls.
struct EncodeSetup {
  uint32_t mode = TAVREL_JPEG_ENGINE_FUNCTION_ENCODE;
  const char *format = "RGB888";
  JpegEngineEncodeParam param{16, 16, 3, 200, 0};
  // With 0 the whole encode runs in one process call; 3 cuts it into four.
  int32_t division = 0;
  int thumbnail = 0;  // 0 none, 1 default box, 2 the box below
  int32_t boxW = 0, boxH = 0;
  bool makerNote = false;
  int32_t segments = 0;
  // With 0 setTiffEndian is not called and the EXIF data comes out big endian (MM); 1 asks for
  // little endian (II).
  uint32_t byteOrder = 0;
  size_t outputSize = 4 << 20;
  bool exifTags = false;
  bool map = false;  // an output map in memory
};

// Check startStatus first: when start fails, process is not called, so lastStatus keeps its 0,
// outputSize its -1, and progress and jpeg stay empty.
struct EncodeRun {
  tav_qjx_Status startStatus = 0, lastStatus = 0;
  std::vector<int32_t> progress;
  Bytes jpeg, map;
  int32_t outputSize = -1;
  // Read back after the run because the search for a target size changes the quality; the target
  // size test looks at the value it ended on.
  JpegEngineEncodeParam paramAfter{};
};

// The twelve tag types in IFD0, the Exif IFD and the GPS IFD.
void setAllTypes(tavrel_JpegEngineHandle *h) {
  const char make[] = "Tavrel";
  const uint16_t orientation = 6;
  const uint32_t width = 4000;
  // A rational is a numerator and denominator pair, so this is 72/1, and the count of 1 passed
  // with it means one pair, not two numbers.
  const uint32_t xres[2] = {72, 1};
  const uint8_t gpsVersion[4] = {2, 3, 0, 0};
  const int8_t sbyte[2] = {-5, 7};
  const uint8_t exifVersion[4] = {'0', '2', '3', '2'};
  const int16_t sshort = -1234;
  const int32_t slong = -123456;
  const int32_t bias[2] = {-1, 3};
  const float fl = 1.5f;
  const double db = -2.25;
  // IFDs are written in the order the tags are set (pointer tags join IFD0
  // with the first tag of their IFD): set in ascending order, as TIFF wants.
  ASSERT_EQ(tavrel_JpegEngine_setExifTagUint32(h, 0, 256, &width, 1), 0u);
  // The count of 7 takes in the terminating NUL, as TIFF wants for ASCII values. A failing ASSERT
  // here leaves just this function; encode() goes on with the tags set so far.
  ASSERT_EQ(tavrel_JpegEngine_setExifTagAscii(h, 0, 271, make, 7), 0u);
  ASSERT_EQ(tavrel_JpegEngine_setExifTagUint16(h, 0, 274, &orientation, 1), 0u);
  ASSERT_EQ(tavrel_JpegEngine_setExifTagUrational(h, 0, 282, xres, 1), 0u);
  // The second argument picks the IFD: 0 is IFD0, 1 the Exif IFD, 3 the GPS IFD. This first Exif
  // tag also brings pointer tag 34665 into IFD0, and the GPS tag below brings 34853, both between
  // 282 and 0xfe01.
  ASSERT_EQ(tavrel_JpegEngine_setExifTagUndefined(h, 1, 36864, exifVersion, 4), 0u);
  ASSERT_EQ(tavrel_JpegEngine_setExifTagRational(h, 1, 37380, bias, 1), 0u);
  ASSERT_EQ(tavrel_JpegEngine_setExifTagUint8(h, 3, 0, gpsVersion, 4), 0u);
  // The tags from 0xfe01 up have no standard meaning, so they can carry the types no common tag
  // uses. They lie above both pointer tags and must therefore be set last.
  ASSERT_EQ(tavrel_JpegEngine_setExifTagInt8(h, 0, 0xfe01, sbyte, 2), 0u);
  ASSERT_EQ(tavrel_JpegEngine_setExifTagInt16(h, 0, 0xfe02, &sshort, 1), 0u);
  ASSERT_EQ(tavrel_JpegEngine_setExifTagInt32(h, 0, 0xfe03, &slong, 1), 0u);
  ASSERT_EQ(tavrel_JpegEngine_setExifTagFloat(h, 0, 0xfe04, &fl, 1), 0u);
  ASSERT_EQ(tavrel_JpegEngine_setExifTagDouble(h, 0, 0xfe05, &db, 1), 0u);
}

// Runs one encode from setup to stop and collects what the tests compare. Pass an engine of your
// own to look at its context afterwards; otherwise a local one is used and is gone on return.
EncodeRun encode(const Picture &p, const EncodeSetup &s, Engine *given = nullptr) {
  Engine local;
  Engine &e = given ? *given : local;
  // Starts from the engine's own callbacks and replaces two, so the rest of the host's functions
  // stay in place.
  JpegEngineCallbacks cb = e.callbacks;
  cb.getAppSegment = supplySegment;
  cb.getMakerNote = supplyMakerNote;
  tav_qjx_IF_setCallback(&e.ctx()->env, &cb);
  EncodeRun r;
  tavrel_JpegEngineHandle *h = &e.h;
  EXPECT_EQ(tavrel_JpegEngine_setFunction(h, s.mode), 0u);
  EXPECT_EQ(tavrel_JpegEngine_setImageFormat(h, s.format), 0u);
  EXPECT_EQ(tavrel_JpegEngine_setEncodeParam(h, &s.param), 0u);
  tavrel_JpegEngine_setDivisionNum(h, s.division);
  if (s.exifTags) setAllTypes(h);
  if (s.byteOrder) EXPECT_EQ(tavrel_JpegEngine_setTiffEndian(h, s.byteOrder), 0u);
  if (s.thumbnail == 1) EXPECT_EQ(tavrel_JpegEngine_setDcfThumbnail(h), 0u);
  if (s.thumbnail == 2) EXPECT_EQ(tavrel_JpegEngine_setExifThumbnail(h, s.boxW, s.boxH), 0u);
  if (s.makerNote) EXPECT_EQ(tavrel_JpegEngine_setExifMakernote(h), 0u);
  if (s.segments) EXPECT_EQ(tavrel_JpegEngine_setAppSegment(h, s.segments), 0u);
  // The engine is given a mutable pointer, so it works on a copy and the caller's picture stays
  // fit for comparing with the decoded result.
  Picture in = p;
  // Just the first plane is filled in, so this helper suits packed formats; the test of the planar
  // ones sets up its own image.
  RawImage raw{uint32_t(p.w), uint32_t(p.h), in.data.data(), nullptr, nullptr};
  EXPECT_EQ(tavrel_JpegEngine_setInputImage(h, &raw), 0u);
  Bytes out(s.outputSize);
  EXPECT_EQ(tavrel_JpegEngine_setOutputData(h, out.data(), int32_t(out.size())), 0u);
  Bytes map(1 << 16);
  if (s.map) EXPECT_EQ(tavrel_JpegEngine_setOutputMapData(h, map.data(), int32_t(map.size())), 0u);
  r.startStatus = tavrel_JpegEngine_start(h);
  if (r.startStatus == 0) {
    int32_t progress = 0;
    // Status 1 means there is more to do. The bound turns an encode that does not finish into a
    // lastStatus of 1 instead of a hang.
    for (int i = 0; i < 10000; ++i) {
      r.lastStatus = tavrel_JpegEngine_process(h, &progress);
      // Recorded before the status is looked at, so the value of a failing last step is kept too;
      // several tests expect 32768 there.
      r.progress.push_back(progress);
      if (r.lastStatus != 1) break;
    }
    // Asked for after a failure as well: a missed target size is checked by comparing this size
    // with the target.
    tavrel_JpegEngine_getOutputSize(h, &r.outputSize);
    int32_t mapSize = 0;
    if (s.map && tavrel_JpegEngine_getOutputMapSize(h, &mapSize) == 0) r.map.assign(map.begin(), map.begin() + mapSize);
    // The clamp keeps the copy inside the block should the reported size be larger than it.
    if (r.outputSize > 0) r.jpeg.assign(out.begin(), out.begin() + std::min<int32_t>(r.outputSize, int32_t(out.size())));
  }
  tavrel_JpegEngine_getEncodeParam(h, &r.paramAfter);
  tavrel_JpegEngine_stop(h);
  return r;
}

// Markers of the stream up to the scan, in order.
std::vector<uint8_t> markers(const Bytes &j) {
  std::vector<uint8_t> m;
  size_t i = 2;
  // Without a start of image the list stays empty, so a comparison with the wanted markers fails.
  if (j.size() < 4 || j[0] != 0xFF || j[1] != 0xD8) return m;
  m.push_back(0xD8);
  while (i + 4 <= j.size() && j[i] == 0xFF) {
    m.push_back(j[i + 1]);
    // Entropy-coded data follows the scan header and carries no length, so the walk cannot go on
    // past it.
    if (j[i + 1] == 0xDA) break;
    // Two bytes of marker plus the length, which includes its own two bytes: a length of 00 2A
    // moves on by 44.
    i += 2 + ((size_t(j[i + 2]) << 8) | j[i + 3]);
  }
  return m;
}

std::string run(const std::string &cmd, int *status = nullptr) { return runTool(cmd, status); }

// djpeg decodes with exit 0 and says nothing.
Picture djpegClean(const Bytes &jpeg, const std::string &name) {
  const std::string path = toolPath(name);
  writeToolFile(path, jpeg);
  int status = -1;
  // The picture goes to a file and stderr is folded into the captured text, so whatever is
  // captured is a complaint by djpeg, such as a warning that still exits with 0.
  const std::string err = run("djpeg -ppm -outfile " + path + ".ppm " + path + " 2>&1", &status);
  EXPECT_EQ(status, 0) << name;
  EXPECT_EQ(err, "") << name;
  return readPnm(path + ".ppm");
}

TEST(EngineEncode, StreamLayoutWithExifAndCallerSegmentsInIndexOrder) {
  const Picture p = photo(96, 64, 3);
  gSegments = {segment(0xE3, 40, 0x33), segment(0xE9, 9, 0x99)};
  for (uint32_t mode : {2u, 128u}) {
    EncodeSetup s;
    s.mode = mode;
    s.segments = 2;
    const EncodeRun r = encode(p, s);
    ASSERT_EQ(r.startStatus, 0u);
    ASSERT_EQ(r.lastStatus, 0u);
    ASSERT_EQ(r.progress.back(), 32768);
    std::vector<uint8_t> want = {0xD8};
    // Mode 128 puts its EXIF segment ahead of the caller's; the rest of the layout is the same for
    // both modes.
    if (mode == 128) want.push_back(0xE1);
    for (uint8_t m : {0xE3, 0xE9, 0xDB, 0xC4, 0xC0, 0xDA}) want.push_back(m);
    EXPECT_EQ(markers(r.jpeg), want) << mode;
    // The segments stand as the host gave them.
    const auto at = std::search(r.jpeg.begin(), r.jpeg.end(), gSegments[0].begin(), gSegments[0].end());
    ASSERT_NE(at, r.jpeg.end());
    // The second segment has to start right after the 44 bytes of the first, with nothing in
    // between. The ASSERT above keeps this from reading past the end.
    EXPECT_TRUE(std::equal(gSegments[1].begin(), gSegments[1].end(), at + long(gSegments[0].size())));
    EXPECT_EQ(r.jpeg[r.jpeg.size() - 2], 0xFF);
    EXPECT_EQ(r.jpeg.back(), 0xD9);
    if (haveTools()) {
      const Picture d = djpegClean(r.jpeg, "layout" + std::to_string(mode) + ".jpg");
      EXPECT_GT(compare(d, p).psnr, 30.0);
    }
  }
}

TEST(EngineEncode, ASegmentTheHostCannotSupplyFailsTheEncode) {
  // The file lacks the segment (a GPano packet, say): it is not reported as
  // written, with or without EXIF and thumbnail, in one step or several.
  const Picture p = photo(96, 64, 3);
  gSegments = {segment(0xE3, 40, 0x33), segment(0xE9, 9, 0x99)};
  // Index 1 lets the first segment go through, so the failure comes in the middle of the list.
  gFailingSegment = 1;
  struct Case {
    uint32_t mode;
    int thumbnail;
    int32_t division;
  };
  for (const Case &k : {Case{2, 0, 0}, Case{128, 0, 3}, Case{128, 1, 0}}) {
    EncodeSetup s;
    s.mode = k.mode;
    s.thumbnail = k.thumbnail;
    s.division = k.division;
    s.segments = 2;
    const EncodeRun r = encode(p, s);
    // Start still succeeds; the host's failure shows in the status of process.
    EXPECT_EQ(r.startStatus, 0u) << k.mode;
    EXPECT_EQ(r.lastStatus, 0x80000008u) << k.mode << " " << k.thumbnail;
  }
  // The checks above are EXPECTs, which do not leave the test, so this reset is reached even when
  // one fails and later tests get their segments.
  gFailingSegment = -1;
}

TEST(EngineEncode, MapOfTheEncodeServesARegionDecode) {
  const Picture p = photo(160, 96, 7);
  EncodeSetup s;
  s.mode = TAVREL_JPEG_ENGINE_FUNCTION_ENCODE_WITH_MAP;
  s.map = true;
  s.division = 2;
  const EncodeRun r = encode(p, s);
  ASSERT_EQ(r.lastStatus, 0u);
  ASSERT_GT(r.map.size(), 4u);
  EXPECT_EQ(std::string(r.map.begin(), r.map.begin() + 4), "JPM1");
  DecodeSetup plain;
  plain.param = JpegEngineDecodeParam{0, 0, 0, 0, 0, 0};
  // Left, top, right and bottom: 112 - 48 = 64 and 80 - 32 = 48, the output size below, so the
  // region is decoded without scaling.
  const int32_t rect[4] = {48, 32, 112, 80};
  plain.targetRect = rect;
  plain.outWidth = 64;
  plain.outHeight = 48;
  DecodeSetup mapped = plain;
  mapped.mode = TAVREL_JPEG_ENGINE_FUNCTION_DECODE_WITH_MAP;
  mapped.map = &r.map;
  const DecodeRun a = decodeMemory(r.jpeg, plain), b = decodeMemory(r.jpeg, mapped);
  EXPECT_EQ(a.lastStatus, 0u);
  EXPECT_EQ(b.lastStatus, 0u);
  // The map may change how the decoder reaches the region but not one byte of the pixels.
  EXPECT_EQ(a.out.data, b.out.data);
}

TEST(EngineEncode, DivisionSplitsTheWorkIntoSteps) {
  const Picture p = photo(64, 64, 4);  // 16 MCUs of 16 x 16
  EncodeSetup s;
  s.division = 3;
  const EncodeRun r = encode(p, s);
  ASSERT_EQ(r.lastStatus, 0u);
  // A division of 3 makes four steps of 4 MCUs. Each adds 32768 x 4 / 16 = 8192, an unfinished
  // step reports one more than that, and the last reports exactly 32768.
  EXPECT_EQ(r.progress, (std::vector<int32_t>{8193, 16385, 24577, 32768}));
  EncodeSetup whole;
  const EncodeRun w = encode(p, whole);
  EXPECT_EQ(w.progress, (std::vector<int32_t>{32768}));
  // Cutting the work into steps must not change a byte of the stream.
  EXPECT_EQ(w.jpeg, r.jpeg);
}

TEST(EngineEncode, ExifTagsOfEveryTypeInBothByteOrders) {
  if (!haveExiftool()) GTEST_SKIP() << "exiftool";
  const Picture p = photo(64, 48, 5);
  for (uint32_t order : {0u, 1u}) {
    EncodeSetup s;
    s.mode = 128;
    s.exifTags = true;
    s.byteOrder = order;
    const EncodeRun r = encode(p, s);
    ASSERT_EQ(r.lastStatus, 0u);
    const std::string path = toolPath("tags" + std::to_string(order) + ".jpg");
    writeToolFile(path, r.jpeg);
    // -n gives plain numbers (orientation 6, not its text), -G1 names the IFD each tag was found
    // in, and -u shows the tags exiftool does not know, such as 0xfe01.
    const std::string out = run("exiftool -j -n -a -G1 -u " + path);
    const char *expected[] = {"\"IFD0:Make\": \"Tavrel\"", "\"IFD0:Orientation\": 6", "\"IFD0:ImageWidth\": 4000",
                              "\"IFD0:XResolution\": 72", "\"GPS:GPSVersionID\": \"2 3 0 0\"",
                              "\"IFD0:Exif_0xfe01\": \"-5 7\"", "\"ExifIFD:ExifVersion\": \"0232\"",
                              "\"IFD0:Exif_0xfe02\": -1234", "\"IFD0:Exif_0xfe03\": -123456",
                              "\"ExifIFD:ExposureCompensation\": -0.3333", "\"IFD0:Exif_0xfe04\": 1.5",
                              "\"IFD0:Exif_0xfe05\": -2.25"};
    for (const char *e : expected) EXPECT_NE(out.find(e), std::string::npos) << e << "\n" << out;
    EXPECT_NE(out.find(order == 1 ? "\"File:ExifByteOrder\": \"II\"" : "\"File:ExifByteOrder\": \"MM\""),
              std::string::npos)
        << out;
    // Keeps the warnings about structure: missing tags are expected, since the test sets a chosen
    // few. No output at all means the file passed.
    const std::string v = runTool("exiftool -validate -warning -a " + path +
                                  " | grep Warning | grep -v 'Missing required' | grep -v Warnings | grep -v minor");
    EXPECT_EQ(v, "") << v;
    if (haveTools()) djpegClean(r.jpeg, "tags" + std::to_string(order) + "b.jpg");
  }
}

struct Thumb {
  Picture picture;
  Bytes bytes;
  // Stays -1 when exiftool finds no length in IFD1, which cannot equal the size of the extracted
  // bytes.
  int64_t tag514 = -1;
};

Thumb thumbnailOf(const Bytes &jpeg, const std::string &name) {
  Thumb t;
  const std::string path = toolPath(name);
  writeToolFile(path, jpeg);
  // The shell creates the target file even when there is no thumbnail, so the bytes read back are
  // then empty and the picture is left undecoded.
  run("exiftool -b -ThumbnailImage " + path + " > " + path + ".thumb.jpg");
  t.bytes = readToolFile(path + ".thumb.jpg");
  const std::string len = run("exiftool -s -s -s -n -IFD1:ThumbnailLength " + path);
  if (!len.empty()) t.tag514 = std::stoll(len);
  if (!t.bytes.empty()) t.picture = djpegClean(t.bytes, name + ".t.jpg");
  return t;
}

TEST(EngineEncode, DefaultThumbnailIsCentredInTheBox) {
  if (!haveExiftool() || !haveTools()) GTEST_SKIP() << "tools";
  const Picture p = quadrants(1920, 1080, 3);
  EncodeSetup s;
  s.mode = 128;
  s.thumbnail = 1;
  s.division = 5;
  const EncodeRun r = encode(p, s);
  ASSERT_EQ(r.lastStatus, 0u);
  EXPECT_EQ(r.progress.back(), 32768);
  const Thumb t = thumbnailOf(r.jpeg, "centred.jpg");
  ASSERT_EQ(t.picture.w, 160);
  ASSERT_EQ(t.picture.h, 120);
  EXPECT_EQ(t.tag514, int64_t(t.bytes.size()));
  // 1920 x 1080 at 1/12 is 160 x 90, with bands of 15 rows above and below.
  for (int x = 0; x < 160; x += 9) {
    // Row 4 lies well inside the upper band (rows 0 to 14) and row 115 inside the lower one (105
    // to 119), away from the blur at the picture's edge.
    EXPECT_LT(t.picture.at(x, 4)[0] + t.picture.at(x, 4)[1] + t.picture.at(x, 4)[2], 30) << x;
    EXPECT_LT(t.picture.at(x, 115)[0] + t.picture.at(x, 115)[1], 30) << x;
  }
  // The picture covers rows 15 to 104, so its quadrants meet near (80, 60); both points lie well
  // within theirs.
  const uint8_t *tl = t.picture.at(40, 40), *br = t.picture.at(120, 80);
  EXPECT_NEAR(tl[0], 200, 12);  // red quadrant
  EXPECT_NEAR(br[1], 128, 12);  // grey quadrant
  EXPECT_NEAR(br[0], 128, 12);
  const Picture main = djpegClean(r.jpeg, "centred.main.jpg");
  EXPECT_GT(compare(main, p).psnr, 30.0);
}

TEST(EngineEncode, GivenBoxKeepsTheAspectAndExactBoxIsTheInputItself) {
  if (!haveExiftool() || !haveTools()) GTEST_SKIP() << "tools";
  // Input size, kind of thumbnail, box, expected size. For 640 x 480 in 320 x 120 the height
  // binds: 120 x 4 / 3 = 160 columns. For 100 x 50 in 320 x 240 the width binds: a factor of 3.2
  // gives 320 x 160, so small inputs are enlarged.
  struct Case {
    int w, h, mode, boxW, boxH, tw, th;
  } cases[] = {{640, 480, 2, 320, 120, 160, 120}, {640, 480, 1, 0, 0, 160, 120}, {160, 120, 1, 0, 0, 160, 120},
               {100, 50, 2, 320, 240, 320, 160}};
  for (const Case &c : cases) {
    const Picture p = photo(c.w, c.h, 9);
    EncodeSetup s;
    s.mode = 128;
    s.thumbnail = c.mode;
    s.boxW = c.boxW;
    s.boxH = c.boxH;
    const EncodeRun r = encode(p, s);
    ASSERT_EQ(r.lastStatus, 0u) << c.w;
    const Thumb t = thumbnailOf(r.jpeg, "box" + std::to_string(c.w) + ".jpg");
    EXPECT_EQ(t.picture.w, c.tw) << c.w;
    EXPECT_EQ(t.picture.h, c.th) << c.w;
    EXPECT_EQ(t.tag514, int64_t(t.bytes.size()));
    // This input has the size of the default box, so the thumbnail should differ from it by JPEG
    // loss alone.
    if (c.w == 160) EXPECT_GT(compare(t.picture, p).psnr, 30.0);  // not resampled
    // The structure is sound; tags a caller would add are not asked for here.
    const std::string v = run("exiftool -validate -warning -a " + toolPath("box" + std::to_string(c.w) + ".jpg") +
                              " | grep Warning | grep -v 'Missing required' | grep -v 'Warnings'");
    EXPECT_EQ(v, "") << v;
  }
}

// The first DQT segment of a stream.
Bytes firstDqt(const Bytes &j) {
  // Looks for the bytes FF DB instead of walking the segments, so in a file with an embedded
  // thumbnail it would find the thumbnail's table. Use it on a bare stream.
  for (size_t i = 2; i + 4 < j.size(); i++)
    if (j[i] == 0xFF && j[i + 1] == 0xDB) {
      const size_t n = (size_t(j[i + 2]) << 8) | j[i + 3];
      return Bytes(j.begin() + long(i), j.begin() + long(std::min(j.size(), i + 2 + n)));
    }
  return {};
}

// The tables of a plain encode at that quality.
Bytes expectedTable(int32_t quality) {
  // The tables depend on the quality and not on the picture, so a tiny picture is enough to get
  // the ones to compare with.
  EncodeSetup s;
  s.param = JpegEngineEncodeParam{8, 8, 3, quality, 0};
  return firstDqt(encode(photo(16, 16, 1), s).jpeg);
}

TEST(EngineEncode, ThumbnailQualityIs179AndDropsBy26WhileTooLarge) {
  if (!haveExiftool() || !haveTools()) GTEST_SKIP() << "tools";
  // Noise in the largest box: the thumbnail is the input, too large at 179.
  Picture noisy{320, 240, 3, patternBytes(320 * 240 * 3, 77)};
  // Pushes each sample to 0 or 255, noise of full contrast that compresses badly.
  for (uint8_t &v : noisy.data) v = v & 0x10 ? 255 : 0;
  for (bool large : {false, true}) {
    EncodeSetup s;
    s.mode = 128;
    s.thumbnail = large ? 2 : 1;
    s.boxW = 320;
    s.boxH = 240;
    s.param = JpegEngineEncodeParam{8, 8, 3, 200, 0};
    const Picture p = large ? noisy : photo(160, 120, 2);
    const EncodeRun r = encode(p, s);
    ASSERT_EQ(r.lastStatus, 0u);
    const Thumb t = thumbnailOf(r.jpeg, large ? "noisy.jpg" : "calm.jpg");
    ASSERT_FALSE(t.bytes.empty());
    // The thumbnail shares one APP1 segment with the EXIF data, and a 16-bit length limits that to
    // less than 64 KiB; the 200 bytes leave room for the rest.
    EXPECT_LT(t.bytes.size(), 65536u - 200u);
    const Bytes table = firstDqt(t.bytes);
    if (!large) {
      EXPECT_EQ(table, expectedTable(179));
    } else {
      // The first quality whose thumbnail fits.
      bool found = false;
      // Tries 153, 127, 101, 75, 49 and 23, the qualities reached from 179 in steps of 26; after
      // 23 the 0 ends the loop.
      for (int32_t q = 179 - 26; q >= 1 && !found; q = q > 26 ? q - 26 : 0) found = table == expectedTable(q);
      EXPECT_TRUE(found);
      EXPECT_NE(table, expectedTable(179));
    }
    djpegClean(r.jpeg, large ? "noisy.main.jpg" : "calm.main.jpg");
  }
}

TEST(EngineEncode, MakerNoteComesFromTheHost) {
  if (!haveExiftool()) GTEST_SKIP() << "exiftool";
  gMakerNote = patternBytes(300, 5);
  gMakerNoteSize = 300;
  EncodeSetup s;
  s.mode = 128;
  s.makerNote = true;
  const EncodeRun r = encode(photo(64, 48, 1), s);
  ASSERT_EQ(r.lastStatus, 0u);
  // The offset the host was told is where the note stands in the file.
  ASSERT_LT(gMakerNoteOffset + 300, r.jpeg.size());
  // The offset counts from the start of the file, not from the TIFF header.
  EXPECT_TRUE(std::equal(gMakerNote.begin(), gMakerNote.end(), r.jpeg.begin() + gMakerNoteOffset));
  const std::string path = toolPath("makernote.jpg");
  writeToolFile(path, r.jpeg);
  EXPECT_EQ(run("exiftool -s -s -s -n -ExifIFD:MakerNoteUnknown -b " + path + " | wc -c"), "300\n");
  // A host reporting more than the buffer holds is refused, and so is a
  // maker note without the host's supplier.
  gMakerNoteSize = 70000;
  // The refusal comes from start, so the note is already asked for there and not in the first
  // process call.
  EXPECT_EQ(encode(photo(64, 48, 1), s).startStatus, 0x80000001u);
  gMakerNoteSize = 300;
  Engine e;
  e.callbacks.getMakerNote = nullptr;
  tav_qjx_IF_setCallback(&e.ctx()->env, &e.callbacks);
  ASSERT_EQ(tavrel_JpegEngine_setFunction(&e.h, 128), 0u);
  ASSERT_EQ(tavrel_JpegEngine_setExifMakernote(&e.h), 0u);
  Picture p = photo(16, 16, 1);
  RawImage raw{16, 16, p.data.data(), nullptr, nullptr};
  Bytes out(4096);
  ASSERT_EQ(tavrel_JpegEngine_setInputImage(&e.h, &raw), 0u);
  ASSERT_EQ(tavrel_JpegEngine_setOutputData(&e.h, out.data(), int32_t(out.size())), 0u);
  EXPECT_EQ(tavrel_JpegEngine_start(&e.h), 0x80000001u);
  EXPECT_EQ(e.ctx()->state, 2);
}

TEST(EngineEncode, TargetSizeIsMetOrReportedAsMissed) {
  const Picture p = photo(320, 240, 8);
  EncodeSetup full;
  full.param.quality = 256;
  const EncodeRun f = encode(p, full);
  ASSERT_EQ(f.lastStatus, 0u);
  const int32_t fullSize = f.outputSize;
  // From a target above the full size, where no retry may happen, down to one that may be out of
  // reach even at the lowest quality.
  for (double fraction : {1.5, 0.8, 0.5, 0.3, 0.15, 0.08, 0.01}) {
    EncodeSetup s;
    s.param.targetSize = int32_t(fullSize * fraction);
    s.division = 2;
    const EncodeRun r = encode(p, s);
    if (fraction > 1) {
      EXPECT_EQ(r.lastStatus, 0u);
      EXPECT_EQ(r.paramAfter.quality, 256);  // no retry
    }
    if (r.lastStatus == 0) {
      EXPECT_LE(r.outputSize, s.param.targetSize) << fraction;
      if (haveTools()) djpegClean(r.jpeg, "target.jpg");
    } else {
      EXPECT_EQ(r.lastStatus, 0x80000008u) << fraction;
      // A target may be reported as missed just after the quality has gone all the way down to 1.
      EXPECT_EQ(r.paramAfter.quality, 1) << fraction;
      EXPECT_GT(r.outputSize, s.param.targetSize);
    }
    EXPECT_EQ(r.progress.back(), 32768);
  }
}

// Detail only in MCU columns the prediction does not sample: the first
// attempt is far too large and the quality walks down, k = 239 at the
// second check and 13 less at every further one.
TEST(EngineEncode, MissedTargetIsRetriedAtLowerQuality) {
  Picture p{256, 256, 3, Bytes(256 * 256 * 3, 128)};
  const Bytes noise = patternBytes(p.data.size(), 31);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const int col = x / 16;
      // These columns keep the flat grey 128, so the size prediction sees an easy picture while
      // the other eleven columns are noise.
      if (col == 1 || col == 4 || col == 7 || col == 10 || col == 14) continue;  // sampled columns
      for (int k = 0; k < 3; ++k) p.at(x, y)[k] = noise[(size_t(y) * 256 + x) * 3 + k];
    }
  Engine e;
  EncodeSetup s;
  s.param.targetSize = 40000;
  const EncodeRun r = encode(p, s, &e);
  // No division is set, so an encode without a retry would report progress once; more entries mean
  // another attempt.
  ASSERT_GT(r.progress.size(), 1u);  // at least one retry
  const int32_t k = e.ctx()->retryFactor;
  EXPECT_LE(k, 239);
  // The factor comes down from 252 in steps of 13: 239, 226, 213 and so on, so its distance from
  // 252 divides by 13.
  EXPECT_EQ((252 - k) % 13, 0);
  if (r.lastStatus == 0)
    EXPECT_LE(r.outputSize, 40000);
  else
    EXPECT_EQ(r.lastStatus, 0x80000008u);
  if (haveTools() && r.lastStatus == 0) djpegClean(r.jpeg, "retry.jpg");
}

TEST(EngineEncode, SizeTableFollowsItsTwoCurvesAndTheSearchPicksTheLastFit) {
  int32_t table[256];
  // Sizes of a typical picture: a line below the break, a hyperbola above.
  const int32_t q = tav_qjx_engine::buildSizeTable(table, 10000, 30000, 50000, 120000, 40000);
  // Entry i holds the predicted size at quality i + 1, so the given sizes stand at qualities 40,
  // 170 and 252.
  EXPECT_EQ(table[40 - 1], 10000);
  // Compared in hundreds, which lets the value at the break between the two curves be off by a
  // little rounding.
  EXPECT_EQ(table[170 - 1] / 100, 30000 / 100);
  EXPECT_EQ(table[252 - 1], 120000);
  // The curve ends at quality 254; the entries for 255 and 256 repeat its value.
  EXPECT_EQ(table[254], table[253]);
  EXPECT_EQ(table[255], table[253]);
  // The search relies on sizes that do not fall as the quality rises.
  for (int i = 1; i < 254; ++i) EXPECT_LE(table[i - 1], table[i]) << i;
  // The search stops one quality short of the last prediction below the
  // target: table[q] (quality q + 1) is below it, table[q + 1] reaches it.
  EXPECT_LT(table[q], 40000);
  EXPECT_GE(table[q + 1], 40000);
  // A target above all predictions gives the highest quality, 256.
  EXPECT_EQ(tav_qjx_engine::buildSizeTable(table, 10000, 30000, 50000, 120000, 1 << 30), 256);
  // A retry walks down the table from the size it got to the target x k / 256.
  const int32_t t = (40000 * 239 + 128) >> 8;
  int32_t want = 200;
  int64_t size = 60000;
  while (want > 1 && size > t) size += table[want - 2] - table[want - 1], --want;
  EXPECT_EQ(tav_qjx_engine::retryQuality(table, 40000, 239, 200, 60000), want);
  // A size already below the scaled target leaves the quality at 200.
  EXPECT_EQ(tav_qjx_engine::retryQuality(table, 40000, 252, 200, 1000), 200);
}

TEST(EngineEncode, ThumbnailOnlyIsAStreamOfItsOwn) {
  EncodeSetup s;
  s.mode = TAVREL_JPEG_ENGINE_FUNCTION_THUMBNAIL_ONLY;
  const EncodeRun r = encode(quadrants(640, 480, 3), s);
  ASSERT_EQ(r.lastStatus, 0u);
  // No APP1 here: the thumbnail is the main picture of a bare stream, not part of an EXIF segment.
  EXPECT_EQ(markers(r.jpeg), (std::vector<uint8_t>{0xD8, 0xDB, 0xC4, 0xC0, 0xDA}));
  if (haveTools()) {
    const Picture t = djpegClean(r.jpeg, "thumbonly.jpg");
    EXPECT_EQ(t.w, 160);
    EXPECT_EQ(t.h, 120);
  }
}

// The thumbnail of a wide grey picture in every input family: the picture
// in the middle rows, black bands above and below.
TEST(EngineEncode, ThumbnailBandsAreBlackInEveryInputFormat) {
  struct Fmt {
    const char *name;
    uint8_t fill;  // every byte of a grey picture (Y = U = V = 128 or R = G = B = 128)
  } fmts[] = {{"RGB888", 128},          {"RGBA8888", 128},          {"RGB565", 0x10},
              {"YUV422_YUYV", 128},     {"YUV422_UVYY", 128},       {"YUV420_SEMIPLANAR", 128},
              {"YUV420_PLANAR", 128},   {"YUV422_SEMIPLANAR", 128}, {"YUV444_YUV", 128}};
  for (const Fmt &f : fmts) {
    const uint32_t code = tav_qjx_IF_getImageFormat(f.name);
    const int w = 320, h = 120;
    Bytes pixels(tav_qjx_Image_getSize(w, h, code, 0), f.fill);
    // Two-byte pixels need a pattern instead of one fill byte: 10 84, low byte first, is 0x8410,
    // whose 5, 6 and 5 bit fields are 16, 32 and 16, about half of full scale.
    if (code == 0)
      for (size_t i = 0; i < pixels.size(); i += 2) pixels[i] = 0x10, pixels[i + 1] = 0x84;  // 128-ish grey
    Engine e;
    tavrel_JpegEngineHandle *hd = &e.h;
    ASSERT_EQ(tavrel_JpegEngine_setFunction(hd, TAVREL_JPEG_ENGINE_FUNCTION_THUMBNAIL_ONLY), 0u);
    ASSERT_EQ(tavrel_JpegEngine_setImageFormat(hd, f.name), 0u) << f.name;
    // The planes lie one after another in a single block, so U starts after the Y bytes and V
    // after the U bytes.
    const uint32_t y = tav_qjx_Image_getSize(w, h, code, 2), u = tav_qjx_Image_getSize(w, h, code, 5);
    RawImage raw{uint32_t(w), uint32_t(h), pixels.data(), pixels.data() + y, pixels.data() + y + u};
    ASSERT_EQ(tavrel_JpegEngine_setInputImage(hd, &raw), 0u) << f.name;
    Bytes out(1 << 16);
    ASSERT_EQ(tavrel_JpegEngine_setOutputData(hd, out.data(), int32_t(out.size())), 0u);
    ASSERT_EQ(tavrel_JpegEngine_start(hd), 0u) << f.name;
    int32_t progress = 0, size = 0;
    ASSERT_EQ(tavrel_JpegEngine_process(hd, &progress), 0u) << f.name;
    ASSERT_EQ(tavrel_JpegEngine_getOutputSize(hd, &size), 0u);
    const Bytes jpeg(out.begin(), out.begin() + size);
    const DecodeRun d = decodeMemory(jpeg, DecodeSetup{});
    ASSERT_EQ(d.lastStatus, 0u) << f.name;
    ASSERT_EQ(d.out.w, 160);
    ASSERT_EQ(d.out.h, 120);
    // 320 x 120 at 1/2 is 160 x 60, 30 rows of band above and below.
    for (int x = 4; x < 160; x += 31) {
      // Rows 3 and 26 lie in the upper band (0 to 29), 93 and 116 in the lower one (90 to 119), so
      // both the outer and the inner part of each band are checked.
      for (int yy : {3, 26, 93, 116}) EXPECT_LT(d.out.at(x, yy)[1], 12) << f.name << " " << x << "," << yy;
      EXPECT_NEAR(d.out.at(x, 60)[1], 128, 12) << f.name << " " << x;
    }
  }
}

TEST(EngineEncode, RefusalsAndOverflowingMemory) {
  // An output block too small: 0x80000008 with the state at its end.
  EncodeSetup s;
  s.outputSize = 600;
  const EncodeRun r = encode(photo(128, 128, 1), s);
  EXPECT_EQ(r.lastStatus, 0x80000008u);
  // A failed encode still reports full progress, so a caller must go by the status and not by the
  // progress.
  EXPECT_EQ(r.progress.back(), 32768);
  // A thumbnail box for a picture far thinner than it.
  EncodeSetup thin;
  thin.mode = 128;
  thin.thumbnail = 2;
  thin.boxW = 4;
  thin.boxH = 4;
  const EncodeRun t = encode(photo(2000, 1, 1), thin);
  // Scaled to 4 columns, the single row would be 1 / 500 of a row high. The error comes from
  // process; start has accepted the setup.
  EXPECT_EQ(t.lastStatus, 0x80000001u);
  // Coefficient images cannot be encoded as pixels.
  EncodeSetup coefficients;
  coefficients.format = "INT32";
  EXPECT_EQ(encode(photo(16, 16, 1), coefficients).startStatus, 0x80000010u);
  // The prediction is refused while a write is under way.
  Engine e;
  Picture p = photo(64, 64, 2);
  RawImage raw{64, 64, p.data.data(), nullptr, nullptr};
  Bytes out(1 << 16);
  tavrel_JpegEngineHandle *h = &e.h;
  ASSERT_EQ(tavrel_JpegEngine_setFunction(h, 2), 0u);
  ASSERT_EQ(tavrel_JpegEngine_setInputImage(h, &raw), 0u);
  ASSERT_EQ(tavrel_JpegEngine_setOutputData(h, out.data(), int32_t(out.size())), 0u);
  int32_t size = 0;
  EXPECT_EQ(tavrel_JpegEngine_getExpectedOutputSize(h, &size), 0u);
  // A loose lower bound: it shows that a prediction was made without fixing its exact value.
  EXPECT_GT(size, 500);
  // The division makes the first process call return 1 with work left, the state in which the
  // prediction must be refused.
  ASSERT_EQ(tavrel_JpegEngine_setDivisionNum(h, 3), 0u);
  ASSERT_EQ(tavrel_JpegEngine_start(h), 0u);
  int32_t progress = 0;
  ASSERT_EQ(tavrel_JpegEngine_process(h, &progress), 1u);
  EXPECT_EQ(tavrel_JpegEngine_getExpectedOutputSize(h, &size), 0x80000002u);
}

}  // namespace
}  // namespace tavtest
