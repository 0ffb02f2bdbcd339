// The XMP packet with the GPano panorama properties (a complete JPEG APP1
// segment), the full-panorama size it states, and the geometry that the
// viewer rebuilds from six of its values (GalleryData).
#pragma once
#include <cstdint>

#include "interface/metadata/tav_postview_data.h"

extern "C" {

enum : int32_t {
  TAV_GALLERY_PACKET_CAPACITY = 4096,  // the buffer a caller must offer at least
  TAV_GALLERY_FRAME_WIDTH = 640,       // the virtual frame gallery data are read as
  TAV_GALLERY_FRAME_HEIGHT = 480,
  TAV_GALLERY_PROJECTION = 5,          // cylindrical
};

typedef struct GalleryData {
  int32_t fullPanoWidth, fullPanoHeight;
  int32_t croppedAreaLeft, croppedAreaTop;
  int32_t croppedAreaImageWidth, croppedAreaImageHeight;
} GalleryData;

// What the packet states about one finished panorama.
typedef struct tav_GalleryPacketInfo {
  int32_t frames;                        // stored frames
  int32_t fullWidth, fullHeight;         // tav_GalleryData_fullPanoSize
  int32_t rect[4];                       // crop rectangle around the full panorama's centre
  double heading;                        // degrees, any turn (tav_GalleryData_heading)
  const char *firstDate, *lastDate;      // texts, null taken as empty
} tav_GalleryPacketInfo;

// Full panorama of frames w x h with angle of view a degrees: f = diagonal /
// (2 tan(a / 2)); H = f pi and W = 2 f pi, truncated, bit 0 cleared.
// 0x80000001 for a zero size, an angle outside (0, 180) or a size past i32.
uint32_t tav_GalleryData_fullPanoSize(uint32_t w, uint32_t h, double angle, int32_t *fullWidth,
                                      int32_t *fullHeight);

// Pose heading in degrees of a panorama whose start lies at yaw radians.
double tav_GalleryData_heading(double yaw);

// Splits value into the integer and the tenths of its one-decimal text (the
// value rounded at tenths first); returns the integer.
int32_t _tavrel_VeltiScope_dtoi(int32_t *integer, int32_t *tenths, double value);

// Writes the packet into buffer; *size (at least 4096) is its capacity and
// becomes the packet's length. The heading is brought into [0, 360); the
// dates are escaped for XML. 0x80000001 for a null argument, a capacity below
// 4096, a packet that would not fit it, a heading that is not a number, a
// date holding control characters or a value past the i32 range.
uint32_t tav_GalleryData_writePacket(uint8_t *buffer, int32_t *size, const tav_GalleryPacketInfo *info);

// The geometry of gallery data: projection 5, the virtual 640 x 480 frame, the
// angle of view that makes its focal length W / (2 pi), and the crop
// rectangle around the full panorama's centre. 0x80000001 for a full size of
// 0 or below, a negative cropped size or a rectangle past the i32 range.
uint32_t tav_GalleryData_geometry(const GalleryData *data, tav_PostviewInfo *info);

}  // extern "C"
