// Fuzzes the bridge's content sniffing (the byte scan that tells a panorama of
// ours, by its marked APP9, or one with a GPano XMP packet from a JPEG header)
// on an exactly sized heap copy, so that any read past the bytes is caught.
// The answer must be 0, 1 or 2, and 1 or 2 only when the bytes hold the mark
// or the namespace that the answer names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "jni/tav_jni_jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  uint8_t* bytes = static_cast<uint8_t*>(calloc(size ? size : 1, 1));
  if (size) std::memcpy(bytes, data, size);
  int32_t type = -1;
  getContentType(bytes, static_cast<int64_t>(size), &type);
  const std::string_view all(reinterpret_cast<const char*>(bytes), size);
  const bool marked = all.find("KVXR") != std::string_view::npos;
  const bool gpano = all.find("http://ns.google.com/photos/1.0/panorama/") != std::string_view::npos;
  free(bytes);
  if (type < 0 || type > 2 || (type == 1 && !marked) || (type == 2 && !gpano)) std::abort();
  return 0;
}
