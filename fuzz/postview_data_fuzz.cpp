// Fuzzes the APP9 postview record reader on an exactly sized heap copy (any
// read past it is caught), then scales what it accepted by a factor taken from
// the input and writes and reads the record again: the second read must give
// the same numbers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "interface/metadata/tav_postview_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  uint8_t *record = static_cast<uint8_t *>(malloc(size ? size : 1));
  if (size) std::memcpy(record, data, size);
  tav_PostviewInfo info;
  const uint32_t st = tav_PostviewData_read(size ? record : nullptr, static_cast<int32_t>(size), &info);
  free(record);
  if (st != 0) return 0;
  tav_PostviewInfo scaled;
  const double scale = size > 47 ? (data[47] + 1) / 64.0 : 1.0;
  if (tav_PostviewData_scale(&info, scale, &scaled) != 0) return 0;
  uint8_t out[47];
  int32_t n = sizeof out;
  tav_PostviewInfo back;
  if (tav_PostviewData_write(out, &n, &scaled) != 0 || n != 47 || tav_PostviewData_read(out, n, &back) != 0 ||
      std::memcmp(&back.rect, &scaled.rect, sizeof back.rect) != 0 || back.width != scaled.width ||
      back.height != scaled.height || back.angle != scaled.angle || back.projection != scaled.projection)
    std::abort();
  return 0;
}
