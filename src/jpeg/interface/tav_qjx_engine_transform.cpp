// Re-encode and the lossless quarter-turn transform.
#include "jpeg/interface/tav_qjx_engine_internal.h"
#include "jpeg/interface/tav_qjx_engine_write.h"

namespace tav_qjx_engine {

tav_qjx_Status reencodeStart(JpegEngineContext *) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status reencodeStep(JpegEngineContext *) { return TAV_QJX_E_STATE; }
tav_qjx_Status transformStart(JpegEngineContext *) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status transformStep(JpegEngineContext *) { return TAV_QJX_E_STATE; }

}  // namespace tav_qjx_engine
