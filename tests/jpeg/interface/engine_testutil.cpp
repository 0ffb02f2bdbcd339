/*
 * Makes test pictures, turns them into JPEG files with external tools, runs the engine over the
 * bytes and scores the outcome. A generated picture goes out as a PNM file, through cjpeg into
 * JPEG bytes, and then back through djpeg or into decodeMemory(), whose output has the same
 * Picture shape, so compare() can take either side. The tools exchange data through files in one
 * shared folder, so a reused name overwrites the earlier file. A failed tool or index build gives
 * empty bytes or a 0 x 0 picture instead of a test failure, so callers have to check.
 */
#include "engine_testutil.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "jpeg/codec/decoder_testutil.h"
#include "jpeg/codec/io/tav_qjx_ostream_memory.h"
#include "support/tool_testutil.h"

namespace tavtest {

Engine::Engine(bool withCallbacks) {
  tav_qjx_Environment env;
  tav_qjx_construct_Environment(&env, nullptr, 0);
  host.install(&env);
  callbacks = env.callbacks;
  // The engine gets a pointer to the member, not to the local env, so the callback table lives as
  // long as the context. The status is kept rather than asserted so that a test can examine a
  // failed initialisation.
  initStatus = tavrel_JpegEngine_initialize(&h, nullptr, 0, withCallbacks ? &callbacks : nullptr);
}

Engine::~Engine() {
  if (h != nullptr) {
    tavrel_JpegEngine_stop(&h);
    tavrel_JpegEngine_finalize(&h);
  }
}

bool haveTools() {
#if defined(__aarch64__)
  return false;
#else
  return access("/usr/bin/cjpeg", X_OK) == 0 && access("/usr/bin/djpeg", X_OK) == 0 &&
         access("/usr/bin/jpegtran", X_OK) == 0;
#endif
}

bool haveExiftool() {
#if defined(__aarch64__)
  return false;
#else
  // The shell's exit status is nonzero when the program does not exist, so absence and failure
  // both read as false.
  return std::system("exiftool -ver > /dev/null 2>&1") == 0;
#endif
}

std::string toolPath(const std::string &name) { return toolDir() + "/" + name; }

// The redirect is appended to the text, so in a pipeline or list it silences just the last
// command.
bool runCommand(const std::string &cmd) { return std::system((cmd + " 2>/dev/null").c_str()) == 0; }

Picture readPnm(const std::string &path) {
  Picture p;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxv = 0;
  in >> magic >> p.w >> p.h >> maxv;
  // Extraction stops in front of the single whitespace byte that ends the header. Without this
  // get() that byte would become the first sample and shift all the others by one.
  in.get();
  p.channels = magic == "P6" ? 3 : 1;
  // For a file that cannot be opened w and h keep their 0, so the data is empty, which compare()
  // counts as a mismatch.
  p.data.resize(size_t(p.w) * size_t(p.h) * size_t(p.channels));
  in.read(reinterpret_cast<char *>(p.data.data()), std::streamsize(p.data.size()));
  return p;
}

void writePnm(const std::string &path, const Picture &p) {
  std::ofstream out(path, std::ios::binary);
  out << (p.channels == 3 ? "P6\n" : "P5\n") << p.w << " " << p.h << "\n255\n";
  out.write(reinterpret_cast<const char *>(p.data.data()), std::streamsize(p.data.size()));
}

Picture quadrants(int w, int h, int channels) {
  static const uint8_t colours[4][3] = {{200, 40, 30}, {40, 180, 60}, {30, 50, 190}, {128, 128, 128}};
  static const uint8_t greys[4] = {40, 100, 170, 230};
  Picture p{w, h, channels, Bytes(size_t(w) * size_t(h) * size_t(channels))};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Bit 1 is the lower half and bit 0 the right half. With an odd size the middle line belongs
      // to the lower or right side: for w = 5, x = 2 is already right.
      const int q = (y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0);
      for (int c = 0; c < channels; ++c) p.at(x, y)[c] = channels == 1 ? greys[q] : colours[q][c];
    }
  return p;
}

