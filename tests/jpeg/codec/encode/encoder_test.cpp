// The baseline encoder: header bytes, quantisation tables, edge extension,
// one-component layout, 16-bit tables, output identical on every platform;
// and, where libjpeg-turbo is linked, every file it writes decoded by it
// without a warning with exactly the coefficients the encoder quantised, and
// a round trip through this engine's decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "jpeg/codec/decoder_testutil.h"
#include "jpeg/codec/encoder_testutil.h"
#include "jpeg/codec/jpeg_testutil.h"
#include "jpeg/exif/tav_qjx_exif.h"
#include "jpeg/codec/index/tav_qjx_jpeg_map.h"
#include "jpeg/codec/entropy/tav_qjx_jpeg_zigzag.h"

#ifdef TAV_HAVE_LIBJPEG
#include <jpeglib.h>
#endif

namespace {

using tavtest::Block;
using tavtest::EncodeSpec;
using tavtest::MemEncoder;
using Bytes = std::vector<uint8_t>;

// Leaves the encoder begun, with its header written and its stream attached, so a caller can go on
// to write MCUs or inspect its fields.
Bytes headerOnly(MemEncoder &m, const EncodeSpec &s) {
  EXPECT_EQ(0u, m.begin(s));
  EXPECT_EQ(0u, tav_qjx_JpegEnc_header(&m.enc, &m.out.head, nullptr));
  return m.bytes();
}

// The range at .. at + n must lie inside b; nothing here checks it.
Bytes slice(const Bytes &b, size_t at, size_t n) { return Bytes(b.begin() + long(at), b.begin() + long(at + n)); }

uint64_t fnv1a(const Bytes &b) {
  // Recorded hashes in this file depend on both constants and on the order xor, then multiply. The
  // multiplication wraps modulo 2^64, so the result does not vary with the platform.
  uint64_t h = 1469598103934665603ull;
  for (uint8_t x : b) h = (h ^ x) * 1099511628211ull;
  return h;
}

TEST(Encoder, BareHeaderBytes) {
  MemEncoder m;
  EncodeSpec s;
  s.width = 0x0123, s.height = 0x0045;
  const Bytes h = headerOnly(m, s);
  // The size is the sum of the segments: SOI 2, DQT 134, DHT 420, SOF 19, SOS 14. The offsets
  // below follow from it: DHT at 136, SOF at 556, SOS at 575.
  ASSERT_EQ(589u, h.size());
  EXPECT_EQ(589u, tav_qjx_JpegEnc_getWriteSize(&m.enc));
  EXPECT_EQ((Bytes{0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x84, 0x00}), slice(h, 0, 7));
  // Byte 71 is the id of the second table. Each table takes 65 bytes, an id and 64 entries, so the
  // entries start at 7 and 72.
  EXPECT_EQ(0x01, h[6 + 65]);
  // Quality 128: the base tables, in zig-zag order; entry 60 is 112.
  for (int k = 0; k < 64; ++k) {
    EXPECT_EQ(tav_qjx_JpegEnc_baseTables[0][tav_qjx_JpegZigzag[k]], h[7 + k]);
    EXPECT_EQ(tav_qjx_JpegEnc_baseTables[1][tav_qjx_JpegZigzag[k]], h[72 + k]);
  }
  EXPECT_EQ(112, tav_qjx_JpegEnc_baseTables[0][60]);
  EXPECT_EQ(121, tav_qjx_JpegEnc_baseTables[0][39]);
  EXPECT_EQ((Bytes{16, 12, 12, 14, 14, 14, 16, 16, 16, 16}), slice(h, 7, 10));
  // DHT: DC 0, AC 0, DC 1, AC 1.
  EXPECT_EQ((Bytes{0xFF, 0xC4, 0x01, 0xA2, 0x00, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}), slice(h, 136, 21));
  EXPECT_EQ((Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0x10, 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D}),
            slice(h, 157, 29));
  // The offset skips the DHT marker and length (up to 140), DC 0 with 12 values and AC 0 with 162,
  // each after a class byte and 16 counts. That leads to the class byte of DC 1 at 348.
  EXPECT_EQ((Bytes{0x01, 0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}), slice(h, 140 + 17 + 12 + 17 + 162, 17));
  // Height comes before width in the frame header. The two sizes set above differ in both bytes,
  // so swapped fields or swapped bytes would show here.
  EXPECT_EQ((Bytes{0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x45, 0x01, 0x23, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01,
                   0x03, 0x11, 0x01}),
            slice(h, 556, 19));
  EXPECT_EQ((Bytes{0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00}),
            slice(h, 575, 14));
}

TEST(Encoder, SamplingAndComponentsInTheFrameHeader) {
  const struct {
    int mw, mh;
    uint32_t comps;
    uint8_t hv;
  } cases[] = {{8, 8, 3, 0x11}, {16, 8, 3, 0x21}, {8, 16, 3, 0x12}, {16, 16, 3, 0x22},
               {16, 16, 1, 0x11}, {16, 8, 1, 0x11}, {8, 8, 1, 0x11}};
  for (const auto &c : cases) {
    MemEncoder m;
    EncodeSpec s;
    s.mcuWidth = c.mw, s.mcuHeight = c.mh, s.components = c.comps;
    const Bytes h = headerOnly(m, s);
    if (c.comps == 3) {
      EXPECT_EQ(589u, h.size());
      // Byte 11 of SOF is the luminance sampling factor, after marker, length, precision, height,
      // width, component count and the first id. A 16x8 MCU is coded as 0x21, horizontal factor in
      // the high half.
      EXPECT_EQ(c.hv, h[556 + 11]);
      continue;
    }
    // One table of each kind, one component declared 1x1.
    ASSERT_EQ(2u + 69 + 212 + 13 + 10, h.size());
    EXPECT_EQ((Bytes{0xFF, 0xDB, 0x00, 0x43, 0x00}), slice(h, 2, 5));
    EXPECT_EQ((Bytes{0xFF, 0xC4, 0x00, 0xD2, 0x00}), slice(h, 71, 5));
    EXPECT_EQ((Bytes{0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x10, 0x00, 0x10, 0x01, 0x01, 0x11, 0x00}), slice(h, 283, 13));
    EXPECT_EQ((Bytes{0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00}), slice(h, 296, 10));
  }
}

TEST(Encoder, QualityScalesTheTables) {
  uint32_t q[2][64];
  // Below 128 the scale is 128 / quality, above it (256 - quality) / 128, cut to whole numbers and
  // held within 1 to 255. Entry 0 is 16 at quality 128, 32 at 64, and at 129 it is 16 * 127 / 128
  // = 15.
  const struct {
    uint32_t quality;
    uint32_t at0, at63;  // luminance entries 0 and 63
  } cases[] = {{0, 255, 255}, {1, 255, 255}, {64, 32, 255}, {128, 16, 192}, {129, 15, 190}, {192, 8, 96}, {256, 1, 1}, {300, 1, 1}};
  for (const auto &c : cases) {
    tav_qjx_JpegEnc_scaleTables(c.quality, q);
    EXPECT_EQ(c.at0, q[0][0]) << c.quality;
    EXPECT_EQ(c.at63, q[0][63]) << c.quality;
  }
  // From about 252 up the floor takes over: the encoder stores (and writes)
  // the divisor it quantises with.
  MemEncoder m;
  EncodeSpec s;
  s.quality = 256;
  const Bytes h = headerOnly(m, s);
  for (int k = 0; k < 64; ++k) {
    // The encoder keeps its divisors in table order; only the header goes through the zig-zag.
    // Both must show the floor, or a decoder would multiply by something other than what was
    // divided by.
    EXPECT_EQ(tav_qjx_JpegEnc_divisorFloor[k], m.enc.quant[0][k]);
    EXPECT_EQ(tav_qjx_JpegEnc_divisorFloor[tav_qjx_JpegZigzag[k]], h[7 + k]);
    // The reciprocal is fixed point with 28 fraction bits and folds in the transform's scale
    // factor for this coefficient. Table 1 is checked against the same floor, since at quality 256
    // both tables fall to it.
    EXPECT_EQ((1u << 28) / (tav_qjx_JpegEnc_divisorFloor[k] * tav_qjx_JpegAanScale[k]), m.enc.reciprocals[1][k]);
    // Each reciprocal has to fit a signed 16-bit value, so lowering an entry of the divisor floor
    // can break this limit.
    EXPECT_LE(m.enc.reciprocals[0][k], 32767u);
  }
}

