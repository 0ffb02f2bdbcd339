// Metadata calls: EXIF tags into an encode (recorded in the IFDs), tags of
// files written by exiftool in both byte orders read back through the
// getters, the thumbnail, maker-note, byte-order and segment-count requests,
// and the application segments of a decode's input.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "engine_testutil.h"
#include "jpeg/codec/jpeg_testutil.h"
#include "support/tool_testutil.h"

namespace {

using tavtest::Bytes;
using tavtest::Engine;

// kArg is expected for a bad value, tag, IFD or null pointer, kState for a call the current mode
// or stage does not allow, or for a segment that is not there.
constexpr uint32_t kArg = 0x80000001u, kState = 0x80000002u;
// Tags that callers may neither set nor get directly. They hold offsets, lengths or the maker
// note, and the engine makes those entries itself: 513 and 514 with the thumbnail request, 37500
// with the maker-note request, 34853 in IFD0 once a GPS tag is set.
const uint32_t kReserved[] = {513, 514, 34665, 34853, 37500, 40965};

// The picture is 64 x 48, which the pixel buffers and RawImage values further down repeat. Change
// them together. The stream carries no application segment, so a test sees only those it adds.
Bytes baseJpeg() {
  tavtest::TestFrame f;
  f.width = 64;
  f.height = 48;
  tavtest::TestCoefficients c;
  return tavtest::makeBaselineJpeg(f, &c);
}

// One setter of each type with a value of that type.
struct Setter {
  const char *name;
  uint32_t type;
  std::function<uint32_t(tavrel_JpegEngineHandle *, uint32_t ifd, uint32_t tag)> set;
  // Kept in the byte order of the host, since that is how the IFD entry is compared with it.
  Bytes held;  // the value as the IFD holds it
};

// Copies the values as they lie in memory, so the bytes follow the host's order. Expected values
// built this way match what the getters return whichever byte order the file uses.
template <typename T>
Bytes bytesOf(std::initializer_list<T> v) {
  Bytes b(v.size() * sizeof(T));
  std::memcpy(b.data(), v.begin(), b.size());
  return b;
}

// Binds one exported setter to a fixed value, hiding the pointer type so that all twelve can sit
// in one table and run through the same checks.
template <typename T, typename F>
Setter setter(const char *name, uint32_t type, F f, std::initializer_list<T> v) {
  const Bytes held = bytesOf(v);
  // A rational is a numerator and a denominator but counts as one value: {72, 1} gives count 1,
  // while {70000, 1} of type 4 gives count 2.
  const uint32_t count = type == TAV_QJX_EXIF_RATIONAL || type == TAV_QJX_EXIF_SRATIONAL ? uint32_t(v.size() / 2)
                                                                                          : uint32_t(v.size());
  // The closure holds its own copy of the bytes. The array behind the initializer list is gone by
  // the time the setter is called, so a pointer into it would dangle.
  return Setter{name, type,
                [f, held, count](tavrel_JpegEngineHandle *h, uint32_t ifd, uint32_t tag) {
                  return f(h, ifd, tag, reinterpret_cast<const T *>(held.data()), count);
                },
                held};
}

// The second argument is the TIFF field type, 1 to 12. Type 5 is the unsigned rational and type 10
// the signed one, which the call named Rational takes as int32_t pairs.
std::vector<Setter> setters() {
  return {
      setter<uint8_t>("Uint8", 1, tavrel_JpegEngine_setExifTagUint8, {1, 2, 3}),
      setter<char>("Ascii", 2, tavrel_JpegEngine_setExifTagAscii, {'T', 'a', 'v', 'r', 'e', 'l', 0}),
      setter<uint16_t>("Uint16", 3, tavrel_JpegEngine_setExifTagUint16, {6}),
      setter<uint32_t>("Uint32", 4, tavrel_JpegEngine_setExifTagUint32, {70000, 1}),
      setter<uint32_t>("Urational", 5, tavrel_JpegEngine_setExifTagUrational, {72, 1}),
      setter<int8_t>("Int8", 6, tavrel_JpegEngine_setExifTagInt8, {-5, 7}),
      setter<uint8_t>("Undefined", 7, tavrel_JpegEngine_setExifTagUndefined, {'0', '2', '3', '2'}),
      setter<int16_t>("Int16", 8, tavrel_JpegEngine_setExifTagInt16, {-300, 2}),
      setter<int32_t>("Int32", 9, tavrel_JpegEngine_setExifTagInt32, {-70000}),
      setter<int32_t>("Rational", 10, tavrel_JpegEngine_setExifTagRational, {-3, 2}),
      setter<float>("Float", 11, tavrel_JpegEngine_setExifTagFloat, {1.5f, -2.25f}),
      setter<double>("Double", 12, tavrel_JpegEngine_setExifTagDouble, {3.125}),
  };
}

// Scans only the entries in use and gives the first match, or null if the tag is absent. The
// result points into the engine's context rather than at a copy.
const tav_qjx_ExifData *entry(const JpegEngineContext *c, uint32_t ifd, uint32_t tag) {
  const tav_qjx_Exif &box = c->ifds[ifd];
  for (int32_t i = 0; i < box.used; ++i)
    if (box.entries[i].tag == tag) return &box.entries[i];
  return nullptr;
}

TEST(EngineMeta, TagSettersRecordIntoTheIfds) {
  const auto all = setters();
  for (const Setter &s : all) {
    // A fresh engine for each setter, so that the GPS pointer found in IFD0 at the end was made by
    // this setter and not by an earlier one.
    Engine e;
    // Not in mode 2 and not before a mode is chosen.
    EXPECT_EQ(s.set(&e.h, 0, 0xd000), kState) << s.name;
    tavrel_JpegEngine_setFunction(&e.h, 2);
    EXPECT_EQ(s.set(&e.h, 0, 0xd000), kState) << s.name;
    tavrel_JpegEngine_setFunction(&e.h, 128);
    for (uint32_t tag : kReserved) EXPECT_EQ(s.set(&e.h, 0, tag), kArg) << s.name << " tag " << tag;
    // IFDs are numbered 0 to 4 (main, Exif, interoperability, GPS, thumbnail), so 5 is the first
    // number out of range.
    EXPECT_EQ(s.set(&e.h, 5, 0xd000), kArg) << s.name;
    ASSERT_EQ(s.set(&e.h, 3, 0xd000), 0u) << s.name;  // GPS: IFD0 gains its pointer
    const tav_qjx_ExifData *d = entry(e.ctx(), 3, 0xd000);
    ASSERT_NE(d, nullptr) << s.name;
    EXPECT_EQ(d->type, s.type) << s.name;
    EXPECT_EQ(Bytes(d->value, d->value + d->size), s.held) << s.name;
    EXPECT_NE(entry(e.ctx(), 0, 34853), nullptr) << s.name;
  }
  Engine e;
  tavrel_JpegEngine_setFunction(&e.h, 512);
  EXPECT_EQ(tavrel_JpegEngine_setExifTagUint16(&e.h, 0, 274, nullptr, 1), kArg);
  const char make[] = "Tavrel";
  // The count of an ASCII tag includes the closing NUL: six letters and the terminator make 7.
  ASSERT_EQ(tavrel_JpegEngine_setExifTagAscii(&e.h, 0, 271, make, 7), 0u);
  EXPECT_EQ(entry(e.ctx(), 0, 271)->size, 7u);
}

TEST(EngineMeta, ThumbnailMakerNoteByteOrderAndSegments) {
  Engine e;
  EXPECT_EQ(tavrel_JpegEngine_setDcfThumbnail(&e.h), kState);
  EXPECT_EQ(tavrel_JpegEngine_setExifThumbnail(&e.h, 320, 240), kState);
  tavrel_JpegEngine_setFunction(&e.h, 128);
  // Box sizes: the area in 64 bits, so 65536 x 65536 does not pass as 0.
  struct {
    // The accepted box is 320 x 240 = 76800, and 321 x 240 = 77040 is already too large. -320 x
    // -240 also multiplies to 76800, so the sign has to be tested apart from the area. The valid
    // box stands last because the checks after the loop read the state it leaves.
    int32_t w, h;
    uint32_t status;
  } boxes[] = {{321, 240, kArg}, {3, 100, kArg}, {100, 3, kArg}, {65536, 65536, kArg}, {-320, -240, kArg},
               {320, 240, 0}};
  for (const auto &b : boxes) EXPECT_EQ(tavrel_JpegEngine_setExifThumbnail(&e.h, b.w, b.h), b.status) << b.w;
  JpegEngineContext *c = e.ctx();
  EXPECT_EQ(c->thumbnailState, 1);
  EXPECT_EQ(c->thumbnailWidth, 320);
  ASSERT_EQ(tavrel_JpegEngine_setDcfThumbnail(&e.h), 0u);  // the box goes back to the default
  EXPECT_EQ(c->thumbnailWidth, 0);
  // Both thumbnail calls have succeeded by now, yet the thumbnail IFD holds one pair of entries: a
  // repeated request reuses them instead of appending.
  EXPECT_EQ(c->ifds[4].used, 2);  // 513 and 514 once
  EXPECT_EQ(entry(c, 4, 513)->type, uint32_t(TAV_QJX_EXIF_LONG));

  ASSERT_EQ(tavrel_JpegEngine_setExifMakernote(&e.h), 0u);
  // The second call must succeed without adding anything, which the entry count of 1 below
  // confirms. The entry itself has count 0, and IFD0 gains the pointer to the Exif IFD.
  ASSERT_EQ(tavrel_JpegEngine_setExifMakernote(&e.h), 0u);
  EXPECT_EQ(c->makerNote, 1);
  EXPECT_EQ(c->ifds[1].used, 1);
  EXPECT_EQ(entry(c, 1, 37500)->count, 0u);
  EXPECT_NE(entry(c, 0, 34665), nullptr);

  // Only 0 and 1 are byte orders here, 1 being big-endian, as in the getter test below.
  EXPECT_EQ(tavrel_JpegEngine_setTiffEndian(&e.h, 2), kArg);
  ASSERT_EQ(tavrel_JpegEngine_setTiffEndian(&e.h, 1), 0u);
  EXPECT_EQ(c->encoder.tiffByteOrder, 1u);

  EXPECT_EQ(tavrel_JpegEngine_setAppSegment(&e.h, -1), kArg);
  ASSERT_EQ(tavrel_JpegEngine_setAppSegment(&e.h, 2), 0u);
  EXPECT_EQ(c->appSegmentCount, 2);
  // The same handle is switched from mode to mode. Modes 2 and 8 take application segments but no
  // byte order, mode 512 the reverse, and mode 1 neither; mode 128 above took both.
  for (uint32_t m : {2u, 8u, 512u, 1u}) {
    tavrel_JpegEngine_setFunction(&e.h, m);
    EXPECT_EQ(tavrel_JpegEngine_setAppSegment(&e.h, 1), m == 512 || m == 1 ? kState : 0u) << m;
    EXPECT_EQ(tavrel_JpegEngine_setTiffEndian(&e.h, 0), m == 512 ? 0u : kState) << m;
  }
}

// ---- tags written by exiftool ----

const char *kConfig = R"(%Image::ExifTool::UserDefined = (
  'Image::ExifTool::Exif::Main' => {
    0xd001 => { Name => 'TavSByte', Writable => 'int8s', WriteGroup => 'IFD0', Count => -1 },
    0xd002 => { Name => 'TavSShort', Writable => 'int16s', WriteGroup => 'IFD0', Count => -1 },
    0xd003 => { Name => 'TavSLong', Writable => 'int32s', WriteGroup => 'IFD0', Count => -1 },
    0xd004 => { Name => 'TavFloat', Writable => 'float', WriteGroup => 'IFD0', Count => -1 },
    0xd005 => { Name => 'TavDouble', Writable => 'double', WriteGroup => 'IFD0', Count => -1 },
    0xd006 => { Name => 'TavSRational', Writable => 'rational64s', WriteGroup => 'IFD0', Count => -1 },
    0xd007 => { Name => 'TavByte', Writable => 'int8u', WriteGroup => 'IFD0', Count => -1 },
    0xd008 => { Name => 'TavUndef', Writable => 'undef', WriteGroup => 'IFD0' },
    0xd009 => { Name => 'TavLong', Writable => 'int32u', WriteGroup => 'IFD0', Count => -1 },
  },
);
1;
)";

