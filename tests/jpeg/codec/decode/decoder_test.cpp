// The decoder on streams made by the codec's own writer: coefficients of
// every block for each sampling, size and restart layout; marker parsing
// edge cases; refused frames; damaged and truncated data; coefficient images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "jpeg/codec/decoder_testutil.h"
#include "jpeg/codec/decode/tav_qjx_jpeg_dec_image_func.h"
#include "jpeg/codec/dct/tav_qjx_jpeg_idct.h"
#include "jpeg/codec/jpeg_testutil.h"

namespace {

using tavtest::MemDecoder;
using tavtest::TestCoefficients;
using tavtest::TestFrame;

// A baseline stream of the frame f, the coefficients that went into it, and
// where its entropy-coded data starts (past the scan header of three
// components).
struct CodedStream {
  // Blocks in coding order of the components, looked up with block(component, block column, block
  // row).
  TestCoefficients expect;
  std::vector<uint8_t> bytes;
  // Offset into bytes of the first entropy-coded byte. The cut and damage tests add to it, so that
  // the headers in front stay whole.
  long data;
};

// findMarker gives the offset just after the two marker bytes, so the 12 added here is the rest of
// the scan header: 2 length bytes, 1 component count, 3 x 2 bytes of component and table ids and 3
// bytes of spectral and bit range. A greyscale scan header is 4 bytes shorter, so f must have
// three components.
CodedStream codedStream(const TestFrame &f) {
  CodedStream s;
  s.bytes = tavtest::makeBaselineJpeg(f, &s.expect);
  s.data = tavtest::findMarker(s.bytes, 0xDA) + 12;
  return s;
}

// Compares every coded block of every MCU with what went into the stream;
// returns the number of blocks compared.
int expectSameCoefficients(MemDecoder &d, const TestCoefficients &expect,
                           const std::function<bool(int, int)> &skip = nullptr) {
  // Callers that want proof of work test this count against 0, because a walk that visited no MCU
  // would otherwise pass. A failed ASSERT leaves just the lambda, so the walk goes on with the
  // next MCU and the count is still returned.
  int compared = 0;
  d.eachMcu([&](int mx, int my) {
    for (int k = 0; k < d.dec.componentCount; ++k) {
      // components is indexed by component id, coefficients and expect by the order in the frame;
      // lowestId joins the two. With ids 1 to 3, k = 0 is components[1].
      const tav_qjx_JpegDecComponent &c = d.dec.components[d.dec.lowestId + k];
      for (int r = 0; r < c.V; ++r) {
        for (int col = 0; col < c.H; ++col) {
          // block() takes a position in the component's whole block grid. In 4:2:0 luma, MCU (3,
          // 1) with col 1 and r 0 is block column 3 x 2 + 1 = 7, row 1 x 2 + 0 = 2.
          const int16_t *want = expect.block(k, mx * c.H + col, my * c.V + r);
          // The blocks of one component lie in raster order inside the MCU, hence H * r + col; 128
          // bytes are 64 coefficients of 16 bits.
          ASSERT_EQ(0, std::memcmp(want, d.dec.coefficients[k][c.H * r + col], 128))
              << "component " << k << " MCU " << mx << "," << my << " block " << col << "," << r;
          ++compared;
        }
      }
    }
  }, skip);
  return compared;
}

// One row of the layout table. h0 and v0 are the sampling factors of the first component, the
// other components keep the TestFrame defaults; restart is the number of MCUs between restart
// markers, 0 for none.
struct Layout {
  const char *name;
  int width, height, components, h0, v0, restart, fill;
};

// Most sizes are no multiple of the MCU, so the right and bottom MCUs are partly outside the
// picture but still coded in full: 100 x 50 at 4:2:0 is 7 x 4 MCUs. With 2 x 1 sampling the same
// width is 7 MCUs, so a restart interval of 5 ends in the middle of rows, where a count tied to
// the row start would lose step.
TEST(Decoder, CoefficientsOfEveryLayout) {
  const Layout layouts[] = {
      {"4:4:4", 40, 24, 3, 1, 1, 0, 0},      {"4:2:2", 33, 17, 3, 2, 1, 0, 0},
      {"4:2:0", 100, 50, 3, 2, 2, 0, 0},     {"4:4:0", 17, 33, 3, 1, 2, 0, 0},
      {"4x1", 70, 9, 3, 4, 1, 0, 0},         {"grey", 31, 7, 1, 1, 1, 0, 0},
      {"1x1 picture", 1, 1, 3, 2, 2, 0, 0},  {"restart every MCU", 48, 40, 3, 2, 2, 1, 0},
      {"restart every 5", 100, 50, 3, 2, 1, 5, 0}, {"fill bytes before markers", 64, 32, 3, 2, 2, 3, 2},
      {"grey restarts", 50, 20, 1, 1, 1, 4, 1},
  };
  for (const Layout &l : layouts) {
    SCOPED_TRACE(l.name);
    TestFrame f;
    f.width = l.width;
    f.height = l.height;
    f.components = l.components;
    f.h[0] = l.h0;
    f.v[0] = l.v0;
    f.restart = l.restart;
    f.fillBytes = l.fill;
    TestCoefficients expect;
    MemDecoder d(tavtest::makeBaselineJpeg(f, &expect));
    // A failure prints the statuses of all three opening stages in hex, which tells which of them
    // refused the stream.
    ASSERT_TRUE(d.open()) << std::hex << d.headerStatus << " " << d.scanStatus << " " << d.beginStatus;
    // All components are interleaved in one scan, so a single scan reader serves them.
    EXPECT_EQ(1, d.dec.scanUsed);
    EXPECT_GT(expectSameCoefficients(d, expect), 0);
    // On a whole stream no reader may run out of data, not even at the last MCU; the truncation
    // tests rely on this flag to find the cut.
    for (int i = 0; i < d.dec.scanUsed; ++i) EXPECT_EQ(0u, d.dec.scanPool[i].failsToRead);
  }
}

// Skipped MCUs still move the readers, DC predictors and restart counts on:
// the MCUs decoded between them are exact.
TEST(Decoder, SkippedMcusKeepTheStreamInStep) {
  // The picture is 4 x 3 MCUs, so the intervals cover no restarts, a restart at every MCU, and
  // restarts that fall inside rows.
  for (int restart : {0, 1, 3}) {
    SCOPED_TRACE(restart);
    TestFrame f;
    f.width = 64;
    f.height = 48;
    f.restart = restart;
    TestCoefficients expect;
    MemDecoder d(tavtest::makeBaselineJpeg(f, &expect));
    ASSERT_TRUE(d.open());
    // The predicate is false just for MCUs (1,0), (0,1), (3,1) and (2,2), so each decoded MCU
    // follows one or two skipped ones. A DC predictor not carried through a skipped MCU would show
    // as a wrong first coefficient here.
    EXPECT_GT(expectSameCoefficients(d, expect, [](int mx, int my) { return (mx + my) % 3 != 1; }), 0);
    // Skipping must not shorten the walk: the row counter ends at the row count as in a full
    // decode.
    EXPECT_EQ(d.dec.mcuRows, d.dec.mcuRow);
  }
}

// Marker parsing and frame checks, each a small edit of a good stream.
TEST(Decoder, MarkerParsingTable) {
  TestFrame f;
  TestCoefficients coef;
  const std::vector<uint8_t> good = tavtest::makeBaselineJpeg(f, &coef);
  // Offsets from here: -1 is the marker code, +2 the precision, +5 the width, +7 the component
  // count, then three bytes per component from +8 on: id, sampling, quantisation table.
  const long sof = tavtest::findMarker(good, 0xC0);  // byte after FF C0
  // +2 is the byte with the entry size in the high half and the table id in the low half.
  const long dqt = tavtest::findMarker(good, 0xDB);
  // +2 is the table class and id, +3 to +18 the number of codes of each length 1 to 16, +19 the
  // first symbol.
  const long dht = tavtest::findMarker(good, 0xC4);
  // +2 is the component count, +3 the first component's id and +4 its DC and AC table numbers.
  const long sos = tavtest::findMarker(good, 0xDA);
  ASSERT_GT(sof, 0);
  using Bytes = std::vector<uint8_t>;
  // Overwrites bytes in a copy. The size and all other offsets stay the same, so a case changes
  // one field and good serves every case again.
  auto edit = [&](long at, std::initializer_list<uint8_t> b) {
    Bytes x = good;
    std::copy(b.begin(), b.end(), x.begin() + at);
    return x;
  };
  // Adds bytes to a copy in front of offset at. Subtracting 2 from an offset above puts them
  // before the whole segment; dht - 2 is the FF of the marker.
  auto insert = [&](long at, Bytes b) {
    Bytes x = good;
    x.insert(x.begin() + at, b.begin(), b.end());
    return x;
  };
  // A DQT segment holding an 8-bit and a 16-bit table.
  Bytes twoTables = {0xFF, 0xDB, 0x00, 2 + 65 + 129, 0x01};
  // Table 1 with 8-bit entries in zig-zag order: position k holds k + 2, so each position can be
  // told apart after reordering.
  for (int k = 0; k < 64; ++k) twoTables.push_back(static_cast<uint8_t>(k + 2));
  // 0x12 announces 16-bit entries for table 2.
  twoTables.push_back(0x12);
  // The high byte comes first: position 0 is 0xFFFF, the rest are 0x0100 = 256. The largest value
  // is there to test saturation, and 256 shows swapped bytes, as it would be read as 1.
  for (int k = 0; k < 64; ++k) {
    twoTables.push_back(k == 0 ? 0xFF : 0x01);
    twoTables.push_back(k == 0 ? 0xFF : 0x00);
  }
  Bytes app0s;
  // Each segment takes 6 bytes, and its first payload byte is its number. 130 of them are two more
  // than the 128 records the decoder keeps, and number 129 is an APP0 again.
  for (int i = 0; i < 130; ++i) {
    const uint8_t n = static_cast<uint8_t>(i % 3);  // APP0, APP1, APP2
    Bytes seg = {0xFF, static_cast<uint8_t>(0xE0 + n), 0x00, 0x04, static_cast<uint8_t>(i), 0x00};
    app0s.insert(app0s.end(), seg.begin(), seg.end());
  }
  // Thirteen more copies of the first DHT segment: 17 tables in all.
  const uint32_t dhtLength = good[dht] << 8 | good[dht + 1];
  Bytes moreTables;
  // The segment length counts its own two bytes but not the marker, so a whole copy runs from dht
  // - 2 to dht + dhtLength.
  for (int i = 0; i < 13; ++i) moreTables.insert(moreTables.end(), good.begin() + dht - 2, good.begin() + dht + dhtLength);
  // 1000 and 1030 bytes lie on either side of the distance up to which the start of image is
  // looked for.
  Bytes big(1000, 0x00);
  Bytes tooBig(1030, 0x00);
  Bytes dac = {0xFF, 0xCC, 0x00, 0x06, 0x01, 0x23, 0x45, 0x67};

  // 0x80000008 marks a stream that breaks the format, 0x80000010 a frame that is well formed but
  // not supported. Sampling 4x2 gives 8 + 1 + 1 = 10 blocks, which is within the format's limit of
  // 10 per MCU, yet 4 x 2 = 8 is above the supported 4; sampling 4x4 gives 18 blocks and is
  // malformed. A DHT is over-subscribed with three codes of length 1, since one bit has room for
  // two.
  struct Case {
    const char *what;
    Bytes jpeg;
    // Errors in DQT, DRI and the frame header are reported by this first stage.
    tav_qjx_Status header;  // status of header()
    // Errors in DHT and the scan header are reported here, as is a scan naming a component that
    // the frame does not have. In rows with a non-zero header status this field is not compared.
    tav_qjx_Status scans;   // status of moveToScanHead() when the header passed
  } cases[] = {
      {"good", good, 0, 0},
      {"1000 bytes before SOI", insert(0, big), 0, 0},
      {"1030 bytes before SOI", insert(0, tooBig), 0x80000008, 0},
      {"no data", Bytes{}, 0x80000008, 0},
      {"FF FF C4 is DHT", insert(dht - 2, {0xFF}), 0, 0},
      {"FF 00 00 DB is DQT", insert(dqt - 1, {0x00, 0x00}), 0, 0},
      {"DAC before the frame", insert(dqt - 2, dac), 0, 0},
      {"SOF1 is read as SOF0", edit(sof - 1, {0xC1}), 0, 0},
      {"lossless SOF3", edit(sof - 1, {0xC3}), 0x80000010, 0},
      {"hierarchical SOF5", edit(sof - 1, {0xC5}), 0x80000010, 0},
      {"arithmetic SOF9", edit(sof - 1, {0xC9}), 0x80000010, 0},
      {"12-bit precision", edit(sof + 2, {12}), 0x80000010, 0},
      {"width 0", edit(sof + 5, {0, 0}), 0x80000008, 0},
      {"two components", edit(sof + 7, {2}), 0x80000010, 0},
      {"no components", edit(sof + 7, {0}), 0x80000008, 0},
      {"duplicate component id", edit(sof + 11, {1}), 0x80000008, 0},
      {"component id above 3, scan naming 3", edit(sof + 14, {4}), 0, 0x80000008},
      {"ids not consecutive, scan naming 1", edit(sof + 8, {0}), 0, 0x80000008},
      {"sampling 3x1", edit(sof + 9, {0x31}), 0x80000010, 0},
      {"sampling 5x1", edit(sof + 9, {0x51}), 0x80000008, 0},
      {"sampling 0x1", edit(sof + 9, {0x01}), 0x80000008, 0},
      {"Hmax x Vmax above 4", edit(sof + 9, {0x42}), 0x80000010, 0},
      {"more than 10 blocks per MCU", edit(sof + 9, {0x44}), 0x80000008, 0},
      {"quant table 4", edit(sof + 10, {4}), 0x80000008, 0},
      {"DQT table id 4", edit(dqt + 2, {0x04}), 0x80000008, 0},
      {"DQT length 1", edit(dqt, {0x00, 0x01}), 0x80000008, 0},
      {"DQT claims 16-bit entries", edit(dqt + 2, {0x10}), 0x80000008, 0},
      {"DQT with 8- and 16-bit tables", insert(dqt - 2, twoTables), 0, 0},
      {"DHT over-subscribed", edit(dht + 3, {3}), 0, 0x80000008},
      {"DHT with 257 symbols", edit(dht + 3 + 15, {0xFF}), 0, 0x80000008},
      {"DC symbol 17", edit(dht + 3 + 16, {17}), 0, 0x80000008},
      {"17 Huffman tables", insert(dht - 2, moreTables), 0, 0x80000008},
      {"16 Huffman tables", insert(dht - 2, Bytes(moreTables.begin(), moreTables.begin() + 12 * (dhtLength + 2))), 0, 0},
      {"DRI length 5", insert(sof - 2, {0xFF, 0xDD, 0x00, 0x05, 0x00, 0x01, 0x00}), 0x80000008, 0},
      {"EOI before the frame", insert(dqt - 2, {0xFF, 0xD9}), 0x80000008, 0},
      {"SOS before the frame", insert(dqt - 2, {0xFF, 0xDA}), 0x80000008, 0},
      {"130 application segments", insert(2, app0s), 0, 0},
      {"scan length wrong", edit(sos + 1, {13}), 0, 0x80000008},
      {"scan component not in frame", edit(sos + 3, {0}), 0, 0x80000008},
      {"scan with 4 components", edit(sos + 2, {4}), 0, 0x80000008},
      {"scan uses a missing table", edit(sos + 4, {0x22}), 0, 0x80000008},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    MemDecoder d(c.jpeg);
    // The two stages are called one by one, not through open(), so that each status can be checked
    // against its own column.
    const tav_qjx_Status h = tav_qjx_JpegDec_header(&d.dec, &d.mem.head);
    EXPECT_EQ(c.header, h);
    if (h != 0) {
      // A refused header must leave the flag clear; calls that need a header then go on being
      // refused.
      EXPECT_EQ(0u, d.dec.headerFlag);
      continue;
    }
    EXPECT_EQ(c.scans, tav_qjx_JpegDec_moveToScanHead(&d.dec));
  }
  // Details behind some of the cases.
  {
    MemDecoder d(edit(sof - 1, {0xC1}));
    ASSERT_EQ(0u, tav_qjx_JpegDec_header(&d.dec, &d.mem.head));
    // The marker is stored as FFC0 even though the stream has FFC1, so later code has one baseline
    // case to handle.
    EXPECT_EQ(0xFFC0u, d.dec.frameMarker);
  }
  {
    // The second argument is the decoder mode. In mode 1 the tables keep the values of the stream.
    MemDecoder d(insert(dqt - 2, twoTables), 1);
    ASSERT_EQ(0u, tav_qjx_JpegDec_header(&d.dec, &d.mem.head));
    // The first horizontal frequency, zig-zag position 1, is kept at index 8, so the row number of
    // a stored table is the horizontal frequency.
    EXPECT_EQ(2, d.dec.quant[1][0]);
    EXPECT_EQ(3, d.dec.quant[1][8]) << "zig-zag position 1 is index 8";
    EXPECT_EQ(0xFFFF, d.dec.quant[2][0]) << "16-bit value kept in coefficient mode";
    EXPECT_EQ(0x0100, d.dec.quant[2][8]);
  }
  {
    // In mode 0 each entry is multiplied by a factor for its position and rounded to 12 fewer
    // bits, ready for the inverse DCT.
    MemDecoder d(insert(dqt - 2, twoTables), 0);
    ASSERT_EQ(0u, tav_qjx_JpegDec_header(&d.dec, &d.mem.head));
    // 2 x 16384 gives 8, and 3 x 22725 = 68175 gives 17 after rounding.
    EXPECT_EQ((2 * 16384 + 2048) >> 12, d.dec.quant[1][0]);
    EXPECT_EQ((3 * 22725 + 2048) >> 12, d.dec.quant[1][8]);
    EXPECT_EQ(32767, d.dec.quant[2][0]) << "65535 x 16384 / 4096 saturates instead of wrapping";
    // Position factors differ by index: 256 becomes 1420 at index 8 and 1970 at index 9.
    EXPECT_EQ((256 * 22725 + 2048) >> 12, d.dec.quant[2][8]);
    EXPECT_EQ((256 * 31521 + 2048) >> 12, d.dec.quant[2][9]);
  }
  {
    // The cached start of image EE D8 is taken only by headerCache, which
    // also keeps the application-segment records of the earlier picture.
    Bytes cached = insert(2, app0s);
    cached[0] = 0xEE;
    MemDecoder d(cached);
    EXPECT_EQ(0x80000008u, tav_qjx_JpegDec_header(&d.dec, &d.mem.head));
    // Values planted as if left by an earlier picture. The stream has no APP3 segment, so the 5 in
    // appCounts[3] can survive only if headerCache does not clear the counts.
    d.dec.appRecordCount = 5;
    d.dec.appCounts[3] = 5;
    // The refused header() call has already read from the stream, so it is put back to the start.
    d.mem.head.seek(&d.mem, 0);
    ASSERT_EQ(0u, tav_qjx_JpegDec_headerCache(&d.dec, &d.mem.head));
    // The total stops at the record limit of 128 from any starting count, so it tells nothing
    // about clearing; the APP3 count below does.
    EXPECT_EQ(128u, d.dec.appRecordCount);
    EXPECT_EQ(5u, d.dec.appCounts[3]);
    EXPECT_EQ(0u, tav_qjx_JpegDec_moveToScanHead(&d.dec));
  }
  {
    MemDecoder d(insert(2, app0s));
    ASSERT_EQ(0u, tav_qjx_JpegDec_header(&d.dec, &d.mem.head));
    EXPECT_EQ(128u, d.dec.appRecordCount);
    // Among the first 128 segments, numbers 0, 3, ... 126 are APP0, which makes 43. Number 129
    // comes after the limit and is not counted.
    EXPECT_EQ(43u, d.dec.appCounts[0]);
    // A record's position is that of the FF of its marker; the first one follows the two bytes of
    // SOI.
    EXPECT_EQ(2u, d.dec.appRecords[0].position);
    EXPECT_EQ(1u, d.dec.appRecords[1].number);
    // This position is that of the payload, past marker and length: 2 + 774 + 4 = 780. It is still
    // updated after the record table is full.
    EXPECT_EQ(2u + 129 * 6 + 4, d.dec.app0Position) << "the last APP0 (segment 129)";
    // The length is that of the payload alone: 4 in the segment, less its own two bytes.
    EXPECT_EQ(2u, d.dec.app0Length);
  }
  {
    TestFrame g;
    g.components = 1;
    // A scan of one component has one block per MCU whatever its sampling factors say, so they
    // must not double the MCU size.
    g.h[0] = g.v[0] = 2;
    MemDecoder d(tavtest::makeBaselineJpeg(g, &coef));
    ASSERT_EQ(0u, tav_qjx_JpegDec_header(&d.dec, &d.mem.head));
    EXPECT_EQ(8, d.dec.mcuWidth) << "greyscale 2x2 is read as 1x1";
    EXPECT_EQ(1, d.dec.components[1].H);
  }
}

// Ids that start at 0 move the used part of the components array down by one, and the comparison
// follows it through lowestId.
TEST(Decoder, ComponentIdsZeroToTwo) {
  TestFrame f;
  f.ids[0] = 0;
  f.ids[1] = 1;
  f.ids[2] = 2;
  TestCoefficients expect;
  MemDecoder d(tavtest::makeBaselineJpeg(f, &expect));
  ASSERT_TRUE(d.open());
  EXPECT_EQ(0, d.dec.lowestId);
  expectSameCoefficients(d, expect);
}

// A cut anywhere: the MCUs before the cut are exact, those after are zero
// (grey), and nothing is read outside the stream.
TEST(Decoder, TruncatedStreams) {
  const CodedStream s = codedStream({.width = 64, .height = 48});
  // The cuts range from the first byte of the first MCU to 40 bytes before the end. All lie behind
  // the scan header, so open() still has to succeed.
  for (long cut : {s.data + 1, s.data + 200, s.data + 700, static_cast<long>(s.bytes.size()) - 40}) {
    SCOPED_TRACE(cut);
    MemDecoder d(std::vector<uint8_t>(s.bytes.begin(), s.bytes.begin() + cut));
    ASSERT_TRUE(d.open());
    int exact = 0, zero = 0;
    bool failed = false;
    d.eachMcu([&](int mx, int my) {
      bool same = true, allZero = true;
      for (int k = 0; k < 3; ++k) {
        const tav_qjx_JpegDecComponent &c = d.dec.components[1 + k];
        // i % H and i / H turn the raster index inside the MCU back into block column and row.
        for (int i = 0; i < c.H * c.V; ++i) {
          const int16_t *got = d.dec.coefficients[k][i];
          same &= std::memcmp(got, s.expect.block(k, mx * c.H + i % c.H, my * c.V + i / c.H), 128) == 0;
          for (int z = 0; z < 64; ++z) allZero &= got[z] == 0;
        }
      }
      // failed still holds the state from before this MCU. The MCU in which the data ran out may
      // be half decoded, so it is not asked to be zero; the ones after it are.
      if (failed) {
        EXPECT_TRUE(allZero) << "MCU " << mx << "," << my << " after the cut";
        ++zero;
      } else if (same) {
        ++exact;
      }
      // Read after the comparison and kept once set, so that the test above applies from the next
      // MCU on.
      failed = failed || d.dec.scanPool[0].failsToRead;
    });
    EXPECT_TRUE(failed);
    // A cut near the end can fall into the last MCU, with none left to be zero, so this is asked
    // only of cuts in the first 1000 bytes of the data.
    if (cut < s.data + 1000) {
      EXPECT_GT(zero, 0);
    }
    // An MCU that differs before the flag is set enters neither count; the 2 is the number of such
    // MCUs the bound lets through.
    EXPECT_GE(exact + zero + 2, d.dec.mcuColumns * d.dec.mcuRows) << "at most the MCU at the cut is damaged";
  }
}

// A stream cut inside its scan, written into an image that shows only the
// picture's middle (MCU columns lie left and right of it, MCU rows below):
// at 1/1 and 1/8, the MCUs before the first one that differs from the whole
// stream's are the whole stream's, and every MCU after it is grey, 128 in
// every channel (all its coefficients are zero).
TEST(Decoder, TruncatedStreamsWriteGreyMcusIntoTheImage) {
  const TestFrame f{.width = 320, .height = 96, .seed = 4};
  const CodedStream s = codedStream(f);
  // Keeps the headers and the first quarter of the entropy-coded data.
  const std::vector<uint8_t> cut(s.bytes.begin(), s.bytes.begin() + s.data + (long(s.bytes.size()) - s.data) / 4);
  for (uint32_t scale : {0u, 3u}) {
    SCOPED_TRACE(scale);
    // m is the MCU size in output pixels. At 1/1 this gives m = 16, w = 160, h = 72 and x0 = -81;
    // at 1/8 it gives 2, 20, 9 and -11. At both scales MCU columns 5 to 15 of 20 are visible,
    // column 5 without its first pixel column and column 15 with just one, and the last visible
    // MCU row is cut in half.
    const int m = 16 >> scale, w = (f.width >> scale) / 2, h = (f.height >> scale) * 3 / 4, x0 = -w / 2 - 1;
    std::vector<uint8_t> pixels[2];
    for (int i = 0; i < 2; ++i) {
      MemDecoder d(i == 0 ? s.bytes : cut, 0);
      ASSERT_EQ(0u, tav_qjx_JpegDec_header(&d.dec, &d.mem.head));
      ASSERT_EQ(0u, tav_qjx_JpegDec_moveToScanHead(&d.dec));
      ASSERT_EQ(0u, tav_qjx_JpegDec_begin(&d.dec, TAV_QJX_RGB888, scale, 0));
      tav_qjx_Image image;
      tav_qjx_construct_Image(&image, &d.env);
      ASSERT_EQ(0u, tav_qjx_Image_init(&image, w, h, nullptr, TAV_QJX_RGB888));
      // Running out of data is not an error for the caller: the read succeeds and reaches the last
      // row, and the reader's flag alone tells of the cut.
      EXPECT_EQ(0u, tav_qjx_JpegDec_read(&d.dec, &image, x0, 0));
      EXPECT_EQ(d.dec.mcuRows, d.dec.mcuRow);
      EXPECT_EQ(i == 1, d.dec.scanPool[0].failsToRead != 0);
      // Rows are packed without the padding that pitch0 may add, because the comparison below
      // computes offsets with w * 3 bytes per row.
      for (int y = 0; y < h; ++y)
        pixels[i].insert(pixels[i].end(), image.plane0 + size_t(y) * image.pitch0,
                         image.plane0 + size_t(y) * image.pitch0 + size_t(w) * 3);
      tav_qjx_Image_init(&image, 0, 0, nullptr, TAV_QJX_NONE);
    }
    // The image's part of each MCU cell, in raster order of the MCUs.
    bool differed = false, after = false;
    int grey = 0;
    for (int my = 0; my * m < h; ++my) {
      for (int mx = 0; mx < (f.width >> scale) / m; ++mx) {
        // The MCU's horizontal span moved by x0 and clipped to the image. Column 5 at 1/1 starts
        // at 80 - 81 = -1 and so is compared from 0 to 15.
        const int left = std::max(mx * m + x0, 0), right = std::min(mx * m + x0 + m, w);
        if (left >= right) continue;
        bool same = true, allGrey = true;
        for (int y = my * m; y < std::min(my * m + m, h); ++y)
          for (size_t b = size_t(y) * w * 3 + size_t(left) * 3; b < size_t(y) * w * 3 + size_t(right) * 3; ++b) {
            same &= pixels[0][b] == pixels[1][b];
            allGrey &= pixels[1][b] == 128;
          }
        if (after) {
          // after was set by an earlier MCU, so the first differing one, which may hold some
          // decoded blocks, is exempt.
          EXPECT_TRUE(allGrey) << "MCU " << mx << "," << my;
          grey += allGrey ? 1 : 0;
        }
        after = after || differed || !same;
        differed = differed || !same;
      }
    }
    EXPECT_TRUE(differed);
    // Guards against a cut so late that hardly any visible MCU was put to the grey test.
    EXPECT_GT(grey, 10);
  }
}

// Garbage in the middle of the entropy-coded data: the MCUs before it are
// exact, and decoding runs on to the last MCU row without leaving the stream,
// the blocks or the image (checked by the sanitizer builds).
TEST(Decoder, DamagedStreams) {
  // A restart marker every 2 MCUs gives the decoder places where it may get back in step after the
  // damage.
  const TestFrame f{.width = 64, .height = 48, .restart = 2};
  const CodedStream s = codedStream(f);
  // The fixed seed makes the damage the same in every run.
  std::mt19937 rng(3);
  // The 2 taken off is the end-of-image marker, so positions are fractions of the coded data
  // alone.
  const long length = static_cast<long>(s.bytes.size()) - 2 - s.data;
  for (long at : {s.data + length * 4 / 10, s.data + length * 7 / 10}) {
    SCOPED_TRACE(at);
    std::vector<uint8_t> bad = s.bytes;
    // Random bytes can also form markers, so this exercises more than wrong Huffman codes.
    for (long i = at; i < at + 64; ++i) bad[i] = static_cast<uint8_t>(rng());
    MemDecoder d(bad, 0);
    ASSERT_TRUE(d.open());
    int leadingExact = 0;
    // Never set again once false, so leadingExact counts the MCUs before the first mismatch, even
    // if later restart intervals decode correctly.
    bool exact = true;
    d.eachMcu([&](int mx, int my) {
      for (int k = 0; k < 3 && exact; ++k) {
        const tav_qjx_JpegDecComponent &c = d.dec.components[1 + k];
        for (int i = 0; i < c.H * c.V; ++i)
          exact &= std::memcmp(d.dec.coefficients[k][i], s.expect.block(k, mx * c.H + i % c.H, my * c.V + i / c.H), 128) == 0;
      }
      if (exact) ++leadingExact;
    });
    EXPECT_GT(leadingExact, 0);
    EXPECT_LT(leadingExact, d.dec.mcuColumns * d.dec.mcuRows);
    // The walk above has used up its stream, so a second decoder writes the same damaged bytes to
    // pixels.
    MemDecoder p(bad, 0);
    ASSERT_EQ(0u, tav_qjx_JpegDec_header(&p.dec, &p.mem.head));
    ASSERT_EQ(0u, tav_qjx_JpegDec_moveToScanHead(&p.dec));
    ASSERT_EQ(0u, tav_qjx_JpegDec_begin(&p.dec, TAV_QJX_RGB888, 0, 0));
    tav_qjx_Image image;
    tav_qjx_construct_Image(&image, &p.env);
    ASSERT_EQ(0u, tav_qjx_Image_init(&image, f.width, f.height, nullptr, TAV_QJX_RGB888));
    EXPECT_EQ(0u, tav_qjx_JpegDec_read(&p.dec, &image, 0, 0));
    EXPECT_EQ(p.dec.mcuRows, p.dec.mcuRow);
    tav_qjx_Image_init(&image, 0, 0, nullptr, TAV_QJX_NONE);
  }
}

TEST(Decoder, StateAndModeChecks) {
  TestFrame f;
  TestCoefficients coef;
  MemDecoder d(tavtest::makeBaselineJpeg(f, &coef));
  tav_qjx_Image images[3];
  // Each reading call needs a header first. The images are not constructed yet at this point, so
  // readDCTCoeff has to refuse on the decoder's state alone.
  EXPECT_EQ(0x80000002u, tav_qjx_JpegDec_read(&d.dec, nullptr, 0, 0)) << "no header";
  EXPECT_EQ(0x80000002u, tav_qjx_JpegDec_readDCTCoeff(&d.dec, images, 0, 0));
  EXPECT_EQ(0x80000002u, tav_qjx_JpegDec_moveToScanHead(&d.dec));
  // A refused mode leaves the current one in place, as the check for mode 1 below shows.
  EXPECT_EQ(0x80000001u, tav_qjx_JpegDec_setMode(&d.dec, 3, nullptr, 4));
  EXPECT_EQ(0x80000001u, tav_qjx_JpegDec_setMode(&d.dec, 5, nullptr, 4)) << "random access needs an index";
  EXPECT_EQ(1u, d.dec.mode);
  ASSERT_EQ(0u, tav_qjx_JpegDec_header(&d.dec, &d.mem.head));
  ASSERT_EQ(0u, tav_qjx_JpegDec_moveToScanHead(&d.dec));
  // Scales go from 0 to 3, that is 1/1 to 1/8. A refused begin() leaves the decoder able to take a
  // valid one afterwards.
  EXPECT_EQ(0x80000010u, tav_qjx_JpegDec_begin(&d.dec, 255, 4, 0));
  EXPECT_EQ(0x80000010u, tav_qjx_JpegDec_begin(&d.dec, 40, 0, 0));
  EXPECT_EQ(0x80000010u, tav_qjx_JpegDec_begin(&d.dec, 30, 0, 0)) << "a format without decoder output";
  ASSERT_EQ(0u, tav_qjx_JpegDec_begin(&d.dec, 255, 3, 0));
  EXPECT_EQ(4, d.dec.outputWidth);
  EXPECT_EQ(2, d.dec.outputHeight);
  EXPECT_EQ(2, d.dec.outputMcuWidth);
  EXPECT_EQ(3, d.dec.scanPool[0].limit);
  // Refused in mode 1 even after a successful begin().
  EXPECT_EQ(0x80000002u, tav_qjx_JpegDec_readMCU(&d.dec, nullptr, 0, 0, 0, 0));
  for (auto &im : images) tav_qjx_construct_Image(&im, nullptr);
  EXPECT_EQ(0x80000001u, tav_qjx_JpegDec_readDCTCoeff(&d.dec, images, 0, 0)) << "format 255";
  // Without an image the rows are still read through to the end, which is why the next scanline
  // call finds nothing left.
  EXPECT_EQ(0u, tav_qjx_JpegDec_read(&d.dec, nullptr, 0, 0));
  EXPECT_EQ(0x80000002u, tav_qjx_JpegDec_readMCUScanline(&d.dec, nullptr, 0, 0)) << "past the last row";
  // After end() the decoder is back in the state where reading is refused.
  EXPECT_EQ(0u, tav_qjx_JpegDec_end(&d.dec));
  EXPECT_EQ(0x80000002u, tav_qjx_JpegDec_read(&d.dec, nullptr, 0, 0));
  // 24 is no power of two, and such an alignment is refused with a null pointer.
  EXPECT_EQ(nullptr, tav_qjx_JpegDec_alignedMalloc(nullptr, 16, 24));
  void *p = tav_qjx_JpegDec_alignedMalloc(nullptr, 100, 64);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 64);
  // Writes the full requested size, so a sanitizer build would catch a block left too short by the
  // alignment.
  std::memset(p, 1, 100);
  tav_qjx_JpegDec_alignedFree(nullptr, p);
}

