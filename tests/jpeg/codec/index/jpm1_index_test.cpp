// The "JPM1" MCU index: its variable-length integers, writing and reading
// back (memory and file), exact bit positions next to every 0xFF, hostile
// indexes, and region decoding through an index against the same crop of a
// whole decode in every output format and scale. Streams come from the
// codec's own writer (every build) and, in native builds, from cjpeg and
// jpegtran: baseline, progressive, restart intervals, separate scans.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "jpeg/codec/decoder_testutil.h"
#include "jpeg/codec/host_testutil.h"
#include "jpeg/codec/jpeg_testutil.h"
#include "jpeg/codec/io/tav_qjx_istream_file.h"
#include "jpeg/codec/io/tav_qjx_istream_memory.h"
#include "jpeg/codec/entropy/tav_qjx_jpeg_bit_istream.h"
#include "jpeg/codec/index/tav_qjx_jpeg_map.h"
#include "jpeg/codec/io/tav_qjx_ostream_file.h"
#include "jpeg/codec/io/tav_qjx_ostream_memory.h"
#include "jpeg/codec/output_funcs_testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct MemOut {
  Bytes mem;
  tav_qjx_OStreamMemory out;
  explicit MemOut(size_t capacity) : mem(capacity) {
    tav_qjx_construct_OStreamMemory(&out, nullptr);
    tav_qjx_OStreamMemory_setMemory(&out, mem.data(), mem.data() + mem.size());
    out.head.open(&out, "index");
  }
  ~MemOut() { tav_qjx_destruct_OStreamMemory(&out); }
  Bytes bytes() const { return Bytes(mem.begin(), mem.begin() + long(out.current - out.begin)); }
};

struct MemIn {
  Bytes bytes;
  tav_qjx_IStreamMemory in;
  explicit MemIn(const Bytes &b) : bytes(b) {
    tav_qjx_construct_IStreamMemory(&in, nullptr);
    tav_qjx_IStreamMemory_setMemory(&in, bytes.data(), bytes.data() + bytes.size());
  }
};

struct Map {
  tav_qjx_JpegMap m;
  Map() { tav_qjx_construct_JpegMap(&m, nullptr); }
  ~Map() { tav_qjx_destruct_JpegMap(&m); }
};

// Builds the index of a stream by decoding it whole (mode 3).
Bytes buildIndex(const Bytes &jpeg, uint32_t groupSize, tav_qjx_JpegMap *map) {
  tavtest::MemDecoder md(jpeg, 0);
  EXPECT_EQ(0u, tav_qjx_JpegDec_setMode(&md.dec, 3, map, groupSize));
  EXPECT_EQ(0u, tav_qjx_JpegDec_header(&md.dec, &md.mem.head));
  EXPECT_EQ(0u, tav_qjx_JpegDec_moveToScanHead(&md.dec));
  EXPECT_EQ(0u, tav_qjx_JpegDec_begin(&md.dec, TAV_QJX_RGB888, 0, 0));
  EXPECT_EQ(0u, tav_qjx_JpegDec_read(&md.dec, nullptr, 0, 0));
  MemOut out(1 << 22);
  EXPECT_EQ(0u, tav_qjx_JpegMap_write(map, &out.out.head));
  return out.bytes();
}

void expectSameMap(const tav_qjx_JpegMap &a, const tav_qjx_JpegMap &b) {
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  ASSERT_EQ(a.mcuWidth, b.mcuWidth);
  ASSERT_EQ(a.mcuHeight, b.mcuHeight);
  ASSERT_EQ(a.components, b.components);
  ASSERT_EQ(a.scanCount, b.scanCount);
  ASSERT_EQ(a.mcusPerGroup, b.mcusPerGroup);
  ASSERT_EQ(a.groupCount, b.groupCount);
  for (int s = 0; s < a.scanCount; ++s) ASSERT_EQ(a.scanPositions[s], b.scanPositions[s]);
  for (int g = 0; g < a.groupCount; ++g) {
    for (int s = 0; s < a.scanCount; ++s) {
      ASSERT_EQ(a.groups[g].bitPos[s], b.groups[g].bitPos[s]) << g << " " << s;
      ASSERT_EQ(a.groups[g].eobRun[s], b.groups[g].eobRun[s]) << g << " " << s;
    }
    for (uint32_t c = 0; c < a.components; ++c) ASSERT_EQ(a.groups[g].dc[c], b.groups[g].dc[c]);
  }
}

