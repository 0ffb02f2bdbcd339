// Valid files of kinds the engine does not read are reported unsupported
// (0x80000010), not damaged, through the decoder and the exported calls; RGB
// files (marked by an Adobe segment or by their component identifiers) are
// refused rather than decoded as YCbCr; frames whose component identifiers
// lie above 3 decode like the same frame numbered 1, 2, 3. Fixtures are made
// by libjpeg-turbo's cjpeg and then edited segment by segment.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine_testutil.h"
#include "jpeg/codec/decoder_testutil.h"

namespace {

using tavtest::Bytes;
using tavtest::DecodeRun;
using tavtest::DecodeSetup;

// The marker segments of a stream up to and including the first SOS header;
// the rest (entropy-coded data onwards) is kept whole.
struct Segments {
  struct Seg {
    uint8_t marker;
    Bytes payload;  // without the length field
  };
  std::vector<Seg> segs;
  Bytes rest;
  explicit Segments(const Bytes &b) {
    size_t p = 2;
    while (p + 4 <= b.size() && b[p] == 0xFF) {
      const uint8_t m = b[p + 1];
      const size_t len = size_t(b[p + 2]) << 8 | b[p + 3];
      segs.push_back({m, Bytes(b.begin() + long(p + 4), b.begin() + long(p + 2 + len))});
      p += 2 + len;
      if (m == 0xDA) break;
    }
    rest.assign(b.begin() + long(p), b.end());
  }
  Bytes bytes() const {
    Bytes b{0xFF, 0xD8};
    for (const Seg &s : segs) {
      const size_t len = s.payload.size() + 2;
      b.insert(b.end(), {0xFF, s.marker, uint8_t(len >> 8), uint8_t(len)});
      b.insert(b.end(), s.payload.begin(), s.payload.end());
    }
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
  }
  Seg *find(uint8_t marker) {
    for (Seg &s : segs)
      if (s.marker == marker) return &s;
    return nullptr;
  }
  void drop(uint8_t marker) {
    std::erase_if(segs, [&](const Seg &s) { return s.marker == marker; });
  }
  // The first frame header, whatever its process.
  Seg *frame() {
    for (Seg &s : segs)
      if (s.marker >= 0xC0 && s.marker <= 0xCF && s.marker != 0xC4 && s.marker != 0xC8 && s.marker != 0xCC)
        return &s;
    return nullptr;
  }
  // Component identifiers of the frame and of the (first) scan.
  void setIds(const std::vector<uint8_t> &ids) {
    Seg *f = frame();
    for (size_t i = 0; i < ids.size() && 6 + 3 * i < f->payload.size(); ++i) f->payload[6 + 3 * i] = ids[i];
    Seg *s = find(0xDA);
    for (size_t j = 0; j < s->payload[0]; ++j) s->payload[1 + 2 * j] = ids[j];
  }
};

const Bytes kJfif = {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
Bytes adobe(uint8_t transform) { return {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, transform}; }

const tavtest::Picture &picture() {
  static const tavtest::Picture p = tavtest::photo(48, 32, 3);
  return p;
}

struct Status {
  tav_qjx_Status decoder, engine;
};

// The status of opening the stream in the decoder (header, then the scans)
// and of starting a decode through the exported calls.
Status open(const Bytes &jpeg) {
  tavtest::MemDecoder md(jpeg, 0);
  tav_qjx_Status d = tav_qjx_JpegDec_header(&md.dec, &md.mem.head);
  if (d == 0) d = tav_qjx_JpegDec_moveToScanHead(&md.dec);
  DecodeSetup s;
  s.outWidth = s.outHeight = 16;
  const DecodeRun r = tavtest::decodeMemory(jpeg, s);
  return {d, r.startStatus};
}

TEST(EngineKinds, ValidButUnsupportedFilesAreReportedUnsupported) {
  if (!tavtest::haveTools()) GTEST_SKIP() << "libjpeg-turbo tools absent";
  struct Case {
    const char *name, *args;
    std::function<void(Segments &)> edit;
  };
  const auto none = [](Segments &) {};
  const Case cases[] = {
      {"arithmetic sequential", "-arithmetic", none},
      {"arithmetic progressive", "-arithmetic -progressive", none},
      {"sampling 3x1", "-sample 3x1", none},
      {"sampling 3x2", "-sample 3x2", none},
      {"sampling 4x2", "-sample 4x2", none},
      {"progressive 1x4 luma", "-progressive -sample 1x4", none},
      // Lossless frame marker on a baseline frame header.
      {"lossless", "", [](Segments &s) { s.frame()->marker = 0xC3; }},
      // CMYK: a fourth component in the frame header.
      {"four components", "-sample 1x1",
       [](Segments &s) {
         Bytes &f = s.frame()->payload;
         f[5] = 4;
         f.insert(f.end(), {4, 0x11, 0});
       }},
      // RGB by an Adobe segment with colour transform 0 (cjpeg -rgb writes
      // one, with identifiers 'R', 'G', 'B'), also with identifiers 1, 2, 3.
      {"Adobe RGB, ids RGB", "-rgb", none},
      {"Adobe RGB, ids 123", "-rgb", [](Segments &s) { s.setIds({1, 2, 3}); }},
      // RGB by the identifiers alone.
      {"ids RGB, no Adobe, no JFIF", "-rgb", [](Segments &s) { s.drop(0xEE); }},
  };
  for (const Case &c : cases) {
    const Bytes made = tavtest::cjpeg(picture(), c.args, "kind.jpg");
    ASSERT_FALSE(made.empty()) << c.name;
    Segments s(made);
    c.edit(s);
    const Status st = open(s.bytes());
    EXPECT_EQ(st.decoder, 0x80000010u) << c.name;
    EXPECT_EQ(st.engine, 0x80000010u) << c.name;
  }
}

// Frames that do decode, however their components are numbered or marked:
// each gives the bytes of the plain YCbCr file with identifiers 1, 2, 3.
TEST(EngineKinds, YCbCrFramesDecodeWhateverTheirIdentifiers) {
  if (!tavtest::haveTools()) GTEST_SKIP() << "libjpeg-turbo tools absent";
  const Bytes plain = tavtest::cjpeg(picture(), "-sample 2x2", "plain.jpg");
  ASSERT_FALSE(plain.empty());
  DecodeSetup setup;
  const DecodeRun want = tavtest::decodeMemory(plain, setup);
  ASSERT_EQ(want.startStatus, 0u);
  struct Case {
    const char *name;
    std::function<void(Segments &)> edit;
  };
  const Case cases[] = {
      {"ids 4 5 6", [](Segments &s) { s.setIds({4, 5, 6}); }},
      {"ids Y C c", [](Segments &s) { s.setIds({'Y', 'C', 'c'}); }},
      {"ids 0 1 2", [](Segments &s) { s.setIds({0, 1, 2}); }},
      // JFIF says YCbCr whatever the identifiers.
      {"JFIF, ids RGB", [](Segments &s) { s.setIds({'R', 'G', 'B'}); }},
      // Adobe transform 1 is YCbCr.
      {"Adobe YCbCr, ids RGB, no JFIF",
       [](Segments &s) {
         s.drop(0xE0);
         s.segs.insert(s.segs.begin(), {0xEE, adobe(1)});
         s.setIds({'R', 'G', 'B'});
       }},
      {"no JFIF, ids 1 2 3", [](Segments &s) { s.drop(0xE0); }},
  };
  for (const Case &c : cases) {
    Segments s(plain);
    c.edit(s);
    const Bytes jpeg = s.bytes();
    EXPECT_EQ(open(jpeg).decoder, 0u) << c.name;
    const DecodeRun got = tavtest::decodeMemory(jpeg, setup);
    EXPECT_EQ(got.startStatus, 0u) << c.name;
    EXPECT_EQ(got.out.data, want.out.data) << c.name;
  }
  // A scan naming an identifier outside the frame is damage.
  Segments s(plain);
  s.setIds({4, 5, 6});
  s.find(0xDA)->payload[3] = 7;
  EXPECT_EQ(open(s.bytes()).decoder, 0x80000008u);
}

}  // namespace