// Output functions by format, dither and sampling.
TEST(Decoder, OutputFunctionChoice) {
  TestCoefficients coef;
  TestFrame f420;
  MemDecoder d(tavtest::makeBaselineJpeg(f420, &coef));
  ASSERT_EQ(0u, tav_qjx_JpegDec_header(&d.dec, &d.mem.head));
  ASSERT_EQ(0u, tav_qjx_JpegDec_moveToScanHead(&d.dec));
  // Dithering picks the dithered RGB565 writer only together with direct output. With dither set
  // and direct output off, format 0 uses the RGB888 functions.
  struct Case {
    uint32_t format;
    int32_t dither;
    uint32_t direct;
    tav_qjx_JpegDecToImageFunc fast;
    tav_qjx_JpegDecClearImageFunc clear;
  } cases[] = {
      {0, 0, 0, tav_qjx_JpegDecImageFuncRgb565_toImageFast, tav_qjx_JpegDecImageFuncRgb565_clearImage},
      {0, 1, 1, tav_qjx_JpegDecImageFuncRgb565WithDither_toImageFast, tav_qjx_JpegDecImageFuncRgb565WithDither_clearImage},
      {0, 1, 0, tav_qjx_JpegDecImageFuncRgb888_toImageFast, tav_qjx_JpegDecImageFuncRgb888_clearImage},
      {2, 0, 0, tav_qjx_JpegDecImageFuncRgb888_toImageFast, tav_qjx_JpegDecImageFuncRgb888_clearImage},
      {14, 0, 0, tav_qjx_JpegDecImageFuncUint8888_toImageFast, tav_qjx_JpegDecImageFuncUint8888_clearImage},
      {20, 0, 0, tav_qjx_JpegDecImageFuncYuv422Interleaved_toImageFast, tav_qjx_JpegDecImageFuncYuv422Interleaved_clearImage},
      {23, 0, 0, tav_qjx_JpegDecImageFuncYuv422Planar_toImageFast, tav_qjx_JpegDecImageFuncYuv422Planar_clearImage},
      {27, 0, 0, tav_qjx_JpegDecImageFuncYuv422Semiplanar_toImageFast, tav_qjx_JpegDecImageFuncYuv422Semiplanar_clearImage},
      {25, 0, 0, tav_qjx_JpegDecImageFuncYuv420Planar_toImageFast, tav_qjx_JpegDecImageFuncYuv420Planar_clearImage},
      {28, 0, 0, tav_qjx_JpegDecImageFuncYuv420Semiplanar_toImageFast, tav_qjx_JpegDecImageFuncYuv420Semiplanar_clearImage},
      {29, 0, 0, tav_qjx_JpegDecImageFuncYuv444Yuv_toImageFast, tav_qjx_JpegDecImageFuncYuv444Yuv_clearImage},
  };
  // A non-zero parameter makes begin() build a real curve, so its units can be told apart in the
  // table.
  d.env.toneParam = 255;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.format);
    d.dec.ditherAmplitude = c.dither;
    d.dec.directOutput = c.direct;
    // begin() is called again for each format with no end() between, so it has to replace every
    // choice of the previous call.
    ASSERT_EQ(0u, tav_qjx_JpegDec_begin(&d.dec, c.format, 0, 0));
    EXPECT_EQ(c.fast, d.dec.toImage);
    EXPECT_EQ(c.clear, d.dec.clearImage);
    EXPECT_EQ(tav_qjx_JpegDecFunc_inverseDCT8x8NEON, d.dec.idct);
    // The tone curve in the units the class reads: 8-bit for YUV, Q15 otherwise.
    EXPECT_EQ(c.format >= 15 ? 139u : 4560103u, d.env.toneTable[129]);
  }
  d.dec.ditherAmplitude = 0;
  // Scale 2 turns each 8 x 8 block into 2 x 2 pixels and so needs the smaller transform.
  ASSERT_EQ(0u, tav_qjx_JpegDec_begin(&d.dec, 1, 2, 0));
  EXPECT_EQ(tav_qjx_JpegDecFunc_inverseDCT2x2NEON, d.dec.idct);
  // 4 x 1 luma is outside the fast writers' samplings.
  TestFrame f41;
  f41.h[0] = 4;
  f41.v[0] = 1;
  MemDecoder e(tavtest::makeBaselineJpeg(f41, &coef));
  ASSERT_TRUE(e.open());
  ASSERT_EQ(0u, tav_qjx_JpegDec_begin(&e.dec, 1, 0, 0));
  EXPECT_EQ(tav_qjx_JpegDecImageFuncRgb888_toImageAll, e.dec.toImage);
}