TEST(Jpm1, VarIntGoldenValues) {
  struct Case {
    int form;  // 0 VarUint16, 1 VarInt8, 2 VarUint8
    int64_t value;
    Bytes bytes;
  } cases[] = {
      {0, 0, {0, 0}},
      {0, 65534, {0xFF, 0xFE}},
      {0, 65535, {0xFF, 0xFF, 0, 0, 0xFF, 0xFF}},
      {0, 0x12345678, {0xFF, 0xFF, 0x12, 0x34, 0x56, 0x78}},
      {1, 0, {0}},
      {1, 127, {0x7F}},
      {1, -127, {0x81}},
      {1, -128, {0x80, 0xFF, 0x80}},
      {1, 128, {0x80, 0x00, 0x80}},
      {1, 32767, {0x80, 0x7F, 0xFF}},
      {1, -32767, {0x80, 0x80, 0x01}},
      {1, -32768, {0x80, 0x80, 0x00, 0xFF, 0xFF, 0x80, 0x00}},
      {1, 40000, {0x80, 0x80, 0x00, 0x00, 0x00, 0x9C, 0x40}},
      {2, 0, {0}},
      {2, 254, {0xFE}},
      {2, 255, {0xFF, 0x00, 0xFF}},
      {2, 65534, {0xFF, 0xFF, 0xFE}},
      {2, 65535, {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.form) + ": " + std::to_string(c.value));
    MemOut out(16);
    tav_qjx_OStream *o = &out.out.head;
    const tav_qjx_Status st = c.form == 0   ? tav_qjx_JpegMap_writeVarUint16(o, uint32_t(c.value))
                              : c.form == 1 ? tav_qjx_JpegMap_writeVarInt8(o, int32_t(c.value))
                                            : tav_qjx_JpegMap_writeVarUint8(o, uint32_t(c.value));
    ASSERT_EQ(0u, st);
    ASSERT_EQ(c.bytes, out.bytes());
    MemIn in(c.bytes);
    int64_t back = 0;
    if (c.form == 1) {
      int32_t v;
      ASSERT_EQ(0u, tav_qjx_JpegMap_readVarInt8(&in.in.head, &v));
      back = v;
    } else {
      uint32_t v;
      ASSERT_EQ(0u, c.form == 0 ? tav_qjx_JpegMap_readVarUint16(&in.in.head, &v)
                                : tav_qjx_JpegMap_readVarUint8(&in.in.head, &v));
      back = v;
    }
    EXPECT_EQ(c.value, back);
    // Every form cut short is refused, and a full stream refuses a short write.
    for (size_t n = 0; n < c.bytes.size(); ++n) {
      MemIn cut(Bytes(c.bytes.begin(), c.bytes.begin() + long(n)));
      uint32_t u;
      int32_t i;
      EXPECT_EQ(0x80000008u, c.form == 0   ? tav_qjx_JpegMap_readVarUint16(&cut.in.head, &u)
                             : c.form == 1 ? tav_qjx_JpegMap_readVarInt8(&cut.in.head, &i)
                                           : tav_qjx_JpegMap_readVarUint8(&cut.in.head, &u));
      MemOut small(n);
      EXPECT_EQ(0x80000008u, c.form == 0   ? tav_qjx_JpegMap_writeVarUint16(&small.out.head, uint32_t(c.value))
                             : c.form == 1 ? tav_qjx_JpegMap_writeVarInt8(&small.out.head, int32_t(c.value))
                                           : tav_qjx_JpegMap_writeVarUint8(&small.out.head, uint32_t(c.value)));
    }
  }
}

// The stream position of every bit, taken from the data bytes' own offsets:
// a 0xFF delivers one data byte and takes the fill bytes 0xFF after it and
// one more byte.
std::vector<uint32_t> dataByteOffsets(const Bytes &s) {
  std::vector<uint32_t> at;
  for (size_t i = 0; i < s.size();) {
    at.push_back(uint32_t(i));
    if (s[i++] != 0xFF) continue;
    while (i < s.size() && s[i] == 0xFF) ++i;
    ++i;
  }
  return at;
}

