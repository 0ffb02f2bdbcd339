// The bridge's JPEG jobs over the JPEG engine interface: the host callbacks
// (buffered files of the C library and the application-segment supplier),
// content sniffing, panorama metadata reading, decoding and encoding. Every
// job is one call: work buffer, initialize, parameters, start, process,
// results, stop, finalize, buffer freed, on every path.
#pragma once
#include "exchange/tav_api.h"
#include <cstdint>

#include "exchange/tav_raw_image.h"
#include "jni/tav_jni_object.h"
#include "jpeg/base/tav_qjx_environment.h"
#include "jpeg/base/tav_qjx_format.h"

extern "C" {

typedef struct tav_JniPathRecord {
  const char* text;
  int32_t length;  // bytes
} tav_JniPathRecord;

typedef struct tav_JniDataRecord {
  const uint8_t* data;
  int32_t size;
} tav_JniDataRecord;

// The host context of one job: the application segments handed to the
// encoder, and whether any file write or close failed.
typedef struct tav_JniJob {
  const AppSegmentRecord* segments;  // null: none
  int32_t ioFailed;
} tav_JniJob;

// Host callbacks (the context is a tav_JniJob or null).
TAV_API uint64_t jpegEngine_Create(void* context);
TAV_API int32_t jpegEngine_Destroy(void* context, uint64_t handle);
TAV_API int32_t jpegEngine_Fopen(void* context, const char* name, const char* mode, uint64_t handle, uint64_t extra);
TAV_API int32_t jpegEngine_Fclose(void* context, uint64_t handle);
TAV_API int32_t jpegEngine_Fread(void* context, void* buffer, int32_t n, uint64_t handle);
TAV_API int32_t jpegEngine_Fwrite(void* context, const void* buffer, int32_t n, uint64_t handle);
TAV_API int32_t jpegEngine_Fseek(void* context, uint64_t handle, int32_t position);
TAV_API int32_t jpegEngine_Ftell(void* context, uint64_t handle);
TAV_API uint32_t jpegEngine_getAppSegmentData(void* context, uint8_t* destination, uint32_t* size, int32_t index);

// The table of one job (slot 0 the job; slot 46 only with segments).
void tav_jni_hostTable(JpegEngineCallbacks* table, tav_JniJob* job);

// 0 plain, 1 marked APP9 ("KVXR"), 2 GPano XMP.
void getContentType(const uint8_t* bytes, int64_t count, int32_t* type);

TAV_API uint32_t jpegEngine_readPanoramaInfo(const char* format, const tav_JniPathRecord* path,
                                     const tav_JniDataRecord* data, AppSegmentRecord* app9, AppSegmentRecord* xmp,
                                     int32_t* orientation, int32_t* count);

// picture: preset (width, height and plane 0 non-zero) or filled with owned
// pixels of the stream's size.
TAV_API uint32_t jpegEngine_decodeImage(RawImage* picture, const char* format, const tav_JniPathRecord* path,
                                const tav_JniDataRecord* data, AppSegmentRecord* app9, AppSegmentRecord* xmp,
                                int32_t* orientation, int32_t* count);
TAV_API uint32_t jpegEngine_decodeImageScaled(RawImage* picture, const char* format, const tav_JniPathRecord* path,
                                      const tav_JniDataRecord* data, double* scale, int32_t expectedWidth,
                                      int32_t expectedHeight);

typedef struct tav_JniBytes {
  uint8_t* data;
  int32_t count;
} tav_JniBytes;

typedef struct tav_JniRationals {
  uint32_t* pairs;  // numerator, denominator per element
  int32_t count;    // pairs
} tav_JniRationals;

typedef struct ExifInfo {
  uint32_t imageWidth, imageHeight;
  char* maker;
  char* model;
  char* software;
  char* dateTime;
  tav_JniBytes exifVersion;
  char* dateTimeOriginal;
  char* dateTimeDigitized;
  tav_JniRationals maxAperture;
  tav_JniRationals focalLength;
  uint16_t colorSpace;
  char* imageUniqueId;
  tav_JniBytes gpsVersion;
  char* gpsLatitudeRef;
  tav_JniRationals gpsLatitude;
  char* gpsLongitudeRef;
  tav_JniRationals gpsLongitude;
  tav_JniBytes gpsAltitudeRef;
  tav_JniRationals gpsAltitude;
} ExifInfo;

void tav_jni_freeExifInfo(ExifInfo* info);

TAV_API uint32_t jpegEngine_encodeImage(const RawImage* picture, const RawImageEx* pitched, const char* format,
                                const char* path, int32_t pathLength, int32_t* outputSize,
                                const uint16_t* orientation, const AppSegmentRecord* segments, int32_t count,
                                const ExifInfo* exif);

// Display scale snapping of the viewer: 1, 0.5, 0.25 or 0.125 (NaN stays).
double tav_jni_snapScale(double s);

}  // extern "C"