// Whole decodes into exactly sized images of each format family, at every
// scale and with offsets: every MCU row is read and nothing is written
// outside the planes (checked by the sanitizer builds).
TEST(Decoder, ReadsIntoImagesOfEveryFamily) {
  // 33 x 17 is one pixel more than whole MCUs in both directions, so the last column and row of
  // MCUs show a single pixel line at 1/1.
  TestFrame f;
  f.width = 33;
  f.height = 17;
  TestCoefficients coef;
  const std::vector<uint8_t> jpeg = tavtest::makeBaselineJpeg(f, &coef);
  for (uint32_t format : {0u, 1u, 8u, 15u, 23u, 24u, 25u, 26u, 29u}) {
    for (uint32_t scale = 0; scale < 4; ++scale) {
      SCOPED_TRACE(testing::Message() << "format " << format << " scale " << scale);
      MemDecoder d(jpeg, 0);
      ASSERT_EQ(0u, tav_qjx_JpegDec_header(&d.dec, &d.mem.head));
      ASSERT_EQ(0u, tav_qjx_JpegDec_moveToScanHead(&d.dec));
      ASSERT_EQ(0u, tav_qjx_JpegDec_begin(&d.dec, format, scale, 0));
      tav_qjx_Image image;
      tav_qjx_construct_Image(&image, &d.env);
      // One pixel narrower than the output, so the writers have to clip on the right.
      ASSERT_EQ(0u, tav_qjx_Image_init(&image, d.dec.outputWidth - 1, d.dec.outputHeight, nullptr, format));
      // At 1/1 the offset cuts three pixels off the left and leaves image columns 30 and 31 beyond
      // the picture: 33 - 3 = 30, in an image 32 wide.
      ASSERT_EQ(0u, tav_qjx_JpegDec_read(&d.dec, &image, scale == 0 ? -3 : 0, 0));
      EXPECT_EQ(d.dec.mcuRows, d.dec.mcuRow);
      tav_qjx_Image_init(&image, 0, 0, nullptr, TAV_QJX_NONE);
    }
  }
}

