// The APP9 postview record and the XMP GPano packet of a finished capture, and
// their readers in the viewer.
#include "interface/tav_if_metadata.h"

#include "foundation/tav_raw_double.h"
#include "foundation/tav_status.h"
#include "interface/tav_if_internal.h"
#include "velti_scope/tav_panorama4_query.h"

using namespace tav_if;

namespace {

constexpr uint32_t kCaptureMode = 0, kViewerMode = 1;
constexpr double kPi = 3.141592653589793;

// The writers describe a capture that has ended or was loaded.
uint32_t finishedCapture(const tavrel_VeltiScope* c) {
  const bool done = (c->state & (TAV_IF_STATE_ENDED | TAV_IF_STATE_LOADED)) != 0;
  return done && c->mode == kCaptureMode ? TAV_OK : TAV_E_INVALID_STATE;
}

uint32_t viewer(const tavrel_VeltiScope* c) {
  // start and end leave the initialised bit set, so the mode decides here, and a viewer needs no
  // start.
  const bool init = (c->state & TAV_IF_STATE_INITIALISED) != 0;
  return init && c->mode == kViewerMode ? TAV_OK : TAV_E_INVALID_STATE;
}

double angleOfView(tavrel_VeltiScope* c) {
  // The query's status is not read. If it writes nothing the angle is 0, which
  // tav_IF_closeFullTurn rejects as out of range.
  double a = 0.0;
  tav_Panorama4_getAngleOfViewDegree(&c->panorama, &a);
  return a;
}

// Heading of the panorama's start: the first attached frame's yaw, less the
// yaw of the base motion once end has searched for one.
double headingOf(tavrel_VeltiScope* c, double aov) {
  double yaw = c->initial_yaw;
  // end sets this flag when the panorama has no base orientation; otherwise the initial yaw is
  // used as it is.
  if (tav_Panorama4_flag(&c->panorama, 0, TAV_P4_F0_SEARCH_BASE)) {
    tav_Mvec8Real base;
    // The status of the base calculation is not read, so the motion starts as identity to be
    // defined in any case. Of the three angles only a0 is used.
    tav_Mvec8Real_setIdentity(&base);
    tav_Panorama4_calcBaseMvec(&c->panorama, &base);
    double a0 = 0.0, a1 = 0.0, a2 = 0.0;
    tav_Mvec8Real_estimateRotationAngle(&a0, &a1, &a2, &base, c->input_width, c->input_height, aov);
    yaw -= a0;
  }
  return tav_GalleryData_heading(yaw);
}

}  // namespace