uint32_t appSegment(void *, uint8_t *buffer, uint32_t *size, int32_t index) {
  // The length field holds 6: its own two bytes and four of payload, without the marker. The last
  // character carries the index, so the order of the segments can be read from the output.
  const uint8_t seg[8] = {0xFF, uint8_t(0xE9 + index), 0x00, 0x06, 'a', 'b', 'c', uint8_t('0' + index)};
  std::memcpy(buffer, seg, 8);
  *size = 8;
  // The second segment is delivered in full and still reports a status, which separates passing a
  // status on from dropping the segment.
  return index == 1 ? 0x80000020u : 0u;
}

TEST(Encoder, HeaderVariants) {
  EncodeSpec s;
  {  // Caller segments after SOI, written as they are; statuses OR-ed.
    MemEncoder m;
    m.env.callbacks.getAppSegment = appSegment;
    ASSERT_EQ(0u, tav_qjx_JpegEnc_begin(&m.enc, 1, 16, 16, 16, 16, 3, 128, 2));
    EXPECT_EQ(0x80000020u, tav_qjx_JpegEnc_header(&m.enc, &m.out.head, nullptr));  // segment 1's status
    const Bytes h = m.bytes();
    // Two segments of eight bytes each come on top of the bare header.
    ASSERT_EQ(589u + 16, h.size());
    EXPECT_EQ((Bytes{0xFF, 0xD8, 0xFF, 0xE9, 0, 6, 'a', 'b', 'c', '0', 0xFF, 0xEA}), slice(h, 0, 12));
    EXPECT_EQ(16u, m.enc.appSegmentBytes);
    EXPECT_EQ(0x80000020u, tav_qjx_JpegEnc_writeAppSegments(&m.enc));
    // Counted but not written.
    tav_qjx_JpegEnc_begin(&m.enc, 1, 16, 16, 16, 16, 3, 128, 2);
    // This also starts the output over: 605 bytes were written above, yet the next count is 589
    // again. The fields are changed after it and before the header call that uses them.
    m.begin(s);
    m.enc.appSegmentCount = 2;
    m.enc.writeAppSegments = 0;
    tav_qjx_JpegEnc_header(&m.enc, &m.out.head, nullptr);
    EXPECT_EQ(589u, m.bytes().size());
    // The byte count is kept even though the segments were left out of the stream.
    EXPECT_EQ(16u, m.enc.appSegmentBytes);
  }
  {  // No callback: refused and reported, the header goes on.
    MemEncoder m;
    m.begin(s);
    m.enc.appSegmentCount = 1;
    EXPECT_EQ(0x80000002u, tav_qjx_JpegEnc_header(&m.enc, &m.out.head, nullptr));
    EXPECT_EQ(589u, m.bytes().size());
    EXPECT_EQ(0x80000002u, tav_qjx_JpegEnc_writeAppSegments(&m.enc));
  }
  {  // Header already begun: no SOI. Header cache: EE D8.
    MemEncoder m;
    m.begin(s);
    m.enc.headerBegun = 1;
    tav_qjx_JpegEnc_header(&m.enc, &m.out.head, nullptr);
    const Bytes h = m.bytes();
    // Two bytes fewer than the full header: only SOI is missing, and the tables come first.
    EXPECT_EQ(587u, h.size());
    EXPECT_EQ((Bytes{0xFF, 0xDB}), slice(h, 0, 2));
    m.begin(s);
    tav_qjx_JpegEnc_headerCache(&m.enc, &m.out.head, nullptr);
    // The cached header differs from a normal one in its very first byte, EE in place of FF; the
    // tables follow as usual.
    EXPECT_EQ((Bytes{0xEE, 0xD8, 0xFF, 0xDB}), slice(m.bytes(), 0, 4));
  }
  {  // Thumbnail headers: SOI, then the thumbnail's own SOI and tables.
    MemEncoder m;
    m.begin(s);
    tav_qjx_JpegEnc_headerWithThumb(&m.enc, &m.out.head, nullptr);
    EXPECT_EQ((Bytes{0xFF, 0xD8, 0xFF, 0xD8, 0xFF, 0xDB}), slice(m.bytes(), 0, 6));
    EXPECT_EQ(1u, m.enc.headerBegun);
    m.begin(s);
    tav_qjx_JpegEnc_headerWithThumb2(&m.enc, &m.out.head, nullptr);
    // Unlike the call before it, this variant puts a single SOI in front of the tables.
    EXPECT_EQ((Bytes{0xFF, 0xD8, 0xFF, 0xDB}), slice(m.bytes(), 0, 4));
  }
}

TEST(Encoder, ArgumentsAndStates) {
  MemEncoder m;
  tav_qjx_JpegEnc fresh;
  tav_qjx_construct_JpegEnc(&fresh, &m.env);
  EXPECT_EQ(255u, fresh.format);
  EXPECT_EQ(0x80000002u, tav_qjx_JpegEnc_begin(&fresh, 1, 16, 16, 16, 16, 3, 128, 0)) << "before init";
  tav_qjx_destruct_JpegEnc(&fresh);
  // MemEncoder has initialised this encoder, so the status is now 0x80000001 for a bad argument,
  // not 0x80000002 for a wrong state. The three calls fail on MCU width 12, two components and
  // zero width.
  EXPECT_EQ(0x80000001u, tav_qjx_JpegEnc_begin(&m.enc, 1, 16, 16, 12, 16, 3, 128, 0));
  EXPECT_EQ(0x80000001u, tav_qjx_JpegEnc_begin(&m.enc, 1, 16, 16, 16, 16, 2, 128, 0));
  EXPECT_EQ(0x80000001u, tav_qjx_JpegEnc_begin(&m.enc, 1, 0, 16, 16, 16, 3, 128, 0));
  EXPECT_EQ(0x80000001u, tav_qjx_JpegEnc_writeSOF(&m.enc, 0xC0)) << "no stream yet";
  tav_qjx_Image im;
  tavtest::fillImage(&im, 16, 16, TAV_QJX_RGB888, 1);
  EXPECT_EQ(0x80000002u, tav_qjx_JpegEnc_writeMCU(&m.enc, &im, 0, 0)) << "no header";
  EXPECT_EQ(0u, tav_qjx_JpegEnc_end(&m.enc)) << "nothing to end";
  EncodeSpec s;
  headerOnly(m, s);
  EXPECT_EQ(0x80000010u, tav_qjx_JpegEnc_writeSOF(&m.enc, 0xC2));
  tav_qjx_Image coef[3];
  for (auto &c : coef) tav_qjx_construct_Image(&c, nullptr);
  // One block is 64 samples wide and one row high, so 128 x 2 holds the four luminance blocks of a
  // single 16x16 MCU.
  tav_qjx_Image_init(&coef[0], 128, 2, nullptr, TAV_QJX_INT32);
  // Plain struct copies, so all three share the planes of coef[0]. Only coef[0] is reset at the
  // end of the test; resetting the copies too would handle the same planes again.
  coef[1] = coef[2] = coef[0];
  coef[1].format = TAV_QJX_RGB888;
  const uint32_t before = tav_qjx_JpegEnc_getWriteSize(&m.enc);
  EXPECT_EQ(0x80000001u, tav_qjx_JpegEnc_writeMCUDCTCoeff(&m.enc, coef, 0, 0)) << "format";
  coef[1].format = TAV_QJX_INT32;
  coef[1].width = 100;
  EXPECT_EQ(0x80000001u, tav_qjx_JpegEnc_writeMCUDCTCoeff(&m.enc, coef, 0, 0)) << "width";
  coef[1].width = 128;
  EXPECT_EQ(0x80000001u, tav_qjx_JpegEnc_writeMCUDCTCoeff(&m.enc, coef, 1, 0)) << "outside the images";
  // The refused calls must not have written a byte, which is why the MCU that follows can still be
  // coded as the first one.
  EXPECT_EQ(before, tav_qjx_JpegEnc_getWriteSize(&m.enc));
  EXPECT_EQ(0u, tav_qjx_JpegEnc_writeMCU(&m.enc, &im, 0, 0));
  EXPECT_EQ(0x80000002u, tav_qjx_JpegEnc_writeMCU(&m.enc, &im, 0, 0)) << "past the last MCU";
  EXPECT_EQ(0u, tav_qjx_JpegEnc_end(&m.enc));
  const Bytes out = m.bytes();
  EXPECT_EQ((Bytes{0xFF, 0xD9}), slice(out, out.size() - 2, 2));
  EXPECT_EQ(out.size(), tav_qjx_JpegEnc_getWriteSize(&m.enc));
  tav_qjx_Image_init(&coef[0], 0, 0, nullptr, 255);
  tav_qjx_Image_init(&im, 0, 0, nullptr, 255);
}