TEST(Decoder, ToneCurves) {
  TestFrame f;
  TestCoefficients coef;
  MemDecoder d(tavtest::makeBaselineJpeg(f, &coef));
  // With parameter 0 the exponent is 1 and the curve is the identity.
  d.env.toneParam = 0;
  tav_qjx_JpegDec_buildToneCurveRgb(&d.dec);
  // RGB tables are in Q15, so level v is v x 32768.
  for (int v = 0; v < 256; ++v) ASSERT_EQ(static_cast<uint32_t>(v) * 32768u, d.env.toneTable[v]);
  EXPECT_EQ(TAV_QJX_TONE_IDENTITY_Q15, d.env.toneIdentity);
  // Both builders fill the same table, so each call replaces what the other left; results have to
  // be read before the next build.
  tav_qjx_JpegDec_buildToneCurveYuv(&d.dec);
  for (int v = 0; v < 256; ++v) ASSERT_EQ(static_cast<uint32_t>(v), d.env.toneTable[v]);
  EXPECT_EQ(TAV_QJX_TONE_IDENTITY, d.env.toneIdentity);
  d.env.toneParam = 255;
  tav_qjx_JpegDec_buildToneCurveRgb(&d.dec);
  EXPECT_EQ(TAV_QJX_TONE_CURVE, d.env.toneIdentity);
  for (int v = 1; v < 256; ++v) ASSERT_GE(d.env.toneTable[v], d.env.toneTable[v - 1]);
  // 0x7F8000 is 255 in Q15. Entries v and 255 - v add up to it, which is the mirror symmetry about
  // the middle of the range.
  for (int v = 0; v < 256; ++v) ASSERT_EQ(0x7F8000u, d.env.toneTable[v] + d.env.toneTable[255 - v]);
  EXPECT_GT(d.env.toneTable[160], 160u * 32768u) << "steeper around mid-grey";
  // Values of 127 x^e + 128 with e = (32768 - 64 p) / 32768 and x stepping by
  // 1/127 from level 128, worked out apart; the lower half mirrors the upper.
  struct Golden {
    // For p = 255 the exponent is (32768 - 16320) / 32768, about 0.502. Level 129 has x = 1/127,
    // and 127 x^e is about 11.16, so the result is 139.16: 4560103 in Q15 and 139 in 8 bits. The
    // 8-bit column is the Q15 value rounded to nearest, as in level 1, where 0.503 becomes 1.
    int32_t p;
    int v;
    uint32_t q15, eight;
  } golden[] = {
      {255, 0, 0, 0},         {255, 1, 16480, 1},     {255, 100, 2248512, 69}, {255, 127, 4161536, 127},
      {255, 128, 4194304, 128}, {255, 129, 4560103, 139}, {255, 160, 6277631, 192}, {255, 200, 7324249, 224},
      {255, 254, 8339360, 254}, {255, 255, 8355840, 255}, {100, 1, 26388, 1},     {100, 100, 2964383, 90},
      {100, 129, 4278705, 131}, {100, 160, 5566842, 170}, {100, 200, 6830158, 208}, {100, 254, 8329452, 254},
  };
  for (const Golden &g : golden) {
    SCOPED_TRACE(testing::Message() << "p " << g.p << " level " << g.v);
    d.env.toneParam = g.p;
    tav_qjx_JpegDec_buildToneCurveRgb(&d.dec);
    EXPECT_EQ(g.q15, d.env.toneTable[g.v]);
    tav_qjx_JpegDec_buildToneCurveYuv(&d.dec);
    EXPECT_EQ(g.eight, d.env.toneTable[g.v]);
  }
  // Parameters past where the curve stays finite take the nearest bound:
  // the tables stay monotone and mirrored inside the output range.
  for (int32_t p : {513, 100000, INT32_MAX, -1, INT32_MIN}) {
    SCOPED_TRACE(testing::Message() << "p " << p);
    // The bounds are 0 and 512. At 512 the exponent reaches 0; from 513 on it would be negative
    // and x^e would grow without limit towards level 128. For INT32_MAX the product 64 p does not
    // even fit 32 bits, so the limit has to be applied before it.
    d.env.toneParam = p > 0 ? 512 : 0;
    tav_qjx_JpegDec_buildToneCurveRgb(&d.dec);
    // A copy, because the next build overwrites the shared table.
    uint32_t bound[256];
    for (int v = 0; v < 256; ++v) bound[v] = d.env.toneTable[v];
    d.env.toneParam = p;
    tav_qjx_JpegDec_buildToneCurveRgb(&d.dec);
    for (int v = 0; v < 256; ++v) ASSERT_EQ(bound[v], d.env.toneTable[v]);
    for (int v = 0; v < 256; ++v) ASSERT_LE(d.env.toneTable[v], 0x7F8000u);
  }
}

