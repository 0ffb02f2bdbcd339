// Fuzzes the whole JPEG decoder: header and tables, opening every scan, and
// decoding MCU by MCU into coefficient images or into an exactly sized image
// of a pixel format, at a scale and rotation taken from the input's length.
// The stream is an exactly sized heap copy, so that any read past it is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "jpeg/base/tav_qjx_image.h"
#include "jpeg/codec/io/tav_qjx_istream_memory.h"
#include "jpeg/codec/decode/tav_qjx_jpeg_dec.h"

namespace {

// Image format codes, picked by (size / 128) % 8, so the list must keep eight entries.
const uint32_t kFormats[8] = {1, 0, 8, 15, 23, 25, 26, 29};

// Begins the decoder again in a real pixel format with rotation 0, then reads into an image of
// exactly the size that this begin reports. The offset goes in as x and negated as y, so the two
// axes shift opposite ways.
void decodePixels(tav_qjx_JpegDec *dec, tav_qjx_Environment *env, uint32_t format, uint32_t scale, int32_t offset) {
  if (tav_qjx_JpegDec_begin(dec, format, scale, 0) != 0) return;
  tav_qjx_Image image;
  tav_qjx_construct_Image(&image, env);
  if (tav_qjx_Image_init(&image, dec->outputWidth, dec->outputHeight, nullptr, format) == 0)
    tav_qjx_JpegDec_read(dec, &image, offset, -offset);
  tav_qjx_Image_init(&image, 0, 0, nullptr, TAV_QJX_NONE);
}

// Every choice comes from the input's length: 177 bytes give scale 1, rotation 0, coefficientMode
// 1 and the pixel branch with no dithering, format kFormats[1] and offset -1.
void decodeOnce(const uint8_t *data, size_t size, bool skipping) {
  tav_qjx_Environment env;
  tav_qjx_construct_Environment(&env, nullptr, 0);
  tav_qjx_IStreamMemory mem;
  tav_qjx_construct_IStreamMemory(&mem, &env);
  tav_qjx_IStreamMemory_setMemory(&mem, data, data + size);
  tav_qjx_JpegDec dec;
  tav_qjx_construct_JpegDec(&dec, &env);
  if (tav_qjx_JpegDec_init(&dec, 16, 16) == 0) {
    dec.coefficientMode = (size & 16) ? 1u : 0u;
    const uint32_t scale = size % 4, rotation = (size / 4) % 4;
    // The product is widened to 64 bits before the test; the limit of 4096 MCUs bounds the work
    // and keeps the int32_t product in the skipping loop from overflowing.
    if (tav_qjx_JpegDec_header(&dec, &mem.head) == 0 && tav_qjx_JpegDec_moveToScanHead(&dec) == 0 &&
        tav_qjx_JpegDec_begin(&dec, 255, skipping ? 0 : scale, rotation) == 0 &&
        static_cast<int64_t>(dec.mcuColumns) * dec.mcuRows <= 4096) {
      if (!skipping && (size & 32)) {
        dec.ditherAmplitude = (size & 64) ? 16 : 0;
        dec.directOutput = 1;
        decodePixels(&dec, &env, kFormats[(size / 128) % 8], scale, static_cast<int32_t>(size % 7) - 3);
      } else if (skipping) {
        // The decoder's own mcuColumn, not i, tells when a new MCU line has to be opened before
        // the skip.
        for (int32_t i = 0; i < dec.mcuColumns * dec.mcuRows; ++i) {
          if (dec.mcuColumn == 0) tav_qjx_JpegDec_nextMCULine(&dec, 0);
          tav_qjx_JpegDec_skipMCU(&dec);
        }
      } else {
        const int32_t nc = dec.outputWidth / dec.outputMcuWidth, nr = dec.outputHeight / dec.outputMcuHeight;
        tav_qjx_Image images[3];
        for (int k = 0; k < 3; ++k) {
          tav_qjx_construct_Image(&images[k], &env);
          // The mask keeps the index within 0 to 3: a lowestId of 3 picks components 3, 0 and 1.
          const tav_qjx_JpegDecComponent &c = dec.components[(dec.lowestId + k) & 3];
          // Size in blocks, with the axes swapped for odd rotations: H 2, V 1, nc 3 and nr 4 give
          // 6 x 4, or 4 x 6 when turned.
          int32_t w = (rotation & 1) ? c.V * nr : c.H * nc, h = (rotation & 1) ? c.H * nc : c.V * nr;
          if (w < 1) w = 1;
          if (h < 1) h = 1;
          // Each block takes 64 int32 values side by side, so one image row holds one row of
          // blocks.
          tav_qjx_Image_init(&images[k], 64 * w, h, nullptr, TAV_QJX_INT32);
        }
        tav_qjx_JpegDec_readDCTCoeff(&dec, images, 0, 0);
        for (auto &im : images) tav_qjx_Image_init(&im, 0, 0, nullptr, TAV_QJX_NONE);
      }
    }
    tav_qjx_JpegDec_end(&dec);
  }
  tav_qjx_destruct_JpegDec(&dec);
}

}  // namespace

// Both passes share one copy; malloc gets at least 1 byte, so empty input still has a block of its
// own.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  uint8_t *copy = static_cast<uint8_t *>(malloc(size ? size : 1));
  if (size) std::memcpy(copy, data, size);
  decodeOnce(copy, size, false);
  decodeOnce(copy, size, true);
  free(copy);
  return 0;
}