// Samples outside the picture come from its edge, never from earlier MCUs:
// the same picture gives the same file on a fresh encoder and on one that
// has just coded other pictures, for widths and heights 8 mod 16 among others.
TEST(Encoder, EdgesAreExtendedDeterministically) {
  const struct {
    int w, h;
  } sizes[] = {{40, 24}, {24, 40}, {8, 8}, {17, 9}, {33, 47}, {1, 1}};
  for (uint32_t format : {1u, 0u, 15u, 26u}) {
    for (const auto &sz : sizes) {
      for (int mw : {8, 16})
        for (int mh : {8, 16})
          for (uint32_t comps : {1u, 3u}) {
            EncodeSpec s;
            s.format = format, s.width = sz.w, s.height = sz.h, s.mcuWidth = mw, s.mcuHeight = mh, s.components = comps;
            tav_qjx_Image im, other;
            tavtest::fillImage(&im, sz.w, sz.h, format, 5);
            tavtest::fillImage(&other, 48, 48, format, 9);
            // Encoder a is new. Encoder b first codes another 48 x 48 picture with the same format
            // and MCU, so its sample buffers hold foreign values when the small picture comes.
            MemEncoder a, b;
            const Bytes first = a.encode(im, s);
            EncodeSpec big = s;
            big.width = big.height = 48;
            b.encode(other, big);
            EXPECT_EQ(first, b.encode(im, s)) << format << " " << sz.w << "x" << sz.h << " " << mw << "x" << mh << " "
                                              << comps;
            tav_qjx_Image_init(&im, 0, 0, nullptr, 255);
            tav_qjx_Image_init(&other, 0, 0, nullptr, 255);
          }
    }
  }
}

// The right-edge MCU of a width 8 mod 16 picture with 4:2:0: chroma columns
// 4..7 repeat column 3, the empty luminance block repeats column 7 of its left
// neighbour.
TEST(Encoder, EmptyHalfOfTheLastMcuRepeatsTheEdge) {
  tav_qjx_Image im;
  tavtest::fillImage(&im, 24, 16, TAV_QJX_RGB888, 3);
  MemEncoder m;
  EncodeSpec s;
  // At width 24 the second MCU has eight real columns. They fill luminance blocks 0 and 2 and
  // chroma columns 0 to 3; everything to the right has to be made up.
  s.width = 24;
  m.begin(s);
  tav_qjx_JpegEnc_header(&m.enc, &m.out.head, nullptr);
  tav_qjx_JpegEnc_writeMCU(&m.enc, &im, 0, 0);
  tav_qjx_JpegEnc_writeMCU(&m.enc, &im, 16, 0);
  // The encoder still holds the samples of the MCU coded last, here the right-hand one. Writing
  // another MCU before these checks would replace them.
  for (int r = 0; r < 8; ++r) {
    for (int c = 4; c < 8; ++c) {
      // Chroma column 3 stands for picture columns 22 and 23, the last two that exist.
      EXPECT_EQ(m.enc.cb[8 * r + 3], m.enc.cb[8 * r + c]);
      EXPECT_EQ(m.enc.cr[8 * r + 3], m.enc.cr[8 * r + c]);
    }
    for (int c = 0; c < 8; ++c) {
      EXPECT_EQ(m.enc.luma[0][8 * r + 7], m.enc.luma[1][8 * r + c]);
      EXPECT_EQ(m.enc.luma[2][8 * r + 7], m.enc.luma[3][8 * r + c]);
    }
  }
  tav_qjx_Image_init(&im, 0, 0, nullptr, 255);
}

// Identical bytes on x86-64 and ARM64 (the vector kernels run through SIMDe on
// one and natively on the other).
TEST(Encoder, SameBytesOnEveryPlatform) {
  // The hashes record complete output files. Any intended change to tables, rounding, edge
  // extension or fillImage alters them; the failure message prints the value that was computed.
  const struct {
    uint32_t format;
    int mw, mh;
    uint64_t hash;
  } cases[] = {{0, 8, 8, 0x8e403bd22e7333b1ull},
               {0, 8, 16, 0xd3bcf96785e7cd46ull},
               {1, 16, 16, 0xd8dd27f766b3f702ull},
               {26, 16, 16, 0x1e691c82bf0e43aull},
               {29, 8, 8, 0xb81b4e87436a8749ull}};
  for (const auto &c : cases) {
    tav_qjx_Image im;
    tavtest::fillImage(&im, 61, 35, c.format, 17);
    MemEncoder m;
    EncodeSpec s;
    // Neither 61 nor 35 is a multiple of 8, so the hashes also cover MCUs cut off at the right and
    // bottom edges.
    s.format = c.format, s.width = 61, s.height = 35, s.mcuWidth = c.mw, s.mcuHeight = c.mh, s.quality = 200;
    const Bytes out = m.encode(im, s);
    EXPECT_EQ(c.hash, fnv1a(out)) << c.format << " " << c.mw << "x" << c.mh << std::hex << " 0x" << fnv1a(out);
    tav_qjx_Image_init(&im, 0, 0, nullptr, 255);
  }
}


Bytes writeIndex(const tav_qjx_JpegMap *map) {
  // The stream writes straight into this vector, so it is given its full 1 MiB first and cut to
  // the written length afterwards. Shrinking does not move the bytes.
  Bytes mem(1 << 20);
  tav_qjx_OStreamMemory out;
  tav_qjx_construct_OStreamMemory(&out, nullptr);
  tav_qjx_OStreamMemory_setMemory(&out, mem.data(), mem.data() + mem.size());
  tav_qjx_OStreamMemory_open(&out, "index");
  EXPECT_EQ(0u, tav_qjx_JpegMap_write(map, &out.head));
  mem.resize(tav_qjx_OStreamMemory_tell(&out));
  tav_qjx_destruct_OStreamMemory(&out);
  return mem;
}