extern "C" {

const tav_IFPostviewSeam tav_IF_postviewSeamDefault = {tav_Scene_postviewScale, tav_Scene_postviewTiles};
// The viewer calls reach the scene through this table, so replacing an entry redirects them, and
// the constant above keeps the values to restore. Both entries are called without a null test.
tav_IFPostviewSeam tav_IF_postviewSeam = tav_IF_postviewSeamDefault;

void tav_IF_outputFrameSize(const tavrel_VeltiScope* c, int32_t* width, int32_t* height) {
  // Used for the full-turn width and for the gallery's panorama size, so both start from the same
  // frame dimensions.
  const bool still = c->use_still_capture == 1;
  *width = still ? c->still_width : c->input_width;
  *height = still ? c->still_height : c->input_height;
}

// Adjusts the angle of view of a panorama that spans a full turn so that its circumference becomes
// an even number of pixels. Cases it cannot or need not handle return TAV_OK and keep the angle,
// so they do not make end fail.
uint32_t tav_IF_closeFullTurn(tavrel_VeltiScope* c) {
  int32_t w = 0, h = 0;
  tav_IF_outputFrameSize(c, &w, &h);
  const double aov = angleOfView(c);
  // Written as a negated range test so that a NaN angle is turned away too.
  if (w <= 0 || h <= 0 || !(aov > 0.0 && aov < 180.0)) return TAV_OK;
  int32_t rect[4] = {0, 0, 0, 0};
  if (tav_failed(tav_Panorama4_getBoundingRect(&c->panorama, rect))) return TAV_OK;
  const double dw = w, dh = h, diagonal = tav_RawDouble_sqrt(dw * dw + dh * dh);
  // f is half the diagonal over the tangent of half the angle. A 300 x 400 frame at 90 degrees has
  // diagonal 500 and a turn of about 1570.8 pixels.
  const double turn = kPi * diagonal / tav_RawDouble_tan(aov * kPi / 360.0);  // 2 pi f
  // Subtracted as doubles, since the difference of two int32 edges can overflow.
  const double span = static_cast<double>(rect[2]) - static_cast<double>(rect[0]);
  // The limits keep the cast to int32 below in range and the even width at 2 or more. A span
  // shorter than the turn is a partial panorama.
  if (!(turn >= 2.0 && turn < 2147483646.0) || span < turn) return TAV_OK;
  // The even width, with a margin that keeps every reader's truncation of
  // the circumference on it.
  const double even = static_cast<double>(static_cast<int32_t>(turn) & ~1) + 1.0 / 64;
  // Inverts the formula for turn. In the example 1570.8 becomes 1570 + 1/64, and the angle rises
  // from 90 to about 90.03 degrees.
  const double closed = 360.0 / kPi * tav_RawDouble_atan(kPi * diagonal / even);
  return tav_Panorama4_setAngleOfViewDegree(&c->panorama, closed);
}

uint32_t tavrel_VeltiScope_getPostviewData(tavrel_VeltiScopeHandle handle, uint8_t* buffer, int32_t* size,
                                           const int32_t rect[4]) {
  tavrel_VeltiScope* c = contextOf(handle);
  // *size is the buffer's capacity on entry. It is tested after the null checks, because it is
  // read through the pointer.
  if (!c || !buffer || !size || !rect || *size < TAV_POSTVIEW_DATA_SIZE) return TAV_E_INVALID_ARG;
  if (const uint32_t s = finishedCapture(c)) return s;
  tav_PostviewInfo info;
  info.projection = (uint32_t)tav_Panorama4_projectionType(&c->panorama);
  // The record takes its frame size from the panorama itself, not from tav_IF_outputFrameSize as
  // the gallery packet does.
  info.width = (uint32_t)tav_Panorama4_frameWidth(&c->panorama);
  info.height = (uint32_t)tav_Panorama4_frameHeight(&c->panorama);
  info.angle = angleOfView(c);
  for (int i = 0; i < 4; ++i) info.rect[i] = rect[i];
  return tav_PostviewData_write(buffer, size, &info);
}

uint32_t tavrel_VeltiScope_getGalleryData(tavrel_VeltiScopeHandle handle, uint8_t* buffer, int32_t* size,
                                          const int32_t rect[4], const char* firstPhotoDate,
                                          const char* lastPhotoDate) {
  tavrel_VeltiScope* c = contextOf(handle);
  if (!c || !buffer || !size || !rect || *size < TAV_GALLERY_PACKET_CAPACITY) return TAV_E_INVALID_ARG;
  if (const uint32_t s = finishedCapture(c)) return s;
  tav_GalleryPacketInfo info;
  int32_t w, h;
  tav_IF_outputFrameSize(c, &w, &h);
  // One angle serves both the full panorama size and the heading, so the two fields of the packet
  // agree.
  const double aov = angleOfView(c);
  if (w <= 0 || h <= 0) return TAV_E_INVALID_ARG;
  uint32_t st = tav_GalleryData_fullPanoSize((uint32_t)w, (uint32_t)h, aov, &info.fullWidth, &info.fullHeight);
  if (tav_failed(st)) return st;
  info.frames = tav_Panorama4_imageIds(&c->panorama)->size;
  for (int i = 0; i < 4; ++i) info.rect[i] = rect[i];
  info.heading = headingOf(c, aov);
  // The date strings are handed on without a null check, and info keeps only the pointers, so they
  // must last until the packet is written.
  info.firstDate = firstPhotoDate;
  info.lastDate = lastPhotoDate;
  return tav_GalleryData_writePacket(buffer, size, &info);
}

uint32_t tavrel_VeltiScope_getPostviewImageScale(tavrel_VeltiScopeHandle handle, const uint8_t* record,
                                                 int32_t size, double* scale) {
  tavrel_VeltiScope* c = contextOf(handle);
  if (!c || !record || !scale) return TAV_E_INVALID_ARG;
  if (const uint32_t s = viewer(c)) return s;
  tav_PostviewInfo info;
  // An unreadable record returns here, before *scale is written.
  if (const uint32_t s = tav_PostviewData_read(record, size, &info)) return s;
  return tav_IF_postviewSeam.displayScale(c, &info, scale);
}

uint32_t tavrel_VeltiScope_setPostviewDataWithScale(tavrel_VeltiScopeHandle handle, const uint8_t* record,
                                                    int32_t size, const RawImage* postview, int32_t orientation,
                                                    int32_t, double scale) {
  tavrel_VeltiScope* c = contextOf(handle);
  if (!c || !record || !postview) return TAV_E_INVALID_ARG;
  if (const uint32_t s = viewer(c)) return s;
  tav_PostviewInfo info, scaled;
  if (const uint32_t s = tav_PostviewData_read(record, size, &info)) return s;
  // The geometry is read from the record again and multiplied by the caller's scale, so this call
  // depends on no result stored by getPostviewImageScale. The unnamed int32_t parameter is
  // ignored.
  if (const uint32_t s = tav_PostviewData_scale(&info, scale, &scaled)) return s;
  return tav_IF_postviewSeam.buildTiles(c, postview, &scaled, orientation);
}

uint32_t tavrel_VeltiScope_getGalleryImageScale(tavrel_VeltiScopeHandle handle, const GalleryData* data,
                                                double* scale) {
  tavrel_VeltiScope* c = contextOf(handle);
  if (!c || !data || !scale) return TAV_E_INVALID_ARG;
  if (const uint32_t s = viewer(c)) return s;
  tav_PostviewInfo info;
  // Gallery data is turned into the same tav_PostviewInfo that a postview record yields, so both
  // sources share the scale and tile functions from here on.
  if (const uint32_t s = tav_GalleryData_geometry(data, &info)) return s;
  return tav_IF_postviewSeam.displayScale(c, &info, scale);
}

uint32_t tavrel_VeltiScope_setGalleryDataWithScale(tavrel_VeltiScopeHandle handle, const GalleryData* data,
                                                   const RawImage* postview, int32_t orientation, int32_t,
                                                   double scale) {
  tavrel_VeltiScope* c = contextOf(handle);
  if (!c || !data || !postview) return TAV_E_INVALID_ARG;
  if (const uint32_t s = viewer(c)) return s;
  tav_PostviewInfo info, scaled;
  if (const uint32_t s = tav_GalleryData_geometry(data, &info)) return s;
  // Scaling writes to a second record and comes before the tiles are built, which see only the
  // scaled geometry.
  if (const uint32_t s = tav_PostviewData_scale(&info, scale, &scaled)) return s;
  return tav_IF_postviewSeam.buildTiles(c, postview, &scaled, orientation);
}

}  // extern "C"
