// EXIF reader and writer. Files made by exiftool at test time are read
// through the decoder's APP1 handling; what the writer writes is read back by
// exiftool (no warnings, same values) and by the reader. Hand-made TIFF data
// covers exact layouts and damaged entries.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "jpeg/exif/tav_qjx_exif.h"
#include "jpeg/codec/io/tav_qjx_istream_memory.h"
#include "jpeg/codec/io/tav_qjx_ostream_memory.h"
#include "jpeg/codec/jpeg_testutil.h"
#include "jpeg/codec/decoder_testutil.h"
#include "support/tool_testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Holds the five IFDs a test works on, with p as the pointer array the exif functions take. The
// array index is also the IFD number: 0 is IFD0, 1 Exif, 2 Interop, 3 GPS and 4 IFD1. p points
// into the object's own ifd array and the destructor destroys those members, so a copy would point
// at the wrong object; copying is deleted for that reason.
struct Ifds {
  tav_qjx_Environment env;
  tav_qjx_Exif ifd[5];
  tav_qjx_Exif *p[5];
  Ifds() {
    // The environment comes first because each IFD is constructed with a pointer to it.
    tav_qjx_construct_Environment(&env, nullptr, 0);
    for (uint32_t k = 0; k < 5; ++k) {
      tav_qjx_construct_Exif(&ifd[k], &env);
      tav_qjx_Exif_init(&ifd[k], k, TAV_QJX_EXIF_CAPACITY);
      p[k] = &ifd[k];
    }
  }
  ~Ifds() {
    for (auto &i : ifd) tav_qjx_destruct_Exif(&i);
  }
  Ifds(const Ifds &) = delete;
  Ifds &operator=(const Ifds &) = delete;
  // An index that is not below used means the tag is absent, and the result is then nullptr. With
  // duplicate tags the first entry is the one found, which StatusesOfWholeSegments relies on.
  const tav_qjx_ExifData *get(uint32_t k, uint32_t tag) const {
    const int32_t i = tav_qjx_Exif_find(&ifd[k], tag);
    return i < ifd[k].used ? &ifd[k].entries[i] : nullptr;
  }
  tav_qjx_Status set(uint32_t k, uint32_t type, uint32_t tag, const void *data, uint32_t count) {
    return tav_qjx_Exif_setEntry(p, k, type, tag, data, count);
  }
  // Both counters equal what the entries held add up to.
  void expectCounters() const {
    // Recomputes both counters from the entries. An entry costs 12 bytes in its IFD, and a value
    // over 4 bytes is stored outside the entry and adds its size: "R98" with its terminator costs
    // 12, three rationals cost 12 + 24 = 36. Tests call this after refusals and replacements,
    // where a counter could drift from the entries.
    for (const auto &i : ifd) {
      uint32_t values = 0, bytes = 0;
      for (int32_t e = 0; e < i.used; ++e) {
        values += i.entries[e].size;
        bytes += 12 + (i.entries[e].size > 4 ? i.entries[e].size : 0);
      }
      EXPECT_EQ(i.valueBytes, values) << "IFD " << i.index;
      EXPECT_EQ(i.ifdBytes, bytes) << "IFD " << i.index;
    }
  }
};

// Every entry of every IFD as text: tag, type, count and value bytes.
std::string records(const Ifds &s) {
  // Leaves out position, since that depends on where the segment was read from. Values are held in
  // host order, so the text of two sets can be compared even when they were read from files of
  // different byte order.
  std::ostringstream o;
  for (const auto &i : s.ifd) {
    o << "IFD" << i.index << ":";
    for (int32_t e = 0; e < i.used; ++e) {
      const tav_qjx_ExifData &d = i.entries[e];
      o << " " << d.tag << "/" << d.type << "/" << d.count << "=";
      // The braces turn the byte into an int; a uint8_t would be streamed as a character.
      for (uint32_t b = 0; b < d.size; ++b) o << std::hex << int{d.value[b]} << std::dec << ",";
    }
    o << "\n";
  }
  return o.str();
}

// The payload starts at the "Exif" signature, without marker and length field. The declared length
// is a separate argument so that a test can promise more bytes than the stream holds. Callers that
// don't care about thumbnail or byte order leave them out, and locals take the results.
tav_qjx_Status readPayload(Ifds &s, const Bytes &payload, uint32_t length, tav_qjx_ExifThumbnail *thumb = nullptr,
                           uint32_t *order = nullptr) {
  tav_qjx_IStreamMemory in;
  tav_qjx_construct_IStreamMemory(&in, &s.env);
  tav_qjx_IStreamMemory_setMemory(&in, payload.data(), payload.data() + payload.size());
  tav_qjx_ExifThumbnail t{};
  uint32_t o = 99;
  return tav_qjx_Exif_read(s.p, thumb ? thumb : &t, order ? order : &o, &in.head, length);
}

// Returns the whole APP1 segment from its FF E1 marker on. The bytes kept are those up to the
// stream's position, so a segment refused before any output gives an empty vector. extra goes to
// the writer as it is; the limit test uses it to push a full segment one byte over.
Bytes write(Ifds &s, uint32_t order, tav_qjx_Status *status = nullptr, uint32_t extra = 0) {
  // Larger than the biggest possible segment, 2 marker bytes + 65535, so the buffer is not what
  // limits a test.
  Bytes out(70000);
  tav_qjx_OStreamMemory m;
  tav_qjx_construct_OStreamMemory(&m, &s.env);
  tav_qjx_OStreamMemory_setMemory(&m, out.data(), out.data() + out.size());
  tav_qjx_OStreamMemory_open(&m, "dummy.tmp");
  const tav_qjx_Status st = tav_qjx_ExifList_write2(s.p, &m.head, extra, order);
  if (status != nullptr) *status = st;
  out.resize(tav_qjx_OStreamMemory_tell(&m));
  tav_qjx_destruct_OStreamMemory(&m);
  return out;
}