// pos() after every bit taken equals the bit's stream position, with stuffed
// bytes, restart markers, runs of fill bytes, a 0xFF at the window's end and
// a 0xFF as the last byte; setPos(pos()) on a fresh reader reads on the same.
TEST(Jpm1, BitPositionsNextToEvery0xFF) {
  std::mt19937 rng(7);
  const Bytes escapes[] = {{0xFF, 0x00}, {0xFF, 0xD5}, {0xFF, 0xFF, 0x00}, {0xFF, 0xFF, 0xFF, 0xFF, 0xD0}};
  std::vector<Bytes> streams;
  for (const Bytes &e : escapes) {
    Bytes s;
    for (int i = 0; i < 600; ++i) {
      if (i % 5 == 0) s.insert(s.end(), e.begin(), e.end());
      s.push_back(uint8_t(0x10 + rng() % 0xE0));
    }
    streams.push_back(s);
  }
  Bytes edge(4200, 0x5A);  // a 0xFF and its fill bytes across the window's end
  edge[4093] = edge[4094] = edge[4095] = 0xFF;
  edge[4096] = 0x00;
  streams.push_back(edge);
  streams.push_back(Bytes{0x12, 0xFF, 0x00, 0x34, 0xFF});  // ends in 0xFF
  for (size_t k = 0; k < streams.size(); ++k) {
    const Bytes &s = streams[k];
    const std::vector<uint32_t> at = dataByteOffsets(s);
    for (int chunk : {1, 3, 7, 13, 16}) {
      SCOPED_TRACE("stream " + std::to_string(k) + " chunk " + std::to_string(chunk));
      MemIn in(s);
      tav_qjx_JpegBitIStream r, other;
      tav_qjx_construct_JpegBitIStream(&r, nullptr);
      tav_qjx_construct_JpegBitIStream(&other, nullptr);
      tav_qjx_JpegBitIStream_open(&r, &in.in.head, 0);
      tav_qjx_JpegBitIStream_open(&other, &in.in.head, 0);
      for (size_t bit = 0; bit + 16 < 8 * at.size(); bit += size_t(chunk)) {
        const uint32_t p = tav_qjx_JpegBitIStream_pos(&r);
        ASSERT_EQ(at[bit / 8] * 8 + bit % 8, p) << "bit " << bit;
        if (bit % 29 == 0) {
          tav_qjx_JpegBitIStream_setPos(&other, p);
          ASSERT_EQ(p, tav_qjx_JpegBitIStream_pos(&other));
          const uint32_t a = tav_qjx_JpegBitIStream_take(&r, 16), b = tav_qjx_JpegBitIStream_take(&other, 16);
          ASSERT_EQ(a, b) << "bit " << bit;
          r.bitCount += 16;  // put the 16 bits back
        }
        tav_qjx_JpegBitIStream_take(&r, chunk);
      }
      tav_qjx_destruct_JpegBitIStream(&r);
      tav_qjx_destruct_JpegBitIStream(&other);
    }
  }
}

// A hand-made map of a 40 x 24 picture, MCU 16 x 8: 3 x 3 = 9 MCUs.
void fillSmallMap(tav_qjx_JpegMap *m, int32_t scans, int32_t perGroup) {
  ASSERT_EQ(0u, tav_qjx_JpegMap_init(m, 40, 24, 16, 8, 3));
  ASSERT_EQ(0u, tav_qjx_JpegMap_allocScanPos(m, scans));
  for (int s = 0; s < scans; ++s) ASSERT_EQ(0u, tav_qjx_JpegMap_addScanPos(m, 600u + 1000u * uint32_t(s)));
  EXPECT_EQ(0x80000002u, tav_qjx_JpegMap_addScanPos(m, 1));
  ASSERT_EQ(0u, tav_qjx_JpegMap_allocMCUGroup(m, perGroup));
  for (int g = 0; g < m->groupCount; ++g) {
    for (int s = 0; s < scans; ++s) {
      // Deltas of every width, and one that runs backwards.
      m->groups[g].bitPos[s] = 8 * 600 + uint32_t(g) * (g == 2 ? 70000u : 300u) + uint32_t(s) * 8000;
      m->groups[g].eobRun[s] = s == 0 ? 0 : uint32_t(g) * (g == 1 ? 300 : 70000);
    }
    m->groups[g].dc[0] = g * 200 - 300;
    m->groups[g].dc[1] = g == 1 ? -40000 : 5;
    m->groups[g].dc[2] = -g;
  }
  m->groups[m->groupCount - 1].bitPos[0] = 10;
}

