// Quantised coefficients of real JPEG files against libjpeg-turbo's
// jpeg_read_coefficients. The corpus is made at test time by cjpeg and
// jpegtran from images the test draws: every sampling, greyscale,
// progressive (default and custom scan scripts), sequential files with
// separate scans, restart intervals, optimised tables, qualities 50 to 100,
// odd sizes, and truncated copies. Native builds only (the tools and the
// library are absent in the cross build).
#include <gtest/gtest.h>

#ifdef TAV_HAVE_LIBJPEG
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "jpeg/codec/decoder_testutil.h"
#include "jpeg/codec/host_testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Holds a copy of every quantised coefficient, so it outlives the library's decompressor. Blocks
// lie row by row, 64 values each, and the counts cover only blocks the picture has, without the
// padding that fills up edge MCUs. There is room for three components.
struct RefCoefficients {
  int components = 0;
  int blocksWide[3] = {}, blocksHigh[3] = {};
  std::vector<int16_t> blocks[3];  // libjpeg's natural order: 8 v + u
  // Does no range check: bx and by must lie below blocksWide and blocksHigh. The pointer refers
  // into the vector and lasts as long as this object does.
  const int16_t *block(int c, int bx, int by) const {
    return &blocks[c][(static_cast<size_t>(by) * blocksWide[c] + bx) * 64];
  }
};

// Stops after entropy decoding, so no dequantisation or inverse transform touches the values. The
// standard error manager ends the process on a fatal library error, so this is for complete files;
// truncated copies are compared with the reference of the full file.
RefCoefficients readReference(const Bytes &jpeg) {
  RefCoefficients ref;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  // The library reads straight from this buffer, which must therefore stay alive until
  // decompression is finished.
  jpeg_mem_src(&cinfo, const_cast<unsigned char *>(jpeg.data()), jpeg.size());
  jpeg_read_header(&cinfo, TRUE);
  jvirt_barray_ptr *arrays = jpeg_read_coefficients(&cinfo);
  ref.components = cinfo.num_components;
  for (int c = 0; c < ref.components; ++c) {
    const jpeg_component_info &ci = cinfo.comp_info[c];
    ref.blocksWide[c] = static_cast<int>(ci.width_in_blocks);
    ref.blocksHigh[c] = static_cast<int>(ci.height_in_blocks);
    ref.blocks[c].resize(static_cast<size_t>(ref.blocksWide[c]) * ref.blocksHigh[c] * 64);
    for (int by = 0; by < ref.blocksHigh[c]; ++by) {
      // Fetches one block row at a time, read-only (FALSE). The row pointer is good only until the
      // next access, so the values are copied out at once.
      JBLOCKARRAY row = (*cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo), arrays[c],
                                                         static_cast<JDIMENSION>(by), 1, FALSE);
      for (int bx = 0; bx < ref.blocksWide[c]; ++bx)
        for (int k = 0; k < 64; ++k) ref.blocks[c][(static_cast<size_t>(by) * ref.blocksWide[c] + bx) * 64 + k] = row[0][bx][k];
    }
  }
  // Releases the coefficient arrays, so it has to come after the copy loop.
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return ref;
}

// A picture with gradients, edges and noise, so that every band is used.
void drawImage(const std::string &path, int w, int h, bool grey, uint32_t seed) {
  // The generator's sequence is fixed by the C++ standard, so a given seed draws the same noise on
  // every run.
  std::mt19937 rng(seed);
  std::ofstream out(path, std::ios::binary);
  out << (grey ? "P5\n" : "P6\n") << w << " " << h << "\n255\n";
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // A ramp across the width plus 60 on alternate 5 by 3 cells, wrapped to a byte. With w = 64
      // and y = 0, x = 5 gives 20 + 60 = 80 and x = 10 gives 40 + 0 = 40. The inner condition
      // avoids dividing by zero for a picture one pixel wide.
      const int base = (x * 255 / (w > 1 ? w - 1 : 1) + ((x / 5 + y / 3) % 2) * 60) & 255;
      for (int c = 0; c < (grey ? 1 : 3); ++c) {
        const int v = (base + c * 70 + y * 3 + static_cast<int>(rng() % 40)) % 256;
        out.put(static_cast<char>(v));
      }
    }
  }
}

