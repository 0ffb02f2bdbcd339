// Fuzzes the JPEG decoder all the way to pixels. The first eight bytes of the
// input choose the output (format, scale, dither, sharpness, tone, how the MCUs
// are read, and where the picture lands in the destination); the rest is the
// stream. Every plane of the destination is its own heap block of exactly the
// size the image size query gives, so that a write past any edge is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "jpeg/base/tav_qjx_image.h"
#include "jpeg/codec/io/tav_qjx_istream_memory.h"
#include "jpeg/codec/decode/tav_qjx_jpeg_dec.h"

namespace {

constexpr size_t kControlBytes = 8;
constexpr int64_t kMaxPixels = 4 << 20;  // larger headers are not decoded

struct Control {
  uint32_t format;     // 0..29
  uint32_t scale;      // 0..3: 1/1 .. 1/8
  int32_t dither;      // 0..255
  uint32_t direct;     // RGB565 dither written by the decoder itself
  uint32_t path;       // 0 read, 1 MCU rows, 2 MCUs with some skipped
  int32_t xOffset, yOffset;
  int32_t dw, dh;      // destination size beyond the placed picture
  int32_t sharpness, tone;
  uint8_t skipMask;
};

Control controlFrom(const uint8_t *b) {
  Control c;
  c.format = b[0] % 30u;
  c.scale = b[1] & 3u;
  c.dither = (b[1] & 4u) ? b[2] : 0;
  c.direct = (b[1] >> 3) & 1u;
  c.path = ((b[1] >> 4) & 3u) % 3u;
  c.xOffset = static_cast<int8_t>(b[3]) / 4;
  c.yOffset = static_cast<int8_t>(b[4]) / 4;
  c.dw = static_cast<int32_t>(b[5] & 15u) - 8;
  c.dh = static_cast<int32_t>(b[5] >> 4) - 8;
  c.sharpness = b[6];
  c.tone = b[7];
  c.skipMask = b[2];
  return c;
}

// The format of the image the decoder writes: dithered RGB565 that the decoder
// does not dither itself comes out as RGB888, for the caller to dither.
uint32_t writtenFormat(const Control &c) { return (c.format == 0 && c.dither > 0 && c.direct == 0) ? 1u : c.format; }

struct Destination {
  tav_qjx_Image image;
  uint8_t *planes[3] = {nullptr, nullptr, nullptr};

  Destination(tav_qjx_Environment *env, int32_t width, int32_t height, uint32_t format) {
    tav_qjx_construct_Image(&image, env);
    const bool planar = format == 23 || format == 25;
    const bool semi = format == 24 || format == 26 || format == 27 || format == 28;
    uint32_t bytes[3] = {0, 0, 0};
    if (planar) {
      bytes[0] = tav_qjx_Image_getSize(width, height, format, TAV_QJX_SIZE_Y_BYTES);
      bytes[1] = tav_qjx_Image_getSize(width, height, format, TAV_QJX_SIZE_U_BYTES);
      bytes[2] = tav_qjx_Image_getSize(width, height, format, TAV_QJX_SIZE_V_BYTES);
    } else if (semi) {
      bytes[0] = tav_qjx_Image_getSize(width, height, format, TAV_QJX_SIZE_Y_BYTES);
      bytes[1] = tav_qjx_Image_getSize(width, height, format, TAV_QJX_SIZE_UV_BYTES);
    } else {
      bytes[0] = tav_qjx_Image_getSize(width, height, format, TAV_QJX_SIZE_TOTAL);
    }
    const int count = planar ? 3 : (semi ? 2 : 1);
    for (int i = 0; i < count; ++i) planes[i] = static_cast<uint8_t *>(malloc(bytes[i]));
    void *pixels = count == 1 ? static_cast<void *>(planes[0]) : static_cast<void *>(planes);
    if (tav_qjx_Image_init(&image, width, height, pixels, format) != 0) abort();
  }
  ~Destination() {
    for (uint8_t *p : planes) free(p);
  }
};

// MCU by MCU as the row reader does it, with some MCUs skipped instead.
void readSkipping(tav_qjx_JpegDec *dec, tav_qjx_Image *image, const Control &c) {
  for (int32_t my = 0; my < dec->mcuRows; ++my) {
    for (int32_t mx = 0; mx < dec->mcuColumns; ++mx) {
      if (mx == 0) tav_qjx_JpegDec_nextMCULine(dec, 0);
      if ((c.skipMask >> ((mx + 3 * my) & 7)) & 1) {
        tav_qjx_JpegDec_skipMCU(dec);
        continue;
      }
      tav_qjx_Rect rect, clear;
      tav_qjx_JpegDec_calcMCURect(dec, &rect, &clear, image, c.xOffset, c.yOffset, mx, my);
      if (dec->clearImage != nullptr && clear.x0 < clear.x1 && clear.y0 < clear.y1) dec->clearImage(image, &clear);
      tav_qjx_JpegDec_decodeMCU(dec, image, &rect);
    }
  }
}

void decode(const Control &c, const uint8_t *stream, size_t size) {
  tav_qjx_Environment env;
  tav_qjx_construct_Environment(&env, nullptr, 0);
  env.ditherAmplitude = c.dither;
  env.sharpness = c.sharpness;
  env.toneParam = c.tone;
  tav_qjx_IStreamMemory mem;
  tav_qjx_construct_IStreamMemory(&mem, &env);
  tav_qjx_IStreamMemory_setMemory(&mem, stream, stream + size);
  tav_qjx_JpegDec dec;
  tav_qjx_construct_JpegDec(&dec, &env);
  if (tav_qjx_JpegDec_init(&dec, 16, 16) == 0) {
    dec.coefficientMode = 0;
    dec.ditherAmplitude = c.dither;
    dec.directOutput = c.direct;
    if (tav_qjx_JpegDec_header(&dec, &mem.head) == 0 && static_cast<int64_t>(dec.width) * dec.height <= kMaxPixels &&
        tav_qjx_JpegDec_moveToScanHead(&dec) == 0 && tav_qjx_JpegDec_begin(&dec, c.format, c.scale, 0) == 0) {
      int32_t w = dec.outputWidth + c.xOffset + c.dw, h = dec.outputHeight + c.yOffset + c.dh;
      w = w < 0 ? 0 : w;
      h = h < 0 ? 0 : h;
      Destination dst(&env, w, h, writtenFormat(c));
      switch (c.path) {
        case 0:
          tav_qjx_JpegDec_read(&dec, &dst.image, c.xOffset, c.yOffset);
          break;
        case 1:
          for (int32_t i = 0; i <= dec.mcuRows; ++i)  // one row more than there are
            tav_qjx_JpegDec_readMCUScanline(&dec, &dst.image, c.xOffset, c.yOffset);
          break;
        default:
          readSkipping(&dec, &dst.image, c);
          break;
      }
    }
    tav_qjx_JpegDec_end(&dec);
  }
  tav_qjx_destruct_JpegDec(&dec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < kControlBytes) return 0;
  const Control c = controlFrom(data);
  const size_t n = size - kControlBytes;
  uint8_t *copy = static_cast<uint8_t *>(malloc(n ? n : 1));
  if (n) std::memcpy(copy, data + kControlBytes, n);
  decode(c, copy, n);
  free(copy);
  return 0;
}
