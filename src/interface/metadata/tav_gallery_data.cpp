// XMP GPano packet writer, full-panorama size, heading and the gallery
// geometry of the viewer.
#include "interface/metadata/tav_gallery_data.h"

#include <cmath>
#include <cstring>

#include "foundation/tav_msg.h"
#include "foundation/tav_raw_double.h"
#include "foundation/tav_status.h"

namespace {

constexpr double kPi = 3.141592653589793;

// The fixed head: marker, length (patched), the XMP namespace of the APP1
// embedding with its NUL, and the opening of the RDF description.
const char kHead[] =
    "\xFF\xE1\x00\x00"
    "http://ns.adobe.com/xap/1.0/\0"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Adobe XMP Core 5.1.0-jc003\">\n"
    "  <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "    <rdf:Description rdf:about=\"\"\n"
    "        xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\"\n";
constexpr int32_t kHeadSize = sizeof kHead - 1;
// The count comes from sizeof rather than strlen because the literal holds a NUL of its own after
// the namespace; only the terminator is taken off. A change to the head's text must change 273
// too, or the build stops here.
static_assert(kHeadSize == 273, "packet head");

const char kTail[] = "  </rdf:RDF>\n</x:xmpmeta>\n";

// Callers compute in 64 bits and test here before narrowing, so a difference or sum of two i32
// values cannot wrap unnoticed.
bool fitsInt(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Appends text with the XML attribute escapes; control characters have none.
uint32_t appendEscaped(tav_Msg *msg, const char *text) {
  for (const char *c = text; *c != 0; ++c) {
    // Through the unsigned type, bytes from 0x80 up (UTF-8 sequences) are not mistaken for control
    // characters where char is signed; they pass unchanged.
    const unsigned char u = static_cast<unsigned char>(*c);
    // Tab and newline fall under this as well. What was appended before stays in msg, so the
    // caller has to give up the whole text.
    if (u < 0x20) return TAV_E_INVALID_ARG;
    const char *escape = u == '&' ? "&amp;" : u == '<' ? "&lt;" : u == '>' ? "&gt;" : u == '"' ? "&quot;" : nullptr;
    const uint32_t st = escape != nullptr ? tav_Msg_sprintf(msg, "%s", escape) : tav_Msg_sprintf(msg, "%c", *c);
    if (st != 0) return st;
  }
  return TAV_OK;
}

// One attribute of the packet. kInt prints number; kText prints text as it stands, so it suits
// only fixed strings without XML specials; kDate prints text through appendEscaped and may be
// null.
struct Line {
  const char *name;
  enum { kInt, kText, kDate } kind;
  int64_t number;
  const char *text;
};

}  // namespace

extern "C" {

uint32_t tav_GalleryData_fullPanoSize(uint32_t w, uint32_t h, double angle, int32_t *fullWidth,
                                      int32_t *fullHeight) {
  // The angle test is written as a negated range so that a NaN is refused too.
  if (fullWidth == nullptr || fullHeight == nullptr || w == 0 || h == 0 || !(angle > 0.0 && angle < 180.0))
    return TAV_E_INVALID_ARG;
  const double dw = w, dh = h;
  // angle * pi / 360 is half the angle in radians. For 640 x 480 at 90 degrees the diagonal is 800
  // and f is 400, so the height 1256.6 becomes 1256 and the width 2513.3 becomes 2513, then 2512
  // with bit 0 cleared.
  const double f = tav_RawDouble_sqrt(dw * dw + dh * dh) / (2.0 * tav_RawDouble_tan(angle * kPi / 360.0));
  // A size read back through the angle (gallery data) comes out a hair below
  // the whole number it stood for; the margin keeps it from losing a pixel.
  const double fh = f * kPi + 1e-6, fw = 2.0 * f * kPi + 1e-6;
  // The width is the larger of the two, so this one test covers both casts below; infinity and NaN
  // fail it as well.
  if (!(fw < 2147483648.0)) return TAV_E_INVALID_ARG;
  *fullHeight = static_cast<int32_t>(fh) & ~1;
  *fullWidth = static_cast<int32_t>(fw) & ~1;
  return TAV_OK;
}

// Yaw 0 gives 180 and pi / 2 gives 90. The result is not reduced to one turn;
// tav_GalleryData_writePacket does that.
double tav_GalleryData_heading(double yaw) { return 180.0 - yaw * 180.0 / kPi; }

// Works on a count of tenths: 12.34 becomes 123.9, truncated to 123, then 12 and 3. Either output
// pointer may be null. A NaN takes the INT32_MIN branch, since the comparison is negated.
int32_t _tavrel_VeltiScope_dtoi(int32_t *integer, int32_t *tenths, double value) {
  const double t = value * 10.0 + 0.5;
  // Saturated, so that no value makes the conversion undefined.
  const int32_t i = !(t > -2147483648.0) ? INT32_MIN : t >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(t);
  const int32_t whole = i / 10, part = i % 10;
  if (integer != nullptr) *integer = whole;
  if (tenths != nullptr) *tenths = part;
  return whole;
}

uint32_t tav_GalleryData_writePacket(uint8_t *buffer, int32_t *size, const tav_GalleryPacketInfo *info) {
  if (buffer == nullptr || size == nullptr || info == nullptr || *size < TAV_GALLERY_PACKET_CAPACITY)
    return TAV_E_INVALID_ARG;
  if (!std::isfinite(info->heading)) return TAV_E_INVALID_ARG;
  // fmod keeps the sign of its argument, so -90 stays -90 and the next step makes it 270, while
  // 540 becomes 180.
  double heading = std::fmod(info->heading, 360.0);
  if (heading < 0.0) heading += 360.0;
  // A tiny negative remainder such as -1e-20 plus 360 rounds to exactly 360.0, which has to read
  // as 0.
  if (heading >= 360.0) heading = 0.0;
  int32_t whole, tenths;
  _tavrel_VeltiScope_dtoi(&whole, &tenths, heading);
  const int32_t *r = info->rect;
  const int64_t width = int64_t{r[2]} - r[0], height = int64_t{r[3]} - r[1];
  // The rectangle counts from the panorama's centre, the packet from its top left corner. With a
  // full width of 2512, a left edge of -1000 becomes 256; tav_GalleryData_geometry turns it back.
  int64_t left = int64_t{r[0]} + info->fullWidth / 2, top = int64_t{r[1]} + info->fullHeight / 2;
  // An edge before the panorama's start is stated as 0; width and height keep the values taken
  // from the rectangle.
  left = left < 0 ? 0 : left;
  top = top < 0 ? 0 : top;
  if (!fitsInt(width) || !fitsInt(height) || !fitsInt(left) || !fitsInt(top)) return TAV_E_INVALID_ARG;
  // The order is part of the logic: the loop below prints the heading at index 2, whose number
  // here is unused, and closes the element after index 15. Adding or moving an entry means
  // changing those indices and the count.
  const Line lines[16] = {
      {"GPano:UsePanoramaViewer", Line::kText, 0, info->frames >= 2 ? "True" : "False"},
      {"GPano:ProjectionType", Line::kText, 0, "equirectangular"},
      {"GPano:PoseHeadingDegrees", Line::kInt, 0, nullptr},
      {"GPano:CroppedAreaLeftPixels", Line::kInt, left, nullptr},
      {"GPano:FullPanoWidthPixels", Line::kInt, info->fullWidth, nullptr},
      {"GPano:FirstPhotoDate", Line::kDate, 0, info->firstDate},
      {"GPano:CroppedAreaImageHeightPixels", Line::kInt, height, nullptr},
      {"GPano:FullPanoHeightPixels", Line::kInt, info->fullHeight, nullptr},
      {"GPano:SourcePhotosCount", Line::kInt, info->frames, nullptr},
      {"GPano:CroppedAreaImageWidthPixels", Line::kInt, width, nullptr},
      {"GPano:LastPhotoDate", Line::kDate, 0, info->lastDate},
      {"GPano:CroppedAreaTopPixels", Line::kInt, top, nullptr},
      {"GPano:LargestValidInteriorRectLeft", Line::kInt, 0, nullptr},
      {"GPano:LargestValidInteriorRectTop", Line::kInt, 0, nullptr},
      {"GPano:LargestValidInteriorRectWidth", Line::kInt, width, nullptr},
      {"GPano:LargestValidInteriorRectHeight", Line::kInt, height, nullptr},
  };
  // The text goes straight into the caller's buffer behind the head; the
  // text buffer never writes past the capacity and refuses what does not fit.
  tav_Msg msg;
  // The first 273 bytes stay untouched until the text is complete. After a failure the area behind
  // them may already be overwritten, while *size is unchanged.
  uint32_t st = tav_construct_Msg(&msg, reinterpret_cast<char *>(buffer) + kHeadSize, *size - kHeadSize);
  for (int i = 0; i < 16 && st == 0; ++i) {
    const Line &l = lines[i];
    st = tav_Msg_sprintf(&msg, "      %s=\"", l.name);
    if (st == 0 && i == 2) st = tav_Msg_sprintf(&msg, "%d.%d", whole, tenths);
    else if (st == 0 && l.kind == Line::kInt) st = tav_Msg_sprintf(&msg, "%d", static_cast<int32_t>(l.number));
    else if (st == 0 && l.kind == Line::kText) st = tav_Msg_sprintf(&msg, "%s", l.text);
    else if (st == 0) st = appendEscaped(&msg, l.text != nullptr ? l.text : "");
    if (st == 0) st = tav_Msg_sprintf(&msg, i == 15 ? "\"/>\n" : "\"\n");
  }
  if (st == 0) st = tav_Msg_sprintf(&msg, "%s", kTail);
  if (st != 0) return TAV_E_INVALID_ARG;
  const int32_t n = kHeadSize + tav_Msg_len(&msg);
  // The segment length counts its own two bytes but not the marker, hence n - 2, and has to fit 16
  // bits. A packet of 1500 bytes states 1498, stored as 05 DA.
  if (n - 2 > 0xFFFF) return TAV_E_INVALID_ARG;
  // The copy must come before the length is patched, as the head carries zeros in bytes 2 and 3.
  std::memcpy(buffer, kHead, kHeadSize);
  buffer[2] = static_cast<uint8_t>((n - 2) >> 8);
  buffer[3] = static_cast<uint8_t>(n - 2);
  *size = n;
  return TAV_OK;
}

uint32_t tav_GalleryData_geometry(const GalleryData *data, tav_PostviewInfo *info) {
  if (data == nullptr || info == nullptr || data->fullPanoWidth <= 0 || data->fullPanoHeight <= 0 ||
      data->croppedAreaImageWidth < 0 || data->croppedAreaImageHeight < 0)
    return TAV_E_INVALID_ARG;
  // Halving truncates exactly as in tav_GalleryData_writePacket, so an offset that was not clamped
  // there returns to its old value: 256 - 1256 gives -1000.
  const int64_t left = int64_t{data->croppedAreaLeft} - data->fullPanoWidth / 2;
  const int64_t top = int64_t{data->croppedAreaTop} - data->fullPanoHeight / 2;
  const int64_t right = left + data->croppedAreaImageWidth, bottom = top + data->croppedAreaImageHeight;
  if (!fitsInt(left) || !fitsInt(top) || !fitsInt(right) || !fitsInt(bottom)) return TAV_E_INVALID_ARG;
  // Built in a local, so that info changes only when the final check has passed.
  tav_PostviewInfo d;
  d.projection = TAV_GALLERY_PROJECTION;
  d.width = TAV_GALLERY_FRAME_WIDTH;
  d.height = TAV_GALLERY_FRAME_HEIGHT;
  // The virtual frame's diagonal is 800; its focal length W / (2 pi).
  d.angle = 2.0 * tav_RawDouble_atan2(400.0, data->fullPanoWidth / (2.0 * kPi)) * 180.0 / kPi;
  d.rect[0] = static_cast<int32_t>(left);
  d.rect[1] = static_cast<int32_t>(top);
  d.rect[2] = static_cast<int32_t>(right);
  d.rect[3] = static_cast<int32_t>(bottom);
  const uint32_t st = tav_PostviewInfo_check(&d);
  if (st != 0) return st;
  *info = d;
  return TAV_OK;
}

}  // extern "C"