struct Got {
  uint32_t status;
  // Copied out at once, so the comparison does not depend on how long the engine keeps the memory
  // it returned.
  Bytes value;
  uint32_t count;
};

// Wraps a typed getter so that all types share one signature and yield plain bytes. The type
// number must be the one the getter serves, because it decides how many bytes each counted value
// takes.
template <typename T>
std::function<Got(tavrel_JpegEngineHandle *, uint32_t, uint32_t)> getter(
    tav_qjx_Status (*f)(tavrel_JpegEngineHandle *, uint32_t, uint32_t, const T **, uint32_t *), uint32_t type) {
  return [f, type](tavrel_JpegEngineHandle *h, uint32_t ifd, uint32_t tag) {
    const T *p = nullptr;
    uint32_t n = 0;
    // Members in a braced list are initialised from left to right, so n is read after f has
    // written it. The order of the fields in Got matters for this.
    Got g{f(h, ifd, tag, &p, &n), {}, n};
    const uint32_t comp = tav_qjx_ExifDataType_componentSize(type);
    // For a rational the size covers the whole pair, so XResolution 72/1 with count 1 copies 8
    // bytes.
    if (g.status == 0 && p != nullptr) g.value.assign(reinterpret_cast<const uint8_t *>(p), reinterpret_cast<const uint8_t *>(p) + comp * n);
    return g;
  };
}

