// Fuzzes the exported decode calls of the JPEG engine on hostile input: a
// memory block decoded in one of the decode modes (with the EXIF getters and
// the application-segment reads in between), at a scale, rotation, crop and
// division number taken from the input's last bytes, into an exactly sized
// output of one of the pixel-format families. In the index modes the block's
// tail serves as the JPM1 index. Every block is an exactly sized heap copy,
// so that any read past it is caught.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "jpeg/interface/tav_qjx_engine.h"

namespace {

const uint32_t kModes[6] = {1, 4, 64, 256, 0x80000001u, 1};
const char *const kFormats[8] = {"RGB888",        "RGB565",  "RGBA8888", "YUV422_YUYV", "YUV420_SEMIPLANAR",
                                 "YUV420_PLANAR", "BGR888", "YVU422_SEMIPLANAR"};

uint8_t *copyOf(const uint8_t *data, size_t n) {
  uint8_t *p = static_cast<uint8_t *>(std::malloc(n ? n : 1));
  if (n) std::memcpy(p, data, n);
  return p;
}

void queries(tavrel_JpegEngineHandle *h, uint8_t control) {
  int32_t counts[16];
  tavrel_JpegEngine_getAppSegmentInfo(h, counts);
  uint8_t buffer[96];
  for (int32_t n = 0; n < 16; ++n) {
    int32_t size = int32_t(sizeof buffer);
    tavrel_JpegEngine_getAppSegmentPartial(h, n, control & 1, buffer, &size, control >> 3);
  }
  const uint16_t *shorts;
  const uint32_t *longs;
  const char *text;
  const double *doubles;
  uint32_t count, order;
  for (uint32_t ifd = 0; ifd < 5; ++ifd) {
    tavrel_JpegEngine_getExifTagUint16(h, ifd, 274, &shorts, &count);
    tavrel_JpegEngine_getExifTagUrational(h, ifd, 2, &longs, &count);
    tavrel_JpegEngine_getExifTagAscii(h, ifd, 271, &text, &count);
    tavrel_JpegEngine_getExifTagDouble(h, ifd, 0xd005, &doubles, &count);
  }
  tavrel_JpegEngine_getTiffEndian(h, &order);
}

void decodeOnce(const uint8_t *data, size_t size) {
  if (size < 4) return;
  const uint8_t c0 = data[size - 1], c1 = data[size - 2], c2 = data[size - 3];
  const size_t body = size - 3;
  const uint32_t mode = kModes[c0 % 6];
  const bool mapped = mode == 4 || mode == 256;
  // The index modes take the last (c2 + 1) x 4 bytes of the body as the index.
  const size_t mapBytes = mapped ? std::min(body / 2, size_t(c2 + 1) * 4) : 0;
  uint8_t *jpeg = copyOf(data, body - mapBytes);
  uint8_t *map = mapped ? copyOf(data + body - mapBytes, mapBytes) : nullptr;

  tavrel_JpegEngineHandle h = nullptr;
  if (tavrel_JpegEngine_initialize(&h, nullptr, 0, nullptr) == 0) {
    const char *format = kFormats[(c0 / 6) % 8];
    tavrel_JpegEngine_setFunction(&h, mode);
    tavrel_JpegEngine_setMemoryBudget(&h, int64_t(256) << 20);
    tavrel_JpegEngine_setImageFormat(&h, format);
    const JpegEngineDecodeParam param{c1 % 3, (c1 / 3) % 4, (c1 / 12) % 2, (c1 & 0x80) ? 24 : 0, c2 & 0x3F, c2 >> 2};
    tavrel_JpegEngine_setDecodeParam(&h, &param);
    tavrel_JpegEngine_setDivisionNum(&h, c2 % 5);
    if (c1 & 0x40) {
      const int32_t rect[4] = {c2 % 9, c2 % 7, 8 + c2 % 40, 8 + c2 % 33};
      tavrel_JpegEngine_setTargetRect(&h, rect);
    }
    tavrel_JpegEngine_setInputData(&h, jpeg, int32_t(body - mapBytes));
    if (mapped) tavrel_JpegEngine_setInputMapData(&h, map, int32_t(mapBytes));
    tavrel_JpegEngine_start(&h);
    queries(&h, c2);
    int32_t w = 0, hh = 0;
    tavrel_JpegEngine_getImageSize(&h, &w, &hh);
    // Small outputs of frames declared up to a gigapixel: the decode costs
    // the data that is there and the output.
    if (w > 0 && hh > 0 && int64_t(w) * hh <= (int64_t(1) << 30)) {
      const int32_t ow = 1 + (c1 & 1 ? w : (w + 7) / 8) % 96, oh = 1 + (c2 & 1 ? hh : (hh + 7) / 8) % 96;
      int32_t fw, fh, fx, fy;
      tavrel_JpegEngine_getFitSize(&h, ow, oh, &fw, &fh, &fx, &fy);
      const uint32_t y = tav_qjx_IF_getImageSizeY(uint32_t(ow), uint32_t(oh), format);
      const uint32_t u = tav_qjx_IF_getImageSizeU(uint32_t(ow), uint32_t(oh), format);
      const uint32_t all = tav_qjx_IF_getImageSize(uint32_t(ow), uint32_t(oh), format);
      std::vector<uint8_t> pixels(all ? all : 1);
      RawImage raw{uint32_t(ow), uint32_t(oh), pixels.data(), pixels.data() + y, pixels.data() + y + u};
      if (tavrel_JpegEngine_setOutputImage(&h, &raw) == 0) {
        int32_t progress = 0;
        for (int guard = 0; guard < 4096 && tavrel_JpegEngine_process(&h, &progress) == 1; ++guard) {
        }
      }
    }
    tavrel_JpegEngine_stop(&h);
    tavrel_JpegEngine_finalize(&h);
  }
  std::free(map);
  std::free(jpeg);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  decodeOnce(data, size);
  return 0;
}