// The index recorded while encoding (groups of 16 MCUs) is the index the
// decoder builds by decoding the file, byte for byte; a one-component picture
// is indexed by its 8x8 blocks whatever MCU the caller steps through. Behind a
// thumbnail the positions count from the start of the output.
TEST(Encoder, IndexWhileEncodingEqualsIndexFromDecoding) {
  const struct {
    int w, h, mw, mh;
    uint32_t comps;
  } cases[] = {{203, 131, 16, 16, 3}, {203, 131, 8, 8, 3}, {99, 140, 16, 8, 3}, {99, 140, 8, 16, 3},
               {77, 61, 16, 16, 1}, {77, 61, 8, 8, 1},   {8, 8, 16, 16, 3},   {1, 1, 8, 8, 1}};
  for (const auto &c : cases)
    for (bool behindThumb : {false, true}) {
      tav_qjx_Image im;
      tavtest::fillImage(&im, c.w, c.h, TAV_QJX_RGB888, 4);
      MemEncoder m;
      tav_qjx_JpegMap encMap, decMap;
      tav_qjx_construct_JpegMap(&encMap, nullptr);
      tav_qjx_construct_JpegMap(&decMap, nullptr);
      EncodeSpec s;
      s.width = c.w, s.height = c.h, s.mcuWidth = c.mw, s.mcuHeight = c.mh, s.components = c.comps;
      ASSERT_EQ(0u, m.begin(s));
      if (behindThumb) {
        // An unrelated picture in front, as a thumbnail would be.
        const uint8_t junk[5] = {0xFF, 0xD8, 1, 2, 3};
        // The five bytes go in after begin and before the header, so they count towards the
        // positions in the index. Setting headerBegun then keeps the header from adding its own
        // SOI.
        m.out.head.write(m.out.head.self, junk, 5);
        m.enc.headerBegun = 1;
      }
      tav_qjx_JpegEnc_header(&m.enc, &m.out.head, &encMap);
      // Rounds up without a special case for exact multiples: width 203 with 16-wide MCUs gives
      // 202 / 16 + 1 = 13 columns, and width 8 gives 1.
      const int cols = (c.w - 1) / c.mw + 1, rows = (c.h - 1) / c.mh + 1;
      for (int r = 0; r < rows; ++r)
        for (int x = 0; x < cols; ++x) tav_qjx_JpegEnc_writeMCU(&m.enc, &im, x * c.mw, r * c.mh);
      tav_qjx_JpegEnc_end(&m.enc);
      const Bytes file = m.bytes();
      // With one component the index counts 8x8 blocks, so its MCU width is 8 even where the
      // caller steps by 16.
      EXPECT_EQ(c.comps == 1 ? 8u : uint32_t(c.mw), encMap.mcuWidth);
      const Bytes fromEncoder = writeIndex(&encMap);
      if (!behindThumb) {
        tavtest::MemDecoder d(file, 0);
        // The map is handed over before the header is parsed, with the same group size of 16 MCUs.
        // The read below has no output image; decoding alone fills the map.
        ASSERT_EQ(0u, tav_qjx_JpegDec_setMode(&d.dec, 3, &decMap, 16));
        ASSERT_EQ(0u, tav_qjx_JpegDec_header(&d.dec, &d.mem.head));
        ASSERT_EQ(0u, tav_qjx_JpegDec_moveToScanHead(&d.dec));
        ASSERT_EQ(0u, tav_qjx_JpegDec_begin(&d.dec, TAV_QJX_RGB888, 0, 0));
        ASSERT_EQ(0u, tav_qjx_JpegDec_read(&d.dec, nullptr, 0, 0));
        EXPECT_EQ(writeIndex(&decMap), fromEncoder) << c.w << "x" << c.h << " " << c.mw << "x" << c.mh << " " << c.comps;
      } else {
        uint32_t pos = 0;
        ASSERT_EQ(0u, tav_qjx_JpegMap_scanPos(&encMap, 0, &pos));
        // Five bytes in front, then DQT, DHT and SOF, with no SOI. Three components give 5 + 134 +
        // 420 + 19 = 578, and one gives 5 + 69 + 212 + 13 = 299; SOS starts there.
        EXPECT_EQ(5u + 2 + 65u * (c.comps == 1 ? 1 : 2) + 2 + (c.comps == 1 ? 212u : 420u) + 2 + 3 * c.comps + 8, pos);
        EXPECT_EQ(0xFF, file[pos]);
        EXPECT_EQ(0xDA, file[pos + 1]);
        // Group positions are in bits and point at the entropy-coded data behind SOS. For three
        // components SOS takes 14 bytes, so the first group starts at 8 * (578 + 14) = 4736.
        EXPECT_EQ(8u * (pos + 2 + 6 + 2 * c.comps), encMap.groups[0].bitPos[0]);
      }
      tav_qjx_destruct_JpegMap(&encMap);
      tav_qjx_destruct_JpegMap(&decMap);
      tav_qjx_Image_init(&im, 0, 0, nullptr, 255);
    }
}

// EXIF: the APP1 segment right after SOI; with a thumbnail header the
// thumbnail's own stream lies inside the APP1, whose length the caller patches.
struct Ifds {
  tav_qjx_Environment env;
  tav_qjx_Exif ifd[5];
  Ifds() {
    tav_qjx_construct_Environment(&env, nullptr, 0);
    for (uint32_t k = 0; k < 5; ++k) {
      tav_qjx_construct_Exif(&ifd[k], &env);
      tav_qjx_Exif_init(&ifd[k], k, TAV_QJX_EXIF_CAPACITY);
    }
  }
  ~Ifds() {
    for (auto &i : ifd) tav_qjx_destruct_Exif(&i);
  }
  // The encoder receives bare pointers to the five containers, so this object must live as long as
  // the encoder uses them.
  void attach(tav_qjx_JpegEnc *enc) {
    for (uint32_t k = 0; k < 5; ++k) enc->exif[k] = &ifd[k];
    enc->tiffByteOrder = TAV_QJX_EXIF_WRITE_II;
  }
};

