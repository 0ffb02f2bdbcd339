// Stage encode of the JPEG codec: the encoder object (headers, quantisation,
// MCUs), its input functions chosen by the format's class, and the hooks
// that write the JPM1 index of the output. Builds on io, entropy, dct, index
// and exif; used by the engine interface.
//
// The baseline JPEG encoder. Per image: begin (geometry, sampling, quality,
// choice of the input function), one header writer, writeMCU once per MCU in
// raster order (or writeMCUDCTCoeff for coefficient images) and end.
//
// Output: SOI, [APP1 EXIF], [the caller's segments], DQT, DHT, SOF0, SOS, the
// entropy-coded data, EOI; one interleaved scan with the typical Huffman
// tables (DC 0, AC 0, DC 1, AC 1) and the engine's own quantisation tables
// scaled by a quality of 1 to 256 (128 = the base tables). No JFIF segment, no
// restart markers.
//
// The DQT tables are always the divisors the quantisation uses. A table with
// an entry above 255 (only ever supplied by a caller) is written with 16-bit
// entries and the frame marker becomes SOF1.
//
// A one-component picture is coded as T.81 wants a single-component scan:
// one block per MCU (H = V = 1 declared) in raster order over the picture's
// own block grid, whatever MCU size the caller steps through; the lower
// block row of a 16-high caller MCU row is held until the row is complete.
#pragma once
#include <cstdint>
#include "jpeg/base/tav_qjx_environment.h"
#include "jpeg/base/tav_qjx_image.h"
#include "jpeg/codec/entropy/tav_qjx_jpeg_bit_ostream.h"
#include "jpeg/codec/encode/tav_qjx_jpeg_enc_input.h"
#include "jpeg/codec/dct/tav_qjx_jpeg_fdct.h"
#include "jpeg/codec/entropy/tav_qjx_jpeg_huffman_enc.h"
#include "jpeg/codec/io/tav_qjx_stream.h"

