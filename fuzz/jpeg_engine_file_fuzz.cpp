// Fuzzes the engine's file-input path as the bridge's "...FromFile" calls
// use it: the input named by setInputFile and read through the host's
// create, open, read, seek, close and destroy callbacks (here over the fuzz
// bytes, with reads cut short at a size taken from the input), a header-only
// start for the size, then a decode (with the EXIF modes' getters) or a
// re-encode into memory. The file's bytes are an exactly sized heap copy,
// so that any read past them is caught.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "jpeg/interface/tav_qjx_engine.h"

namespace {

struct File {
  const uint8_t *data = nullptr;
  int64_t size = 0, pos = 0;
  int32_t readCap = 0;  // at most this many bytes per read (0: no cap)
  bool open = false;
  int handles = 0;
};

uint64_t create(void *ctx) {
  ++static_cast<File *>(ctx)->handles;
  return 1;
}
int32_t destroy(void *ctx, uint64_t) {
  --static_cast<File *>(ctx)->handles;
  return 0;
}
int32_t openFile(void *ctx, const char *name, const char *mode, uint64_t, uint64_t) {
  File *f = static_cast<File *>(ctx);
  if (name == nullptr || mode == nullptr || std::strcmp(mode, "rb") != 0) return -1;
  f->open = true;
  f->pos = 0;
  return 0;
}
int32_t closeFile(void *ctx, uint64_t) {
  static_cast<File *>(ctx)->open = false;
  return 0;
}
int32_t readFile(void *ctx, void *buffer, int32_t count, uint64_t) {
  File *f = static_cast<File *>(ctx);
  if (!f->open || count <= 0 || f->pos >= f->size) return 0;
  int64_t n = std::min<int64_t>(count, f->size - f->pos);
  if (f->readCap > 0) n = std::min<int64_t>(n, f->readCap);
  std::memcpy(buffer, f->data + f->pos, size_t(n));
  f->pos += n;
  return int32_t(n);
}
int32_t writeFile(void *, const void *, int32_t, uint64_t) { return 0; }
int32_t seekFile(void *ctx, uint64_t, int32_t position) {
  static_cast<File *>(ctx)->pos = std::max<int32_t>(position, 0);
  return 0;
}
int32_t tellFile(void *ctx, uint64_t) { return int32_t(static_cast<File *>(ctx)->pos); }

JpegEngineCallbacks callbacksOver(File *f) {
  JpegEngineCallbacks cb{};
  cb.hostContext = f;
  cb.create = create;
  cb.destroy = destroy;
  cb.open = openFile;
  cb.close = closeFile;
  cb.read = readFile;
  cb.write = writeFile;
  cb.seek = seekFile;
  cb.tell = tellFile;
  return cb;
}

const char kName[] = "input.jpg";  // passed with its length, the terminator after it

void fileOnce(const uint8_t *data, size_t size) {
  if (size < 4) return;
  const uint8_t c0 = data[size - 1], c1 = data[size - 2], c2 = data[size - 3];
  const size_t body = size - 3;
  uint8_t *bytes = static_cast<uint8_t *>(std::malloc(body));
  std::memcpy(bytes, data, body);
  File file;
  file.data = bytes;
  file.size = int64_t(body);
  file.readCap = (c2 & 0x80) ? 1 + (c2 & 0x3f) : 0;
  JpegEngineCallbacks cb = callbacksOver(&file);
  tavrel_JpegEngineHandle h = nullptr;
  if (tavrel_JpegEngine_initialize(&h, nullptr, 0, &cb) == 0) {
    tavrel_JpegEngine_setMemoryBudget(&h, int64_t(256) << 20);
    // The size first, as the bridge asks for it.
    tavrel_JpegEngine_setFunction(&h, TAVREL_JPEG_ENGINE_FUNCTION_HEADER_ONLY);
    tavrel_JpegEngine_setInputFile(&h, kName, int32_t(sizeof kName - 1));
    tavrel_JpegEngine_start(&h);
    int32_t w = 0, hh = 0;
    tavrel_JpegEngine_getImageSize(&h, &w, &hh);
    tavrel_JpegEngine_stop(&h);
    // Frames declared up to a gigapixel (the decode costs the data that is
    // there and the small output).
    if (int64_t(w) * hh > (int64_t(1) << 30)) {
      tavrel_JpegEngine_finalize(&h);
      std::free(bytes);
      return;
    }
    const bool reencode = (c0 & 3) == 3;
    const uint32_t mode = reencode ? 16u : ((c0 & 1) ? 64u : 1u);
    tavrel_JpegEngine_setFunction(&h, mode);
    tavrel_JpegEngine_setImageFormat(&h, (c0 & 4) ? "YUV420_SEMIPLANAR" : "RGB888");
    const JpegEngineDecodeParam param{c1 % 3, (c1 / 3) % 4, (c1 / 12) % 2, 0, 0, 0};
    tavrel_JpegEngine_setDecodeParam(&h, &param);
    tavrel_JpegEngine_setDivisionNum(&h, c2 % 4);
    tavrel_JpegEngine_setInputFile(&h, kName, int32_t(sizeof kName - 1));
    const int32_t ow = 1 + (c1 % 64), oh = 1 + (c2 % 64);
    std::vector<uint8_t> out(size_t(1) << 16);
    if (reencode) {
      tavrel_JpegEngine_setReencodeOutputSize(&h, ow, oh);
      tavrel_JpegEngine_setOutputData(&h, out.data(), int32_t(out.size()));
    }
    if (tavrel_JpegEngine_start(&h) == 0) {
      const uint16_t *shorts;
      uint32_t count;
      tavrel_JpegEngine_getExifTagUint16(&h, 0, 274, &shorts, &count);
      bool ready = reencode;
      std::vector<uint8_t> pixels;
      if (!reencode) {
        const char *format = (c0 & 4) ? "YUV420_SEMIPLANAR" : "RGB888";
        const uint32_t y = tav_qjx_IF_getImageSizeY(uint32_t(ow), uint32_t(oh), format);
        const uint32_t u = tav_qjx_IF_getImageSizeU(uint32_t(ow), uint32_t(oh), format);
        pixels.assign(tav_qjx_IF_getImageSize(uint32_t(ow), uint32_t(oh), format), 0);
        RawImage raw{uint32_t(ow), uint32_t(oh), pixels.data(), pixels.data() + y, pixels.data() + y + u};
        ready = tavrel_JpegEngine_setOutputImage(&h, &raw) == 0;
      }
      int32_t progress = 0;
      for (int guard = 0; ready && guard < 4096 && tavrel_JpegEngine_process(&h, &progress) == 1; ++guard) {
      }
    }
    tavrel_JpegEngine_stop(&h);
    tavrel_JpegEngine_finalize(&h);
  }
  // Every file handle the engine created it destroyed again.
  if (file.handles != 0) std::abort();
  std::free(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  fileOnce(data, size);
  return 0;
}