// SOI, APP1 with the thumbnail inside, then the main picture's tables and
// data: what the engine's EXIF encode writes.
Bytes encodeWithThumbnail(MemEncoder &m, const tav_qjx_Image &thumb, const tav_qjx_Image &main,
                          uint32_t *thumbAt, uint32_t *thumbEnd) {
  // The caller must have attached the containers already, since the entries below are set through
  // the encoder's own pointers.
  tav_qjx_Exif *const *p = m.enc.exif;
  const char make[] = "tavrel";
  // The count includes the terminating zero that ends an ASCII value.
  tav_qjx_Exif_setEntry(p, 0, TAV_QJX_EXIF_ASCII, 271, make, sizeof(make));
  const uint16_t six = 6;
  const uint32_t zero = 0;
  tav_qjx_Exif_setEntry(p, 4, TAV_QJX_EXIF_SHORT, 259, &six, 1);
  // Offset and length go in as zero first, because the position of the thumbnail depends on the
  // segment length, and that length must already include these two entries.
  tav_qjx_Exif_setEntry(p, 4, TAV_QJX_EXIF_LONG, TAV_QJX_EXIF_TAG_THUMBNAIL_OFFSET, &zero, 1);
  tav_qjx_Exif_setEntry(p, 4, TAV_QJX_EXIF_LONG, TAV_QJX_EXIF_TAG_THUMBNAIL_LENGTH, &zero, 1);
  // The thumbnail's SOI follows the IFDs; its offset counts from the TIFF header.
  *thumbAt = 4 + tav_qjx_ExifList_segmentLength(p);
  // The TIFF header starts at byte 12 of the file: SOI 2, APP1 marker 2, length 2 and the six
  // bytes of the Exif signature.
  const uint32_t offset = *thumbAt - 12;
  tav_qjx_Exif_setReEntry(p, 4, TAV_QJX_EXIF_LONG, TAV_QJX_EXIF_TAG_THUMBNAIL_OFFSET, &offset, 1);
  EncodeSpec ts;
  ts.width = thumb.width, ts.height = thumb.height, ts.quality = 100;
  m.begin(ts);
  tav_qjx_JpegEnc_headerWithThumb(&m.enc, &m.out.head, nullptr);
  for (int r = 0; r < (ts.height + 15) / 16; ++r)
    for (int c = 0; c < (ts.width + 15) / 16; ++c) tav_qjx_JpegEnc_writeMCU(&m.enc, &thumb, c * 16, r * 16);
  tav_qjx_JpegEnc_end(&m.enc);
  *thumbEnd = m.out.head.tell(m.out.head.self);
  // Only now is the thumbnail's size known, so the APP1 length is patched in the output already
  // written. It counts from its own field at byte 4, hence thumbEnd - 4.
  EXPECT_EQ(0u, tav_qjx_Exif_updateSize(p, &m.out.head, *thumbEnd - 4, m.enc.tiffByteOrder));
  // The encoder's own begin is called here, not m.begin, which would start the output over and
  // lose the APP1 and the thumbnail.
  EXPECT_EQ(0u, tav_qjx_JpegEnc_begin(&m.enc, main.format, uint32_t(main.width), uint32_t(main.height), 16, 16, 3,
                                      160, 0));
  // Must follow begin and precede the header call: the file already has its SOI, and a second one
  // in front of the main tables would be wrong.
  m.enc.headerBegun = 1;
  tav_qjx_JpegEnc_header(&m.enc, &m.out.head, nullptr);
  for (int r = 0; r < (main.height + 15) / 16; ++r)
    for (int c = 0; c < (main.width + 15) / 16; ++c) tav_qjx_JpegEnc_writeMCU(&m.enc, &main, c * 16, r * 16);
  tav_qjx_JpegEnc_end(&m.enc);
  const uint32_t size = m.out.head.tell(m.out.head.self);
  return Bytes(m.memory.begin(), m.memory.begin() + size);
}

// A 70 x 45 picture with a 40 x 30 thumbnail in its EXIF segment.
struct ThumbFile {
  // Declared before the encoder and therefore destroyed after it, so the attached containers
  // outlive the encoder that points to them.
  Ifds x;
  MemEncoder m;
  tav_qjx_Image thumb, main;
  uint32_t thumbAt = 0, thumbEnd = 0;
  Bytes file;
  ThumbFile() {
    x.attach(&m.enc);
    tavtest::fillImage(&thumb, 40, 30, TAV_QJX_RGB888, 8);
    tavtest::fillImage(&main, 70, 45, TAV_QJX_RGB888, 9);
    file = encodeWithThumbnail(m, thumb, main, &thumbAt, &thumbEnd);
  }
  ~ThumbFile() {
    tav_qjx_Image_init(&thumb, 0, 0, nullptr, 255);
    tav_qjx_Image_init(&main, 0, 0, nullptr, 255);
  }
};

