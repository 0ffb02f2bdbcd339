// The exported JPEG engine interface: one handle over an engine context that
// works in one function mode at a time and in steps with Q15 progress.
//
// Calling order: getBufferSize (optional), initialize, setFunction,
// setImageFormat, parameters, input, output, start, [getImageSize, then the
// decode output image], process until it returns 0, result queries, stop,
// and finalize when the context is no longer needed. Every call but
// getBufferSize, getVersion and calcDecodeAreaRatio takes the address of the
// caller's handle variable.
//
// The engine keeps no global state, starts no threads and reaches files and
// application segments only through the host callbacks given to initialize.
//
// The states, the mode table and each call's admission are in
// tav_qjx_engine_states.h; the stages below are described in
// docs/jpeg-engine.md.
#pragma once
#include "exchange/tav_api.h"
#include <cstdint>

#include "exchange/tav_raw_image.h"
#include "jpeg/base/tav_qjx_environment.h"
#include "jpeg/base/tav_qjx_format.h"
#include "jpeg/base/tav_qjx_image.h"
#include "jpeg/exif/tav_qjx_exif.h"
#include "jpeg/codec/io/tav_qjx_istream_file.h"
#include "jpeg/codec/io/tav_qjx_istream_memory.h"
#include "jpeg/codec/decode/tav_qjx_jpeg_dec.h"
#include "jpeg/codec/decode/tav_qjx_jpeg_drawer.h"
#include "jpeg/codec/encode/tav_qjx_jpeg_enc.h"
#include "jpeg/codec/index/tav_qjx_jpeg_map.h"
#include "jpeg/codec/io/tav_qjx_ostream_file.h"
#include "jpeg/codec/io/tav_qjx_ostream_memory.h"
#include "jpeg/resize/tav_qjx_image_size_expander.h"
#include "jpeg/resize/tav_qjx_image_size_reducer.h"