// TIFF data with a little or big-endian writer for hand-made payloads.
struct Tiff {
  // Selects the byte order of u16 and u32, and through them of the whole payload.
  bool be;
  Bytes b;
  // Leaves the payload ready for IFD0: six signature bytes, the byte order mark with 42, and the
  // offset 8, which is where the next byte goes. TIFF offsets count from the byte order mark, not
  // from the signature.
  explicit Tiff(bool bigEndian) : be(bigEndian) {
    const char *sig = "Exif\0\0";
    // The length is given because the signature ends in two zero bytes that a C string copy would
    // lose.
    b.assign(sig, sig + 6);
    b.insert(b.end(), be ? std::initializer_list<uint8_t>{'M', 'M', 0, 42} : std::initializer_list<uint8_t>{'I', 'I', 42, 0});
    u32(8);
  }
  void u16(uint32_t v) {
    b.push_back(static_cast<uint8_t>(be ? v >> 8 : v));
    b.push_back(static_cast<uint8_t>(be ? v : v >> 8));
  }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (be ? 24 - 8 * i : 8 * i)));
  }
  // field is written as one 32-bit number, while a short inline value belongs in the first bytes
  // of the field. Big-endian callers therefore shift it up: SHORT 6 is passed as 6 << 16 and
  // becomes 00 06 00 00; little-endian 6 becomes 06 00 00 00.
  void entry(uint32_t tag, uint32_t type, uint32_t count, uint32_t field) {
    u16(tag);
    u16(type);
    u32(count);
    u32(field);
  }
  // The TIFF offset of the next byte to be appended; the 6 signature bytes are not part of the
  // TIFF data.
  uint32_t offset() const { return static_cast<uint32_t>(b.size() - 6); }
};

// ---- exiftool ----

std::string tempDir() { return tavtest::toolDir(); }
void writeFile(const std::string &path, const Bytes &bytes) { tavtest::writeToolFile(path, bytes); }
Bytes readFile(const std::string &path) { return tavtest::readToolFile(path); }

// Tags of the types that no standard tag has, declared for exiftool.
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

// Tests that need the tool skip themselves when this is false; the hand-made layouts further down
// run without it.
bool haveExiftool() { return std::system("exiftool -ver > /dev/null 2>&1") == 0; }

std::string run(const std::string &cmd) { return tavtest::runTool(cmd); }

// Standard error is merged into the result, so a test that expects an empty string also fails on a
// warning. The config option has to be the first one on exiftool's command line, hence its place
// before the arguments.
std::string exiftool(const std::string &args) {
  const std::string cfg = tempDir() + "/tav.config";
  // The config file is written on the first call in the process. The stream is a temporary that
  // closes at the end of its statement, so the file is complete before exiftool starts.
  static bool written = false;
  if (!written) {
    std::ofstream(cfg) << kConfig;
    written = true;
  }
  return run("exiftool -config " + cfg + " " + args + " 2>&1");
}

// The flat object of `exiftool -j`: key -> value text (strings unquoted).
std::map<std::string, std::string> parseJson(const std::string &s) {
  // Handles just the output shape these tests ask for. Arrays stay raw text, an escape is reduced
  // to the character after the backslash, and a repeated key keeps its last value. Text without an
  // opening brace, such as an error message, gives an empty map, so a later at() throws.
  std::map<std::string, std::string> m;
  size_t i = s.find('{');
  if (i == std::string::npos) return m;
  // Expects at on the opening quote and leaves it just past the closing one.
  auto str = [&](size_t &at) {
    std::string r;
    for (++at; at < s.size() && s[at] != '"'; ++at) {
      if (s[at] == '\\' && at + 1 < s.size()) ++at;
      r += s[at];
    }
    ++at;
    return r;
  };
  ++i;
  while (i < s.size()) {
    while (i < s.size() && (isspace(static_cast<unsigned char>(s[i])) || s[i] == ',')) ++i;
    if (i >= s.size() || s[i] == '}') break;
    const std::string key = str(i);
    while (i < s.size() && (s[i] == ':' || s[i] == ' ')) ++i;
    std::string value;
    if (s[i] == '"') {
      value = str(i);
    } else {
      int depth = 0;
      // A comma inside brackets belongs to the value, so commas, newlines and closing braces end
      // it at depth 0 alone.
      for (; i < s.size() && (depth > 0 || (s[i] != ',' && s[i] != '\n' && s[i] != '}')); ++i) {
        depth += s[i] == '[' ? 1 : s[i] == ']' ? -1 : 0;
        value += s[i];
      }
    }
    m[key] = value;
  }
  return m;
}

// ---- the tag set ----

struct Case {
  const char *group;  // exiftool group
  const char *name;   // exiftool tag name
  uint32_t ifd, tag, type;
  const char *held;   // components as held: numbers, "n/d" rationals, or text
  const char *shown;  // exiftool's -n value (also what it is written with)
};

// One table drives both directions: exiftool writes shown and the reader must hold held, then our
// writer stores held and exiftool must print shown. Rationals are compared as bytes, so each
// fraction must be the one exiftool makes of the decimal: 2.8 is 14/5 and 52.5 is 105/2. Latitude
// folds three rationals into degrees: 12 + 30/60 + 0/3600 = 12.5.
const Case kCases[] = {
    {"IFD0", "Make", 0, 271, TAV_QJX_EXIF_ASCII, "Canon", "Canon"},
    {"IFD0", "Orientation", 0, 274, TAV_QJX_EXIF_SHORT, "6", "6"},
    {"IFD0", "XResolution", 0, 282, TAV_QJX_EXIF_RATIONAL, "72/1", "72"},
    {"IFD0", "TavSByte", 0, 0xd001, TAV_QJX_EXIF_SBYTE, "-5 7", "-5 7"},
    {"IFD0", "TavSShort", 0, 0xd002, TAV_QJX_EXIF_SSHORT, "-300 2 5", "-300 2 5"},
    {"IFD0", "TavSLong", 0, 0xd003, TAV_QJX_EXIF_SLONG, "-70000", "-70000"},
    {"IFD0", "TavFloat", 0, 0xd004, TAV_QJX_EXIF_FLOAT, "1.5 -2.25", "1.5 -2.25"},
    {"IFD0", "TavDouble", 0, 0xd005, TAV_QJX_EXIF_DOUBLE, "3.125 -0.5", "3.125 -0.5"},
    {"IFD0", "TavSRational", 0, 0xd006, TAV_QJX_EXIF_SRATIONAL, "-3/2 7/4", "-1.5 1.75"},
    {"IFD0", "TavByte", 0, 0xd007, TAV_QJX_EXIF_BYTE, "1 2 3 4 5", "1 2 3 4 5"},
    {"IFD0", "TavUndef", 0, 0xd008, TAV_QJX_EXIF_UNDEFINED, "abcdef", "abcdef"},
    {"IFD0", "TavLong", 0, 0xd009, TAV_QJX_EXIF_LONG, "1 70000", "1 70000"},
    {"ExifIFD", "ExposureCompensation", 1, 37380, TAV_QJX_EXIF_SRATIONAL, "-3/2", "-1.5"},
    {"ExifIFD", "FNumber", 1, 33437, TAV_QJX_EXIF_RATIONAL, "14/5", "2.8"},
    {"ExifIFD", "ISO", 1, 34855, TAV_QJX_EXIF_SHORT, "200", "200"},
    {"ExifIFD", "ExifVersion", 1, 36864, TAV_QJX_EXIF_UNDEFINED, "0232", "0232"},
    {"InteropIFD", "InteropIndex", 2, 1, TAV_QJX_EXIF_ASCII, "R98", "R98"},
    {"GPS", "GPSVersionID", 3, 0, TAV_QJX_EXIF_BYTE, "2 3 0 0", "2 3 0 0"},
    {"GPS", "GPSLatitudeRef", 3, 1, TAV_QJX_EXIF_ASCII, "N", "N"},
    {"GPS", "GPSLatitude", 3, 2, TAV_QJX_EXIF_RATIONAL, "12/1 30/1 0/1", "12.5"},
    {"GPS", "GPSAltitude", 3, 6, TAV_QJX_EXIF_RATIONAL, "105/2", "52.5"},
};