Bytes readAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Corpus {
  tavtest::Host host;  // its temporary folder
  std::string dir() const { return host.dir; }
  // Captures the command's standard output in a file of the temporary folder and returns its path.
  // A non-zero exit status gives an empty string, which callers must check before reading. The
  // command's own messages are discarded.
  std::string run(const std::string &name, const std::string &cmd) {
    const std::string out = host.path(name);
    const std::string full = cmd + " > '" + out + "' 2>/dev/null";
    if (std::system(full.c_str()) != 0) return "";
    return out;
  }
  std::string script(const std::string &name, const std::string &text) {
    const std::string p = host.path(name);
    // The unnamed stream is destroyed at the end of this statement, so the text is flushed and
    // closed before a tool opens the file.
    std::ofstream(p) << text;
    return p;
  }
};

// Count of leading zig-zag positions compared, indexed by scale. At 1/2 the low 4 by 4 corner ends
// at position 24, hence 25; at 1/4 the 2 by 2 corner ends at position 4, hence 5.
constexpr int kLimit[4] = {64, 25, 5, 3};

// Compares our coefficients at the zig-zag positions kept at the scale with
// the reference over every block the picture has; returns mismatching blocks.
int compareWithReference(const Bytes &jpeg, const RefCoefficients &ref, uint32_t scale, std::string *where,
                         const std::function<bool(int, int)> &skip = nullptr) {
  // A fresh decoder for each call, so no state carries over from one scale to the next.
  tavtest::MemDecoder d(jpeg);
  if (!d.open(scale)) {
    *where = "decoder refused the file";
    return -1;
  }
  // Also returns -1, but leaves the text empty; the two negative results differ only in that.
  if (d.dec.componentCount != ref.components) return -1;
  int bad = 0;
  d.eachMcu([&](int mx, int my) {
    for (int k = 0; k < d.dec.componentCount; ++k) {
      // Component records are looked up by identifier, counted from the lowest one, while the
      // coefficient buffers and the reference are indexed from zero.
      const tav_qjx_JpegDecComponent &c = d.dec.components[d.dec.lowestId + k];
      for (int r = 0; r < c.V; ++r) {
        for (int col = 0; col < c.H; ++col) {
          // Turns a block's place inside its MCU into its place in the picture: with H = 2, MCU
          // column 3 and col 1 give bx = 7.
          const int bx = mx * c.H + col, by = my * c.V + r;
          // Edge MCUs may hold padding blocks that the reference does not have. A picture 33 wide
          // at 2x1 has three MCUs, thus six luma blocks in a row, but only five belong to it; the
          // sixth is passed over.
          if (bx >= ref.blocksWide[k] || by >= ref.blocksHigh[k]) continue;
          const int16_t *ours = d.dec.coefficients[k][c.H * r + col];
          const int16_t *theirs = ref.block(k, bx, by);
          for (int z = 0; z < kLimit[scale]; ++z) {
            const int i = tav_qjx_JpegZigzag[z];  // 8u + v
            // Our blocks are transposed relative to libjpeg's. Index 8 means u = 1, v = 0 and is
            // compared with theirs[1].
            const int u = i / 8, v = i % 8;
            if (ours[i] != theirs[8 * v + u]) {
              // Only the first mismatch is described; later ones just add to the count.
              if (bad++ == 0)
                *where = "component " + std::to_string(k) + " block " + std::to_string(bx) + "," +
                         std::to_string(by) + " zig-zag " + std::to_string(z) + ": " + std::to_string(ours[i]) +
                         " vs " + std::to_string(theirs[8 * v + u]);
              // Leaves the block after its first difference, so the result counts blocks and not
              // coefficients.
              break;
            }
          }
        }
      }
    }
  }, skip);
  return bad;
}

bool haveTools() { return std::system("command -v cjpeg >/dev/null && command -v jpegtran >/dev/null") == 0; }