Picture photo(int w, int h, uint32_t seed) {
  // The raw generator output is used because the standard fixes its sequence, while the library
  // distributions may differ between implementations. A seed therefore gives the same picture
  // everywhere, as long as the loop order stays.
  std::mt19937 rng(seed);
  Picture p{w, h, 3, Bytes(size_t(w) * size_t(h) * 3)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double shade = 40 * std::sin(x * 0.031 + y * 0.017) + 30 * std::cos(y * 0.043 - x * 0.011);
      const int edge = ((x / 41 + y / 29) & 1) ? 35 : -35;
      const int base[3] = {120, 130, 110};
      for (int c = 0; c < 3; ++c) {
        const double v = base[c] + shade * (c == 1 ? -0.7 : 1.0) + edge * (c == 2 ? 0.8 : 1.0) + double(rng() % 9);
        // With these constants the red value stays within 15 to 233 and the others inside similar
        // limits, so the clamp matters only if they are changed; a cast of an out-of-range double
        // would be undefined.
        p.at(x, y)[c] = uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
    }
  return p;
}

Bytes cjpeg(const Picture &p, const std::string &args, const std::string &name) {
  const std::string pnm = toolPath(name + (p.channels == 3 ? ".ppm" : ".pgm")), jpg = toolPath(name);
  writePnm(pnm, p);
  const bool ok = runCommand("cjpeg " + args + " -outfile '" + jpg + "' '" + pnm + "'");
  std::remove(pnm.c_str());  // the folder outlives the test program
  return ok ? readToolFile(jpg) : Bytes{};
}

Picture djpeg(const std::string &jpegPath, const std::string &extra) {
  const std::string out = jpegPath + ".out.pnm";
  if (!runCommand("djpeg -dct fast -nosmooth " + extra + " -outfile '" + out + "' '" + jpegPath + "'")) return {};
  return readPnm(out);
}

DecodeRun decodeMemory(const Bytes &jpeg, const DecodeSetup &s, Engine *given) {
  Engine local;
  Engine &e = given != nullptr ? *given : local;
  DecodeRun r;
  // All settings and the input go in before start, which reads the frame's size. The output image
  // can follow only afterwards, because its buffer is sized from that result.
  tavrel_JpegEngine_setFunction(&e.h, s.mode);
  tavrel_JpegEngine_setImageFormat(&e.h, s.format);
  tavrel_JpegEngine_setDecodeParam(&e.h, &s.param);
  tavrel_JpegEngine_setDivisionNum(&e.h, s.division);
  tavrel_JpegEngine_setTargetRect(&e.h, s.targetRect);
  tavrel_JpegEngine_setInputData(&e.h, jpeg.data(), int32_t(jpeg.size()));
  if (s.map != nullptr) tavrel_JpegEngine_setInputMapData(&e.h, s.map->data(), int32_t(s.map->size()));
  r.startStatus = tavrel_JpegEngine_start(&e.h);
  tavrel_JpegEngine_getImageSize(&e.h, &r.width, &r.height);
  const bool turned = (s.param.rotation & 1) != 0;
  r.out.w = s.outWidth > 0 ? s.outWidth : (turned ? r.height : r.width);
  r.out.h = s.outHeight > 0 ? s.outHeight : (turned ? r.width : r.height);
  // Packed formats fill one plane; planar and semiplanar ones follow each
  // other in the block (channels 0: at() does not apply).
  const uint32_t w = uint32_t(r.out.w), h = uint32_t(r.out.h);
  const uint32_t total = tav_qjx_IF_getImageSize(w, h, s.format), y = tav_qjx_IF_getImageSizeY(w, h, s.format);
  const uint32_t u = tav_qjx_IF_getImageSizeU(w, h, s.format);
  const bool packed = y == 0 || y == total;
  // RGB888 at 4 x 2 gives 24 / 8 = 3. The w * h test avoids a division by zero when no frame size
  // was found.
  r.out.channels = packed && w * h > 0 ? int(total / (w * h)) : 0;
  r.out.data.assign(total, 0);
  uint8_t *base = r.out.data.data();
  RawImage raw{w, h, base, packed ? nullptr : base + y, packed ? nullptr : base + y + u};
  tavrel_JpegEngine_setOutputImage(&e.h, &raw);
  // Status 1 asks for another call. The bound ends the test even if the engine never stops asking.
  for (int guard = 0; guard < 100000; ++guard) {
    int32_t progress = -1;
    r.lastStatus = tavrel_JpegEngine_process(&e.h, &progress);
    r.progress.push_back(progress);
    if (r.lastStatus != 1) break;
  }
  tavrel_JpegEngine_stop(&e.h);
  return r;
}

Bytes buildIndex(const Bytes &jpeg) {
  MemDecoder md(jpeg, 0);
  tav_qjx_JpegMap map;
  tav_qjx_construct_JpegMap(&map, nullptr);
  // The stream writes through raw pointers into this 4 MiB block, so the vector must not be
  // resized until the stream is destructed.
  Bytes out(1 << 22);
  tav_qjx_OStreamMemory os;
  tav_qjx_construct_OStreamMemory(&os, nullptr);
  tav_qjx_OStreamMemory_setMemory(&os, out.data(), out.data() + out.size());
  os.head.open(&os, "index");
  // The && chain keeps the order and stops at the first step that fails: the map is attached
  // before the header is parsed, and written only after the whole picture has been read, with no
  // pixel destination.
  bool ok = tav_qjx_JpegDec_setMode(&md.dec, 3, &map, 4) == 0 && tav_qjx_JpegDec_header(&md.dec, &md.mem.head) == 0 &&
            tav_qjx_JpegDec_moveToScanHead(&md.dec) == 0 && tav_qjx_JpegDec_begin(&md.dec, TAV_QJX_RGB888, 0, 0) == 0 &&
            tav_qjx_JpegDec_read(&md.dec, nullptr, 0, 0) == 0 && tav_qjx_JpegMap_write(&map, &os.head) == 0;
  const size_t n = ok ? size_t(os.current - os.begin) : 0;
  tav_qjx_destruct_OStreamMemory(&os);
  tav_qjx_destruct_JpegMap(&map);
  out.resize(n);
  return out;
}

Diff compare(const Picture &a, const Picture &b) {
  Diff d;
  if (a.w != b.w || a.h != b.h || a.channels != b.channels || a.data.empty()) {
    // 256 is one more than any two bytes can differ, so every tolerance rejects it.
    d.maxDiff = 256;
    return d;
  }
  double se = 0;
  for (size_t i = 0; i < a.data.size(); ++i) {
    const int diff = std::abs(int(a.data[i]) - int(b.data[i]));
    d.maxDiff = diff > d.maxDiff ? diff : d.maxDiff;
    se += double(diff) * diff;
  }
  const double mse = se / double(a.data.size());
  // Identical pictures would divide by zero, so 99 stands for them. A difference of 1 in every
  // sample gives about 48.1 dB.
  d.psnr = mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
  return d;
}

Picture rotate90(const Picture &p) {
  Picture r{p.h, p.w, p.channels, Bytes(p.data.size())};
  // In a 3 x 2 picture the lower-left pixel (0, 1) moves to (0, 0) and the upper-left one to (1,
  // 0).
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x)
      for (int c = 0; c < p.channels; ++c) r.at(p.h - 1 - y, x)[c] = p.at(x, y)[c];
  return r;
}

}  // namespace tavtest