// The value bytes (host order) and count that `held` stands for.
Bytes heldBytes(const Case &c, uint32_t *count) {
  // Text types are copied whole and return early, since a space in them would otherwise split them
  // into components. ASCII counts its terminator and UNDEFINED has none: "Canon" gives count 6,
  // "0232" count 4. For the numeric types count is the number of tokens, not of bytes: "-3/2 7/4"
  // is count 2 in 16 bytes.
  Bytes b;
  std::istringstream in(c.held);
  std::string tok;
  auto put = [&](const void *p, size_t n) { b.insert(b.end(), static_cast<const uint8_t *>(p), static_cast<const uint8_t *>(p) + n); };
  if (c.type == TAV_QJX_EXIF_ASCII || c.type == TAV_QJX_EXIF_UNDEFINED) {
    put(c.held, std::strlen(c.held) + (c.type == TAV_QJX_EXIF_ASCII ? 1 : 0));
    *count = static_cast<uint32_t>(b.size());
    return b;
  }
  *count = 0;
  while (in >> tok) {
    ++*count;
    switch (c.type) {
      // Signed and unsigned types of one width share a branch, because the stored bit pattern is
      // the same for the values in the table.
      case TAV_QJX_EXIF_BYTE: case TAV_QJX_EXIF_SBYTE: { const int8_t v = static_cast<int8_t>(std::stoi(tok)); put(&v, 1); break; }
      case TAV_QJX_EXIF_SHORT: case TAV_QJX_EXIF_SSHORT: { const int16_t v = static_cast<int16_t>(std::stoi(tok)); put(&v, 2); break; }
      case TAV_QJX_EXIF_LONG: case TAV_QJX_EXIF_SLONG: { const int32_t v = static_cast<int32_t>(std::stoll(tok)); put(&v, 4); break; }
      case TAV_QJX_EXIF_FLOAT: { const float v = std::stof(tok); put(&v, 4); break; }
      case TAV_QJX_EXIF_DOUBLE: { const double v = std::stod(tok); put(&v, 8); break; }
      default: {  // rationals
        const size_t slash = tok.find('/');
        // The numerator is stored before the denominator, each as 32 bits: "-3/2" becomes -3, then
        // 2.
        const int32_t n = std::stoi(tok.substr(0, slash)), d = std::stoi(tok.substr(slash + 1));
        put(&n, 4);
        put(&d, 4);
      }
    }
  }
  return b;
}

Bytes canonMakerNote(bool be) {
  // One Canon entry, CanonModelID (LONG) inline, in the file's byte order.
  Tiff t(be);
  // A maker note is a bare IFD here, so the signature and TIFF header go. What stays is 2 + 12 + 4
  // = 18 bytes, with no offsets in them, so the note means the same wherever it lands in a file.
  t.b.clear();
  t.u16(1);
  t.entry(0x10, TAV_QJX_EXIF_LONG, 1, 0x80000001u);
  t.u32(0);
  return t.b;
}

// Writes the file anew on each call. Tests that let exiftool edit a file in place first copy this
// one to a path of their own.
std::string baseJpegPath() {
  const std::string path = tempDir() + "/base.jpg";
  tavtest::TestFrame f;
  tavtest::TestCoefficients c;
  writeFile(path, tavtest::makeBaselineJpeg(f, &c));
  return path;
}

// One 8 x 8 component keeps the thumbnail small, so it fits in the APP1 segment beside the other
// tags.
Bytes thumbnailJpeg() {
  tavtest::TestFrame f;
  f.width = f.height = 8;
  f.components = 1;
  f.seed = 7;
  tavtest::TestCoefficients c;
  return tavtest::makeBaselineJpeg(f, &c);
}

// Decodes the header of a JPEG with EXIF reading on.
struct ExifDecode {
  // Declared before the decoder so that it is destroyed after it; the decoder holds pointers to
  // these IFDs.
  Ifds s;
  tavtest::MemDecoder d;
  explicit ExifDecode(const Bytes &jpeg) : d(jpeg) {
    // The pointers must be in place before the header is parsed, since that call is what fills the
    // IFDs.
    for (uint32_t k = 0; k < 5; ++k) d.dec.exif[k] = s.p[k];
    // Neither byte order has the value 99, so a later check shows that the decoder really set it.
    d.dec.exifByteOrder = 99;
    d.headerStatus = tav_qjx_JpegDec_header(&d.dec, &d.mem.head);
  }
};

// ASSERT_NE leaves just this function, which keeps a missing entry from being dereferenced while
// the caller goes on to its next case.
void expectCase(const Ifds &s, const Case &c) {
  const tav_qjx_ExifData *e = s.get(c.ifd, c.tag);
  ASSERT_NE(e, nullptr) << c.name;
  uint32_t count;
  const Bytes want = heldBytes(c, &count);
  EXPECT_EQ(e->type, c.type) << c.name;
  EXPECT_EQ(e->count, count) << c.name;
  EXPECT_EQ(Bytes(e->value, e->value + e->size), want) << c.name;
}

// The parameter is true for big-endian files (MM) and false for little-endian ones (II).
class ExifFromOtherProgram : public ::testing::TestWithParam<bool> {};