TEST(Coefficients, EqualTheReferenceOnTheCorpus) {
  if (!haveTools()) GTEST_SKIP() << "cjpeg/jpegtran not installed";
  Corpus c;
  struct Picture {
    const char *name;
    int w, h;
    bool grey;
  } pictures[] = {{"a", 64, 48, false}, {"b", 33, 17, false}, {"c", 100, 50, false},
                  {"d", 7, 5, false},   {"e", 257, 129, false}, {"g", 45, 31, true}};
  // The seed comes from the size, so each picture has its own repeatable noise: 64 by 48 gives
  // 2032. The 257 by 129 picture is one pixel over a multiple of 16 both ways, and the 7 by 5 one
  // is smaller than a single block.
  for (const Picture &p : pictures)
    drawImage(c.host.path(std::string(p.name) + (p.grey ? ".pgm" : ".ppm")), p.w, p.h, p.grey, p.w * 31 + p.h);
  // Sends the DC values without their lowest bit first and supplies that bit in the last scan,
  // after all AC scans.
  const std::string lateDc = c.script("latedc.txt",
                                      "0,1,2: 0 0 0 1;\n0: 1 63 0 0;\n1: 1 63 0 0;\n2: 1 63 0 0;\n0,1,2: 0 0 1 0;\n");
  // Luma band 6 to 63 comes before band 1 to 5, both lacking the lowest bit; the final scan then
  // refines 1 to 63 across the two bands.
  const std::string highFirst = c.script(
      "highfirst.txt", "0,1,2: 0 0 0 0;\n0: 6 63 0 1;\n0: 1 5 0 1;\n1: 1 63 0 0;\n2: 1 63 0 0;\n0: 1 63 1 0;\n");
  // Full-band scans make a sequential file in which each component has a scan of its own, so one
  // MCU of the picture draws on three places in the file.
  const std::string separate = c.script("separate.txt", "0: 0 63 0 0;\n1: 0 63 0 0;\n2: 0 63 0 0;\n");
  // Mixes both layouts: luma alone, then the two chroma components interleaved in one scan.
  const std::string pair = c.script("pair.txt", "0: 0 63 0 0;\n1,2: 0 63 0 0;\n");
  struct File {
    const char *picture;  // image file
    std::string args;     // cjpeg arguments, or "jpegtran:<file>:<args>"
  } files[] = {
      {"a.ppm", "-quality 75 -sample 2x2"},
      {"b.ppm", "-quality 50 -sample 2x1"},
      {"c.ppm", "-quality 95 -sample 1x1"},
      {"b.ppm", "-quality 85 -sample 1x2"},
      {"c.ppm", "-quality 100 -sample 2x2 -optimize"},
      {"d.ppm", "-quality 60 -sample 2x2"},
      {"e.ppm", "-quality 80 -sample 2x2 -restart 1B"},
      {"e.ppm", "-quality 70 -sample 2x1 -restart 3B"},
      {"g.pgm", "-quality 90 -grayscale"},
      {"g.pgm", "-quality 90 -grayscale -restart 2B"},
      {"a.ppm", "-quality 75 -progressive"},
      {"e.ppm", "-quality 85 -progressive -sample 2x2"},
      {"b.ppm", "-quality 90 -progressive -sample 1x1"},
      {"c.ppm", "-quality 60 -progressive -sample 2x1"},
      {"b.ppm", "-quality 70 -progressive -sample 1x2"},
      {"g.pgm", "-quality 80 -progressive -grayscale"},
      {"e.ppm", "-quality 75 -progressive -restart 1B"},
      {"c.ppm", "-quality 75 -progressive -restart 5B"},
      {"g.pgm", "-quality 75 -progressive -grayscale -restart 3B"},
      {"e.ppm", "-quality 75 -sample 2x2 -scans " + lateDc},
      {"c.ppm", "-quality 75 -sample 2x2 -restart 2B -scans " + highFirst},
      {"e.ppm", "-quality 75 -sample 2x2 -scans " + separate},
      {"b.ppm", "-quality 75 -sample 2x1 -restart 1B -scans " + separate},
      {"c.ppm", "-quality 75 -sample 2x2 -restart 1B -scans " + pair},
  };
  int n = 0;
  for (const File &f : files) {
    // A running number keeps each output file distinct, and the trace below ties it to its
    // arguments.
    const std::string name = "f" + std::to_string(n++) + ".jpg";
    SCOPED_TRACE(name + ": " + f.picture + " " + f.args);
    const std::string out = c.run(name, "cjpeg " + f.args + " '" + c.host.path(f.picture) + "'");
    ASSERT_FALSE(out.empty());
    Bytes jpeg = readAll(out);
    ASSERT_GT(jpeg.size(), 100u);
    // One reference serves all four scales, since scaling changes which coefficients are kept and
    // not their values.
    const RefCoefficients ref = readReference(jpeg);
    for (uint32_t scale = 0; scale < 4; ++scale) {
      std::string where;
      EXPECT_EQ(0, compareWithReference(jpeg, ref, scale, &where)) << "scale 1/" << (1 << scale) << ": " << where;
    }
    // The same coefficients rewritten progressive by jpegtran.
    if (f.args.find("-progressive") == std::string::npos && f.args.find("-scans") == std::string::npos) {
      // jpegtran rearranges the coefficients without loss, so the reference read from the original
      // file still applies. Files already made progressive or with a scan script do not take this
      // step.
      const std::string prog = c.run("p" + name, "jpegtran -progressive '" + out + "'");
      ASSERT_FALSE(prog.empty());
      std::string where;
      EXPECT_EQ(0, compareWithReference(readAll(prog), ref, 0, &where)) << "jpegtran -progressive: " << where;
    }
  }
}