struct TagCase {
  // A '#' after the tag name makes exiftool take the raw value instead of its printed form, so
  // Orientation is given as 6 and not as a phrase.
  const char *write;  // exiftool assignment
  uint32_t ifd, tag;
  std::function<Got(tavrel_JpegEngineHandle *, uint32_t, uint32_t)> get;
  Bytes want;
  uint32_t count;
};

// Orientation must stay first, since the tests below use tagCases()[0] to read tag 274. Fractions
// are expected in lowest terms: -1.5 is -3/2 and 52.5 is 105/2. Latitude 12.5 becomes degrees,
// minutes and seconds, 12/1 30/1 0/1, hence count 3.
std::vector<TagCase> tagCases() {
  return {
      {"-IFD0:Orientation#=6", 0, 274, getter(tavrel_JpegEngine_getExifTagUint16, 3), bytesOf<uint16_t>({6}), 1},
      {"-IFD0:Make=Canon", 0, 271, getter(tavrel_JpegEngine_getExifTagAscii, 2), Bytes{'C', 'a', 'n', 'o', 'n', 0}, 6},
      {"-IFD0:XResolution#=72", 0, 282, getter(tavrel_JpegEngine_getExifTagUrational, 5), bytesOf<uint32_t>({72, 1}), 1},
      {"-IFD0:TavSByte#=-5 7", 0, 0xd001, getter(tavrel_JpegEngine_getExifTagInt8, 6), bytesOf<int8_t>({-5, 7}), 2},
      {"-IFD0:TavSShort#=-300 2 5", 0, 0xd002, getter(tavrel_JpegEngine_getExifTagInt16, 8), bytesOf<int16_t>({-300, 2, 5}), 3},
      {"-IFD0:TavSLong#=-70000", 0, 0xd003, getter(tavrel_JpegEngine_getExifTagInt32, 9), bytesOf<int32_t>({-70000}), 1},
      {"-IFD0:TavFloat#=1.5 -2.25", 0, 0xd004, getter(tavrel_JpegEngine_getExifTagFloat, 11), bytesOf<float>({1.5f, -2.25f}), 2},
      {"-IFD0:TavDouble#=3.125 -0.5", 0, 0xd005, getter(tavrel_JpegEngine_getExifTagDouble, 12), bytesOf<double>({3.125, -0.5}), 2},
      {"-IFD0:TavSRational#=-1.5 1.75", 0, 0xd006, getter(tavrel_JpegEngine_getExifTagRational, 10), bytesOf<int32_t>({-3, 2, 7, 4}), 2},
      {"-IFD0:TavByte#=1 2 3 4 5", 0, 0xd007, getter(tavrel_JpegEngine_getExifTagUint8, 1), Bytes{1, 2, 3, 4, 5}, 5},
      {"-IFD0:TavUndef#=abcdef", 0, 0xd008, getter(tavrel_JpegEngine_getExifTagUndefined, 7), Bytes{'a', 'b', 'c', 'd', 'e', 'f'}, 6},
      {"-IFD0:TavLong#=1 70000", 0, 0xd009, getter(tavrel_JpegEngine_getExifTagUint32, 4), bytesOf<uint32_t>({1, 70000}), 2},
      {"-ExifIFD:ISO#=200", 1, 34855, getter(tavrel_JpegEngine_getExifTagUint16, 3), bytesOf<uint16_t>({200}), 1},
      {"-ExifIFD:ExposureCompensation#=-1.5", 1, 37380, getter(tavrel_JpegEngine_getExifTagRational, 10), bytesOf<int32_t>({-3, 2}), 1},
      {"-InteropIFD:InteropIndex=R98", 2, 1, getter(tavrel_JpegEngine_getExifTagAscii, 2), Bytes{'R', '9', '8', 0}, 4},
      {"-GPS:GPSLatitudeRef=N", 3, 1, getter(tavrel_JpegEngine_getExifTagAscii, 2), Bytes{'N', 0}, 2},
      {"-GPS:GPSLatitude#=12.5", 3, 2, getter(tavrel_JpegEngine_getExifTagUrational, 5), bytesOf<uint32_t>({12, 1, 30, 1, 0, 1}), 3},
      {"-GPS:GPSAltitude#=52.5", 3, 6, getter(tavrel_JpegEngine_getExifTagUrational, 5), bytesOf<uint32_t>({105, 2}), 1},
  };
}