TEST(Encoder, ExifSegmentWithThumbnail) {
  ThumbFile f;
  const Bytes &file = f.file;
  const uint32_t thumbAt = f.thumbAt, thumbEnd = f.thumbEnd;
  Ifds &x = f.x;
  ASSERT_GT(file.size(), size_t(thumbEnd));
  EXPECT_EQ((Bytes{0xFF, 0xD8, 0xFF, 0xE1}), slice(file, 0, 4));
  // The length is stored high byte first. It covers everything from byte 4 to the thumbnail's EOI,
  // so a reader that skips the segment lands on the main tables.
  EXPECT_EQ(thumbEnd - 4, uint32_t(file[4] << 8 | file[5])) << "APP1 ends with the thumbnail";
  EXPECT_EQ((Bytes{0xFF, 0xD8, 0xFF, 0xDB}), slice(file, thumbAt, 4));
  EXPECT_EQ((Bytes{0xFF, 0xD9, 0xFF, 0xDB}), slice(file, thumbEnd - 2, 4)) << "main tables follow, no second SOI";
  // A plain header with containers: APP1 right after SOI, then the tables.
  MemEncoder plain;
  x.attach(&plain.enc);
  EncodeSpec s;
  const Bytes h = headerOnly(plain, s);
  const uint32_t app1 = tav_qjx_ExifList_segmentLength(plain.enc.exif);
  // app1 includes its own length field but not the marker, which adds the other two bytes. The
  // tables therefore start at 2 + 2 + app1.
  ASSERT_EQ(589u + 2 + app1, h.size());
  EXPECT_EQ((Bytes{0xFF, 0xD8, 0xFF, 0xE1, uint8_t(app1 >> 8), uint8_t(app1), 'E', 'x', 'i', 'f', 0, 0}), slice(h, 0, 12));
  EXPECT_EQ((Bytes{0xFF, 0xDB}), slice(h, 4 + app1, 2));
#ifdef TAV_HAVE_LIBJPEG
  // Runs only where exiftool can be started; elsewhere this part is passed over without a message.
  // It checks the stored offset and length with an independent reader.
  if (std::system("exiftool -ver > /dev/null 2>&1") == 0) {
    const std::string dir = ::testing::TempDir();
    const std::string path = dir + "/tav_enc_exif.jpg", out = dir + "/tav_enc_thumb.jpg";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(file.data()), long(file.size()));
    ASSERT_EQ(0, std::system(("exiftool -b -ThumbnailImage " + path + " > " + out).c_str()));
    std::ifstream in(out, std::ios::binary);
    const Bytes extracted((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(slice(file, thumbAt, thumbEnd - thumbAt), extracted);
  }
#endif
}

// YUV sources: whole blocks take fixed-size copies and vector loads, edge
// blocks the per-sample code; the files are those of the per-sample code for
// every block (64 x 48: whole blocks only; 77 x 45: edge blocks as well).
TEST(Encoder, YuvCopiesGiveThePerSampleFiles) {
  const struct {
    uint32_t format;
    int mw, mh;
    // One hash for 64 x 48 and one for 77 x 45. If only the second fails, look at the code for
    // edge blocks; if the first fails, at the paths for whole blocks.
    uint64_t whole, edges;
  } cases[] = {{15, 16, 8, 0x20ce0d5bd9f38312ull, 0x058fa7dfe490b46aull},
               {23, 8, 16, 0x4b6c53c5f8bd2f14ull, 0xfe4b030efa9f7022ull},
               {24, 16, 16, 0xdcd80772d94e9c88ull, 0x5c54d7dbd31a59dbull},
               {25, 16, 8, 0xa3e94433e436684bull, 0xcad7ba90c7d7ea53ull},
               {26, 8, 8, 0x41e65ce206d59c77ull, 0x1d5243564565b8a9ull},
               {27, 8, 8, 0x7c58ec1b58608255ull, 0x6f5b6a7a33c6bf52ull},
               {28, 8, 16, 0x9ad7bc028c469791ull, 0xc261f44c4af6fd2bull},
               {28, 16, 16, 0x9ab041a6efc19718ull, 0xbb666c5affd5d534ull}};
  for (const auto &c : cases)
    for (int edges : {0, 1}) {
      EncodeSpec s;
      // 64 and 48 are multiples of 16, so no MCU shape in the table leaves a partial block. 77 and
      // 45 leave partial blocks on both edges.
      s.format = c.format, s.width = edges ? 77 : 64, s.height = edges ? 45 : 48, s.mcuWidth = c.mw, s.mcuHeight = c.mh;
      tav_qjx_Image im;
      tavtest::fillImage(&im, s.width, s.height, c.format, 3);
      MemEncoder m;
      EXPECT_EQ(edges ? c.edges : c.whole, fnv1a(m.encode(im, s))) << c.format << " " << c.mw << "x" << c.mh << " " << edges;
      tav_qjx_Image_init(&im, 0, 0, nullptr, 255);
    }
}

#ifdef TAV_HAVE_LIBJPEG

struct TurboError {
  // Must stay the first member: turboExit receives a pointer to mgr and casts it back to the whole
  // structure.
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
};

// libjpeg requires that an error_exit handler never returns. This one formats the message while
// the decompressor still exists, then jumps to the setjmp in readTurbo, so that call has to be
// still active.
void turboExit(j_common_ptr c) {
  TurboError *e = reinterpret_cast<TurboError *>(c->err);
  c->err->format_message(c, e->message);
  longjmp(e->jump, 1);
}

// Everything libjpeg-turbo reads from a file: coefficients (natural order),
// the pixels, warnings and the first error.
struct Turbo {
  // Set only at the very end of readTurbo, so after an error the other fields may be partly filled
  // and error says why.
  bool ok = false;
  long warnings = 0;
  std::string error;
  int width = 0, height = 0, components = 0;
  // The number of the frame type relative to SOF0: 0 for sequential Huffman, 2 for progressive, 9
  // for arithmetic coding.
  int sof = 0;
  int hv[3] = {};
  int blocksWide[3] = {}, blocksHigh[3] = {};
  std::vector<int16_t> blocks[3];
  std::vector<uint16_t> quant[2];
  Bytes pixels;
};

Turbo readTurbo(const Bytes &jpeg, bool pixels) {
  Turbo t;
  TurboError err;
  jpeg_decompress_struct ci;
  ci.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = turboExit;
  jpeg_create_decompress(&ci);
  if (setjmp(err.jump)) {
    t.error = err.message;
    jpeg_destroy_decompress(&ci);
    return t;
  }
  jpeg_mem_src(&ci, jpeg.data(), jpeg.size());
  jpeg_read_header(&ci, TRUE);
  t.width = int(ci.image_width), t.height = int(ci.image_height), t.components = ci.num_components;
  t.sof = ci.progressive_mode ? 2 : (ci.arith_code ? 9 : 0);
  // The tables belong to the decompressor and are copied out before it is destroyed. A missing
  // table leaves an empty vector, as table 1 does for a one-component file.
  for (int q = 0; q < 2; ++q)
    if (ci.quant_tbl_ptrs[q] != nullptr) t.quant[q].assign(ci.quant_tbl_ptrs[q]->quantval, ci.quant_tbl_ptrs[q]->quantval + 64);
  jvirt_barray_ptr *arrays = jpeg_read_coefficients(&ci);
  for (int c = 0; c < t.components; ++c) {
    const jpeg_component_info &cc = ci.comp_info[c];
    t.hv[c] = cc.h_samp_factor * 16 + cc.v_samp_factor;
    // Whole MCUs of an interleaved scan, the component's own grid otherwise.
    const int mcuW = ci.comps_in_scan > 1 ? cc.h_samp_factor : 1, mcuH = ci.comps_in_scan > 1 ? cc.v_samp_factor : 1;
    // An interleaved scan codes whole MCUs, so the grid is rounded up: luminance 17 pixels wide is
    // 3 blocks, but with factor 2 it becomes 4. The padding blocks were coded too and must be
    // compared.
    t.blocksWide[c] = int((cc.width_in_blocks + JDIMENSION(mcuW) - 1) / JDIMENSION(mcuW)) * mcuW;
    t.blocksHigh[c] = int((cc.height_in_blocks + JDIMENSION(mcuH) - 1) / JDIMENSION(mcuH)) * mcuH;
    if (ci.comps_in_scan == 1) t.blocksWide[c] = int(cc.width_in_blocks), t.blocksHigh[c] = int(cc.height_in_blocks);
    for (int by = 0; by < t.blocksHigh[c]; ++by) {
      JBLOCKARRAY row = ci.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&ci), arrays[c], JDIMENSION(by), 1, FALSE);
      // Blocks are appended row by row, 64 values each, so block (bx, by) starts at (by *
      // blocksWide + bx) * 64; later comparisons index by that rule.
      for (int bx = 0; bx < t.blocksWide[c]; ++bx) t.blocks[c].insert(t.blocks[c].end(), row[0][bx], row[0][bx] + 64);
    }
  }
  jpeg_finish_decompress(&ci);
  t.warnings = err.mgr.num_warnings;
  jpeg_destroy_decompress(&ci);
  if (pixels) {
    // Pixels need a second decompressor and a full second pass, because the first one was run to
    // deliver coefficients. Its warnings are added to those of the first.
    jpeg_decompress_struct d;
    TurboError e2;
    d.err = jpeg_std_error(&e2.mgr);
    e2.mgr.error_exit = turboExit;
    jpeg_create_decompress(&d);
    if (setjmp(e2.jump)) {
      t.error = e2.message;
      jpeg_destroy_decompress(&d);
      return t;
    }
    jpeg_mem_src(&d, jpeg.data(), jpeg.size());
    jpeg_read_header(&d, TRUE);
    // Has to be set between reading the header and starting decompression. It also makes
    // one-component files come out with three bytes per pixel, which the buffer size below relies
    // on.
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    t.pixels.resize(size_t(d.output_width) * d.output_height * 3);
    while (d.output_scanline < d.output_height) {
      JSAMPROW r = &t.pixels[size_t(d.output_scanline) * d.output_width * 3];
      jpeg_read_scanlines(&d, &r, 1);
    }
    jpeg_finish_decompress(&d);
    t.warnings += e2.mgr.num_warnings;
    jpeg_destroy_decompress(&d);
  }
  t.ok = true;
  return t;
}

// The coded blocks, in coding order, laid out on libjpeg-turbo's grids.
void expectSameCoefficients(const Turbo &t, const std::vector<Block> &coded, const EncodeSpec &s, const char *what) {
  size_t n = 0;
  // An ASSERT in this lambda leaves only the lambda. After a failure n is not advanced, so later
  // messages may follow from the first one.
  auto check = [&](int c, int bx, int by) {
    ASSERT_LT(n, coded.size()) << what;
    ASSERT_LT(bx, t.blocksWide[c]) << what;
    ASSERT_LT(by, t.blocksHigh[c]) << what;
    // The two sides are transposed: the encoder's index is 8 * u + v with u the horizontal
    // frequency, libjpeg-turbo's is 8 * v + u.
    const int16_t *ref = &t.blocks[c][(size_t(by) * t.blocksWide[c] + bx) * 64];
    for (int u = 0; u < 8; ++u)
      for (int v = 0; v < 8; ++v)
        ASSERT_EQ(coded[n][8 * u + v], ref[8 * v + u]) << what << " component " << c << " block " << bx << "," << by;
    ++n;
  };
  if (s.components == 1) {
    for (int by = 0; by < t.blocksHigh[0]; ++by)
      for (int bx = 0; bx < t.blocksWide[0]; ++bx) check(0, bx, by);
  } else {
    // Within an MCU come the luminance blocks row by row, then Cb, then Cr. For a 16x16 MCU at mx
    // = 1, my = 0 the luminance blocks are (2,0), (3,0), (2,1) and (3,1).
    const int h = s.mcuWidth / 8, v = s.mcuHeight / 8;
    const int cols = (s.width - 1) / s.mcuWidth + 1, rows = (s.height - 1) / s.mcuHeight + 1;
    for (int my = 0; my < rows; ++my)
      for (int mx = 0; mx < cols; ++mx) {
        for (int by = 0; by < v; ++by)
          for (int bx = 0; bx < h; ++bx) check(0, mx * h + bx, my * v + by);
        check(1, mx, my);
        check(2, mx, my);
      }
  }
  // The checks above catch blocks that are missing or different; this one catches blocks coded in
  // excess.
  EXPECT_EQ(coded.size(), n) << what;
}