// Skipped MCUs keep every scan in step, refinement history included: the MCUs
// decoded between skipped ones equal the reference at full and reduced scale.
TEST(Coefficients, SkippedMcusKeepEveryScanInStep) {
  if (!haveTools()) GTEST_SKIP() << "cjpeg/jpegtran not installed";
  Corpus c;
  drawImage(c.host.path("k.ppm"), 97, 75, false, 12);
  const std::string separate = c.script("separate.txt", "0: 0 63 0 0;\n1: 0 63 0 0;\n2: 0 63 0 0;\n");
  const std::string args[] = {"-quality 80 -progressive -sample 2x2", "-quality 80 -progressive -sample 2x2 -restart 2B",
                              "-quality 80 -sample 2x2 -restart 1B -scans " + separate, "-quality 80 -sample 2x1"};
  int n = 0;
  for (const std::string &a : args) {
    SCOPED_TRACE(a);
    const std::string out = c.run("k" + std::to_string(n++) + ".jpg", "cjpeg " + a + " '" + c.host.path("k.ppm") + "'");
    ASSERT_FALSE(out.empty());
    const Bytes jpeg = readAll(out);
    const RefCoefficients ref = readReference(jpeg);
    for (uint32_t scale : {0u, 3u}) {
      std::string where;
      // Two of every three MCUs are skipped, with the kept ones shifting from row to row: columns
      // 0, 3, 6 in row 0, then 1, 4 in row 1 and 2, 5 in row 2. So decoding must resume correctly
      // after gaps at differing places.
      EXPECT_EQ(0, compareWithReference(jpeg, ref, scale, &where, [](int mx, int my) { return (2 * mx + my) % 3 != 0; }))
          << "scale 1/" << (1 << scale) << ": " << where;
    }
  }
}

// Sixteen scans (and their sixteen tables) are decoded; a seventeenth does
// not fit the pools.
TEST(Coefficients, SixteenScansAndNoMore) {
  if (!haveTools()) GTEST_SKIP() << "cjpeg/jpegtran not installed";
  Corpus c;
  drawImage(c.host.path("s.pgm"), 48, 32, true, 9);
  std::string scans16 = "0: 0 0 0 0;\n";
  // One DC scan and fourteen scans of a single coefficient make fifteen so far.
  for (int k = 1; k <= 14; ++k) scans16 += "0: " + std::to_string(k) + " " + std::to_string(k) + " 0 0;\n";
  // Copied before the endings differ: one more scan completes sixteen, while splitting 15 to 63
  // into two gives seventeen.
  std::string scans17 = scans16;
  scans16 += "0: 15 63 0 0;\n";
  scans17 += "0: 15 15 0 0;\n0: 16 63 0 0;\n";
  const std::string f16 = c.run("s16.jpg", "cjpeg -grayscale -quality 80 -scans " + c.script("s16.txt", scans16) +
                                               " '" + c.host.path("s.pgm") + "'");
  const std::string f17 = c.run("s17.jpg", "cjpeg -grayscale -quality 80 -scans " + c.script("s17.txt", scans17) +
                                               " '" + c.host.path("s.pgm") + "'");
  ASSERT_FALSE(f16.empty());
  ASSERT_FALSE(f17.empty());
  const Bytes j16 = readAll(f16);
  std::string where;
  EXPECT_EQ(0, compareWithReference(j16, readReference(j16), 0, &where)) << where;
  tavtest::MemDecoder d(readAll(f17));
  // The header step still accepts the seventeen-scan file; the refusal is expected from the next
  // call, which must follow this one. Calling them separately lets the test check each status.
  ASSERT_EQ(0u, tav_qjx_JpegDec_header(&d.dec, &d.mem.head));
  EXPECT_EQ(0x80000008u, tav_qjx_JpegDec_moveToScanHead(&d.dec));
}