TEST(Jpm1, WrittenAndReadBackIdentically) {
  Map a;
  fillSmallMap(&a.m, 3, 4);
  ASSERT_EQ(3, a.m.groupCount);  // (9 - 1) / 4 + 1
  MemOut out(4096);
  ASSERT_EQ(0u, tav_qjx_JpegMap_write(&a.m, &out.out.head));
  const Bytes bytes = out.bytes();
  const Bytes head = {'J', 'P', 'M', '1', 0, 0, 0, 40, 0, 0, 0, 24, 16, 8, 3, 0, 0, 0, 3,
                      0, 0, 2, 0x58, 0, 0, 6, 0x40, 0, 0, 0x0A, 0x28, 0, 0, 0, 4};
  ASSERT_EQ(head, Bytes(bytes.begin(), bytes.begin() + long(head.size())));
  // Group 0, scan 0: absolute 4800 and the three DC values; scans 1 and 2:
  // their positions and EOB runs 0.
  const Bytes group0 = {0x12, 0xC0, 0x80, 0xFE, 0xD4, 0x05, 0x00, 0x32, 0x00, 0x00, 0x51, 0x40, 0x00};
  ASSERT_EQ(group0, Bytes(bytes.begin() + long(head.size()), bytes.begin() + long(head.size() + group0.size())));
  {
    Map b;
    MemIn in(bytes);
    ASSERT_EQ(0u, tav_qjx_JpegMap_read(&b.m, &in.in.head));
    expectSameMap(a.m, b.m);
  }
  // The same through host files.
  tavtest::Host host;
  tav_qjx_Environment env;
  tav_qjx_construct_Environment(&env, nullptr, 0);
  host.install(&env);
  tav_qjx_OStreamFile fo;
  tav_qjx_construct_OStreamFile(&fo, &env);
  ASSERT_EQ(0u, tav_qjx_OStreamFile_open(&fo, "a.jpm"));
  ASSERT_EQ(0u, tav_qjx_JpegMap_write(&a.m, &fo.head));
  tav_qjx_OStreamFile_close(&fo);
  tav_qjx_destruct_OStreamFile(&fo);
  EXPECT_EQ(bytes, host.readFile("a.jpm"));
  tav_qjx_IStreamFile fi;
  tav_qjx_construct_IStreamFile(&fi, &env);
  ASSERT_EQ(0u, tav_qjx_IStreamFile_open(&fi, "a.jpm"));
  Map c;
  ASSERT_EQ(0u, tav_qjx_JpegMap_read(&c.m, &fi.head));
  expectSameMap(a.m, c.m);
  tav_qjx_IStreamFile_close(&fi);
  tav_qjx_destruct_IStreamFile(&fi);
  // A stream that takes fewer bytes than the index has is reported.
  for (size_t cap : {size_t(0), size_t(3), size_t(20), bytes.size() - 1}) {
    MemOut small(cap);
    EXPECT_EQ(0x80000008u, tav_qjx_JpegMap_write(&a.m, &small.out.head)) << cap;
  }
}

// Indexes that would divide by zero, overflow, write past the predictors or
// read garbage are refused, and so is any truncation; a wrong magic leaves
// the map as it was.
TEST(Jpm1, HostileIndexesAreRefused) {
  Map good;
  fillSmallMap(&good.m, 2, 2);
  MemOut out(4096);
  ASSERT_EQ(0u, tav_qjx_JpegMap_write(&good.m, &out.out.head));
  const Bytes base = out.bytes();
  auto patched = [&](size_t at, Bytes b) {
    Bytes x = base;
    std::copy(b.begin(), b.end(), x.begin() + long(at));
    return x;
  };
  struct Case {
    const char *what;
    Bytes bytes;
    tav_qjx_Status want;
  } cases[] = {
      {"magic", patched(3, {'2'}), 0x80000001u},
      {"width 0", patched(4, {0, 0, 0, 0}), 0x80000008u},
      {"width above 65535", patched(4, {0, 1, 0, 0}), 0x80000008u},
      {"MCU width 0", patched(12, {0}), 0x80000008u},
      {"MCU height 0", patched(13, {0}), 0x80000008u},
      {"MCU height 12", patched(13, {12}), 0x80000008u},
      {"4 components", patched(14, {4}), 0x80000008u},
      {"0 components", patched(14, {0}), 0x80000008u},
      {"0 scans", patched(15, {0, 0, 0, 0}), 0x80000008u},
      {"17 scans", patched(15, {0, 0, 0, 17}), 0x80000008u},
      {"huge scan count", patched(15, {0xFF, 0xFF, 0xFF, 0xFF}), 0x80000008u},
      {"0 MCUs per group", patched(27, {0, 0, 0, 0}), 0x80000008u},
      {"negative MCUs per group", patched(27, {0x80, 0, 0, 0}), 0x80000008u},
  };
  for (const Case &c : cases) {
    Map m;
    fillSmallMap(&m.m, 1, 1);
    MemIn in(c.bytes);
    EXPECT_EQ(c.want, tav_qjx_JpegMap_read(&m.m, &in.in.head)) << c.what;
    if (c.want == 0x80000001u) {
      EXPECT_EQ(9, m.m.groupCount) << "untouched";
    } else {
      EXPECT_EQ(0, m.m.groupCount) << c.what;
      EXPECT_EQ(0, m.m.scanCount) << c.what;
    }
  }
  // 65535 x 65535 pixels in 8 x 8 MCUs, one MCU per group: more than the
  // reader holds, refused before anything is allocated.
  {
    Bytes x = patched(4, {0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 8, 8});
    x = Bytes(x.begin(), x.begin() + 31);
    std::copy_n(Bytes{0, 0, 0, 1}.begin(), 4, x.begin() + 27);
    Map m;
    MemIn in(x);
    EXPECT_EQ(0x80000008u, tav_qjx_JpegMap_read(&m.m, &in.in.head));
  }
  for (size_t n = 0; n < base.size(); ++n) {
    Map m;
    MemIn in(Bytes(base.begin(), base.begin() + long(n)));
    ASSERT_EQ(0x80000008u, tav_qjx_JpegMap_read(&m.m, &in.in.head)) << "cut at " << n;
    ASSERT_EQ(0, m.m.groupCount);
  }
}