extern "C" {

// Function modes (bit masks: several calls test single bits).
enum : uint32_t {
  TAVREL_JPEG_ENGINE_FUNCTION_DECODE = 1,
  TAVREL_JPEG_ENGINE_FUNCTION_ENCODE = 2,
  TAVREL_JPEG_ENGINE_FUNCTION_DECODE_WITH_MAP = 4,
  TAVREL_JPEG_ENGINE_FUNCTION_ENCODE_WITH_MAP = 8,
  TAVREL_JPEG_ENGINE_FUNCTION_REENCODE = 16,
  TAVREL_JPEG_ENGINE_FUNCTION_REENCODE_WITH_MAP = 32,
  TAVREL_JPEG_ENGINE_FUNCTION_DECODE_EXIF = 64,
  TAVREL_JPEG_ENGINE_FUNCTION_ENCODE_EXIF = 128,
  TAVREL_JPEG_ENGINE_FUNCTION_DECODE_EXIF_WITH_MAP = 256,
  TAVREL_JPEG_ENGINE_FUNCTION_ENCODE_EXIF_WITH_MAP = 512,
  TAVREL_JPEG_ENGINE_FUNCTION_TRANSFORM = 0x40000010u,
  TAVREL_JPEG_ENGINE_FUNCTION_HEADER_ONLY = 0x80000001u,
  TAVREL_JPEG_ENGINE_FUNCTION_THUMBNAIL_ONLY = 0x80000002u,
};

// Kinds of input, output, input map and output map.
enum : uint32_t {
  TAV_QJX_IO_NONE = 0,
  TAV_QJX_IO_FILE = 1,
  TAV_QJX_IO_MEMORY = 2,
  TAV_QJX_IO_IMAGE = 3,
};

enum : uint32_t {
  TAV_QJX_ENGINE_NAME_SIZE = 512,  // bytes of a file name field, terminator included
  TAV_QJX_ENGINE_PROGRESS_DONE = 32768,
  TAV_QJX_ENGINE_THUMBNAIL_QUALITY = 179,
};

// Scaling 0 none, 1 fit keeping the aspect, 2 stretch; rotation 0..3 quarter
// turns; expansion 0 nearest, 1 bilinear; dither, sharpness, tone 0..255.
typedef struct JpegEngineDecodeParam {
  int32_t scaling;
  int32_t rotation;
  int32_t expansion;
  int32_t dither;
  int32_t sharpness;
  int32_t tone;
} JpegEngineDecodeParam;

// MCU width and height 8 or 16, components 1 or 3, quality 1..256, target
// file size in bytes (0 = none).
typedef struct JpegEngineEncodeParam {
  int32_t mcuWidth;
  int32_t mcuHeight;
  int32_t components;
  int32_t quality;
  int32_t targetSize;
} JpegEngineEncodeParam;

typedef struct tav_qjx_EngineRange {
  void *pointer;
  int32_t size;
} tav_qjx_EngineRange;

// The streams of one direction of one kind of data (the picture or its map):
// both concrete streams and the one in use. constructed* tell which of the two
// has been constructed by a start and must be destroyed by its stop.
typedef struct tav_qjx_EngineInput {
  tav_qjx_IStreamFile file;
  tav_qjx_IStreamMemory memory;
  tav_qjx_IStream *current;
  uint32_t constructedFile, constructedMemory;
} tav_qjx_EngineInput;

typedef struct tav_qjx_EngineOutput {
  tav_qjx_OStreamFile file;
  tav_qjx_OStreamMemory memory;
  tav_qjx_OStream *current;
  uint32_t constructedFile, constructedMemory;
} tav_qjx_EngineOutput;

// Step counters of a running mode.
typedef struct tav_qjx_EngineSteps {
  int32_t direct;  // 1: the decoder writes the output itself
  int32_t xOffset, yOffset;
  int32_t mcuColumns, mcuRows;
  int32_t mcuColumn, mcuRow;
  int32_t unitsPerStep;
  int32_t totalUnits;
} tav_qjx_EngineSteps;

typedef struct JpegEngineContext {
  int32_t state;  // 1..20
  tav_qjx_JpegDec decoder;
  tav_qjx_JpegEnc encoder;
  tav_qjx_JpegMap inputMap, outputMap;
  tav_qjx_Exif ifds[5];     // IFD0, Exif, Interoperability, GPS, IFD1
  tav_qjx_Exif *ifdSet[5];  // the containers, as the EXIF calls take them
  uint32_t tiffByteOrder;   // for writing: 1 little endian, 0 big endian
  uint8_t makerNote;
  uint8_t thumbnailState;   // 0 none, 1 requested, 2 written, 3 to be written again
  int32_t thumbnailWidth, thumbnailHeight;  // 0 = 160 x 120
  int32_t thumbnailBytes;
  tav_qjx_ImageSizeReducer thumbnailReducer;
  tav_qjx_ImageSizeExpander thumbnailExpander;
  tav_qjx_Image thumbnailImage;
  int32_t thumbnailQuality;
  int32_t appSegmentCount;
  tav_qjx_JpegDrawer drawer;
  tav_qjx_EngineInput input;
  tav_qjx_EngineOutput output;
  tav_qjx_EngineInput inputMapStream;
  tav_qjx_EngineOutput outputMapStream;
  uint32_t mode;
  uint32_t format;
  JpegEngineDecodeParam decodeParam;
  JpegEngineEncodeParam encodeParam;
  char inputName[TAV_QJX_ENGINE_NAME_SIZE];
  char outputName[TAV_QJX_ENGINE_NAME_SIZE];
  char inputMapName[TAV_QJX_ENGINE_NAME_SIZE];
  char outputMapName[TAV_QJX_ENGINE_NAME_SIZE];
  tav_qjx_EngineRange inputData, outputData, inputMapData, outputMapData;
  tav_qjx_Image inputImage, outputImage;
  uint32_t inputKind, outputKind, inputMapKind, outputMapKind;
  tav_qjx_Rect targetRect;  // all zero = none
  tav_qjx_Rect reencodeCrop;
  tav_qjx_EngineSteps steps;
  int32_t sizeTable[256];
  int32_t retryFactor;
  int32_t reencodeWidth, reencodeHeight;
  tav_qjx_Image reencodeStrip;
  int32_t transformBase, transformSubProgress, transformSubStep;
  tav_qjx_Image coefficients[3];
  int32_t reencodeGeometry[8];
  int32_t divisionNumber;
  int32_t progress;
  int32_t progressStep;
  // Status of opening the input and reading its header and scans; a decode
  // does not run on a picture it could not open.
  tav_qjx_Status openStatus;
  uint32_t drawerBegun;
  // Bytes the engine may take for the pictures it holds itself (the
  // transform's coefficient images, the strips of a re-encode or a decode):
  // work that needs more is refused before anything is allocated.
  int64_t memoryBudget;
  tav_qjx_Environment env;
} JpegEngineContext;

enum : int64_t { TAV_QJX_ENGINE_DEFAULT_MEMORY_BUDGET = int64_t(512) << 20 };

typedef JpegEngineContext *tavrel_JpegEngineHandle;

// ---- context, modes, states and steps ----
TAV_API uint32_t tavrel_JpegEngine_getBufferSize(const char *format, int32_t width, int32_t height, int32_t outputWidth,
                                         int32_t outputHeight, uint32_t mode);
TAV_API const char *tavrel_JpegEngine_getVersion(void);
TAV_API tav_qjx_Status tavrel_JpegEngine_initialize(tavrel_JpegEngineHandle *handle, void *buffer, uint32_t size,
                                            const JpegEngineCallbacks *callbacks);
TAV_API tav_qjx_Status tavrel_JpegEngine_finalize(tavrel_JpegEngineHandle *handle);
TAV_API tav_qjx_Status tavrel_JpegEngine_setFunction(tavrel_JpegEngineHandle *handle, uint32_t mode);
TAV_API tav_qjx_Status tavrel_JpegEngine_setImageFormat(tavrel_JpegEngineHandle *handle, const char *format);
TAV_API tav_qjx_Status tavrel_JpegEngine_getImageFormat(tavrel_JpegEngineHandle *handle, char *buffer, int32_t size);
TAV_API tav_qjx_Status tavrel_JpegEngine_start(tavrel_JpegEngineHandle *handle);
// 1 while work remains, 0 when done, else error bits; *progress in Q15.
TAV_API tav_qjx_Status tavrel_JpegEngine_process(tavrel_JpegEngineHandle *handle, int32_t *progress);
TAV_API tav_qjx_Status tavrel_JpegEngine_stop(tavrel_JpegEngineHandle *handle);

// ---- inputs, outputs, parameters and size queries ----
TAV_API tav_qjx_Status tavrel_JpegEngine_setInputImage(tavrel_JpegEngineHandle *handle, const RawImage *image);
TAV_API tav_qjx_Status tavrel_JpegEngine_setInputImageEx(tavrel_JpegEngineHandle *handle, const RawImageEx *image);
TAV_API tav_qjx_Status tavrel_JpegEngine_setInputFile(tavrel_JpegEngineHandle *handle, const char *name, int32_t length);
TAV_API tav_qjx_Status tavrel_JpegEngine_setInputData(tavrel_JpegEngineHandle *handle, const void *data, int32_t size);
TAV_API tav_qjx_Status tavrel_JpegEngine_setOutputImage(tavrel_JpegEngineHandle *handle, const RawImage *image);
TAV_API tav_qjx_Status tavrel_JpegEngine_setOutputImageEx(tavrel_JpegEngineHandle *handle, const RawImageEx *image);
TAV_API tav_qjx_Status tavrel_JpegEngine_setOutputFile(tavrel_JpegEngineHandle *handle, const char *name, int32_t length);
TAV_API tav_qjx_Status tavrel_JpegEngine_setOutputData(tavrel_JpegEngineHandle *handle, void *data, int32_t size);
TAV_API tav_qjx_Status tavrel_JpegEngine_setInputMapFile(tavrel_JpegEngineHandle *handle, const char *name,
                                                 int32_t length);
TAV_API tav_qjx_Status tavrel_JpegEngine_setInputMapData(tavrel_JpegEngineHandle *handle, const void *data, int32_t size);
TAV_API tav_qjx_Status tavrel_JpegEngine_setOutputMapFile(tavrel_JpegEngineHandle *handle, const char *name,
                                                  int32_t length);
TAV_API tav_qjx_Status tavrel_JpegEngine_setOutputMapData(tavrel_JpegEngineHandle *handle, void *data, int32_t size);
TAV_API tav_qjx_Status tavrel_JpegEngine_setDecodeParam(tavrel_JpegEngineHandle *handle, const JpegEngineDecodeParam *param);
TAV_API tav_qjx_Status tavrel_JpegEngine_getDecodeParam(tavrel_JpegEngineHandle *handle, JpegEngineDecodeParam *param);
TAV_API tav_qjx_Status tavrel_JpegEngine_setEncodeParam(tavrel_JpegEngineHandle *handle, const JpegEngineEncodeParam *param);
TAV_API tav_qjx_Status tavrel_JpegEngine_getEncodeParam(tavrel_JpegEngineHandle *handle, JpegEngineEncodeParam *param);
// rect: {left, top, right, bottom} (right and bottom exclusive), or null for none.
TAV_API tav_qjx_Status tavrel_JpegEngine_setTargetRect(tavrel_JpegEngineHandle *handle, const int32_t *rect);
TAV_API tav_qjx_Status tavrel_JpegEngine_setDivisionNum(tavrel_JpegEngineHandle *handle, int32_t n);
TAV_API tav_qjx_Status tavrel_JpegEngine_getDivisionNum(tavrel_JpegEngineHandle *handle, int32_t *n);
// The memory budget (bytes, at least 1; 512 MiB after initialize, kept by stop).
TAV_API tav_qjx_Status tavrel_JpegEngine_setMemoryBudget(tavrel_JpegEngineHandle *handle, int64_t bytes);
TAV_API tav_qjx_Status tavrel_JpegEngine_getMemoryBudget(tavrel_JpegEngineHandle *handle, int64_t *bytes);
TAV_API tav_qjx_Status tavrel_JpegEngine_setReencodeOutputSize(tavrel_JpegEngineHandle *handle, int32_t width,
                                                       int32_t height);
TAV_API tav_qjx_Status tavrel_JpegEngine_getImageSize(tavrel_JpegEngineHandle *handle, int32_t *width, int32_t *height);
TAV_API tav_qjx_Status tavrel_JpegEngine_getOutputSize(tavrel_JpegEngineHandle *handle, int32_t *size);
TAV_API tav_qjx_Status tavrel_JpegEngine_getOutputMapSize(tavrel_JpegEngineHandle *handle, int32_t *size);
TAV_API tav_qjx_Status tavrel_JpegEngine_getFitSize(tavrel_JpegEngineHandle *handle, int32_t width, int32_t height,
                                            int32_t *fitWidth, int32_t *fitHeight, int32_t *xOffset,
                                            int32_t *yOffset);

// ---- decode geometry ----
// Share (Q15) of the frame's MCUs that a decode at scales sx, sy with Q15
// offsets into an OW x OH output (clipped to clip) needs. Returns 0.
tav_qjx_Status calcDecodeAreaRatio(int32_t outputWidth, int32_t outputHeight, const tav_qjx_JpegDec *decoder,
                                   int32_t scaleX, int32_t scaleY, int64_t offsetX, int64_t offsetY,
                                   int32_t degrees, const tav_qjx_Rect *clip, int32_t *ratio);

// ---- metadata ----
#define TAV_QJX_ENGINE_EXIF_TAG_CALLS(Name, T)                                                                  \
  tav_qjx_Status tavrel_JpegEngine_setExifTag##Name(tavrel_JpegEngineHandle *handle, uint32_t ifd, uint32_t tag, \
                                                    const T *data, uint32_t count);                             \
  tav_qjx_Status tavrel_JpegEngine_getExifTag##Name(tavrel_JpegEngineHandle *handle, uint32_t ifd, uint32_t tag, \
                                                    const T **data, uint32_t *count);