// A file with every type, GPS, a maker note, a JPEG thumbnail and an XMP APP1
// after the EXIF APP1, in both byte orders.
TEST_P(ExifFromOtherProgram, EveryTagTypeGpsMakerNoteThumbnailAndXmp) {
  if (!haveExiftool()) GTEST_SKIP() << "exiftool missing";
  const bool be = GetParam();
  const std::string dir = tempDir(), path = dir + (be ? "/other_mm.jpg" : "/other_ii.jpg");
  writeFile(path, readFile(baseJpegPath()));
  const Bytes thumb = thumbnailJpeg();
  writeFile(dir + "/thumb.jpg", thumb);
  writeFile(dir + "/mn.bin", canonMakerNote(be));
  std::string args = "-q -overwrite_original -ExifByteOrder=" + std::string(be ? "MM" : "II");
  // The # after a tag name turns off exiftool's print conversion, so Orientation takes the number
  // 6 rather than a description. The single quotes keep the shell from splitting values at spaces.
  for (const Case &c : kCases) args += " '-" + std::string(c.group) + ":" + c.name + "#=" + c.shown + "'";
  // The <= form takes the value from a file, which is how the binary maker note and thumbnail get
  // in. Its < also needs the quotes, or the shell would read it as a redirection.
  args += " '-MakerNotes<=" + dir + "/mn.bin' '-ThumbnailImage<=" + dir + "/thumb.jpg' -XMP:Title=tav " + path;
  ASSERT_EQ(exiftool(args), "");
  const Bytes file = readFile(path);
  ASSERT_NE(file.size(), 0u);

  ExifDecode x(file);
  ASSERT_EQ(x.d.headerStatus, 0u);
  EXPECT_EQ(x.d.dec.exifByteOrder, be ? 1u : 0u);
  for (const Case &c : kCases) expectCase(x.s, c);
  const Bytes mn = canonMakerNote(be);
  const tav_qjx_ExifData *note = x.s.get(1, TAV_QJX_EXIF_TAG_MAKER_NOTE);
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(Bytes(note->value, note->value + note->size), mn);
  // position counts from the start of the stream the entry was read from. Here that is the whole
  // file, so the note can be found again in the file's own bytes.
  EXPECT_EQ(Bytes(file.begin() + note->position, file.begin() + note->position + note->size), mn);
  // The pointer tags are consumed; the thumbnail tags stay.
  for (uint32_t tag : {34665u, 34853u}) EXPECT_EQ(x.s.get(0, tag), nullptr);
  EXPECT_EQ(x.s.get(1, 40965), nullptr);
  EXPECT_NE(x.s.get(4, 513), nullptr);
  // Kind 2 is a JPEG thumbnail, kind 1 the uncompressed strip of the next test. The offset that
  // goes with it is a position in the file, not a TIFF offset.
  ASSERT_EQ(x.d.dec.thumbnailKind, 2u);
  ASSERT_EQ(x.d.dec.thumbnailLength, thumb.size());
  EXPECT_EQ(Bytes(file.begin() + x.d.dec.thumbnailOffset, file.begin() + x.d.dec.thumbnailOffset + thumb.size()), thumb);
  // The XMP APP1 after it is refused without touching the counters.
  x.s.expectCounters();
}

// An uncompressed (strip) thumbnail in IFD1, laid out again by exiftool.
TEST_P(ExifFromOtherProgram, StripThumbnail) {
  if (!haveExiftool()) GTEST_SKIP() << "exiftool missing";
  const bool be = GetParam();
  // IFD0 sits at offset 8 and takes 2 + 12 + 4 = 18 bytes, which puts IFD1 at 26. IFD1 describes 2
  // x 2 RGB pixels, matching the 12 strip bytes.
  Tiff t(be);
  t.u16(1);
  t.entry(271, TAV_QJX_EXIF_ASCII, 4, be ? 0x54617600u : 0x00766154u);  // "Tav"
  t.u32(26);  // IFD1 follows
  const Bytes strip = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  t.u16(6);
  t.entry(256, TAV_QJX_EXIF_SHORT, 1, be ? 2u << 16 : 2u);
  t.entry(257, TAV_QJX_EXIF_SHORT, 1, be ? 2u << 16 : 2u);
  t.entry(259, TAV_QJX_EXIF_SHORT, 1, be ? 1u << 16 : 1u);
  t.entry(262, TAV_QJX_EXIF_SHORT, 1, be ? 2u << 16 : 2u);
  // offset() is evaluated before this entry is appended, so it gives the entry's own start, 26 + 2
  // + 4 * 12 = 76. This entry, the next one and the closing link take 12 + 12 + 4 bytes, so the
  // strip starts at 104. Adding an entry after this one means adding 12 here.
  t.entry(273, TAV_QJX_EXIF_LONG, 1, t.offset() + 12 + 12 + 4);
  t.entry(279, TAV_QJX_EXIF_LONG, 1, static_cast<uint32_t>(strip.size()));
  t.u32(0);
  t.b.insert(t.b.end(), strip.begin(), strip.end());
  const std::string dir = tempDir(), path = dir + (be ? "/strip_mm.jpg" : "/strip_ii.jpg");
  // A TIFF file starts at the byte order mark, so the signature is cut off.
  writeFile(dir + "/strip.tif", Bytes(t.b.begin() + 6, t.b.end()));
  writeFile(path, readFile(baseJpegPath()));
  exiftool("-q -overwrite_original '-EXIF<=" + dir + "/strip.tif' " + path);
  // Adding a tag makes exiftool rebuild the EXIF data, so the strip's offset is one exiftool
  // computed and not the 104 from above.
  exiftool("-q -overwrite_original -IFD0:Model=Z " + path);
  const Bytes file = readFile(path);
  ExifDecode x(file);
  ASSERT_EQ(x.d.headerStatus, 0u);
  ASSERT_NE(x.s.get(0, 272), nullptr);  // the rewrite happened
  ASSERT_EQ(x.d.dec.thumbnailKind, 1u);
  ASSERT_EQ(x.d.dec.thumbnailLength, strip.size());
  EXPECT_EQ(Bytes(file.begin() + x.d.dec.thumbnailOffset, file.begin() + x.d.dec.thumbnailOffset + strip.size()), strip);
}

INSTANTIATE_TEST_SUITE_P(ByteOrder, ExifFromOtherProgram, ::testing::Bool(),
                         [](const auto &i) { return i.param ? "MM" : "II"; });

// PrintIM as held: 14 header bytes, a record count, records of u16 + u32.
Bytes printIm() {
  // The 14 bytes are the name with its terminator (8), the version (4) and two zero bytes. The
  // count sits at 14 and the 6-byte records at 16 and 22, 28 bytes in all. Count and records are
  // copied from memory, hence in host order; the writer converts them to the file's order and the
  // reader converts them back.
  Bytes b = {'P', 'r', 'i', 'n', 't', 'I', 'M', 0, '0', '3', '0', '0', 0, 0};
  const uint16_t n = 2;
  b.insert(b.end(), reinterpret_cast<const uint8_t *>(&n), reinterpret_cast<const uint8_t *>(&n) + 2);
  const uint16_t tags[2] = {1, 0x10};
  const uint32_t values[2] = {0x00160016u, 0x12345678u};
  for (int i = 0; i < 2; ++i) {
    b.insert(b.end(), reinterpret_cast<const uint8_t *>(&tags[i]), reinterpret_cast<const uint8_t *>(&tags[i]) + 2);
    b.insert(b.end(), reinterpret_cast<const uint8_t *>(&values[i]), reinterpret_cast<const uint8_t *>(&values[i]) + 4);
  }
  return b;
}