TEST(Jpm1, PositionOfARectangle) {
  Map m;
  fillSmallMap(&m.m, 1, 2);  // groups of MCUs {0, 1}, {2, 3}, {4, 5}, {6, 7}, {8}
  ASSERT_EQ(5, m.m.groupCount);
  uint32_t b, e;
  // MCUs 1 .. 4 (rows 0 and 1): first group 0, last MCU index (2 x 3 + 3) = 9.
  const tav_qjx_Rect inner = {16, 0, 30, 10};
  ASSERT_EQ(0u, tav_qjx_JpegMap_getPosition(&m.m, &inner, &b, &e));
  EXPECT_EQ(600u, b);
  EXPECT_EQ(0x7FFFFFFFu, e);  // group 5 + 1 does not exist
  const tav_qjx_Rect top = {0, 0, 10, 4};
  ASSERT_EQ(0u, tav_qjx_JpegMap_getPosition(&m.m, &top, &b, &e));
  EXPECT_EQ(600u, b);
  EXPECT_EQ((8 * 600 + 3 * 300u) / 8, e);  // last = 3 + 1, G = 2, record 3
  Map multi;
  fillSmallMap(&multi.m, 3, 2);
  const tav_qjx_Rect late = {32, 16, 40, 24};  // MCU 8, group 4: scan 0's entry was lowered to 10
  ASSERT_EQ(0u, tav_qjx_JpegMap_getPosition(&multi.m, &late, &b, &e));
  EXPECT_EQ(1u, b);
  EXPECT_EQ(0x7FFFFFFFu, e);
}

// ---------------------------------------------------------------------------
// Region decoding.

bool haveTools() {
#if defined(__aarch64__)
  return false;
#else
  return access("/usr/bin/cjpeg", X_OK) == 0 && access("/usr/bin/jpegtran", X_OK) == 0;
#endif
}

struct Named {
  std::string name;
  Bytes jpeg;
};

// Streams of the codec's own writer: every sampling, restarts with fill bytes.
std::vector<Named> ownStreams() {
  struct Layout {
    const char *name;
    int w, h, comps, h0, v0, restart, fill;
  } layouts[] = {{"420 restart 1 fill 2", 75, 53, 3, 2, 2, 1, 2}, {"422 restart 3", 61, 40, 3, 2, 1, 3, 0},
               {"444", 41, 35, 3, 1, 1, 0, 0},                    {"440 restart 2 fill 1", 50, 47, 3, 1, 2, 2, 1},
               {"grey restart 5", 45, 29, 1, 1, 1, 5, 0}};
  std::vector<Named> v;
  for (const Layout &s : layouts) {
    tavtest::TestFrame f;
    f.width = s.w;
    f.height = s.h;
    f.components = s.comps;
    f.h[0] = s.h0;
    f.v[0] = s.v0;
    f.restart = s.restart;
    f.fillBytes = s.fill;
    f.seed = uint32_t(s.w);
    tavtest::TestCoefficients coef;
    v.push_back({s.name, tavtest::makeBaselineJpeg(f, &coef)});
  }
  return v;
}