// Writes all the tag cases into the plain JPEG with a single exiftool run. An empty result means
// failure, which the caller asserts on.
Bytes exiftoolFile(bool bigEndian) {
  const std::string cfg = tavtest::toolPath("tav.config"), path = tavtest::toolPath(bigEndian ? "mm.jpg" : "ii.jpg");
  // The unnamed stream is closed at the end of this statement, so the configuration is on disk
  // before exiftool starts.
  std::ofstream(cfg) << kConfig;
  tavtest::writeToolFile(path, baseJpeg());
  std::string args = "-q -overwrite_original -ExifByteOrder=" + std::string(bigEndian ? "MM" : "II");
  // The single quotes keep the shell from splitting values with spaces, such as "-5 7".
  for (const TagCase &t : tagCases()) args += " '" + std::string(t.write) + "'";
  // With -q a good run prints nothing, and 2>&1 adds the error stream, so any output at all, even
  // a warning, counts as failure.
  if (tavtest::runTool("exiftool -config '" + cfg + "' " + args + " '" + path + "' 2>&1") != "") return {};
  return tavtest::readToolFile(path);
}

// An engine taken through mode, input and start, in that order. It keeps its own copy of the
// stream, so the input memory outlives a temporary passed by the test and is still there for later
// calls.
struct Started {
  Engine e;
  Bytes jpeg;
  Started(const Bytes &b, uint32_t mode) : jpeg(b) {
    tavrel_JpegEngine_setFunction(&e.h, mode);
    tavrel_JpegEngine_setInputData(&e.h, jpeg.data(), int32_t(jpeg.size()));
    // A constructor cannot use the fatal ASSERT macros, so a failed start is recorded and the test
    // runs on.
    EXPECT_EQ(tavrel_JpegEngine_start(&e.h), 0u);
  }
};