TAV_QJX_ENGINE_EXIF_TAG_CALLS(Uint8, uint8_t)
TAV_QJX_ENGINE_EXIF_TAG_CALLS(Ascii, char)
TAV_QJX_ENGINE_EXIF_TAG_CALLS(Uint16, uint16_t)
TAV_QJX_ENGINE_EXIF_TAG_CALLS(Uint32, uint32_t)
TAV_QJX_ENGINE_EXIF_TAG_CALLS(Urational, uint32_t)
TAV_QJX_ENGINE_EXIF_TAG_CALLS(Int8, int8_t)
TAV_QJX_ENGINE_EXIF_TAG_CALLS(Undefined, uint8_t)
TAV_QJX_ENGINE_EXIF_TAG_CALLS(Int16, int16_t)
TAV_QJX_ENGINE_EXIF_TAG_CALLS(Int32, int32_t)
TAV_QJX_ENGINE_EXIF_TAG_CALLS(Rational, int32_t)
TAV_QJX_ENGINE_EXIF_TAG_CALLS(Float, float)
TAV_QJX_ENGINE_EXIF_TAG_CALLS(Double, double)
#undef TAV_QJX_ENGINE_EXIF_TAG_CALLS

TAV_API tav_qjx_Status tavrel_JpegEngine_setTiffEndian(tavrel_JpegEngineHandle *handle, uint32_t order);
TAV_API tav_qjx_Status tavrel_JpegEngine_getTiffEndian(tavrel_JpegEngineHandle *handle, uint32_t *order);
TAV_API tav_qjx_Status tavrel_JpegEngine_setDcfThumbnail(tavrel_JpegEngineHandle *handle);
TAV_API tav_qjx_Status tavrel_JpegEngine_setExifThumbnail(tavrel_JpegEngineHandle *handle, int32_t width, int32_t height);
TAV_API tav_qjx_Status tavrel_JpegEngine_setExifMakernote(tavrel_JpegEngineHandle *handle);
TAV_API tav_qjx_Status tavrel_JpegEngine_setAppSegment(tavrel_JpegEngineHandle *handle, int32_t count);
TAV_API tav_qjx_Status tavrel_JpegEngine_getAppSegmentInfo(tavrel_JpegEngineHandle *handle, int32_t counts[16]);
TAV_API tav_qjx_Status tavrel_JpegEngine_getAppSegmentPartial(tavrel_JpegEngineHandle *handle, int32_t n, int32_t index,
                                                      uint8_t *buffer, int32_t *size, int32_t offset);

}  // extern "C"