// Files of cjpeg and jpegtran from a drawn picture.
std::vector<Named> toolStreams() {
  std::vector<Named> v;
  if (!haveTools()) return v;
  tavtest::Host host;
  const std::string ppm = host.path("p.ppm");
  {
    std::mt19937 rng(3);
    std::ofstream out(ppm, std::ios::binary);
    const int w = 123, h = 77;
    out << "P6\n" << w << " " << h << "\n255\n";
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) out.put(char((x * 5 + y * 3 * (c + 1) + ((x / 7 + y / 5) & 1) * 90 + int(rng() % 30)) & 255));
  }
  auto script = [&](const std::string &name, const std::string &text) {
    std::ofstream(host.path(name)) << text;
    return host.path(name);
  };
  const std::string separate = script("sep.txt", "0: 0 63 0 0;\n1: 0 63 0 0;\n2: 0 63 0 0;\n");
  const std::string pair = script("pair.txt", "0: 0 63 0 0;\n1,2: 0 63 0 0;\n");
  const std::string dcEach = script("dc.txt", "0: 0 0 0 1;\n1: 0 0 0 1;\n2: 0 0 0 0;\n0: 1 63 0 0;\n1: 1 63 0 0;\n"
                                              "2: 1 63 0 0;\n0: 0 0 1 0;\n1: 0 0 1 0;\n");
  const std::string args[] = {"-quality 80 -sample 2x2",
                              "-quality 90 -sample 2x1 -restart 1B",
                              "-quality 75 -progressive -sample 2x2",
                              "-quality 80 -progressive -sample 1x2 -restart 1B",
                              "-quality 85 -progressive -sample 1x1 -restart 2B",
                              "-quality 75 -progressive -grayscale",
                              "-quality 75 -sample 2x2 -restart 3B -scans " + separate,
                              "-quality 75 -sample 2x2 -scans " + pair,
                              "-quality 75 -sample 2x2 -scans " + dcEach};
  int n = 0;
  for (const std::string &a : args) {
    const std::string out = host.path("f" + std::to_string(n++) + ".jpg");
    if (std::system(("cjpeg " + a + " -outfile '" + out + "' '" + ppm + "' 2>/dev/null").c_str()) != 0) continue;
    v.push_back({a, host.readFile(out.substr(host.dir.size() + 1))});
  }
  return v;
}

// Whole decode of a stream into a fresh exactly sized image; with a map,
// building the index on the way (mode 3).
std::unique_ptr<tavtest::OutImage> decodeWhole(const Bytes &jpeg, uint32_t format, uint32_t scale,
                                               tav_qjx_JpegMap *map = nullptr) {
  tavtest::MemDecoder md(jpeg, 0);
  if (map != nullptr) {
    EXPECT_EQ(0u, tav_qjx_JpegDec_setMode(&md.dec, 3, map, 1));
  }
  EXPECT_EQ(0u, tav_qjx_JpegDec_header(&md.dec, &md.mem.head));
  EXPECT_EQ(0u, tav_qjx_JpegDec_moveToScanHead(&md.dec));
  EXPECT_EQ(0u, tav_qjx_JpegDec_begin(&md.dec, format, scale, 0));
  auto img = std::make_unique<tavtest::OutImage>(&md.env, format, md.dec.outputWidth, md.dec.outputHeight);
  EXPECT_EQ(0u, tav_qjx_JpegDec_read(&md.dec, &img->img, 0, 0));
  return img;
}

// Bytes of plane p that the pixels [l, r) x [t, b) (even bounds) own.
void planeSpan(const tavtest::OutImage &im, int p, const tav_qjx_Rect &rc, int *x0, int *x1, int *y0, int *y1) {
  const int aw = int(im.img.allocWidth), ah = int(im.img.allocHeight);
  *x0 = rc.x0 * im.rowBytes[p] / aw;
  *x1 = rc.x1 * im.rowBytes[p] / aw;
  *y0 = rc.y0 * im.rows[p] / ah;
  *y1 = rc.y1 * im.rows[p] / ah;
}

