// Fuzzes the engine's rewriting modes on hostile input: a memory block
// turned losslessly or re-encoded (cropped, scaled, turned, with an optional
// target size) into an output block, with the rotation, scaling, output size
// and division number taken from the input's last bytes. The input is an
// exactly sized heap copy, so that any read past it is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "jpeg/interface/tav_qjx_engine.h"

namespace {

// The frame size from a header-only start; 0 x 0 when the header fails.
void frameSize(const uint8_t *jpeg, size_t n, int32_t *w, int32_t *h) {
  *w = *h = 0;
  tavrel_JpegEngineHandle e = nullptr;
  if (tavrel_JpegEngine_initialize(&e, nullptr, 0, nullptr) != 0) return;
  tavrel_JpegEngine_setFunction(&e, TAVREL_JPEG_ENGINE_FUNCTION_HEADER_ONLY);
  tavrel_JpegEngine_setInputData(&e, jpeg, int32_t(n));
  tavrel_JpegEngine_start(&e);
  tavrel_JpegEngine_getImageSize(&e, w, h);
  tavrel_JpegEngine_stop(&e);
  tavrel_JpegEngine_finalize(&e);
}

void rewriteOnce(const uint8_t *data, size_t size) {
  if (size < 6) return;
  const uint8_t c0 = data[size - 1], c1 = data[size - 2], c2 = data[size - 3], c3 = data[size - 4];
  const size_t body = size - 4;
  uint8_t *jpeg = static_cast<uint8_t *>(std::malloc(body));
  std::memcpy(jpeg, data, body);
  const bool transform = (c0 & 1) != 0;
  // Declared frames of any size for a plain re-encode, which costs the data
  // that is there and its small output; up to a gigapixel for a lossless turn
  // (the memory budget refuses coefficients that would not fit) and for a
  // target size, whose quality search decodes tiles of grey blocks.
  int32_t fw = 0, fh = 0;
  frameSize(jpeg, body, &fw, &fh);
  const bool target = (c3 & 1) != 0;
  const int64_t pixels = int64_t(fw) * fh;
  if (pixels > (int64_t(1) << 30) && (transform || target)) {
    std::free(jpeg);
    return;
  }
  tavrel_JpegEngineHandle h = nullptr;
  if (tavrel_JpegEngine_initialize(&h, nullptr, 0, nullptr) != 0) {
    std::free(jpeg);
    return;
  }
  tavrel_JpegEngine_setMemoryBudget(&h, int64_t(256) << 20);
  tavrel_JpegEngine_setFunction(&h, transform ? TAVREL_JPEG_ENGINE_FUNCTION_TRANSFORM
                                              : TAVREL_JPEG_ENGINE_FUNCTION_REENCODE);
  const JpegEngineDecodeParam dp{(c0 >> 1) % 3, (c0 >> 3) & 3, (c0 >> 5) & 1, 0, 0, 0};
  tavrel_JpegEngine_setDecodeParam(&h, &dp);
  const JpegEngineEncodeParam ep{c1 & 1 ? 16 : 8, c1 & 2 ? 16 : 8, c1 & 4 ? 1 : 3, 1 + (c1 >> 3) * 8,
                                 target ? int32_t(c3) * 64 : 0};
  tavrel_JpegEngine_setEncodeParam(&h, &ep);
  if (!transform) tavrel_JpegEngine_setReencodeOutputSize(&h, 1 + (c2 & 0x3f), 1 + (c2 >> 2));
  if (c3 & 2) {
    const int32_t rect[4] = {c2 & 15, c2 >> 4, 8 + (c3 >> 2), 8 + (c3 >> 3)};
    tavrel_JpegEngine_setTargetRect(&h, rect);
  }
  tavrel_JpegEngine_setDivisionNum(&h, c2 & 7);
  tavrel_JpegEngine_setInputData(&h, jpeg, int32_t(body));
  std::vector<uint8_t> out(size_t(64) << (c3 >> 5 & 7));
  tavrel_JpegEngine_setOutputData(&h, out.data(), int32_t(out.size()));
  if (tavrel_JpegEngine_start(&h) == 0) {
    int32_t progress = 0;
    for (int i = 0; i < 400 && tavrel_JpegEngine_process(&h, &progress) == 1; ++i) {
    }
  }
  tavrel_JpegEngine_stop(&h);
  tavrel_JpegEngine_finalize(&h);
  std::free(jpeg);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  rewriteOnce(data, size);
  return 0;
}
