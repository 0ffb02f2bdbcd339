// The encoder's calls into the EXIF writer and the "JPM1" index.
#include "jpeg/codec/encode/tav_qjx_jpeg_enc_hooks.h"

#include "jpeg/exif/tav_qjx_exif.h"
#include "jpeg/codec/index/tav_qjx_jpeg_map.h"

namespace {

// The encoder's single scan never has a pending EOB run.
constexpr uint32_t kNoEobRuns[TAV_QJX_MAP_MAX_SCANS] = {};

}  // namespace

extern "C" {

// The status of the list writer is passed straight through, and the byte order stored in the
// encoder decides how the TIFF fields are laid out.
tav_qjx_Status tav_qjx_JpegEnc_writeExif(tav_qjx_JpegEnc *enc) {
  return tav_qjx_ExifList_write(enc->exif, enc->stream, enc->tiffByteOrder);
}

tav_qjx_Status tav_qjx_JpegEnc_indexHeader(tav_qjx_JpegEnc *enc, uint32_t mcuWidth, uint32_t mcuHeight) {
  tav_qjx_Status st = tav_qjx_JpegMap_init(enc->map, enc->width, enc->height, mcuWidth, mcuHeight, enc->components);
  // The statuses are OR-ed, so allocScanPos runs even after a failed init and the bits of either
  // call reach the caller.
  return st | tav_qjx_JpegMap_allocScanPos(enc->map, TAV_QJX_ENC_MAP_GROUP);
}

tav_qjx_Status tav_qjx_JpegEnc_indexScan(tav_qjx_JpegEnc *enc, uint32_t position) {
  return tav_qjx_JpegMap_addScanPos(enc->map, position);
}

tav_qjx_Status tav_qjx_JpegEnc_indexBegin(tav_qjx_JpegEnc *enc) {
  const tav_qjx_Status st = tav_qjx_JpegMap_allocMCUGroup(enc->map, TAV_QJX_ENC_MAP_GROUP);
  // Group storage has to be requested before recording begins; begin still runs if that request
  // fails, and the OR keeps the failure visible.
  return st | tav_qjx_JpegMap_begin(enc->map);
}

tav_qjx_Status tav_qjx_JpegEnc_indexSave(tav_qjx_JpegEnc *enc) {
  // Bit position and DC predictors must be taken together, before the unit is coded, because
  // coding it changes both.
  return tav_qjx_JpegMap_saveState4Enc(enc->map, tav_qjx_JpegBitOStream_pos(&enc->bits), enc->dcPredictors,
                                       kNoEobRuns);
}

}  // extern "C"