// Random regions decoded through an index, one decoder jumping between them,
// equal the whole decode: into an image of the picture's size, and as an
// exact crop into an image of the region's size.
void checkRegions(const Named &n, const tav_qjx_JpegMap *map, uint32_t format, uint32_t scale, std::mt19937 &rng) {
  SCOPED_TRACE(n.name + " format " + std::to_string(format) + " scale " + std::to_string(scale));
  const auto whole = decodeWhole(n.jpeg, format, scale);
  const int w = whole->img.width & ~1, h = whole->img.height & ~1;
  if (w < 2 || h < 2) return;
  tavtest::MemDecoder md(n.jpeg, 0);
  tav_qjx_JpegDec &d = md.dec;
  ASSERT_EQ(0u, tav_qjx_JpegDec_setMode(&d, 5, const_cast<tav_qjx_JpegMap *>(map), 0));
  ASSERT_EQ(0u, tav_qjx_JpegDec_header(&d, &md.mem.head));
  ASSERT_EQ(0u, tav_qjx_JpegDec_moveToScanHead(&d));
  ASSERT_EQ(0u, tav_qjx_JpegDec_begin(&d, format, scale, 0));
  for (int k = 0; k < 4; ++k) {
    tav_qjx_Rect rc;
    rc.x0 = int(rng() % uint32_t(w / 2)) * 2;
    rc.x1 = rc.x0 + 2 + int(rng() % uint32_t((w - rc.x0) / 2)) * 2;
    rc.y0 = int(rng() % uint32_t(h / 2)) * 2;
    rc.y1 = rc.y0 + 2 + int(rng() % uint32_t((h - rc.y0) / 2)) * 2;
    if (rc.x1 > w) rc.x1 = w;
    if (rc.y1 > h) rc.y1 = h;
    tavtest::OutImage full(&md.env, format, whole->img.width, whole->img.height);
    ASSERT_EQ(0u, tav_qjx_JpegDec_readMCUs(&d, &full.img, 0, 0, &rc));
    ASSERT_TRUE(full.guardsIntact());
    // The crop: at full scale whole 8 x 8 blocks go to the vector kernels only
    // where the image has room for them, and those differ from the scalar
    // pixels by design, so the crop starts on the block grid and runs to the
    // picture's end: every block then takes the same path in both images.
    tav_qjx_Rect cr = rc;
    if (scale == 0) cr = {rc.x0 & ~7, rc.y0 & ~7, whole->img.width, whole->img.height};
    tavtest::OutImage crop(&md.env, format, cr.x1 - cr.x0, cr.y1 - cr.y0);
    const tav_qjx_Rect all = {0, 0, cr.x1 - cr.x0, cr.y1 - cr.y0};
    ASSERT_EQ(0u, tav_qjx_JpegDec_readMCUs(&d, &crop.img, -cr.x0, -cr.y0, &all));
    ASSERT_TRUE(crop.guardsIntact());
    for (int p = 0; p < whole->planeCount; ++p) {
      int x0, x1, y0, y1;
      planeSpan(*whole, p, rc, &x0, &x1, &y0, &y1);
      for (int y = y0; y < y1; ++y)
        ASSERT_TRUE(std::equal(whole->row(p, y) + x0, whole->row(p, y) + x1, full.row(p, y) + x0))
            << "plane " << p << " row " << y << " region " << rc.x0 << "," << rc.y0 << " " << rc.x1 << "," << rc.y1;
      planeSpan(*whole, p, cr, &x0, &x1, &y0, &y1);
      for (int y = y0; y < y1; ++y)
        ASSERT_TRUE(std::equal(whole->row(p, y) + x0, whole->row(p, y) + x1, crop.row(p, y - y0)))
            << "crop plane " << p << " row " << y;
    }
  }
}

TEST(Jpm1, RegionsThroughTheIndexEqualTheWholeDecode) {
  std::vector<Named> streams = ownStreams();
  for (Named &t : toolStreams()) streams.push_back(t);
  if (haveTools()) {
    ASSERT_GE(streams.size(), 13u);
  }
  std::mt19937 rng(5);
  for (const Named &n : streams) {
    SCOPED_TRACE(n.name);
    for (uint32_t groupSize : {1u, 3u}) {
      // The index as built, and as read back from its bytes.
      Map built, read;
      const Bytes bytes = buildIndex(n.jpeg, groupSize, &built.m);
      MemIn in(bytes);
      ASSERT_EQ(0u, tav_qjx_JpegMap_read(&read.m, &in.in.head));
      expectSameMap(built.m, read.m);
      for (uint32_t format = 0; format < 30; ++format)
        for (uint32_t scale = 0; scale < 4; ++scale)
          if (groupSize == 3 || format % 7 == 0) {
            checkRegions(n, &read.m, format, scale, rng);
          }
    }
  }
}