// Sets every case, PrintIM, a maker note the way the encoder does, and an
// embedded thumbnail; returns the whole JPEG.
Bytes writeJpeg(Ifds &s, uint32_t order, const Bytes &thumb, const Bytes &base) {
  // Steps in order: set the entries, reserve the maker note and fill it, write SOI and the
  // segment, append the thumbnail, patch the sizes, then append the rest of the base JPEG. The
  // thumbnail has to follow the segment at once, because entry 513 points there, and it is counted
  // in the segment's length.
  for (const Case &c : kCases) {
    uint32_t count;
    const Bytes v = heldBytes(c, &count);
    EXPECT_EQ(s.set(c.ifd, c.type, c.tag, v.data(), count), 0u) << c.name;
  }
  const Bytes pim = printIm();
  EXPECT_EQ(s.set(0, TAV_QJX_EXIF_UNDEFINED, TAV_QJX_EXIF_TAG_PRINT_IM, pim.data(), static_cast<uint32_t>(pim.size())), 0u);
  // Starts as 1 so that the replacement below has something to change.
  const uint16_t one = 1;
  EXPECT_EQ(s.set(4, TAV_QJX_EXIF_SHORT, 259, &one, 1), 0u);
  const uint16_t six = 6;  // Compression, replaced in place: JPEG
  EXPECT_EQ(tav_qjx_Exif_setReEntry(s.p, 4, TAV_QJX_EXIF_SHORT, 259, &six, 1), 0u);
  // Placeholders: the thumbnail's offset (513) and length (514) are not known until the segment
  // and the thumbnail are written.
  const uint32_t zero = 0;
  EXPECT_EQ(s.set(4, TAV_QJX_EXIF_LONG, 513, &zero, 1), 0u);
  EXPECT_EQ(s.set(4, TAV_QJX_EXIF_LONG, 514, &zero, 1), 0u);
  // Maker note: an empty entry first, its place, then its bytes.
  EXPECT_EQ(s.set(1, TAV_QJX_EXIF_UNDEFINED, TAV_QJX_EXIF_TAG_MAKER_NOTE, nullptr, 0), 0u);
  uint32_t noteAt = 0;
  // The place depends on the entries already set, so this comes after the others. It is a position
  // in a file whose APP1 follows SOI directly, which the comparison after writing confirms.
  EXPECT_EQ(tav_qjx_Exif_getMakerNoteOffset(s.p, &noteAt), 0u);
  // The value is opaque to the writer, so the note must already be in the byte order of the file.
  const Bytes mn = canonMakerNote(order != TAV_QJX_EXIF_WRITE_II);
  EXPECT_EQ(tav_qjx_Exif_setReEntry(s.p, 1, TAV_QJX_EXIF_UNDEFINED, TAV_QJX_EXIF_TAG_MAKER_NOTE, mn.data(),
                                    static_cast<uint32_t>(mn.size())),
            0u);
  s.expectCounters();

  Bytes out(70000);
  tav_qjx_OStreamMemory m;
  tav_qjx_construct_OStreamMemory(&m, &s.env);
  tav_qjx_OStreamMemory_setMemory(&m, out.data(), out.data() + out.size());
  tav_qjx_OStreamMemory_open(&m, "dummy.tmp");
  m.head.write(m.head.self, base.data(), 2);  // SOI
  EXPECT_EQ(tav_qjx_ExifList_write(s.p, &m.head, order), 0u);
  m.head.write(m.head.self, thumb.data(), static_cast<uint32_t>(thumb.size()));
  const uint32_t thumbEnd = m.head.tell(m.head.self);
  // The segment length counts from its own length field, so SOI and the marker, 2 + 2 bytes, come
  // off the file position. The call goes back to patch the size fields and must leave the stream
  // at the end again, or the image data appended next would overwrite the segment.
  EXPECT_EQ(tav_qjx_Exif_updateSize(s.p, &m.head, thumbEnd - 4, order), 0u);
  EXPECT_EQ(m.head.tell(m.head.self), thumbEnd);
  m.head.write(m.head.self, base.data() + 2, static_cast<uint32_t>(base.size() - 2));
  out.resize(m.head.tell(m.head.self));
  tav_qjx_destruct_OStreamMemory(&m);
  EXPECT_EQ(Bytes(out.begin() + noteAt, out.begin() + noteAt + mn.size()), mn);
  return out;
}

// The parameter is the writer's order argument; 0 stands for big-endian.
class ExifWriter : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ExifWriter, ExiftoolReadsItBackWithoutWarnings) {
  if (!haveExiftool()) GTEST_SKIP() << "exiftool missing";
  const uint32_t order = GetParam();
  const bool be = order != TAV_QJX_EXIF_WRITE_II;
  Ifds s;
  const Bytes thumb = thumbnailJpeg();
  const Bytes file = writeJpeg(s, order, thumb, readFile(baseJpegPath()));
  const std::string path = tempDir() + (be ? "/ours_mm.jpg" : "/ours_ii.jpg");
  writeFile(path, file);
  // -G1 puts the group in front of each key, -a keeps duplicate tags, and -n prints numbers
  // unconverted, which is the form the case table holds. A warning shows up as a tag of its own,
  // so the loop over the keys catches it.
  const auto tags = parseJson(exiftool("-j -G1 -a -n " + path));
  for (const auto &kv : tags) EXPECT_EQ(kv.first.find("Warning"), std::string::npos) << kv.first << ": " << kv.second;
  EXPECT_EQ(tags.at("File:ExifByteOrder"), be ? "MM" : "II");
  for (const Case &c : kCases) {
    const std::string key = std::string(c.group) + ":" + c.name;
    ASSERT_TRUE(tags.count(key)) << key;
    EXPECT_EQ(tags.at(key), c.shown) << key;
  }
  // 0x80000001 in decimal: the top bit is set, so reading the LONG as signed would show here.
  EXPECT_EQ(tags.at("Canon:CanonModelID"), "2147483649");
  EXPECT_EQ(tags.at("IFD1:ThumbnailLength"), std::to_string(thumb.size()));
  EXPECT_EQ(tags.at("PrintIM:PrintIMVersion"), "0300");
  // -u is needed because exiftool has no name for record 0x0010 and hides unknown tags by default.
  const auto printim = parseJson(exiftool("-j -G1 -a -n -u -PrintIM:all " + path));
  EXPECT_EQ(printim.at("PrintIM:PrintIM_0x0010"), std::to_string(0x12345678u));
  const std::string bin = tempDir() + "/thumb_out.jpg";
  // Goes through run() because exiftool() merges standard error into the output, which would spoil
  // a binary result.
  run("exiftool -b -ThumbnailImage " + path + " > " + bin);
  EXPECT_EQ(readFile(bin), thumb);

