// Fuzzes the bridge's measuring of Java arrays against the pictures it wraps
// them as: the byte count of a w x h picture of one of its five formats
// (pictureBytes) and the test whether an array of some length holds it
// (arrayHolds), as the pure functions every native method uses.
//
// The count is compared with one written here from the layouts (luma of even
// sides and half as much interleaved chroma for the 4:2:0 formats, rows of
// whole YUYV pixel pairs, three bytes a pixel otherwise), in 64 bits; the
// test must hold exactly the arrays at least that long. For small pictures an
// array that passes is then read whole by the JPEG engine's scalers from an
// exactly sized heap block, so that a count too small for what they read is
// caught too.
//
// Input: byte 0 the mode (bit 0: raw 32-bit sizes, else small ones) and the
// format id (bits 1..3, 0 to 7: ids outside 1..5 measure nothing), then width,
// height and the length change as little-endian 32-bit values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "jni/tav_jni_object.h"
#include "jpeg/interface/tav_image_converter_call.h"

namespace {

int32_t le32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

uint64_t reference(int64_t w, int64_t h, int32_t id) {
  if (w < 0 || h < 0) return 0;
  const uint64_t ew = static_cast<uint64_t>(w + (w & 1)), eh = static_cast<uint64_t>(h + (h & 1));
  switch (id) {
    case 1:
    case 2:
      return ew * eh + ew * eh / 2;
    case 3:
      return 2 * ew * static_cast<uint64_t>(h);
    case 4:
    case 5:
      return 3 * static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
    default:
      return 0;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 13) return 0;
  const bool raw = data[0] & 1;
  const int32_t id = (data[0] >> 1) & 7;
  int32_t w = le32(data + 1), h = le32(data + 5);
  const int32_t change = le32(data + 9);
  if (!raw) w = (w & 0xFF) + 1, h = (h & 0x7F) + 1;
  const uint64_t need = tav_jni::pictureBytes(w, h, id);
  const uint64_t ref = reference(w, h, id);
  if (need != ref) std::abort();
  // Arrays around the count (small sizes) or of any length (raw sizes).
  const int64_t length = raw ? change : static_cast<int64_t>(ref) + change % 9;
  const bool held = tav_jni::arrayHolds(length, need);
  if (held != (ref != 0 && length >= 0 && static_cast<uint64_t>(length) >= ref)) std::abort();
  if (!held || length > (1 << 20)) return 0;
  // The array as a picture, read whole by a scaler into a copy of its size.
  const char* name = tav_jni_formatName(id);
  auto* src = static_cast<uint8_t*>(malloc(static_cast<size_t>(length)));
  auto* dst = static_cast<uint8_t*>(malloc(static_cast<size_t>(need)));
  for (int64_t i = 0; i < length; ++i) src[i] = static_cast<uint8_t>(i * 7);
  RawImage s, d;
  tav_jni::wrap(&s, src, w, h, id);
  tav_jni::wrap(&d, dst, w, h, id);
  const int32_t rect[4] = {0, 0, w, h};
  if (id == 3)
    tavrel_Resizer_resize(&d, &s, name);  // the converter has no YUYV source
  else
    tavrel_ImageConverter_convert(&d, &s, name, name, rect, rect, 0, 0, 0, nullptr);
  free(src);
  free(dst);
  return 0;
}
