/*
 * Gives the JPEG engine's environment its starting state, installs the host callback table and
 * swaps two environments; construction clears the callback slots, so the table has to be set
 * afterwards.
 */
#include "jpeg/base/tav_qjx_environment.h"

#include <cstring>

extern "C" {

tav_qjx_Status tav_qjx_construct_Environment(tav_qjx_Environment *env, void *buffer, uint32_t size) {
  (void)buffer;
  (void)size;
  std::memset(&env->callbacks, 0, sizeof(env->callbacks));
  env->ditherAmplitude = 0;
  env->ditherState = TAV_QJX_DITHER_SEED;
  env->seeds[0] = 0xfee1baadu;
  env->seeds[1] = 0xbaadf00du;
  env->seeds[2] = 0xbaddcafeu;
  env->directDecode = 0;
  env->sharpness = 0;
  env->toneParam = 0;
  env->toneIdentity = TAV_QJX_TONE_CURVE;
  // The gain and tone tables are rebuilt by the decoder before every use.
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_destruct_Environment(tav_qjx_Environment *env) {
  (void)env;
  return TAV_QJX_OK;
}

void tav_qjx_swap_Environment(tav_qjx_Environment *a, tav_qjx_Environment *b) {
  // memcpy must not be given overlapping blocks, so swapping an environment with itself stops
  // here.
  if (a == b) return;
  tav_qjx_Environment t;
  std::memcpy(&t, a, sizeof(t));
  std::memcpy(a, b, sizeof(t));
  std::memcpy(b, &t, sizeof(t));
}

tav_qjx_Status tav_qjx_IF_setCallback(tav_qjx_Environment *env, const JpegEngineCallbacks *table) {
  if (env == nullptr || table == nullptr) return TAV_QJX_E_ARG;
  // The slots are copied, so the host may discard its table afterwards, but whatever hostContext
  // points to must remain valid.
  std::memcpy(&env->callbacks, table, sizeof(env->callbacks));
  return TAV_QJX_OK;
}

}  // extern "C"