  // Read, write, read: the same records, and the thumbnail found again.
  ExifDecode first(file);
  ASSERT_EQ(first.d.headerStatus, 0u);
  ASSERT_EQ(first.d.dec.thumbnailKind, 2u);
  EXPECT_EQ(Bytes(file.begin() + first.d.dec.thumbnailOffset, file.begin() + first.d.dec.thumbnailOffset + thumb.size()), thumb);
  for (const Case &c : kCases) expectCase(first.s, c);
  const tav_qjx_ExifData *pim = first.s.get(0, TAV_QJX_EXIF_TAG_PRINT_IM);
  ASSERT_NE(pim, nullptr);
  EXPECT_EQ(Bytes(pim->value, pim->value + pim->size), printIm());  // held in host order again
  const std::string want = records(first.s);
  // The reader drops the pointer tags, but the writer needs them to link the Exif, GPS and Interop
  // IFDs. The reference text is taken before this call, since the next read drops the pointers
  // again.
  ASSERT_EQ(tav_qjx_ExifList_addPointerTags(first.s.p), 0u);
  for (uint32_t again : {uint32_t{TAV_QJX_EXIF_WRITE_II}, 0u}) {
    const Bytes app1 = write(first.s, again);
    Bytes jpeg = {0xFF, 0xD8};
    jpeg.insert(jpeg.end(), app1.begin(), app1.end());
    // The first APP1 starts after SOI, with its marker at 2 and its length at 4. The length counts
    // from its own field, so the segment ends at 4 + length. The old thumbnail lies inside that
    // range and is left out.
    jpeg.insert(jpeg.end(), file.begin() + 4 + (file[4] << 8 | file[5]), file.end());  // past the first APP1
    ExifDecode second(jpeg);
    ASSERT_EQ(second.d.headerStatus, 0u);
    EXPECT_EQ(records(second.s), want);
  }
}

INSTANTIATE_TEST_SUITE_P(ByteOrder, ExifWriter, ::testing::Values(TAV_QJX_EXIF_WRITE_II, 0u),
                         [](const auto &i) { return i.param == TAV_QJX_EXIF_WRITE_II ? "II" : "MM"; });

// ---- exact layouts and damaged input ----

uint32_t le32(const Bytes &b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24; }
uint32_t le16(const Bytes &b, size_t at) { return b[at] | b[at + 1] << 8; }

// The link to IFD1 is stored at the end of IFD0, so an IFD0 without entries must still be written:
// a count of 0 and the link, 6 bytes. That puts IFD1 at 8 + 6 = 14.
TEST(ExifLayout, OnlyIfd1EntriesFollowAnEmptyIfd0) {
  Ifds s;
  const uint16_t six = 6;
  const uint32_t zero = 0;
  ASSERT_EQ(s.set(4, TAV_QJX_EXIF_SHORT, 259, &six, 1), 0u);
  ASSERT_EQ(s.set(4, TAV_QJX_EXIF_LONG, 513, &zero, 1), 0u);
  EXPECT_EQ(s.ifd[0].used, 0);
  const Bytes out = write(s, TAV_QJX_EXIF_WRITE_II);
  const Bytes head = {0xFF, 0xE1, 0x00, 0x34, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 14, 0, 0, 0};
  // Marker 2, then length field, signature and TIFF header 2 + 6 + 8 = 16, the empty IFD0 6 and
  // IFD1 30. That makes 54 bytes, and the length field holds 54 - 2 = 52 = 0x34.
  ASSERT_EQ(out.size(), 2u + 16 + 6 + (2 + 24 + 4));
  EXPECT_EQ(Bytes(out.begin(), out.begin() + head.size()), head);
  EXPECT_EQ(le16(out, 24), 2u);                   // IFD1 at TIFF offset 14
  EXPECT_EQ(le32(out, 10 + 14 + 2 + 12 + 8), 14u + 30);  // 513: just after IFD1
  EXPECT_EQ(le32(out, 10 + 14 + 2 + 24), 0u);
}

// Setting one Interop tag creates the chain that reaches it: IFD0 points to Exif and Exif to
// Interop. Each IFD then has one entry and takes 18 bytes, so they start at 8, 26 and 44. "R98"
// with its terminator is 4 bytes and stays inside its entry.
TEST(ExifLayout, InteropTagBringsBothPointerTagsWithTheirOffsets) {
  Ifds s;
  ASSERT_EQ(s.set(2, TAV_QJX_EXIF_ASCII, 1, "R98", 4), 0u);
  ASSERT_NE(s.get(0, TAV_QJX_EXIF_TAG_EXIF_IFD), nullptr);
  ASSERT_NE(s.get(1, TAV_QJX_EXIF_TAG_INTEROP_IFD), nullptr);
  const Bytes out = write(s, TAV_QJX_EXIF_WRITE_II);
  // TIFF offsets start after the marker, length field and signature: 2 + 2 + 6.
  const size_t tiff = 10;
  EXPECT_EQ(le16(out, tiff + 8 + 2), TAV_QJX_EXIF_TAG_EXIF_IFD);
  EXPECT_EQ(le32(out, tiff + 8 + 2 + 8), 26u);  // IFD0: 2 + 12 + 4 bytes after offset 8
  EXPECT_EQ(le16(out, tiff + 26 + 2), TAV_QJX_EXIF_TAG_INTEROP_IFD);
  EXPECT_EQ(le32(out, tiff + 26 + 2 + 8), 44u);
  EXPECT_EQ(le16(out, tiff + 44), 1u);
  EXPECT_EQ(Bytes(out.begin() + tiff + 44 + 2 + 8, out.begin() + tiff + 44 + 2 + 12), (Bytes{'R', '9', '8', 0}));
  EXPECT_EQ(out.size(), 2u + 16 + 3 * 18);
}

