// Stage decode of the JPEG codec: the decoder object (markers, scans, MCUs),
// its output functions chosen once per decode by the format's class, its
// side of the JPM1 index, and the drawer that resamples decoded strips.
// Builds on io, entropy, dct, index and exif; used by the engine interface.
//
// The JPEG decoder: baseline and extended sequential Huffman frames (SOF1 is
// read as SOF0) and progressive Huffman frames, 8-bit samples, one or three
// components.
//
// The decoder never holds the coefficients of the whole picture. It reads the
// header, then opens every scan of the picture at once, each scan decoder
// reading its own entropy-coded segment through its own bit readers, and
// decodes the picture MCU by MCU in raster order: for every MCU each scan adds
// its share to one MCU's worth of coefficient blocks, in scan order.
#pragma once
#include <cstdint>
#include "jpeg/base/tav_qjx_environment.h"
#include "jpeg/base/tav_qjx_image.h"
#include "jpeg/codec/entropy/tav_qjx_jpeg_bit_istream.h"
#include "jpeg/codec/entropy/tav_qjx_jpeg_huffman_dec.h"
#include "jpeg/codec/entropy/tav_qjx_jpeg_zigzag.h"
#include "jpeg/codec/io/tav_qjx_stream.h"

extern "C" {

struct tav_qjx_JpegMap;
struct tav_qjx_Exif;
struct tav_qjx_JpegDec;

enum : uint32_t {
  TAV_QJX_DEC_MODE_OUTPUT = 1,    // decode into an output image
  TAV_QJX_DEC_MODE_BUILD_MAP = 2,  // build a "JPM1" MCU index while decoding
  TAV_QJX_DEC_MODE_USE_MAP = 4,    // decode MCUs at random through an index
  TAV_QJX_MARKER_SOF0 = 0xFFC0,
  TAV_QJX_MARKER_SOF1 = 0xFFC1,
  TAV_QJX_MARKER_SOF2 = 0xFFC2,
  TAV_QJX_MARKER_DHT = 0xFFC4,
  TAV_QJX_MARKER_SOI = 0xFFD8,
  TAV_QJX_MARKER_EOI = 0xFFD9,
  TAV_QJX_MARKER_SOS = 0xFFDA,
  TAV_QJX_MARKER_DQT = 0xFFDB,
  TAV_QJX_MARKER_DRI = 0xFFDD,
  TAV_QJX_MARKER_APP0 = 0xFFE0,
  TAV_QJX_MARKER_COM = 0xFFFE,
  TAV_QJX_FORMAT_COEFFICIENTS = 255,  // begin() for coefficient decoding: no pixel output
};

// Inverse DCT of one block into 8-bit samples (the top-left (8 >> s)^2 at scale s).
typedef tav_qjx_Status (*tav_qjx_JpegDecIDCTFunc)(uint8_t *samples, int16_t *work, const int16_t *coefficients,
                                                 const uint16_t *quant, int32_t one, const int16_t *constants,
                                                 const uint32_t *gains);
typedef tav_qjx_Status (*tav_qjx_JpegDecClearImageFunc)(tav_qjx_Image *image, const tav_qjx_Rect *rect);
typedef tav_qjx_Status (*tav_qjx_JpegDecToImageFunc)(tav_qjx_Image *image, uint8_t *const luma[4],
                                                    uint8_t *const cb[4], uint8_t *const cr[4],
                                                    const tav_qjx_Rect *rect, int32_t h0, int32_t v0, int32_t h1,
                                                    int32_t v1, int32_t h2, int32_t v2, uint32_t scale,
                                                    const uint8_t *clamp);

// n pixels of one output row from one sample of each plane per pixel.
typedef tav_qjx_Status (*tav_qjx_JpegDecToImageRowFunc)(tav_qjx_Image *image, int32_t x, int32_t y, int32_t n,
                                                      const uint8_t *luma, const uint8_t *cb, const uint8_t *cr,
                                                      const uint8_t *clamp);

typedef struct tav_qjx_JpegDecComponent {
  int32_t H, V;
  int32_t tq;  // quantisation table index
} tav_qjx_JpegDecComponent;

typedef struct tav_qjx_JpegDecAppRecord {
  uint32_t position;  // stream position of the marker's 0xFF
  uint16_t reserved;
  uint16_t number;    // n of APPn
} tav_qjx_JpegDecAppRecord;

// One scan (SOS) of the picture, open while the picture is decoded.
typedef struct tav_qjx_JpegScanDec {
  tav_qjx_JpegScanHeader header;
  struct tav_qjx_JpegDec *decoder;
  uint32_t failsToRead;
  // Block row r of an MCU is read through readerByRow[r] with its DC set and EOB run.
  tav_qjx_JpegBitIStream *readerByRow[4];
  int32_t *dcByRow[4];
  uint32_t *eobByRow[4];
  const tav_qjx_JpegHuffmanDec *dcTable[3];
  const tav_qjx_JpegHuffmanDec *acTable[3];
  int16_t *coefficients[3][4];  // aliases of the decoder's blocks, block i = H r + c
  uint8_t *samples[3][4];
  int32_t limit;                // zig-zag positions stored
  uint32_t restartInterval;
  int32_t countdown[4];         // by reader: entries 0 and 1
  tav_qjx_JpegDecHuffmanFunc decode;
  int32_t dcSet[2][3];
  tav_qjx_JpegBitIStream reader[2];
  uint32_t eobRun[2];
  int32_t component[3];         // frame component (0 luma, 1 Cb, 2 Cr) per scan component
  uint32_t twoReaders;          // even and odd block rows through readers 0 and 1
  uint32_t skipped;             // not needed at the chosen scale: never read
  uint32_t keepsFirstRow;       // an MCU row's first block row is decoded once (see keptMask)
  // An interleaved sequential scan read through one reader: the MCU's blocks
  // in coding order with their scan components, decoded in one call (set by
  // begin; count 0: block by block).
  int32_t mcuBlockCount;
  int16_t *mcuBlocks[10];
  uint8_t mcuBlockComponent[10];
  uint32_t aheadForIndexOnly;   // interleaved: with kept rows, reader 1 need not move on
} tav_qjx_JpegScanDec;

// The blocks of an MCU in frame component order, as the inverse DCT and the
// output function take them (set by begin).
typedef struct tav_qjx_JpegDecMcuPlan {
  int32_t count;
  int16_t *coefficients[12];
  uint8_t *samples[12];
  const uint16_t *quant[12];
  int32_t hv[3][2];  // sampling factors by frame component (0 where absent)
} tav_qjx_JpegDecMcuPlan;

typedef struct tav_qjx_JpegDec {
  uint32_t mode;
  struct tav_qjx_JpegMap *index;
  uint32_t mcuGroupSize;
  int32_t ditherAmplitude;
  uint32_t directOutput;
  tav_qjx_IStream *stream;
  uint32_t headerFlag;
  struct tav_qjx_Exif *exif[5];  // IFD0, Exif, Interoperability, GPS, IFD1
  uint32_t exifByteOrder;
  uint32_t thumbnailKind, thumbnailOffset, thumbnailLength;
  tav_qjx_JpegDecAppRecord appRecords[128];
  uint32_t appRecordCount;
  uint32_t appCounts[16];
  uint32_t app0Position, app0Length;
  uint32_t frameMarker;  // 0xFFC0 sequential, 0xFFC2 progressive (or multi-scan sequential)
  int32_t width, height;
  int32_t mcuWidth, mcuHeight;
  int32_t mcuColumns, mcuRows;
  int32_t componentCount;
  tav_qjx_JpegDecComponent components[4];  // by component identifier
  int32_t lowestId;
  uint8_t frameIds[3];      // the frame header's component identifiers, in frame order
  uint32_t idsRenumbered;   // 1: components[1 + i] holds frame component i
  uint32_t sawJfif;         // a JFIF APP0 segment was read
  int32_t adobeTransform;   // colour transform of an Adobe APP14 segment, -1 without one
  uint32_t restartInterval;
  uint32_t coefficientMode;  // 1: quantisation tables kept as coded
  uint16_t *quant[4];        // 192 entries each (tav_qjx_jpeg_idct_range.h), one block
  const tav_qjx_JpegHuffmanDec *dcTables[4];
  const tav_qjx_JpegHuffmanDec *acTables[4];
  int32_t huffmanCapacity, huffmanUsed;
  tav_qjx_JpegHuffmanDec *huffmanPool;
  int32_t scanCapacity, scanUsed;
  tav_qjx_JpegScanDec *scanPool;
  // Output settings of begin().
  uint32_t outputFormat;
  uint32_t scale;  // 0..3: 1/1 .. 1/8
  uint32_t rotation;
  int32_t outputWidth, outputHeight;
  int32_t outputMcuWidth, outputMcuHeight;
  tav_qjx_JpegDecIDCTFunc idct;
  tav_qjx_JpegDecClearImageFunc clearImage;
  tav_qjx_JpegDecToImageFunc toImage;
  int32_t mcuColumn, mcuRow;  // the next MCU
  int16_t *idctConstants;
  int16_t *coefficients[3][4];
  int16_t *work;
  uint8_t *samples[3][4];
  uint8_t zigzag[TAV_QJX_ZIGZAG_SIZE];
  uint8_t clamp[1024];  // entry 512 + v: v clamped to 0..255
  // Components with two block rows per MCU whose AC values come from
  // one-component scans alone (bit k: frame component k): reader 1's pass
  // over an MCU row's first block row keeps their blocks, at keptRow[k] +
  // 64 (H mx + c), and the MCU row takes the AC values from there while
  // keptRowInUse (the kept scans' reader 0 stays behind).
  tav_qjx_JpegDecMcuPlan mcuPlan;
  uint32_t unitGains;  // begin found every sharpness gain 256: the kernels skip them
  uint32_t keptMask;
  uint32_t keptRowInUse;
  int16_t *keptRows;
  int16_t *keptRow[3];
  uint32_t keptRowsSize;  // bytes
  tav_qjx_Environment *env;
  uint32_t lastMarker;  // where the marker loop stopped last
  // Stream span [start, end) of the picture an EXIF segment embeds (its
  // thumbnail), by the segment's own offsets; empty when there is none.
  uint32_t embeddedStart, embeddedEnd;
  // The sample blocks hold the inverse DCT of all-zero blocks (what every
  // MCU gives once the first scan has run out of data); cleared by begin.
  uint32_t greySamples;
  // At the reduced scales, a picture of one interleaved sequential scan has
  // the samples of its whole MCUs gathered and written a pixel row at a time
  // through toImageRow: rowSamples holds the V x n luma rows of an MCU row
  // (n = 8 >> scale), then n Cb and n Cr rows, rowSamplesWidth bytes each,
  // chroma repeated for every pixel column it covers. Set by begin (none:
  // MCU by MCU).
  tav_qjx_JpegDecToImageRowFunc toImageRow;
  uint8_t *rowSamples;
  int32_t rowSamplesWidth;
} tav_qjx_JpegDec;

tav_qjx_Status tav_qjx_construct_JpegDec(tav_qjx_JpegDec *dec, tav_qjx_Environment *env);
tav_qjx_Status tav_qjx_destruct_JpegDec(tav_qjx_JpegDec *dec);
// (Re)creates the pools and buffers; both capacities 0 only releases them.
tav_qjx_Status tav_qjx_JpegDec_init(tav_qjx_JpegDec *dec, int32_t huffmanCapacity, int32_t scanCapacity);
// Modes with flag 2 (build an index while decoding, groupSize x scans MCUs
// per group) or 4 (decode MCUs at random through an index read before) need
// an index: none gives 0x80000001.
tav_qjx_Status tav_qjx_JpegDec_setMode(tav_qjx_JpegDec *dec, uint32_t mode, struct tav_qjx_JpegMap *index,
                                       uint32_t mcuGroupSize);
// Reads up to and including the frame header.
tav_qjx_Status tav_qjx_JpegDec_header(tav_qjx_JpegDec *dec, tav_qjx_IStream *stream);
// As header, but the start of image may also be EE D8 and the application
// segment records are kept.
tav_qjx_Status tav_qjx_JpegDec_headerCache(tav_qjx_JpegDec *dec, tav_qjx_IStream *stream);
// Opens every scan of the picture. With mode flag 4 the scans are opened at
// the index's positions; an index that does not fit the frame (size, MCU
// size, components, scans) is refused with 0x80000008 before anything is
// decoded.
tav_qjx_Status tav_qjx_JpegDec_moveToScanHead(tav_qjx_JpegDec *dec);
// The index steps of moveToScanHead: set up for building, record a scan's
// position, allocate the groups; open the scans of an index.
tav_qjx_Status tav_qjx_JpegDec_startMap(tav_qjx_JpegDec *dec);
tav_qjx_Status tav_qjx_JpegDec_addMapScan(tav_qjx_JpegDec *dec, uint32_t position);
tav_qjx_Status tav_qjx_JpegDec_finishMap(tav_qjx_JpegDec *dec);
tav_qjx_Status tav_qjx_JpegDec_openScansFromMap(tav_qjx_JpegDec *dec);
// Before every MCU while the index is built: the decoder's state into the
// record of a group's first MCU.
tav_qjx_Status tav_qjx_JpegDec_saveMapState(tav_qjx_JpegDec *dec);
// Positions the decoder at MCU (mx, my) through the index: continues when the
// MCU follows the last one positioned, else restores its group's record and
// skips to it.
tav_qjx_Status tav_qjx_JpegDec_loadMapState(tav_qjx_JpegDec *dec, int32_t mx, int32_t my);
tav_qjx_Status tav_qjx_JpegDec_end(tav_qjx_JpegDec *dec);

// The decoder's state at the start of an MCU row, before the row is
// prepared (column 0): every open scan's reader positions, DC predictors,
// EOB runs and restart countdowns, in rowStateBytes bytes. Saving refuses a
// decoder with a scan out of data, or a reader that has met the end of the
// data (0x80000008): what follows is grey and cheap to pass. A decoder
// loaded with a record (its scans open as when it was saved, begin called
// since) decodes the rows from there as it did the first time.
enum : uint32_t { TAV_QJX_DEC_ROW_STATE_SCAN_BYTES = 56 };  // per open scan
uint32_t tav_qjx_JpegDec_rowStateBytes(const tav_qjx_JpegDec *dec);
tav_qjx_Status tav_qjx_JpegDec_saveRowState(tav_qjx_JpegDec *dec, void *record, uint32_t bytes);
tav_qjx_Status tav_qjx_JpegDec_loadRowState(tav_qjx_JpegDec *dec, const void *record, uint32_t bytes, int32_t row);

void *tav_qjx_JpegDec_alignedMalloc(tav_qjx_Environment *env, uint32_t size, uint32_t alignment);
void tav_qjx_JpegDec_alignedFree(tav_qjx_Environment *env, void *block);

tav_qjx_Status tav_qjx_JpegDec_resetMode(tav_qjx_JpegDec *dec);
tav_qjx_Status tav_qjx_JpegDec_resetHeader(tav_qjx_JpegDec *dec);
tav_qjx_Status tav_qjx_JpegDec_resetScans(tav_qjx_JpegDec *dec);
tav_qjx_Status tav_qjx_JpegDec_resetOutput(tav_qjx_JpegDec *dec);

// Marker parsing steps (each reads from the decoder's stream).
tav_qjx_Status tav_qjx_JpegDec_findSOI(tav_qjx_JpegDec *dec);
tav_qjx_Status tav_qjx_JpegDec_findCacheSOI(tav_qjx_JpegDec *dec);
tav_qjx_Status tav_qjx_JpegDec_readMarkers(tav_qjx_JpegDec *dec, uint32_t *marker);
tav_qjx_Status tav_qjx_JpegDec_readFrame(tav_qjx_JpegDec *dec);
tav_qjx_Status tav_qjx_JpegDec_readFrameHeader(tav_qjx_JpegDec *dec);
tav_qjx_Status tav_qjx_JpegDec_readQuantTables(tav_qjx_JpegDec *dec);
tav_qjx_Status tav_qjx_JpegDec_readHuffmanTables(tav_qjx_JpegDec *dec);
tav_qjx_Status tav_qjx_JpegDec_readRestartInterval(tav_qjx_JpegDec *dec);
tav_qjx_Status tav_qjx_JpegDec_readAppSegment(tav_qjx_JpegDec *dec, uint32_t n);
tav_qjx_Status tav_qjx_JpegDec_skipComment(tav_qjx_JpegDec *dec);
tav_qjx_Status tav_qjx_JpegDec_readScanHeader(tav_qjx_JpegDec *dec);
tav_qjx_Status tav_qjx_JpegDec_readNextScan(tav_qjx_JpegDec *dec);
tav_qjx_Status tav_qjx_JpegDec_findNextMarker(tav_qjx_JpegDec *dec);

// Scan decoders.
tav_qjx_Status tav_qjx_construct_JpegScanDec(tav_qjx_JpegScanDec *scan, tav_qjx_Environment *env);
tav_qjx_Status tav_qjx_destruct_JpegScanDec(tav_qjx_JpegScanDec *scan);
// Sets the scan up at the stream's position; without header or decoder, resets it.
tav_qjx_Status tav_qjx_JpegScanDec_init(tav_qjx_JpegScanDec *scan, const tav_qjx_JpegScanHeader *header,
                                        tav_qjx_JpegDec *dec);
// Restart check after block row r (counted per block in one-component scans,
// per MCU in interleaved ones); a missing marker gives 0x80000002.
tav_qjx_Status tav_qjx_JpegScanDec_handleRestart(tav_qjx_JpegScanDec *scan, int32_t r);
// The same check on reader idx (0 or 1), with its countdown and DC set.
tav_qjx_Status tav_qjx_JpegScanDec_restartReader(tav_qjx_JpegScanDec *scan, int32_t idx);

// Decoding (after moveToScanHead).
// format: an output format code, or 255 for coefficients only; scale 0..3.
tav_qjx_Status tav_qjx_JpegDec_begin(tav_qjx_JpegDec *dec, uint32_t format, uint32_t scale, uint32_t rotation);
tav_qjx_Status tav_qjx_JpegDec_buildToneCurveRgb(tav_qjx_JpegDec *dec);
tav_qjx_Status tav_qjx_JpegDec_buildToneCurveYuv(tav_qjx_JpegDec *dec);
tav_qjx_Status tav_qjx_JpegDec_decodeMCU(tav_qjx_JpegDec *dec, tav_qjx_Image *image, const tav_qjx_Rect *rect);
tav_qjx_Status tav_qjx_JpegDec_skipMCU(tav_qjx_JpegDec *dec);
// Whether decodeMCURun serves the decode as begun: one sequential scan read
// through its block list, at 1/1, 1/2 or 1/4, into pixels.
uint32_t tav_qjx_JpegDec_mcuRunsServed(const tav_qjx_JpegDec *dec);
// The next `count` MCUs of the current row as decodeMCU decodes them, given
// that each lies whole inside the image (and its allocation), the first at
// rect, the others an output MCU width apart; stops at the first MCU whose
// scan cannot read (failsToRead set before it is read). Gives the number of
// MCUs decoded and ORs the output functions' status into *status.
int32_t tav_qjx_JpegDec_decodeMCURun(tav_qjx_JpegDec *dec, tav_qjx_Image *image, const tav_qjx_Rect *rect,
                                     int32_t count, tav_qjx_Status *status);
// Up to count MCUs from the current one on, each as decodeMCU decodes it when
// its scan can read and it lies whole inside the image, their samples
// gathered at pixel columns column, column + step, ... of rowSamples instead
// of written (needs rowSamples; never past the MCU row's last MCU). Stops
// before an MCU whose scan can no longer read; returns the MCUs gathered.
int32_t tav_qjx_JpegDec_gatherMCURun(tav_qjx_JpegDec *dec, int32_t column, int32_t step, int32_t count);
// The same for a grayscale picture (its chroma rows are left as they are).
int32_t tav_qjx_JpegDec_gatherGrayMCURun(tav_qjx_JpegDec *dec, int32_t column, int32_t step, int32_t count);
tav_qjx_Status tav_qjx_JpegDec_nextMCULine(tav_qjx_JpegDec *dec, uint32_t reload);
tav_qjx_Status tav_qjx_JpegDec_clearFailsToRead(tav_qjx_JpegDec *dec);
// Installs the inverse DCT for the scale and the output functions for the
// format (fast: the sampling suits the fixed-sampling writers). Formats the
// build cannot write give 0x80000010.
tav_qjx_Status tav_qjx_JpegDec_selectIDCT(tav_qjx_JpegDec *dec, uint32_t scale);
tav_qjx_Status tav_qjx_JpegDec_selectOutput(tav_qjx_JpegDec *dec, uint32_t format, uint32_t fast);

// Reading MCUs and coefficients (after begin).
tav_qjx_Status tav_qjx_JpegDec_readMCUScanline(tav_qjx_JpegDec *dec, tav_qjx_Image *image, int32_t xOffset,
                                               int32_t yOffset);
tav_qjx_Status tav_qjx_JpegDec_read(tav_qjx_JpegDec *dec, tav_qjx_Image *image, int32_t xOffset, int32_t yOffset);
// One MCU at random through the index (mode exactly 5), else 0x80000002.
tav_qjx_Status tav_qjx_JpegDec_readMCU(tav_qjx_JpegDec *dec, tav_qjx_Image *image, int32_t xOffset,
                                       int32_t yOffset, int32_t mcuX, int32_t mcuY);
// The MCUs covering a region of the output (rotated output coordinates),
// through the index: mode exactly 5 and rotation 0..3, else 0x80000002.
tav_qjx_Status tav_qjx_JpegDec_readMCUs(tav_qjx_JpegDec *dec, tav_qjx_Image *image, int32_t xOffset,
                                        int32_t yOffset, const tav_qjx_Rect *region);
// images: one coefficient image (format 57) per frame component.
tav_qjx_Status tav_qjx_JpegDec_readDCTCoeffMCUScanline(tav_qjx_JpegDec *dec, tav_qjx_Image *images,
                                                       int32_t xOffset, int32_t yOffset);
tav_qjx_Status tav_qjx_JpegDec_readDCTCoeff(tav_qjx_JpegDec *dec, tav_qjx_Image *images, int32_t xOffset,
                                            int32_t yOffset);
tav_qjx_Status tav_qjx_JpegDec_decodeMCUDCTCoeff(tav_qjx_JpegDec *dec, tav_qjx_Image *images,
                                                 const tav_qjx_Rect *cell);
tav_qjx_Status tav_qjx_JpegDec_calcMCURect(tav_qjx_JpegDec *dec, tav_qjx_Rect *rect, tav_qjx_Rect *clear,
                                           const tav_qjx_Image *image, int32_t xOffset, int32_t yOffset,
                                           int32_t mx, int32_t my);
tav_qjx_Status tav_qjx_JpegDec_calcMCUCoeffRect(tav_qjx_JpegDec *dec, tav_qjx_Rect *rect, int32_t xOffset,
                                                int32_t yOffset, int32_t mx, int32_t my);
uint32_t tav_qjx_JpegDec_isMCUInCoeffImages(tav_qjx_JpegDec *dec, const tav_qjx_Image *images,
                                            const tav_qjx_Rect *cell);
void tav_qjx_JpegDec_rotateBlockPos(int32_t columns, int32_t rows, const tav_qjx_Rect *cell, int32_t h, int32_t v,
                                    uint32_t rotation, int32_t *bx, int32_t *by);
void tav_qjx_JpegDec_rotateBlockStep(int32_t c, int32_t r, uint32_t rotation, int32_t *dx, int32_t *dy);
void tav_qjx_JpegDec_rotateCoeffBlock(int16_t *slot, const int16_t *block, uint32_t rotation);
void tav_qjx_JpegDec_copyCoeffBlock(int16_t *slot, const int16_t *block);
void tav_qjx_JpegDec_rotateCoeffBlock90(int16_t *slot, const int16_t *block);
void tav_qjx_JpegDec_rotateCoeffBlock180(int16_t *slot, const int16_t *block);
void tav_qjx_JpegDec_rotateCoeffBlock270(int16_t *slot, const int16_t *block);

}  // extern "C"
