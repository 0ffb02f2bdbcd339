// APP9 postview record: writer, reader checks and decoding, and the scaling of
// its geometry to a decoded postview image.
#include "interface/metadata/tav_postview_data.h"

#include <cmath>
#include <cstring>

#include "foundation/tav_status.h"

namespace {

// The length 0x2D is 45, the record's 47 bytes less the two of the marker. The last two bytes are
// the version, so a change of layout has to change them together with the reader.
const uint8_t kHead[11] = {0xFF, 0xE9, 0x00, 0x2D, 'K', 'V', 'X', 'R', 0, 1, 2};

// Shifting fixes the byte order whatever the host's is: 640 is stored as 80 02 00 00.
void put32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t get32(const uint8_t *p) {
  // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would reach
  // the sign bit.
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Stores the bit pattern of the double, low half first, so getDouble restores exactly the same
// value.
void putDouble(uint8_t *p, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  put32(p, static_cast<uint32_t>(bits));
  put32(p + 4, static_cast<uint32_t>(bits >> 32));
}

double getDouble(const uint8_t *p) {
  const uint64_t bits = uint64_t{get32(p)} | uint64_t{get32(p + 4)} << 32;
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

// Half away from zero, then towards zero; false past the i32 range.
bool roundToInt(double v, int32_t *out) {
  // 2.4 becomes 2.9 and then 2; -2.5 becomes -3.0 and then -3.
  const double r = v >= 0 ? v + 0.5 : v - 0.5;
  // The bounds are open and one past the i32 range because the cast truncates: -2147483648.5 still
  // gives INT32_MIN. A NaN fails the test, and out is left alone on failure.
  if (!(r > -2147483649.0 && r < 2147483648.0)) return false;
  *out = static_cast<int32_t>(r);
  return true;
}

}  // namespace

extern "C" {

// Stores the numbers as given, without tav_PostviewInfo_check; the reader refuses a record whose
// numbers fail it.
uint32_t tav_PostviewData_write(uint8_t *buffer, int32_t *size, const tav_PostviewInfo *info) {
  if (buffer == nullptr || size == nullptr || info == nullptr || *size < TAV_POSTVIEW_DATA_SIZE)
    return TAV_E_INVALID_ARG;
  std::memcpy(buffer, kHead, sizeof kHead);
  put32(buffer + 11, info->projection);
  put32(buffer + 15, info->width);
  put32(buffer + 19, info->height);
  putDouble(buffer + 23, info->angle);
  for (int i = 0; i < 4; ++i) put32(buffer + 31 + 4 * i, static_cast<uint32_t>(info->rect[i]));
  *size = TAV_POSTVIEW_DATA_SIZE;
  return TAV_OK;
}

uint32_t tav_PostviewInfo_check(const tav_PostviewInfo *info) {
  if (info == nullptr) return TAV_E_INVALID_ARG;
  // The upper limit on the sides keeps them castable to i32. A NaN angle fails the comparisons,
  // and a rectangle of zero width or height passes.
  const bool ok = info->projection <= TAV_POSTVIEW_PROJECTION_MAX && info->width >= 1 &&
                  info->width <= 0x7FFFFFFFu && info->height >= 1 && info->height <= 0x7FFFFFFFu &&
                  info->angle > 0.0 && info->angle < 180.0 &&
                  int64_t{info->rect[2]} >= info->rect[0] && int64_t{info->rect[3]} >= info->rect[1];
  return ok ? TAV_OK : TAV_E_INVALID_ARG;
}

uint32_t tav_PostviewData_read(const uint8_t *record, int32_t size, tav_PostviewInfo *info) {
  // The smaller size is tested first, as the version bytes must be readable before the layout is
  // known; the full 47 are demanded once the version is.
  if (record == nullptr || info == nullptr || size < TAV_POSTVIEW_DATA_SIZE_V11) return TAV_E_INVALID_ARG;
  // The length test lets any record whose first length byte is 0 pass:
  // records in stored files carry other values there.
  if (record[2] != 0 && record[3] != 0x2D) return TAV_E_INVALID_ARG;
  // Five bytes are compared, so the zero after the letters has to match too.
  if (std::memcmp(record + 4, "KVXR", 5) != 0) return TAV_E_INVALID_ARG;
  const uint8_t major = record[9], minor = record[10];
  if (major > 1 || (major == 1 && minor > 2)) return TAV_E_INVALID_ARG;
  const bool v11 = major == 1 && minor == 1;
  if (!v11 && size < TAV_POSTVIEW_DATA_SIZE) return TAV_E_INVALID_ARG;
  tav_PostviewInfo d;
  d.projection = get32(record + 11);
  d.width = get32(record + 15);
  d.height = get32(record + 19);
  // The 1.1 angle is read as signed, so a negative one stays negative and is refused by the check
  // below instead of turning into a huge value.
  d.angle = v11 ? static_cast<double>(static_cast<int32_t>(get32(record + 23))) : getDouble(record + 23);
  const uint8_t *rect = record + (v11 ? 27 : 31);
  for (int i = 0; i < 4; ++i) d.rect[i] = static_cast<int32_t>(get32(rect + 4 * i));
  const uint32_t st = tav_PostviewInfo_check(&d);
  if (st != 0) return st;
  *info = d;
  return TAV_OK;
}

uint32_t tav_PostviewData_scale(const tav_PostviewInfo *info, double scale, tav_PostviewInfo *scaled) {
  // The negated comparison refuses NaN along with zero and negative scales.
  if (info == nullptr || scaled == nullptr || !(scale > 0.0) || std::isinf(scale)) return TAV_E_INVALID_ARG;
  const uint32_t st = tav_PostviewInfo_check(info);
  if (st != 0) return st;
  // Projection and angle carry over unscaled. All results gather in this copy, so scaled may point
  // to the same object as info.
  tav_PostviewInfo out = *info;
  int32_t w, h, left, top, dx, dy;
  // Sizes and extents are not negative here: adding 0.5 rounds them.
  if (!roundToInt(info->width * scale, &w) || !roundToInt(info->height * scale, &h) ||
      !roundToInt(info->rect[0] * scale, &left) || !roundToInt(info->rect[1] * scale, &top) ||
      !roundToInt((static_cast<double>(info->rect[2]) - info->rect[0]) * scale, &dx) ||
      !roundToInt((static_cast<double>(info->rect[3]) - info->rect[1]) * scale, &dy))
    return TAV_E_INVALID_ARG;
  // Right and bottom are built from the rounded extent, so the crop's size does not depend on its
  // position. Edges 1 and 4 at scale 0.5 give left 1, extent 2 and right 3; rounding 4 * 0.5
  // directly would leave an extent of 1.
  const int64_t right = int64_t{left} + dx, bottom = int64_t{top} + dy;
  // A side can round to nothing: 1 pixel at scale 0.4 gives 0 and is refused. No lower bound is
  // needed for right and bottom, since the extents are not negative.
  if (w < 1 || h < 1 || right > 0x7FFFFFFF || bottom > 0x7FFFFFFF) return TAV_E_INVALID_ARG;
  out.width = static_cast<uint32_t>(w);
  out.height = static_cast<uint32_t>(h);
  out.rect[0] = left;
  out.rect[1] = top;
  out.rect[2] = static_cast<int32_t>(right);
  out.rect[3] = static_cast<int32_t>(bottom);
  *scaled = out;
  return TAV_OK;
}

}  // extern "C"
