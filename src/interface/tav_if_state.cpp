/*
 * Decides from plain values, without touching a context, whether a call may run, which status a
 * frame gets and how large the preview textures are. The caller supplies the state word and keeps
 * it up to date, as nothing is stored here. The frame and coverage statuses use the same numbering
 * that the attach rule reads back as last_status, so a change to one must be matched in the other.
 */
#include "interface/tav_if_state.h"

#include "foundation/tav_status.h"

namespace {

bool has(uint32_t state, uint32_t bits) { return (state & bits) != 0; }

bool allowed(tav_IFCall call, const tav_IFCallState* s) {
  const uint32_t st = s->state;
  const bool capture = s->mode == 0;
  const bool running = has(st, TAV_IF_STATE_RUNNING);
  const bool ended = has(st, TAV_IF_STATE_ENDED);
  const bool attached = has(st, TAV_IF_STATE_ATTACHED);
  const bool loaded = has(st, TAV_IF_STATE_LOADED);
  const bool init = has(st, TAV_IF_STATE_INITIALISED);
  switch (call) {
    case TAV_IF_CALL_FINALIZE:
    case TAV_IF_CALL_INITIALISED:
      return init;
    case TAV_IF_CALL_START:
      // RUNNING together with ENDED counts as finished, so a new start is accepted then.
      return init && !(running && !ended) && capture;
    case TAV_IF_CALL_END:
      // Not twice: a second end would close an already closed capture.
      return (running || (attached && !ended)) && capture;
    case TAV_IF_CALL_ATTACH:
      // Statuses 1, 2 and 4 shut out further frames, while 5 to 12 let the capture go on.
      return running && !ended && capture && (s->last_status == 0 || (s->last_status >= 5 && s->last_status <= 12));
    case TAV_IF_CALL_GET_IMAGE:
      return ((attached && ended) || loaded) && capture;
    case TAV_IF_CALL_PREVIEW_IMAGE:
      return attached && capture && s->render_mode != 1;
    case TAV_IF_CALL_RECT:
      return (attached || loaded) && capture;
    case TAV_IF_CALL_ROTATION:
      return attached;
    case TAV_IF_CALL_CAPTURE_QUERY:
      return attached && !ended && capture;
    case TAV_IF_CALL_SET_ANGLE:
      return (running || ended) && capture;
    case TAV_IF_CALL_GUIDE_SCENE:
      return capture && (!running || s->start_flag != 0);
    case TAV_IF_CALL_SETTER:
      return !running && capture;
    case TAV_IF_CALL_GETTER:
    case TAV_IF_CALL_INIT_CAPTURE:
      return init && capture;
    case TAV_IF_CALL_NOT_RUNNING:
      return !running;
    case TAV_IF_CALL_INIT_NOT_RUNNING:
      return init && !running;
    case TAV_IF_CALL_FREE:
      return true;
    default:
      return false;
  }
}

}  // namespace

extern "C" {

uint32_t tav_IF_checkCall(tav_IFCall call, const tav_IFCallState* s) {
  return allowed(call, s) ? TAV_OK : TAV_E_INVALID_STATE;
}

uint32_t tav_IF_captureStatus(const tav_IFFrameOutcome* f) {
  // Both finish tests come before add_status, so a frame that leaves no open guide target gives 2
  // whatever addImage answered.
  if (f->guide_mode != -1 && f->guide_target_count == 0) return 2;
  if (f->guide_mode == -1 && f->grid_kind > 0 && f->grid_end == 1) return 2;
  // The panorama object ORs the statuses of its steps together: an
  // out-of-memory bit among them still reads as out of memory, and any
  // other status but 0 is a failure.
  if ((f->add_status & TAV_E_NO_MEMORY) == TAV_E_NO_MEMORY) return 1;
  if (f->add_status != TAV_OK) return 4;
  const uint32_t w = f->status_word;
  // The order of these tests is the priority: 0x20000 hides the bits tested after it, and a word
  // of 0x21 gives 9, not 5.
  if (w & 0x20000u) return 0;
  if (w & 0x20u) return 9;
  if (w & 0x40u) return 10;
  if (w & (0x1u | 0x10000u)) return 5;
  if (w & 0x80000u) return 7;
  if (w & 0x40000u) return 6;
  if ((w & 0x8u) && !f->sensor_assist0) return 8;
  return 0;
}

// The sphere counts only once the band is full: band 32768 gives 11 with sphere 32767 and 12 with
// 32768.
uint32_t tav_IF_coverageStatus(int32_t band, int32_t sphere) {
  if (band < 32768) return 0;
  return sphere > 32767 ? 12 : 11;
}

// Smallest power of two not below side, from 64 up: 65 gives 128. It stops at 1 << 30, as one more
// doubling would overflow.
int32_t tav_IF_textureSide(int32_t side) {
  int32_t t = 64;
  while (t < side && t < (1 << 30)) t <<= 1;
  return t;
}

void tav_IF_textureSizes(tav_IFTextureSizes* out, int32_t width, int32_t height, int32_t shrinkRatio,
                         int32_t useStill, int32_t stillWidth, int32_t stillHeight) {
  const int32_t longSide = width > height ? width : height;
  // Without a setting of 2 or more, the ratio is the long side divided by 512, rounded up: 1920 x
  // 1080 gives 4, a 480 x 270 image and 512 x 512 textures.
  const int32_t ratio = shrinkRatio >= 2 ? shrinkRatio : ((longSide - 1) >> 9) + 1;
  out->ratio = ratio;
  out->image_width = width / ratio;
  out->image_height = height / ratio;
  out->texture_width = tav_IF_textureSide(out->image_width);
  out->texture_height = tav_IF_textureSide(out->image_height);
  out->still_ratio = 1;
  out->still_width = stillWidth;
  out->still_height = stillHeight;
  if (!useStill || stillWidth <= 0 || stillHeight <= 0) return;
  const double qw = (double)out->texture_width / stillWidth;
  const double qh = (double)out->texture_height / stillHeight;
  // The side with the smaller quotient is the tighter fit, so halving stops when that one fits. A
  // 4000 x 3000 still for a 512 x 512 texture goes by width to 500 x 375, ratio 8.
  const bool byWidth = qw < qh;
  const int32_t limit = byWidth ? out->texture_width : out->texture_height;
  while ((byWidth ? out->still_width : out->still_height) > limit) {
    out->still_width /= 2;
    out->still_height /= 2;
    out->still_ratio *= 2;
  }
}

}  // extern "C"
