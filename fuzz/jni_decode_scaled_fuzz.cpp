// Fuzzes the viewer's scaled postview decode from memory: the stream's size,
// a display scale and an expected size decide the picture the bridge
// allocates, and the JPEG engine decodes into it. The first 4 bytes choose the
// format (of the bridge's five), the scale (0 to 1, NaN or out of range too),
// the expected size (none, the stream's own, or another) and whether the
// picture is preset by the caller; the rest is the stream, in an exactly sized
// heap block. Streams that declare more than 4 M pixels (read by a JPEG engine
// of the test's own) are skipped: their pixels alone would pass the fuzzer's
// memory limit. A decoded
// picture must be of the size the scale gives, or of the stream's own size
// when the expected size differs (the scale then reads 1).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "jni/tav_jni_jpeg.h"
#include "jpeg/interface/tav_qjx_engine.h"

namespace {

// The stream's size as the JPEG engine reads its header, or false.
bool frameSize(const uint8_t* b, size_t n, uint32_t* w, uint32_t* h) {
  const uint32_t bytes = tavrel_JpegEngine_getBufferSize("RGB888", 8192, 8192, 8192, 8192,
                                                         TAVREL_JPEG_ENGINE_FUNCTION_DECODE);
  void* work = malloc(bytes);
  JpegEngineCallbacks table{};
  tav_jni_hostTable(&table, nullptr);
  tavrel_JpegEngineHandle e = nullptr;
  int32_t iw = 0, ih = 0;
  bool ok = tavrel_JpegEngine_initialize(&e, work, bytes, &table) == 0;
  if (ok) {
    ok = tavrel_JpegEngine_setImageFormat(&e, "RGB888") == 0 &&
         tavrel_JpegEngine_setFunction(&e, TAVREL_JPEG_ENGINE_FUNCTION_DECODE) == 0 &&
         tavrel_JpegEngine_setInputData(&e, b, static_cast<int32_t>(n)) == 0;
    const bool started = ok && tavrel_JpegEngine_start(&e) == 0;
    ok = started && tavrel_JpegEngine_getImageSize(&e, &iw, &ih) == 0;
    tavrel_JpegEngine_stop(&e);
    tavrel_JpegEngine_finalize(&e);
  }
  free(work);
  *w = static_cast<uint32_t>(iw), *h = static_cast<uint32_t>(ih);
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 1 << 16) return 0;
  static const char* const kFormats[] = {"YUV420_SEMIPLANAR", "YVU420_SEMIPLANAR", "YUV422_YUYV", "YUV444_YUV",
                                         "RGB888"};
  const char* format = kFormats[data[0] % 5];
  const uint8_t s = data[1], e = data[2], preset = data[3];
  data += 4, size -= 4;
  uint32_t w = 0, h = 0;
  const bool sized = frameSize(data, size, &w, &h);
  if (sized && static_cast<uint64_t>(w) * h > (4u << 20)) return 0;
  uint8_t* stream = static_cast<uint8_t*>(malloc(size ? size : 1));
  if (size) std::memcpy(stream, data, size);
  const tav_JniDataRecord in{stream, static_cast<int32_t>(size)};
  double scale = s == 255 ? std::numeric_limits<double>::quiet_NaN() : s == 254 ? 3.0 : s / 253.0;
  int32_t ew = 0, eh = 0;
  if (e % 3 == 1) ew = static_cast<int32_t>(w), eh = static_cast<int32_t>(h);
  if (e % 3 == 2) ew = e, eh = e / 2 + 1;
  RawImage picture{};
  uint8_t* mine = nullptr;
  if (preset & 1) {
    // The caller's picture: the stream is decoded at its size.
    const int32_t pw = 2 + (preset >> 1) % 64, ph = 2 + (preset >> 4) % 16;
    const int32_t id = tav_jni_getImageFormatId(format);
    mine = static_cast<uint8_t*>(malloc(tav_jni::pictureBytes(pw, ph, id)));
    tav_jni::wrap(&picture, mine, pw, ph, id);
  }
  const double asked = scale;
  const uint32_t st = jpegEngine_decodeImageScaled(&picture, format, nullptr, &in, &scale, ew, eh);
  free(stream);
  bool bad = false;
  if (st == 0 && !(preset & 1) && sized) {
    const bool stored = ew >= 1 && eh > 0 && (static_cast<uint32_t>(ew) != w || static_cast<uint32_t>(eh) != h);
    if (stored) {
      bad = scale != 1.0 || picture.width != w || picture.height != h;
    } else {
      const double k = (asked > 0.0 && asked <= 1.0) ? asked : 1.0;
      bad = picture.width != static_cast<uint32_t>(static_cast<int32_t>(w * k + 0.5)) ||
            picture.height != static_cast<uint32_t>(static_cast<int32_t>(h * k + 0.5));
    }
  }
  if (preset & 1)
    free(mine);
  else
    free(picture.plane0);
  if (bad) std::abort();
  return 0;
}
