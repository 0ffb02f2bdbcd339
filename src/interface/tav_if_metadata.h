// The panorama interface's metadata and alignment calls: the APP9 postview
// record and the XMP GPano packet of a finished capture, the viewer's readers
// of both, the enciphered alignment data, the crop rectangle's place on the
// camera's tangent plane and the tracker's reliability sum.
#pragma once
#include "exchange/tav_api.h"
#include <cstdint>

#include "exchange/tav_raw_image.h"
#include "interface/metadata/tav_gallery_data.h"
#include "interface/metadata/tav_postview_data.h"
#include "interface/tav_if_velti_scope.h"

extern "C" {

// What the viewer builds from postview geometry: the display scale of the
// postview image and its tiles (by default the viewer's own; a test may
// install others).
struct tav_IFPostviewSeam {
  uint32_t (*displayScale)(tavrel_VeltiScope* ctx, const tav_PostviewInfo* info, double* scale);
  // scaled: the geometry scaled to the decoded postview image.
  uint32_t (*buildTiles)(tavrel_VeltiScope* ctx, const RawImage* postview, const tav_PostviewInfo* scaled,
                         int32_t orientation);
};
extern tav_IFPostviewSeam tav_IF_postviewSeam;
extern const tav_IFPostviewSeam tav_IF_postviewSeamDefault;

// Capture mode, after end or loaded alignment data. rect: the crop
// rectangle that the output image call returned.
TAV_API uint32_t tavrel_VeltiScope_getPostviewData(tavrel_VeltiScopeHandle handle, uint8_t* buffer, int32_t* size,
                                           const int32_t rect[4]);
// *size: at least 4096, becomes the packet's length. Dates are texts.
TAV_API uint32_t tavrel_VeltiScope_getGalleryData(tavrel_VeltiScopeHandle handle, uint8_t* buffer, int32_t* size,
                                          const int32_t rect[4], const char* firstPhotoDate,
                                          const char* lastPhotoDate);

// Viewer mode. size: the bytes at record (47, or 43 for version 1.1).
TAV_API uint32_t tavrel_VeltiScope_getPostviewImageScale(tavrel_VeltiScopeHandle handle, const uint8_t* record,
                                                 int32_t size, double* scale);
TAV_API uint32_t tavrel_VeltiScope_setPostviewDataWithScale(tavrel_VeltiScopeHandle handle, const uint8_t* record,
                                                    int32_t size, const RawImage* postview, int32_t orientation,
                                                    int32_t unused, double scale);
TAV_API uint32_t tavrel_VeltiScope_getGalleryImageScale(tavrel_VeltiScopeHandle handle, const GalleryData* data,
                                                double* scale);
TAV_API uint32_t tavrel_VeltiScope_setGalleryDataWithScale(tavrel_VeltiScopeHandle handle, const GalleryData* data,
                                                   const RawImage* postview, int32_t orientation, int32_t unused,
                                                   double scale);

// Alignment data: the panorama object's blob (24 + 100 n bytes) padded with
// zeros to a multiple of 8 and enciphered 8 bytes at a time with the panorama
// object's alignment key.
TAV_API uint32_t tavrel_VeltiScope_getAlignmentDataSize(tavrel_VeltiScopeHandle handle, uint32_t* size);
// size must equal getAlignmentDataSize's answer.
TAV_API uint32_t tavrel_VeltiScope_getAlignmentData(tavrel_VeltiScopeHandle handle, uint8_t* buffer, uint32_t size);
// Deciphers and loads a blob; a blob that does not decipher to alignment
// data of exactly size bytes (padding zero, frames of the input size, or of
// the still size with still capture, frame ids below 4096 and distinct,
// motions finite) is refused with 0x80000001 and changes nothing. When the
// panorama object fails to load a blob that passed, the context is left
// without loaded data (state bit 64 clear).
TAV_API uint32_t tavrel_VeltiScope_setAlignmentData(tavrel_VeltiScopeHandle handle, const uint8_t* data, uint32_t size,
                                            uint32_t colourCorrection);
// Sets the key with which get/setAlignmentData encipher and decipher the
// blobs: 4 to 16 bytes, copied (a key outside that length or null is refused
// with 0x80000001 and the key stays). Until it is called the context uses the
// library's default key, under which blobs of earlier releases still load; a
// host that stores alignment data where others can read it should set a key of
// its own (kept, like any secret, out of logs and plain storage). Blobs keep
// their format whatever the key.
TAV_API uint32_t tavrel_VeltiScope_setAlignmentKey(tavrel_VeltiScopeHandle handle, const uint8_t* key, uint32_t length);
// The corners (left, top), (right, top), (left, bottom), (right, bottom) of
// rect divided by the focal length of the frames.
TAV_API uint32_t tavrel_VeltiScope_getRectLocation(tavrel_VeltiScopeHandle handle, const int32_t rect[4],
                                           double corners[8]);
TAV_API uint32_t tavrel_VeltiScope_getAlignmentReliability(tavrel_VeltiScopeHandle handle, uint32_t* value);

}  // extern "C"

extern "C" {
// The frame size the output stands for: the still size with still capture,
// else the input size.
void tav_IF_outputFrameSize(const tavrel_VeltiScope* ctx, int32_t* width, int32_t* height);
// A capture whose canvas spans a full turn is saved cropped to the width of
// one turn, its circumference 2 pi f made even, while the canvas repeats
// every 2 pi f pixels: unless that is a whole even number, the two ends of
// the saved picture miss up to 2 pixels of the scene between them. Such a
// capture gets the angle of view (at most 0.05 % from its own) whose
// circumference at the output frame size is the even width just below it,
// so that the saved turn runs on across its join. Others stay as they are.
uint32_t tav_IF_closeFullTurn(tavrel_VeltiScope* ctx);
}