extern "C" {

struct tav_qjx_JpegMap;
struct tav_qjx_Exif;

typedef tav_qjx_Status (*tav_qjx_JpegEncFunc_Entropy)(tav_qjx_JpegBitOStream *w, int16_t *dcPredictor,
                                                       const tav_qjx_JpegHuffmanEnc *dc,
                                                       const tav_qjx_JpegHuffmanEnc *ac, const int16_t *block,
                                                       const uint8_t *zigzag);

enum : uint32_t {
  TAV_QJX_ENC_EXIF_IFDS = 5,         // 0th, Exif, Interoperability, GPS, 1st
  TAV_QJX_ENC_APP_BUFFER = 0x10001,  // one whole application segment
  TAV_QJX_ENC_MAP_GROUP = 16,        // MCUs per index group
};

typedef struct tav_qjx_JpegEnc {
  struct tav_qjx_Exif *exif[TAV_QJX_ENC_EXIF_IFDS];  // IFD containers; no EXIF segment without the first
  uint32_t tiffByteOrder;  // the EXIF writer's code: 1 little endian, else big endian
  uint32_t format;  // 255 after construction
  uint32_t width, height;
  int32_t mcuWidth, mcuHeight;  // of the caller's MCUs: 8 or 16
  uint32_t components;          // 1 or 3
  uint32_t quality;
  tav_qjx_OStream *stream;  // between a header and end
  uint32_t startPosition, endPosition;
  struct tav_qjx_JpegMap *map;
  uint32_t headerBegun;
  uint32_t mcuColumns, mcuRows;
  // Declared per component id 1..3 (entry 0 unused).
  uint32_t compH[4], compV[4], compTq[4];
  uint32_t scanIds[3], dcSelectors[3], acSelectors[3];
  // Luminance DC, chrominance DC, luminance AC, chrominance AC: DC table of
  // selector t is huffman[t], AC table huffman[2 + t].
  tav_qjx_JpegHuffmanEnc huffman[4];
  uint8_t zigzag[80];
  uint32_t tablesSupplied;  // 1: quant[] came from the caller and stays
  uint32_t quant[2][64];    // block index order
  uint16_t *reciprocals[2];
  tav_qjx_JpegBitOStream bits;
  int16_t dcPredictors[3];
  uint32_t mcuColumn, mcuRow;  // next MCU
  uint16_t *dctConstants;
  int16_t *coefficients;
  uint8_t *luma[4];  // 2 x block row + block column
  uint8_t *cb, *cr;
  tav_qjx_JpegEncFunc_FromImage fromImage;
  tav_qjx_JpegEncFunc_ForwardDCT transform;
  tav_qjx_JpegEncFunc_Entropy entropy;
  uint32_t appSegmentCount;
  uint32_t appSegmentBytes;
  uint32_t writeAppSegments;  // 0: segments are fetched and counted only
  tav_qjx_Environment *env;
  // One-component pictures: the picture's block grid, the held lower block
  // row (blocksWide blocks), and whether the index follows this image.
  uint32_t blocksWide, blocksHigh;
  int16_t *heldRow;
  uint32_t heldCapacity;  // blocks
  uint32_t indexActive;
} tav_qjx_JpegEnc;

tav_qjx_Status tav_qjx_construct_JpegEnc(tav_qjx_JpegEnc *enc, tav_qjx_Environment *env);
tav_qjx_Status tav_qjx_destruct_JpegEnc(tav_qjx_JpegEnc *enc);
// Work blocks (each once) and the Huffman blocks; 0x80000004 without memory.
tav_qjx_Status tav_qjx_JpegEnc_init(tav_qjx_JpegEnc *enc);
// Geometry, quantisation tables and the input function for the format. MCU
// sizes other than 8 or 16, components other than 1 or 3, or a zero size:
// 0x80000001; 0x80000002 before init; 0x80000004 when the held row of a
// one-component picture cannot be had.
tav_qjx_Status tav_qjx_JpegEnc_begin(tav_qjx_JpegEnc *enc, uint32_t format, uint32_t width, uint32_t height,
                                     int32_t mcuWidth, int32_t mcuHeight, uint32_t components, uint32_t quality,
                                     uint32_t appSegmentCount);
// Header writers (0 whatever the stream reports; judge by getWriteSize).
// header: SOI or, when the header-begun flag is set, no SOI and no EXIF.
// headerCache: the same with EE D8 for SOI. headerWithThumb: SOI, the EXIF
// segment left open, and the thumbnail's own SOI and tables inside it;
// headerWithThumb2: the same without the leading SOI.
tav_qjx_Status tav_qjx_JpegEnc_header(tav_qjx_JpegEnc *enc, tav_qjx_OStream *stream, struct tav_qjx_JpegMap *map);
tav_qjx_Status tav_qjx_JpegEnc_headerCache(tav_qjx_JpegEnc *enc, tav_qjx_OStream *stream,
                                           struct tav_qjx_JpegMap *map);
tav_qjx_Status tav_qjx_JpegEnc_headerWithThumb(tav_qjx_JpegEnc *enc, tav_qjx_OStream *stream,
                                               struct tav_qjx_JpegMap *map);
tav_qjx_Status tav_qjx_JpegEnc_headerWithThumb2(tav_qjx_JpegEnc *enc, tav_qjx_OStream *stream,
                                                struct tav_qjx_JpegMap *map);
// The caller's application segments through host callback 46: the OR of the
// callback statuses; 0x80000002 without the callback, 0x80000004 without memory.
tav_qjx_Status tav_qjx_JpegEnc_writeAppSegments(tav_qjx_JpegEnc *enc);
tav_qjx_Status tav_qjx_JpegEnc_writeDQT(tav_qjx_JpegEnc *enc);
tav_qjx_Status tav_qjx_JpegEnc_writeDHT(tav_qjx_JpegEnc *enc);
// marker 0xC0 or 0xC1 (any other: 0x80000010), then the scan header.
tav_qjx_Status tav_qjx_JpegEnc_writeSOF(tav_qjx_JpegEnc *enc, uint32_t marker);
tav_qjx_Status tav_qjx_JpegEnc_writeSOS(tav_qjx_JpegEnc *enc);
// The next MCU from image; (x, y) is the MCU's top-left sample in the image.
tav_qjx_Status tav_qjx_JpegEnc_writeMCU(tav_qjx_JpegEnc *enc, const tav_qjx_Image *image, int32_t x, int32_t y);
// The MCU at (column, row) from coefficient images (format 57, one per
// component): 0x80000001 for another format, a width that is not a multiple
// of 64, or an MCU outside an image; nothing is written then.
tav_qjx_Status tav_qjx_JpegEnc_writeMCUDCTCoeff(tav_qjx_JpegEnc *enc, const tav_qjx_Image *images, uint32_t column,
                                                uint32_t row);
uint32_t tav_qjx_JpegEnc_getWriteSize(const tav_qjx_JpegEnc *enc);
tav_qjx_Status tav_qjx_JpegEnc_end(tav_qjx_JpegEnc *enc);

// Base tables (block index order), divisor floor and the quality scaling.
extern const uint8_t tav_qjx_JpegEnc_baseTables[2][64];
extern const uint8_t tav_qjx_JpegEnc_divisorFloor[64];
// Q[t][k] for a quality (limited to 1..256) into quant; no floor applied.
void tav_qjx_JpegEnc_scaleTables(uint32_t quality, uint32_t quant[2][64]);

}  // extern "C"