// Coefficient images at every rotation against the coded blocks turned by hand.
TEST(Decoder, CoefficientImagesAndRotation) {
  // All values differ, so a misplaced coefficient shows. -32768 at index 63 has no positive
  // counterpart in 16 bits: after four sign changes it comes back only if negation wraps it onto
  // itself, while saturation would end at -32767.
  const int16_t sample[64] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                              17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
                              -1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14, -15, -16,
                              -17, -18, -19, -20, -21, -22, -23, -24, -25, -26, -27, -28, -29, -30, -31, -32768};
  int16_t a[64], b[64], c[64];
  tav_qjx_JpegDec_rotateCoeffBlock(a, sample, 1);
  tav_qjx_JpegDec_rotateCoeffBlock(b, a, 1);
  tav_qjx_JpegDec_rotateCoeffBlock(c, sample, 2);
  EXPECT_EQ(0, std::memcmp(b, c, 128)) << "rotation 2 is rotation 1 twice";
  tav_qjx_JpegDec_rotateCoeffBlock(c, b, 1);
  tav_qjx_JpegDec_rotateCoeffBlock(a, c, 1);
  EXPECT_EQ(0, std::memcmp(a, sample, 128)) << "four quarter turns";
  // Turning by 3 is checked against the formula: index 1 becomes -9, taken from index 8, and index
  // 8 becomes 2, taken from index 1 with its sign kept.
  tav_qjx_JpegDec_rotateCoeffBlock(a, sample, 3);
  EXPECT_EQ(-sample[8 * 1 + 0], a[8 * 0 + 1]) << "(-1)^v c(v, u)";
  EXPECT_EQ(sample[8 * 0 + 1], a[8 * 1 + 0]);

  // 33 x 17 at 4:2:0: 2 x 1 whole MCUs; quarter turn: 2 luma block columns, 4 rows.
  TestFrame f;
  f.width = 33;
  f.height = 17;
  TestCoefficients expect;
  const std::vector<uint8_t> jpeg = tavtest::makeBaselineJpeg(f, &expect);
  for (uint32_t rot = 0; rot < 4; ++rot) {
    SCOPED_TRACE(rot);
    MemDecoder d(jpeg);
    ASSERT_EQ(0u, tav_qjx_JpegDec_header(&d.dec, &d.mem.head));
    ASSERT_EQ(0u, tav_qjx_JpegDec_moveToScanHead(&d.dec));
    ASSERT_EQ(0u, tav_qjx_JpegDec_begin(&d.dec, 255, 0, rot));
    const bool turned = rot & 1;
    // A quarter turn swaps the block counts of the two directions.
    const int lw = turned ? 2 : 4, lh = turned ? 4 : 2;  // luma blocks
    tav_qjx_Image images[3];
    for (int k = 0; k < 3; ++k) {
      tav_qjx_construct_Image(&images[k], &d.env);
      const int bw = k == 0 ? lw : lw / 2, bh = k == 0 ? lh : lh / 2;
      // A block takes 64 elements of 4 bytes, a slot of 256 bytes, of which the 16-bit
      // coefficients fill the first 128.
      ASSERT_EQ(0u, tav_qjx_Image_init(&images[k], 64 * bw, bh, nullptr, TAV_QJX_INT32));
      // The pattern makes bytes that were never written, or wrongly written, visible in the checks
      // below.
      for (int y = 0; y < bh; ++y) std::memset(images[k].plane0 + y * images[k].pitch0, 0x5A, 256 * bw);
    }
    ASSERT_EQ(0u, tav_qjx_JpegDec_readDCTCoeff(&d.dec, images, 0, 0));
    for (int k = 0; k < 3; ++k) {
      const int hh = k == 0 ? 2 : 1;
      // The frame has 3 x 2 MCUs, but the partial ones at the right and bottom are dropped,
      // because after a turn they would lie at an edge where a JPEG cannot have partial MCUs.
      const int pw = 2 * hh, ph = hh;  // picture blocks kept: 2 x 1 MCUs
      for (int y = 0; y < ph; ++y) {
        for (int x = 0; x < pw; ++x) {
          // Picture block (x, y) lands in slot (X, Y). The luma grid is 4 x 2, so block (3, 0)
          // goes to (1, 3) at rotation 1, to (0, 1) at rotation 2 and to (0, 0) at rotation 3.
          int X = x, Y = y;
          if (rot == 1) { X = ph - 1 - y; Y = x; }
          if (rot == 2) { X = pw - 1 - x; Y = ph - 1 - y; }
          if (rot == 3) { X = y; Y = pw - 1 - x; }
          int16_t want[64];
          // Moving a block to its slot is not enough: the coefficients inside have to be turned as
          // well.
          tav_qjx_JpegDec_rotateCoeffBlock(want, expect.block(k, x, y), rot);
          const int16_t *got = reinterpret_cast<const int16_t *>(images[k].plane0 + Y * images[k].pitch0 + X * 256);
          ASSERT_EQ(0, std::memcmp(want, got, 128)) << "component " << k << " block " << x << "," << y;
          EXPECT_EQ(0x5A, reinterpret_cast<const uint8_t *>(got)[128]) << "second half of the slot untouched";
        }
      }
      tav_qjx_Image_init(&images[k], 0, 0, nullptr, 255);
    }
  }
  // Images too small for an MCU are never written past.
  MemDecoder d(jpeg);
  ASSERT_TRUE(d.open());
  tav_qjx_Image small[3];
  // One slot per component, while a luma MCU needs 2 x 2. The call still has to succeed.
  for (auto &im : small) {
    tav_qjx_construct_Image(&im, &d.env);
    ASSERT_EQ(0u, tav_qjx_Image_init(&im, 64, 1, nullptr, TAV_QJX_INT32));
  }
  EXPECT_EQ(0u, tav_qjx_JpegDec_readDCTCoeff(&d.dec, small, 0, 0));
  for (auto &im : small) tav_qjx_Image_init(&im, 0, 0, nullptr, 255);
}

}  // namespace