// Every input format, odd sizes, every MCU shape, one and three components.
TEST(EncoderTurbo, EveryFormatSizeAndSampling) {
  const struct {
    int w, h;
  } sizes[] = {{1, 1}, {17, 9}, {40, 24}, {35, 50}};
  for (uint32_t format = 0; format <= 29; ++format)
    for (const auto &sz : sizes)
      for (int mw : {8, 16})
        for (int mh : {8, 16})
          for (uint32_t comps : {1u, 3u}) {
            EncodeSpec s;
            s.format = format, s.width = sz.w, s.height = sz.h, s.mcuWidth = mw, s.mcuHeight = mh, s.components = comps;
            // Ties quality to format, so the sweep runs from 100 to 303 without another loop. From
            // format 23 on it exceeds 256.
            s.quality = 100 + 7 * format;
            tav_qjx_Image im;
            tavtest::fillImage(&im, sz.w, sz.h, format, format + 1);
            MemEncoder m;
            std::vector<Block> coded;
            const Bytes out = m.encode(im, s, &coded);
            tav_qjx_Image_init(&im, 0, 0, nullptr, 255);
            char what[96];
            std::snprintf(what, sizeof(what), "format %u %dx%d mcu %dx%d comps %u", format, sz.w, sz.h, mw, mh, comps);
            const Turbo t = readTurbo(out, true);
            ASSERT_TRUE(t.ok) << what << ": " << t.error;
            EXPECT_EQ(0, t.warnings) << what;
            EXPECT_EQ(sz.w, t.width) << what;
            EXPECT_EQ(sz.h, t.height) << what;
            EXPECT_EQ(int(comps), t.components) << what;
            EXPECT_EQ(comps == 1 ? 0x11 : (mw / 8) * 16 + mh / 8, t.hv[0]) << what;
            expectSameCoefficients(t, coded, s, what);
          }
}

TEST(EncoderTurbo, EveryQuality) {
  tav_qjx_Image im;
  tavtest::fillImage(&im, 45, 29, TAV_QJX_RGB888, 2);
  uint32_t q[2][64];
  for (uint32_t quality = 0; quality <= 257; ++quality) {
    for (int mw : {8, 16}) {
      EncodeSpec s;
      s.width = 45, s.height = 29, s.quality = quality, s.mcuWidth = mw, s.mcuHeight = mw;
      MemEncoder m;
      std::vector<Block> coded;
      const Bytes out = m.encode(im, s, &coded);
      const Turbo t = readTurbo(out, false);
      ASSERT_TRUE(t.ok) << quality << ": " << t.error;
      EXPECT_EQ(0, t.warnings) << quality;
      expectSameCoefficients(t, coded, s, "quality");
      // libjpeg-turbo's tables are in natural order: row v, column u.
      tav_qjx_JpegEnc_scaleTables(quality, q);
      // The file must state the divisor really used: the larger of the scaled entry and the floor.
      // Both are in the encoder's transposed order, hence the swapped indices on the right.
      for (int u = 0; u < 8; ++u)
        for (int v = 0; v < 8; ++v)
          for (int tb = 0; tb < 2; ++tb)
            ASSERT_EQ(std::max<uint32_t>(q[tb][8 * u + v], tav_qjx_JpegEnc_divisorFloor[8 * u + v]), t.quant[tb][8 * v + u])
                << quality;
    }
  }
  tav_qjx_Image_init(&im, 0, 0, nullptr, 255);
}

// Coefficient images in, the same coefficients out; tables with entries above
// 255 go out as 16-bit DQT entries in an SOF1 frame.
TEST(EncoderTurbo, CoefficientImagesAndWideTables) {
  for (bool wide : {false, true})
    for (uint32_t comps : {1u, 3u}) {
      const int w = 37, h = 21, mw = 16, mh = 16;
      const int cols = (w - 1) / mw + 1, rows = (h - 1) / mh + 1;
      tav_qjx_Image images[3];
      uint32_t seed = 5;
      for (uint32_t c = 0; c < comps; ++c) {
        // For 37 x 21 there are 3 x 2 MCUs, so luminance has 6 x 4 blocks and each chroma
        // component 3 x 2.
        const int bw = c == 0 ? cols * 2 : cols, bh = c == 0 ? rows * 2 : rows;
        tav_qjx_construct_Image(&images[c], nullptr);
        ASSERT_EQ(0u, tav_qjx_Image_init(&images[c], 64 * bw, bh, nullptr, TAV_QJX_INT32));
        for (int by = 0; by < bh; ++by)
          for (int bx = 0; bx < bw; ++bx) {
            // Each block occupies 64 samples of four bytes, 256 in all, but its coefficients are
            // packed as 16-bit values into the first 128.
            int16_t *blk = reinterpret_cast<int16_t *>(images[c].plane0 + size_t(by) * images[c].pitch0 + size_t(bx) * 256);
            for (int k = 0; k < 64; ++k) {
              seed = seed * 1103515245u + 12345u;
              // The top bits of the generator give a DC value from -512 to 511 and nine AC values
              // from -16 to 15; the rest stay zero. The seed is fixed, so each run codes the same
              // blocks.
              blk[k] = k == 0 ? int16_t(int(seed >> 22) - 512) : (k < 10 ? int16_t(int(seed >> 27) - 16) : 0);
            }
          }
      }
      MemEncoder m;
      EncodeSpec s;
      s.format = TAV_QJX_INT32, s.width = w, s.height = h, s.components = comps;
      // Tells the encoder to keep the tables placed in quant below; both are set before begin.
      m.enc.tablesSupplied = 1;
      // Only entry 9 is wide, 300 in table 0 and 301 in table 1, and one such entry is enough for
      // 16-bit tables. It is row 1, column 1, so transposing the table does not move it.
      for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 64; ++k) m.enc.quant[t][k] = uint32_t(wide && k == 9 ? 300 + t : 2 + k);
      std::vector<Block> coded;
      m.record(&coded);
      ASSERT_EQ(0u, m.begin(s));
      tav_qjx_JpegEnc_header(&m.enc, &m.out.head, nullptr);
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) ASSERT_EQ(0u, tav_qjx_JpegEnc_writeMCUDCTCoeff(&m.enc, images, uint32_t(c), uint32_t(r)));
      tav_qjx_JpegEnc_end(&m.enc);
      // Ends the recording while the local vector that receives the blocks still exists.
      m.record(nullptr);
      const Bytes out = m.bytes();
      // findMarker gives the position just after the marker, so the byte before it is the marker
      // code. One entry above 255 is what turns SOF0 into SOF1.
      EXPECT_EQ(wide ? 0xC1 : 0xC0, out[size_t(tavtest::findMarker(out, wide ? 0xC1 : 0xC0)) - 1]);
      const Turbo t = readTurbo(out, true);
      ASSERT_TRUE(t.ok) << t.error;
      EXPECT_EQ(0, t.warnings);
      EXPECT_EQ(wide ? 300 : 11, t.quant[0][8 * 1 + 1]);
      expectSameCoefficients(t, coded, s, wide ? "wide" : "narrow");
      // The blocks coded are the blocks handed over, on libjpeg-turbo's grid.
      for (uint32_t c = 0; c < comps; ++c)
        for (int by = 0; by < t.blocksHigh[c]; ++by)
          for (int bx = 0; bx < t.blocksWide[c]; ++bx) {
            const int16_t *blk = reinterpret_cast<const int16_t *>(images[c].plane0 + size_t(by) * images[c].pitch0 + size_t(bx) * 256);
            for (int u = 0; u < 8; ++u)
              for (int v = 0; v < 8; ++v)
                ASSERT_EQ(blk[8 * u + v], t.blocks[c][(size_t(by) * t.blocksWide[c] + bx) * 64 + 8 * v + u]);
          }
      for (uint32_t c = 0; c < comps; ++c) tav_qjx_Image_init(&images[c], 0, 0, nullptr, 255);
    }
}

