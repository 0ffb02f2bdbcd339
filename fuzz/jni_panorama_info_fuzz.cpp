// Fuzzes the bridge's reading of a JPEG's panorama metadata from memory: the
// JPEG engine opens the stream, the bridge copies the first APP9 segment and
// the first APP1 that holds the GPano namespace into the native object's
// buffers of 47 and 4096 bytes, and reads the EXIF Orientation. The stream and
// both buffers sit in exactly sized heap blocks, so that any access past them
// is caught. What comes back must fit the buffers, and an XMP packet reported
// must hold the namespace.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "jni/tav_jni_jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  // The first byte chooses which records are asked for.
  const uint8_t ask = data[0];
  ++data, --size;
  uint8_t* stream = static_cast<uint8_t*>(malloc(size ? size : 1));
  if (size) std::memcpy(stream, data, size);
  AppSegmentRecord app9{static_cast<uint8_t*>(malloc(TAV_JNI_APP9_CAPACITY)), TAV_JNI_APP9_CAPACITY};
  AppSegmentRecord xmp{static_cast<uint8_t*>(malloc(TAV_JNI_XMP_CAPACITY)), TAV_JNI_XMP_CAPACITY};
  const tav_JniDataRecord in{stream, static_cast<int32_t>(size)};
  int32_t orientation = -1, count = 1;
  const uint32_t st = jpegEngine_readPanoramaInfo("RGB888", nullptr, &in, (ask & 1) ? &app9 : nullptr,
                                                  (ask & 2) ? &xmp : nullptr, (ask & 4) ? &orientation : nullptr,
                                                  (ask & 4) ? &count : nullptr);
  bool bad = false;
  if (st == 0) {
    if ((ask & 1) && (app9.size < 0 || app9.size > TAV_JNI_APP9_CAPACITY)) bad = true;
    if ((ask & 2) && (xmp.size < 0 || xmp.size > TAV_JNI_XMP_CAPACITY)) bad = true;
    if ((ask & 2) && xmp.size > 0 &&
        std::string_view(reinterpret_cast<const char*>(xmp.pointer), static_cast<size_t>(xmp.size))
                .find("http://ns.google.com/photos/1.0/panorama/") == std::string_view::npos)
      bad = true;
    if ((ask & 4) && (orientation < 0 || orientation > 0xFFFF)) bad = true;
  }
  free(stream);
  free(app9.pointer);
  free(xmp.pointer);
  if (bad) std::abort();
  return 0;
}