// The rational follows an IFD with two entries, at TIFF offset 8 + 2 + 24 + 4 = 38. Its position
// is 44, as the stream starts at the signature, 6 bytes earlier.
TEST(ExifReader, InlineAsciiAndBigEndianRational) {
  Tiff t(true);
  t.u16(2);
  t.entry(271, TAV_QJX_EXIF_ASCII, 3, 0x61627A00u);  // "abz", the last forced to 0
  t.entry(282, TAV_QJX_EXIF_RATIONAL, 1, 8 + 2 + 24 + 4);
  t.u32(0);
  t.u32(1);
  t.u32(2);
  Ifds s;
  uint32_t order = 99;
  ASSERT_EQ(readPayload(s, t.b, static_cast<uint32_t>(t.b.size()), nullptr, &order), 0u);
  EXPECT_EQ(order, TAV_QJX_EXIF_READ_MM);
  const tav_qjx_ExifData *a = s.get(0, 271), *r = s.get(0, 282);
  ASSERT_TRUE(a && r);
  EXPECT_EQ(a->count, 3u);
  EXPECT_EQ(Bytes(a->value, a->value + 3), (Bytes{'a', 'b', 0}));
  uint32_t nd[2];
  std::memcpy(nd, r->value, 8);
  EXPECT_EQ(nd[0], 1u);
  EXPECT_EQ(nd[1], 2u);
  EXPECT_EQ(r->position, 6 + 8 + 2 + 24 + 4);
  const Bytes le = write(s, TAV_QJX_EXIF_WRITE_II), be = write(s, 0);
  // The rational is the one value stored outside its entry, so it forms the last 8 bytes of the
  // segment.
  EXPECT_EQ(Bytes(le.end() - 8, le.end()), (Bytes{1, 0, 0, 0, 2, 0, 0, 0}));
  EXPECT_EQ(Bytes(be.end() - 8, be.end()), (Bytes{0, 0, 0, 1, 0, 0, 0, 2}));
}

// A refused entry is left out, the rest of its IFD read, and the set still
// writes a segment whose lengths match its bytes.
TEST(ExifReader, RefusedEntriesLeaveNoTrace) {
  // The wrap cases would look harmless in 32-bit arithmetic: 0x40000001 LONGs come to 4 bytes,
  // which seems to fit inline, and offset 0xFFFFFFF0 + 100 comes to 84. The TIFF data is 8 + 2 +
  // 36 + 4 = 50 bytes long, so offset 60 lies past its end. The empty entry is dropped too, but
  // the read reports success.
  struct Bad {
    const char *what;
    uint32_t tag, type, count, field;
    tav_qjx_Status status;
  } const cases[] = {
      {"type 13", 700, 13, 1, 0, TAV_QJX_E_ARG},
      {"type 0", 700, 0, 1, 0, TAV_QJX_E_ARG},
      {"size wraps 32 bits", 700, TAV_QJX_EXIF_LONG, 0x40000001u, 0, TAV_QJX_E_DATA},
      {"offset + size wraps", 700, TAV_QJX_EXIF_BYTE, 100, 0xFFFFFFF0u, TAV_QJX_E_DATA},
      {"size over 65535", 700, TAV_QJX_EXIF_BYTE, 70000, 8, TAV_QJX_E_DATA},
      {"data past the segment", 700, TAV_QJX_EXIF_UNDEFINED, 8, 60, TAV_QJX_E_DATA},
      {"empty entry", 0, TAV_QJX_EXIF_UNDEFINED, 0, 0, 0},
  };
  for (const Bad &c : cases) {
    for (bool bigEndian : {false, true}) {
      Tiff t(bigEndian);
      // The bad entry stands between two good ones, so finding tag 305 shows that reading went on
      // after it.
      t.u16(3);
      t.entry(274, TAV_QJX_EXIF_SHORT, 1, bigEndian ? 6u << 16 : 6u);
      t.entry(c.tag, c.type, c.count, c.field);
      t.entry(305, TAV_QJX_EXIF_ASCII, 4, bigEndian ? 0x54617600u : 0x00766154u);
      t.u32(0);
      Ifds s;
      EXPECT_EQ(readPayload(s, t.b, static_cast<uint32_t>(t.b.size())), c.status) << c.what;
      ASSERT_EQ(s.ifd[0].used, 2) << c.what;
      EXPECT_EQ(s.ifd[0].entries[0].tag, 274u);
      EXPECT_EQ(s.ifd[0].entries[1].tag, 305u);
      s.expectCounters();
      const Bytes out = write(s, TAV_QJX_EXIF_WRITE_II);
      // The length field covers everything but the 2 marker bytes.
      EXPECT_EQ(out.size(), 2u + (out[2] << 8 | out[3])) << c.what;
      Ifds again;
      // Skips marker and length field, since readPayload expects the signature first.
      EXPECT_EQ(readPayload(again, Bytes(out.begin() + 4, out.end()), static_cast<uint32_t>(out.size() - 4)), 0u);
      EXPECT_EQ(records(again), records(s)) << c.what;
    }
  }
}

// A null IFD pointer or too large a length is refused as an argument error, and a payload without
// the EXIF signature as bad data; neither adds entries. The last part reads two valid segments of
// different byte order into one set.
TEST(ExifReader, StatusesOfWholeSegments) {
  Tiff t(false);
  t.u16(1);
  t.entry(274, TAV_QJX_EXIF_SHORT, 1, 3);
  t.u32(0);
  const uint32_t n = static_cast<uint32_t>(t.b.size());
  {
    Ifds s;
    tav_qjx_Exif *none[5] = {nullptr, s.p[1], s.p[2], s.p[3], s.p[4]};
    tav_qjx_IStreamMemory in;
    tav_qjx_construct_IStreamMemory(&in, &s.env);
    tav_qjx_IStreamMemory_setMemory(&in, t.b.data(), t.b.data() + n);
    tav_qjx_ExifThumbnail th;
    uint32_t order;
    EXPECT_EQ(tav_qjx_Exif_read(none, &th, &order, &in.head, n), TAV_QJX_E_ARG);
    EXPECT_EQ(readPayload(s, t.b, 65537), TAV_QJX_E_ARG);
    EXPECT_EQ(s.ifd[0].used, 0);
  }
  Ifds s;
  ASSERT_EQ(readPayload(s, t.b, n), 0u);
  // Not EXIF (a sixth byte other than 0, an XMP packet): refused, nothing changes.
  Bytes sixth = t.b;
  sixth[5] = 1;
  const std::string xmp = std::string("http://ns.adobe.com/xap/1.0/") + '\0' + "<x:xmpmeta/>";
  const std::string before = records(s);
  EXPECT_EQ(readPayload(s, sixth, n), TAV_QJX_E_DATA);
  EXPECT_EQ(readPayload(s, Bytes(xmp.begin(), xmp.end()), static_cast<uint32_t>(xmp.size())), TAV_QJX_E_DATA);
  EXPECT_EQ(records(s), before);
  s.expectCounters();
  // A second EXIF segment adds after the first; lookups find the first.
  Tiff u(true);
  u.u16(1);
  u.entry(274, TAV_QJX_EXIF_SHORT, 1, 8u << 16);
  u.u32(0);
  EXPECT_EQ(readPayload(s, u.b, static_cast<uint32_t>(u.b.size())), 0u);
  ASSERT_EQ(s.ifd[0].used, 2);
  // value[0] is the low byte of the SHORT, which holds on a little-endian host.
  EXPECT_EQ(s.get(0, 274)->value[0], 3);
  EXPECT_EQ(s.ifd[0].entries[1].value[0], 8);
  s.expectCounters();
}