double psnr(const uint8_t *a, const uint8_t *b, size_t n) {
  double se = 0;
  for (size_t i = 0; i < n; ++i) se += double(a[i] - b[i]) * double(a[i] - b[i]);
  // Identical input would divide by zero, so it is reported as 99 dB. For scale, an error of 1 in
  // every sample gives 10 * log10(65025), about 48.1 dB.
  return se == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * double(n) / se);
}

Bytes turboEncode(const Bytes &rgb, int w, int h, int quality, bool subsample) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char *buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = JDIMENSION(w), c.image_height = JDIMENSION(h), c.input_components = 3, c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  // TRUE holds the table entries to the baseline limit of 255, which matters at the low qualities.
  jpeg_set_quality(&c, quality, TRUE);
  // The chroma factors stay at 1 from the defaults, so luminance 2x2 means 4:2:0 and 1x1 means
  // 4:4:4.
  c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = subsample ? 2 : 1;
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = const_cast<JSAMPROW>(&rgb[size_t(c.next_scanline) * w * 3]);
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  // The library allocated buf, and both pointer and size are final only after
  // jpeg_finish_compress. The data is copied out first, then the buffer is released with free.
  Bytes out(buf, buf + size);
  jpeg_destroy_compress(&c);
  std::free(buf);
  return out;
}

// Round trip through this engine's decoder, against libjpeg-turbo at the
// quality whose tables have the same scale (quality q here scales the base
// tables by 32768 / q / 256 or (256 - q) / 128; libjpeg-turbo's by 50 / q or
// (100 - q) / 50).
TEST(EncoderTurbo, RoundTripQualityTable) {
  const int w = 640, h = 480;
  const Bytes rgb = tavtest::photoRgb(w, h);
  tav_qjx_Image src;
  tav_qjx_construct_Image(&src, nullptr);
  tav_qjx_PlanesPacked planes = {const_cast<uint8_t *>(rgb.data()), uint32_t(w * 3)};
  ASSERT_EQ(0u, tav_qjx_Image_initWithPitch(&src, w, h, &planes, TAV_QJX_RGB888));
  // Pairs with nearly the same table scale: 64 and 25 both give 2, 192 and 75 both give 0.5, and
  // 26 gives 4.92 against 5 for 10.
  const struct {
    uint32_t ours;
    int turbo;
  } qualities[] = {{26, 10}, {64, 25}, {128, 50}, {192, 75}, {230, 90}, {243, 95}, {256, 100}};
  std::printf("sampling quality(turbo) | bytes   PSNR (this engine) | bytes   PSNR (libjpeg-turbo)\n");
  for (bool sub : {true, false}) {
    // Starts again for each sampling, so the 4:4:4 results are not held against the last 4:2:0
    // value.
    double last = 0;
    for (const auto &q : qualities) {
      EncodeSpec s;
      s.width = w, s.height = h, s.quality = q.ours, s.mcuWidth = s.mcuHeight = sub ? 16 : 8;
      MemEncoder m(size_t(8) << 20);
      const Bytes ours = m.encode(src, s);
      tavtest::MemDecoder d(ours, 0);
      d.dec.directOutput = 1;
      ASSERT_EQ(0u, tav_qjx_JpegDec_header(&d.dec, &d.mem.head));
      ASSERT_EQ(0u, tav_qjx_JpegDec_moveToScanHead(&d.dec));
      ASSERT_EQ(0u, tav_qjx_JpegDec_begin(&d.dec, TAV_QJX_RGB888, 0, 0));
      tav_qjx_Image out;
      tav_qjx_construct_Image(&out, &d.env);
      ASSERT_EQ(0u, tav_qjx_Image_init(&out, w, h, nullptr, TAV_QJX_RGB888));
      ASSERT_EQ(0u, tav_qjx_JpegDec_read(&d.dec, &out, 0, 0));
      Bytes decoded(size_t(w) * h * 3);
      // Copied row by row because the image's pitch may be larger than the 3 * w bytes of a row,
      // while the comparison needs packed pixels.
      for (int y = 0; y < h; ++y) std::memcpy(&decoded[size_t(y) * w * 3], out.plane0 + size_t(y) * out.pitch0, size_t(w) * 3);
      tav_qjx_Image_init(&out, 0, 0, nullptr, 255);
      const double p = psnr(rgb.data(), decoded.data(), decoded.size());
      const Bytes theirs = turboEncode(rgb, w, h, q.turbo, sub);
      const Turbo t = readTurbo(theirs, true);
      const Turbo mineByTurbo = readTurbo(ours, true);
      ASSERT_TRUE(t.ok && mineByTurbo.ok);
      const double pt = psnr(rgb.data(), t.pixels.data(), t.pixels.size());
      std::printf("%s      %3u(%3d)       | %7zu %5.2f dB           | %7zu %5.2f dB\n", sub ? "4:2:0" : "4:4:4", q.ours,
                  q.turbo, ours.size(), p, theirs.size(), pt);
      // libjpeg-turbo sees the same picture in the file as this decoder (up to
      // its own chroma upsampling). The input functions form chroma per 2x2
      // group even for 4:4:4 MCUs, so past the chroma loss more quality no
      // longer buys PSNR; at 4:2:0 the two encoders are on a par.
      EXPECT_GT(psnr(mineByTurbo.pixels.data(), decoded.data(), decoded.size()), sub ? 35.0 : 40.0) << q.ours;
      // PSNR need not rise at each step, but may drop by less than 1 dB from one quality to the
      // next and must stay above 30 dB.
      EXPECT_GT(p, std::max(30.0, last - 1.0)) << q.ours;
      if (sub) {
        EXPECT_GT(p, pt - 1.0) << q.ours;
      }
      last = p;
    }
  }
}

// libjpeg-turbo reads the main picture behind the APP1 and the thumbnail in it.
TEST(EncoderTurbo, FileWithExifAndThumbnail) {
  ThumbFile f;
  const Turbo t = readTurbo(f.file, true);
  ASSERT_TRUE(t.ok) << t.error;
  EXPECT_EQ(0, t.warnings);
  EXPECT_EQ(70, t.width);
  // The thumbnail cut out by its recorded bounds is a complete JPEG file, with its own SOI, tables
  // and EOI, so it must decode alone.
  const Turbo th = readTurbo(slice(f.file, f.thumbAt, f.thumbEnd - f.thumbAt), true);
  ASSERT_TRUE(th.ok) << th.error;
  EXPECT_EQ(0, th.warnings);
  EXPECT_EQ(40, th.width);
}

#endif  // TAV_HAVE_LIBJPEG

}  // namespace