namespace {

// Where MCUs land and what is cleared around edge MCUs, at 1/1 and 1/8.
TEST(Decoder, McuRectangles) {
  TestFrame f;
  f.width = 100;
  f.height = 50;
  TestCoefficients coef;
  MemDecoder d(tavtest::makeBaselineJpeg(f, &coef));
  ASSERT_TRUE(d.open(0));
  tav_qjx_Image image;
  // The rectangles depend on the image's size alone, so width and height are set by hand and no
  // pixels are allocated.
  tav_qjx_construct_Image(&image, nullptr);
  image.width = 100;
  image.height = 50;
  // rect is the MCU's part of the picture at its place in the image, clear the area to be cleared,
  // clipped to the image. With offset -20, MCU 0 lies at -20 to -4: rect keeps these values, while
  // clear collapses to an empty span at 0. At 1/8, column 6 starts at 12; rect stops at the
  // picture's width 13 and clear runs on to the end of the MCU at 14. Columns -1 and 7 are just
  // outside the grid and have an empty rect.
  struct Case {
    uint32_t scale;
    int xOff, yOff, mx, my;
    tav_qjx_Rect rect, clear;
  } cases[] = {
      {0, 0, 0, 0, 0, {0, 0, 16, 16}, {0, 0, 0, 0}},
      {0, 0, 0, 6, 0, {96, 0, 100, 16}, {96, 0, 100, 16}},
      {0, 0, 0, 2, 3, {32, 48, 48, 50}, {32, 48, 48, 50}},
      {0, -20, 0, 0, 3, {-20, 48, -4, 50}, {0, 48, 0, 50}},
      {0, 0, 0, -1, 0, {0, 0, 0, 0}, {0, 0, 0, 16}},
      {0, 0, 0, 7, 0, {0, 0, 0, 0}, {100, 0, 100, 16}},
      {3, 0, 0, 6, 0, {12, 0, 13, 2}, {12, 0, 14, 2}},
      {3, 0, 0, 6, 3, {12, 6, 13, 8}, {12, 6, 14, 8}},  // two rows: the grid runs past the rounded size
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " MCU " << c.mx << "," << c.my);
    // The MCU size in output pixels depends on the scale, so begin() has to run before each
    // calculation.
    ASSERT_EQ(0u, tav_qjx_JpegDec_begin(&d.dec, 255, c.scale, 0));
    tav_qjx_Rect rect, clear;
    tav_qjx_JpegDec_calcMCURect(&d.dec, &rect, &clear, &image, c.xOff, c.yOff, c.mx, c.my);
    EXPECT_EQ(c.rect.x0, rect.x0);
    EXPECT_EQ(c.rect.y0, rect.y0);
    EXPECT_EQ(c.rect.x1, rect.x1);
    EXPECT_EQ(c.rect.y1, rect.y1);
    EXPECT_EQ(c.clear.x0, clear.x0);
    EXPECT_EQ(c.clear.y0, clear.y0);
    EXPECT_EQ(c.clear.x1, clear.x1);
    EXPECT_EQ(c.clear.y1, clear.y1);
  }
  // The last case left scale 3 in force: 100 / 8 = 12.5 rounds to 13 and 50 / 8 = 6.25 to 6.
  EXPECT_EQ(13, d.dec.outputWidth);
  EXPECT_EQ(6, d.dec.outputHeight);
  tav_qjx_Rect cell;
  // These rectangles count MCU cells, not pixels: offset 2 plus column 6 is 8, and offset 1 plus
  // row 3 ends at 5.
  tav_qjx_JpegDec_calcMCUCoeffRect(&d.dec, &cell, 2, 1, 6, 3);
  EXPECT_EQ(8, cell.x0);
  EXPECT_EQ(5, cell.y1);
  // 100 pixels make columns 0 to 6, so column 7 is the first one outside.
  tav_qjx_JpegDec_calcMCUCoeffRect(&d.dec, &cell, 2, 1, 7, 3);
  EXPECT_EQ(cell.x0, cell.x1) << "outside the grid: empty";
}

}  // namespace