// Truncated copies decode up to the damage: with the first DC scan complete
// every DC value is exact up to the bit a missing DC refinement would add; a
// cut baseline file is exact up to the cut.
TEST(Coefficients, TruncatedFiles) {
  if (!haveTools()) GTEST_SKIP() << "cjpeg/jpegtran not installed";
  Corpus c;
  drawImage(c.host.path("t.ppm"), 160, 96, false, 5);
  const std::string prog = c.run("p.jpg", "cjpeg -quality 85 -progressive '" + c.host.path("t.ppm") + "'");
  const std::string base = c.run("b.jpg", "cjpeg -quality 85 -sample 2x2 '" + c.host.path("t.ppm") + "'");
  ASSERT_FALSE(prog.empty());
  ASSERT_FALSE(base.empty());
  const Bytes fullProg = readAll(prog), fullBase = readAll(base);
  const RefCoefficients refProg = readReference(fullProg), refBase = readReference(fullBase);
  // Cuts inside entropy-coded data, and between two scans: inside the table
  // segment before the second scan and inside that scan's header.
  std::vector<size_t> cuts = {fullProg.size() * 3 / 10, fullProg.size() * 55 / 100, fullProg.size() * 8 / 10};
  size_t firstSos = 0;
  while (firstSos + 1 < fullProg.size() && !(fullProg[firstSos] == 0xFF && fullProg[firstSos + 1] == 0xDA)) ++firstSos;
  // Starts past the first scan's marker. Inside entropy-coded data an FF byte is followed by 00 or
  // a restart marker, so this search cannot match there by chance.
  for (size_t i = firstSos + 2; i + 1 < fullProg.size(); ++i) {
    if (fullProg[i] == 0xFF && (fullProg[i + 1] == 0xC4 || fullProg[i + 1] == 0xDA)) {
      // Keeps the marker, its two length bytes and one byte of content, so the segment breaks off
      // just after it starts.
      cuts.push_back(i + 5);
      if (fullProg[i + 1] == 0xDA) break;
    }
  }
  // Three cuts are fixed, so a fourth proves that at least one place between the scans was found.
  ASSERT_GE(cuts.size(), 4u);
  for (size_t length : cuts) {
    SCOPED_TRACE(length);
    const Bytes cut(fullProg.begin(), fullProg.begin() + static_cast<long>(length));
    tavtest::MemDecoder d(cut);
    ASSERT_TRUE(d.open()) << std::hex << d.scanStatus;
    int dcChecked = 0;
    d.eachMcu([&](int mx, int my) {
      for (int k = 0; k < 3; ++k) {
        const tav_qjx_JpegDecComponent &cc = d.dec.components[d.dec.lowestId + k];
        for (int i = 0; i < cc.H * cc.V; ++i) {
          const int bx = mx * cc.H + i % cc.H, by = my * cc.V + i / cc.H;
          if (bx >= refProg.blocksWide[k] || by >= refProg.blocksHigh[k]) continue;
          const int16_t want = refProg.block(k, bx, by)[0], got = d.dec.coefficients[k][i][0];
          // Clearing the lowest bit gives the value before the last refinement: 13 may read as 12,
          // and -5 as -6. A failed ASSERT here leaves only the lambda, so the following MCUs are
          // still visited.
          ASSERT_TRUE(got == want || got == (want & ~1)) << got << " vs " << want << " at " << k << " " << bx << "," << by;
          ++dcChecked;
        }
      }
    });
    // Guards against passing with little compared. With chroma halved both ways the picture has
    // 240 + 60 + 60 = 360 blocks.
    EXPECT_GT(dcChecked, 300);
  }
  {
    const Bytes cut(fullBase.begin(), fullBase.begin() + static_cast<long>(fullBase.size() / 2));
    tavtest::MemDecoder d(cut);
    ASSERT_TRUE(d.open());
    int exactMcus = 0;
    bool failed = false;
    d.eachMcu([&](int mx, int my) {
      // Once the only scan of this file reports a failed read, the flag stays set and this and all
      // later MCUs go uncompared, because their contents are no longer exact.
      if (d.dec.scanPool[0].failsToRead) failed = true;
      if (failed) return;
      for (int k = 0; k < 3; ++k) {
        const tav_qjx_JpegDecComponent &cc = d.dec.components[d.dec.lowestId + k];
        for (int i = 0; i < cc.H * cc.V; ++i) {
          const int bx = mx * cc.H + i % cc.H, by = my * cc.V + i / cc.H;
          // No edge test is needed here: 160 by 96 divides evenly into 16 by 16 MCUs, so there are
          // no padding blocks.
          const int16_t *theirs = refBase.block(k, bx, by);
          for (int z = 0; z < 64; ++z) {
            const int idx = tav_qjx_JpegZigzag[z];
            ASSERT_EQ(theirs[8 * (idx % 8) + idx / 8], d.dec.coefficients[k][i][idx]);
          }
        }
      }
      ++exactMcus;
    });
    // Both checks are needed: the decoder must have noticed the cut, and more than 10 of the 60
    // MCUs must have matched before it.
    EXPECT_TRUE(failed);
    EXPECT_GT(exactMcus, 10);
  }
}

}  // namespace

#else
// Keeps the suite visible as skipped in builds without the library, instead of having it vanish
// from the results.
TEST(Coefficients, NeedsTheReferenceLibrary) { GTEST_SKIP() << "libjpeg-turbo is not available in this build"; }
#endif
