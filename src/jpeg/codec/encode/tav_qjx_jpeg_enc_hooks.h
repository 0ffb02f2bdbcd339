// The encoder's ties to the EXIF writer and to the "JPM1" index: the only
// places where the encoder calls into them.
#pragma once
#include "jpeg/codec/encode/tav_qjx_jpeg_enc.h"

extern "C" {

// The whole APP1 EXIF segment from enc->exif (the first container present);
// for a thumbnail header the caller patches its length once the thumbnail is in.
tav_qjx_Status tav_qjx_JpegEnc_writeExif(tav_qjx_JpegEnc *enc);
// Index of the image being written: geometry at the header, one scan position
// per SOS, the groups once the header is out, and the state before each MCU
// (for a one-component picture, before each block).
tav_qjx_Status tav_qjx_JpegEnc_indexHeader(tav_qjx_JpegEnc *enc, uint32_t mcuWidth, uint32_t mcuHeight);
tav_qjx_Status tav_qjx_JpegEnc_indexScan(tav_qjx_JpegEnc *enc, uint32_t position);
tav_qjx_Status tav_qjx_JpegEnc_indexBegin(tav_qjx_JpegEnc *enc);
tav_qjx_Status tav_qjx_JpegEnc_indexSave(tav_qjx_JpegEnc *enc);

}  // extern "C"