// The parameter is true for a big-endian (MM) file, false for a little-endian (II) one.
class EngineExif : public ::testing::TestWithParam<bool> {};

TEST_P(EngineExif, TagsWrittenByExiftool) {
  if (!tavtest::haveExiftool()) GTEST_SKIP() << "exiftool missing";
  const bool be = GetParam();
  const Bytes file = exiftoolFile(be);
  ASSERT_FALSE(file.empty());
  for (uint32_t mode : {64u, 256u}) {
    Started s(file, mode);
    // Starts at a value that is neither byte order, so a call that succeeds without writing the
    // result is noticed.
    uint32_t order = 9;
    ASSERT_EQ(tavrel_JpegEngine_getTiffEndian(&s.e.h, &order), 0u);
    EXPECT_EQ(order, be ? 1u : 0u);
    for (const TagCase &t : tagCases()) {
      const Got g = t.get(&s.e.h, t.ifd, t.tag);
      ASSERT_EQ(g.status, 0u) << t.write;
      EXPECT_EQ(g.count, t.count) << t.write;
      // The expected bytes are the same for both file orders, so this also checks that values are
      // converted to the host's order.
      EXPECT_EQ(g.value, t.want) << t.write;
    }
    // A stored type other than the getter's, an absent tag, the reserved tags.
    const uint32_t *u32 = nullptr;
    const int16_t *i16 = nullptr;
    uint32_t n = 0;
    // Orientation is stored as a 16-bit value, so asking for 32 bits is an argument error, whereas
    // an absent tag has a status of its own, 0x80000020.
    EXPECT_EQ(tavrel_JpegEngine_getExifTagUint32(&s.e.h, 0, 274, &u32, &n), kArg);
    EXPECT_EQ(tavrel_JpegEngine_getExifTagUint32(&s.e.h, 0, 0x9999, &u32, &n), 0x80000020u);
    EXPECT_EQ(tavrel_JpegEngine_getExifTagUint32(&s.e.h, 5, 274, &u32, &n), kArg);
    EXPECT_EQ(tavrel_JpegEngine_getExifTagUint32(&s.e.h, 0, 274, nullptr, &n), kArg);
    for (uint32_t tag : kReserved) EXPECT_EQ(tavrel_JpegEngine_getExifTagInt16(&s.e.h, 0, tag, &i16, &n), kArg) << tag;
    // Still readable after the decode finished; gone after stop.
    uint8_t pixels[64 * 48 * 3];
    RawImage raw{64, 48, pixels, nullptr, nullptr};
    ASSERT_EQ(tavrel_JpegEngine_setOutputImage(&s.e.h, &raw), 0u);
    int32_t progress;
    ASSERT_EQ(tavrel_JpegEngine_process(&s.e.h, &progress), 0u);
    EXPECT_EQ(tagCases()[0].get(&s.e.h, 0, 274).status, 0u);
    tavrel_JpegEngine_stop(&s.e.h);
    EXPECT_EQ(tagCases()[0].get(&s.e.h, 0, 274).status, kState);
  }
  // Modes without EXIF neither parse nor answer.
  Started plain(file, 1);
  EXPECT_EQ(tagCases()[0].get(&plain.e.h, 0, 274).status, kState);
  EXPECT_EQ(plain.e.ctx()->ifds[0].used, 0);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, EngineExif, ::testing::Values(false, true));