// An IFD holds 64 entries. The 65th makes the read report a state error, but the 64 before it stay
// and the counters match them.
TEST(ExifReader, SixtyFiveEntriesAndAShortStream) {
  Tiff t(false);
  t.u16(65);
  for (uint32_t i = 0; i < 65; ++i) t.entry(1000 + i, TAV_QJX_EXIF_SHORT, 1, i);
  t.u32(0);
  Ifds s;
  EXPECT_EQ(readPayload(s, t.b, static_cast<uint32_t>(t.b.size())), TAV_QJX_E_STATE);
  EXPECT_EQ(s.ifd[0].used, 64);
  s.expectCounters();

  // The length promises more than the stream has: values past what arrived
  // are refused rather than read from memory the stream never filled.
  Tiff v(false);
  v.u16(2);
  v.entry(274, TAV_QJX_EXIF_SHORT, 1, 1);
  v.entry(700, TAV_QJX_EXIF_UNDEFINED, 8, 60);
  v.u32(0);
  Ifds w;
  // The stream has 44 bytes while 200 are declared. Offset 60 with 8 bytes is inside the declared
  // length but past the data, so the check has to use what arrived.
  EXPECT_EQ(readPayload(w, v.b, 200), TAV_QJX_E_DATA);
  EXPECT_EQ(w.ifd[0].used, 1);
}

// The size guard counts the pointer entry and the IFD head an entry brings;
// the writer refuses a segment over 65535 bytes.
TEST(ExifWriterLimits, SegmentStaysWithinSixteenBits) {
  // Solving the sum below for v gives 65535 - 60064 = 5471, which is 5483 - 12. One byte more must
  // be refused and exactly that size accepted.
  Ifds s;
  const Bytes big(60000, 7);
  ASSERT_EQ(s.set(0, TAV_QJX_EXIF_UNDEFINED, 700, big.data(), 60000), 0u);
  // 16 + (60012 + 6) + 12 (pointer) + (12 + v + 6) <= 65535
  const Bytes rest(5483, 1);
  EXPECT_EQ(s.set(1, TAV_QJX_EXIF_UNDEFINED, 701, rest.data(), 5483 - 12 + 1), TAV_QJX_E_ARG);
  // The refusal comes before anything is added: the entry is absent, and so is the pointer to the
  // Exif IFD that it would have brought into IFD0.
  EXPECT_EQ(s.ifd[1].used, 0);
  EXPECT_EQ(s.ifd[0].used, 1);
  ASSERT_EQ(s.set(1, TAV_QJX_EXIF_UNDEFINED, 701, rest.data(), 5483 - 12), 0u);
  EXPECT_EQ(tav_qjx_ExifList_segmentLength(s.p), 65535u);
  // Preset to a nonzero value, so that the 0 checked below has to come from the writer.
  tav_qjx_Status st = 1;
  Bytes out = write(s, 0, &st);
  EXPECT_EQ(st, 0u);
  EXPECT_EQ(out.size(), 65537u);
  // The extra byte makes the length 65536. The writer refuses before its first output, so the
  // result is empty.
  out = write(s, 0, &st, 1);
  EXPECT_EQ(st, TAV_QJX_E_DATA);
  EXPECT_TRUE(out.empty());
  // A replacement that would pass the limit keeps the entry as it was.
  EXPECT_EQ(tav_qjx_Exif_setReEntry(s.p, 1, TAV_QJX_EXIF_UNDEFINED, 701, rest.data(), 5483), TAV_QJX_E_ARG);
  EXPECT_EQ(s.get(1, 701)->size, 5483u - 12);
  s.expectCounters();
  Bytes none(10);
  tav_qjx_OStreamMemory m;
  tav_qjx_construct_OStreamMemory(&m, &s.env);
  tav_qjx_OStreamMemory_setMemory(&m, none.data(), none.data() + none.size());
  // 65536 does not fit the 16-bit length field, so it is refused as an argument.
  EXPECT_EQ(tav_qjx_Exif_updateSize(s.p, &m.head, 65536, TAV_QJX_EXIF_WRITE_II), TAV_QJX_E_ARG);
  tav_qjx_destruct_OStreamMemory(&m);
}

TEST(ExifWriterLimits, ShortPrintImIsWrittenAsHeld) {
  // 5 bytes end inside the name and 15 in the middle of the count, so nothing can be converted. 25
  // bytes hold the count, one whole record and 3 bytes of a second.
  for (uint32_t size : {5u, 15u, 16u + 6 + 3}) {
    Ifds s;
    Bytes v(size);
    // Also fills the count with 99 and 106, far more records than the value has. The conversion
    // must stop at the end of the data instead of trusting the count.
    for (uint32_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>(i * 7 + 1);
    ASSERT_EQ(s.set(0, TAV_QJX_EXIF_UNDEFINED, TAV_QJX_EXIF_TAG_PRINT_IM, v.data(), size), 0u);
    const Bytes le = write(s, TAV_QJX_EXIF_WRITE_II), be = write(s, 0);
    Bytes swapped = v;
    if (size > 16) {
      // The fields that are complete get reversed: the count at 14, the record's tag at 16 and its
      // 4-byte value at 18 to 21. Bytes 22 to 24 are an unfinished record and stay as held.
      std::swap(swapped[14], swapped[15]);
      std::swap(swapped[16], swapped[17]);
      std::swap(swapped[18], swapped[21]);
      std::swap(swapped[19], swapped[20]);
    }
    // The value is the single entry's data and no padding follows an odd size, so it ends the
    // segment. Little-endian output equals the held bytes because the host order is taken to be
    // little-endian.
    EXPECT_EQ(Bytes(le.end() - size, le.end()), v) << size;
    EXPECT_EQ(Bytes(be.end() - size, be.end()), swapped) << size;
  }
}
}  // namespace