// Building an index reads every block row through both readers of a scan;
// a plain decode reads the first block row of an MCU row in the AC scans
// once and keeps it. Both give the same pixels, also where a cut stream
// stops scans in the middle of an MCU row.
TEST(Jpm1, BuildingDecodeEqualsThePlainOneOnCutStreams) {
  for (const Named &n : toolStreams()) {
    if (n.name.find("progressive") == std::string::npos) continue;
    for (size_t tenth = 3; tenth <= 10; ++tenth) {
      SCOPED_TRACE(n.name + " cut at " + std::to_string(tenth) + "/10");
      const Bytes cut(n.jpeg.begin(), n.jpeg.begin() + long(n.jpeg.size() * tenth / 10));
      Map map;
      const auto plain = decodeWhole(cut, TAV_QJX_RGB888, 0);
      const auto building = decodeWhole(cut, TAV_QJX_RGB888, 0, &map.m);
      ASSERT_EQ(plain->planes[0], building->planes[0]);
    }
  }
}

// The index must describe the stream it is used with; the region reads need
// the index mode.
TEST(Jpm1, IndexThatDoesNotFitItsStreamIsRefused) {
  const std::vector<Named> own = ownStreams();
  const Bytes &jpeg = own[0].jpeg;  // 75 x 53, 4:2:0, one scan
  Map built;
  const Bytes bytes = buildIndex(jpeg, 2, &built.m);
  struct Case {
    const char *what;
    size_t at;
    Bytes patch;
  } cases[] = {
      {"width", 7, {74}},          {"height", 11, {54}},           {"MCU width", 12, {8}},
      {"components", 14, {1}},     {"two scans", 15, {0, 0, 0, 2}}, {"scan position at the end", 19, {0, 0, 0x7F, 0}},
  };
  for (const Case &c : cases) {
    Bytes x = bytes;
    std::copy(c.patch.begin(), c.patch.end(), x.begin() + long(c.at));
    if (c.at == 15) x.insert(x.begin() + 23, {0, 0, 0, 0});  // a second scan position
    Map m;
    MemIn in(x);
    const tav_qjx_Status rs = tav_qjx_JpegMap_read(&m.m, &in.in.head);
    tavtest::MemDecoder md(jpeg, 0);
    ASSERT_EQ(0u, tav_qjx_JpegDec_setMode(&md.dec, 5, &m.m, 0));
    ASSERT_EQ(0u, tav_qjx_JpegDec_header(&md.dec, &md.mem.head));
    EXPECT_TRUE(rs != 0 || tav_qjx_JpegDec_moveToScanHead(&md.dec) == 0x80000008u) << c.what;
  }
  // Without the index mode the region reads refuse; an index is required.
  tavtest::MemDecoder md(jpeg, 0);
  ASSERT_EQ(0x80000001u, tav_qjx_JpegDec_setMode(&md.dec, 5, nullptr, 0));
  ASSERT_EQ(0u, tav_qjx_JpegDec_header(&md.dec, &md.mem.head));
  ASSERT_EQ(0u, tav_qjx_JpegDec_moveToScanHead(&md.dec));
  ASSERT_EQ(0u, tav_qjx_JpegDec_begin(&md.dec, TAV_QJX_RGB888, 0, 0));
  tavtest::OutImage out(&md.env, TAV_QJX_RGB888, 75, 53);
  const tav_qjx_Rect rc = {0, 0, 10, 10};
  EXPECT_EQ(0x80000002u, tav_qjx_JpegDec_readMCUs(&md.dec, &out.img, 0, 0, &rc));
  EXPECT_EQ(0x80000002u, tav_qjx_JpegDec_readMCU(&md.dec, &out.img, 0, 0, 0, 0));
  // Building with groups of 0 MCUs is refused when the scans are opened.
  Map zero;
  tavtest::MemDecoder mz(jpeg, 0);
  ASSERT_EQ(0u, tav_qjx_JpegDec_setMode(&mz.dec, 3, &zero.m, 0));
  ASSERT_EQ(0u, tav_qjx_JpegDec_header(&mz.dec, &mz.mem.head));
  EXPECT_EQ(0x80000001u, tav_qjx_JpegDec_moveToScanHead(&mz.dec));
}

}  // namespace