// The input has no EXIF at all. Starting in mode 64 still succeeds, and the getter answers
// "absent" rather than a state error.
TEST(EngineMeta, OrientationAbsent) {
  Started s(baseJpeg(), 64);
  const uint16_t *v = nullptr;
  uint32_t n = 0;
  EXPECT_EQ(tavrel_JpegEngine_getExifTagUint16(&s.e.h, 0, 274, &v, &n), 0x80000020u);
}

// ---- application segments ----

Bytes withApp9(const Bytes &jpeg) {
  Bytes seg = {0xFF, 0xE9, 0x00, 0x2F};  // length 47: 45 payload bytes
  // Stepping by 7 gives 45 different byte values, so a copy taken from the wrong offset cannot
  // match by chance.
  for (int i = 0; i < 45; ++i) seg.push_back(uint8_t(i * 7 + 1));
  // The segment goes straight after the two-byte SOI. With marker and length it takes 2 + 47 = 49
  // bytes, at file offsets 2 to 50.
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), seg.begin(), seg.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

TEST(EngineMeta, ApplicationSegmentsOfTheInput) {
  const Bytes base = baseJpeg(), file = withApp9(base);
  Started s(file, 1);
  int32_t counts[16];
  ASSERT_EQ(tavrel_JpegEngine_getAppSegmentInfo(&s.e.h, counts), 0u);
  for (int n = 0; n < 16; ++n) EXPECT_EQ(counts[n], n == 9 ? 1 : 0) << n;
  EXPECT_EQ(tavrel_JpegEngine_getAppSegmentInfo(&s.e.h, nullptr), kArg);

  uint8_t buf[100];
  int32_t size = 100;
  // The size goes in as the room in the buffer and comes back as the bytes copied. The marker and
  // length field are part of what is returned, hence 49 and not 45.
  ASSERT_EQ(tavrel_JpegEngine_getAppSegmentPartial(&s.e.h, 9, 0, buf, &size, 0), 0u);
  ASSERT_EQ(size, 49);
  EXPECT_EQ(Bytes(buf, buf + 49), Bytes(file.begin() + 2, file.begin() + 51));
  size = 10;
  // Offset 44 leaves 49 - 44 = 5 bytes, fewer than the 10 asked for. They start at file offset 2 +
  // 44 = 46.
  ASSERT_EQ(tavrel_JpegEngine_getAppSegmentPartial(&s.e.h, 9, 0, buf, &size, 44), 0u);
  EXPECT_EQ(size, 5);  // only what is left of the segment
  EXPECT_EQ(Bytes(buf, buf + 5), Bytes(file.begin() + 46, file.begin() + 51));
  struct {
    // An offset equal to the segment's size, 49, is already out of range. Numbers outside 0 to 15
    // are argument errors, while a valid number or index with no such segment in the file gives
    // the state error.
    int32_t n, index, size, offset;
    uint32_t status;
  } bad[] = {{9, 0, 100, 49, kArg}, {9, 0, 100, -1, kArg}, {9, 0, -1, 0, kArg}, {16, 0, 100, 0, kArg},
             {-1, 0, 100, 0, kArg}, {9, -1, 100, 0, kArg},  {9, 1, 100, 0, kState}, {1, 0, 100, 0, kState}};
  for (const auto &b : bad) {
    // A fresh copy for each call, since the size is also an output.
    int32_t sz = b.size;
    EXPECT_EQ(tavrel_JpegEngine_getAppSegmentPartial(&s.e.h, b.n, b.index, buf, &sz, b.offset), b.status)
        << b.n << " " << b.index << " " << b.size << " " << b.offset;
  }
  EXPECT_EQ(tavrel_JpegEngine_getAppSegmentPartial(&s.e.h, 9, 0, nullptr, &size, 0), kArg);

  // The input stands where it stood: the decode is the plain one.
  uint8_t pixels[64 * 48 * 3], plainPixels[64 * 48 * 3];
  RawImage raw{64, 48, pixels, nullptr, nullptr};
  ASSERT_EQ(tavrel_JpegEngine_setOutputImage(&s.e.h, &raw), 0u);
  int32_t progress;
  ASSERT_EQ(tavrel_JpegEngine_process(&s.e.h, &progress), 0u);
  // The reference decode uses the same stream without the APP9 segment. Equal pixels show that
  // reading the segments beforehand did not disturb the input position.
  Started p(base, 1);
  RawImage plainRaw{64, 48, plainPixels, nullptr, nullptr};
  ASSERT_EQ(tavrel_JpegEngine_setOutputImage(&p.e.h, &plainRaw), 0u);
  ASSERT_EQ(tavrel_JpegEngine_process(&p.e.h, &progress), 0u);
  EXPECT_EQ(0, std::memcmp(pixels, plainPixels, sizeof pixels));
  // After the first step the segments are no longer offered.
  EXPECT_EQ(tavrel_JpegEngine_getAppSegmentInfo(&s.e.h, counts), kState);
  // Not in mode 256.
  Started m(file, 256);
  EXPECT_EQ(tavrel_JpegEngine_getAppSegmentInfo(&m.e.h, counts), kState);
}

}  // namespace
