// The output panorama, the flat preview image and the rectangle queries.
#include "image/tav_image.h"
#include "interface/tav_if_internal.h"
#include "interface/tav_if_raw_image.h"
#include "interface/tav_if_panorama_calls.h"
#include "velti_scope/tav_panorama4_query.h"

using namespace tav_if;

namespace {

// The host's record is copied, and the panorama object gets a fixed function with this context as
// its argument, so it is not handed a pointer to the caller's struct. A null host clears the
// fields and passes the null pair on, so getImage does not report to the callback of an earlier
// getImageCallback.
void installProgress(tavrel_VeltiScope* c, const tavrel_VeltiScopeProgressCallback* host) {
  if (host) {
    c->host_progress_callback = *host;
    c->progress_context = c;
    c->progress_function = tavrel_VeltiScope_gicb_updateProgress;
  } else {
    c->host_progress_callback = {};
    c->progress_context = nullptr;
    c->progress_function = nullptr;
  }
  tav_Panorama4_setProgress(&c->panorama, c->progress_function, c->progress_context);
}

// Shared by getImage, which passes a null progress, and getImageCallback. The progress callback is
// replaced ahead of the state check, so a call refused for its state has already changed it.
uint32_t output(tavrel_VeltiScopeHandle handle, RawImage* out, int32_t rect[4],
                const tavrel_VeltiScopeProgressCallback* progress) {
  tavrel_VeltiScope* c = contextOf(handle);
  if (!c || !out || !rect) return TAV_E_INVALID_ARG;
  installProgress(c, progress);
  if (const uint32_t s = checkCall(c, TAV_IF_CALL_GET_IMAGE)) return s;
  if (!tav_IF_sizeFitsFormat(out->width, out->height, c->format)) return TAV_E_INVALID_ARG;
  if (!tav_IF_hasPlanes(out, c->format)) return TAV_E_INVALID_ARG;
  tav_Image image;
  tav_construct_Image(&image, &c->env);
  uint32_t st = tav_IF_initImage(&image, out, c->format);
  if (tav_failed(st)) return st;
  // rect is read and written: the panorama object works on this copy, and the four values go back
  // to the caller whatever status it returned.
  int32_t r[4] = {rect[0], rect[1], rect[2], rect[3]};
  st = tav_IF_outputImage2(&c->panorama, &image, r);
  for (int i = 0; i < 4; ++i) rect[i] = r[i];
  detach(&image);
  return st;
}

}  // namespace

extern "C" {

// In 4:2:0 one chroma sample serves two columns and two rows, so both sides must be even; in 4:2:2
// it serves two columns only. A 640 x 481 image thus passes as 4:2:2 and fails as 4:2:0.
int32_t tav_IF_sizeFitsFormat(uint32_t width, uint32_t height, uint32_t format) {
  const bool evenWidth = (width & 1u) == 0, evenHeight = (height & 1u) == 0;
  if (tav_Image_isYuv420(format) || tav_Image_isYvu420(format)) return evenWidth && evenHeight;
  if (tav_Image_isYuv422(format) || tav_Image_isYvu422(format)) return evenWidth;
  return 1;
}

uint32_t tavrel_VeltiScope_getImage(tavrel_VeltiScopeHandle handle, RawImage* out, int32_t rect[4]) {
  return output(handle, out, rect, nullptr);
}

uint32_t tavrel_VeltiScope_getImageCallback(tavrel_VeltiScopeHandle handle, RawImage* out, int32_t rect[4],
                                            const tavrel_VeltiScopeProgressCallback* progress) {
  return output(handle, out, rect, progress);
}

uint32_t tavrel_VeltiScope_getPreviewImage(tavrel_VeltiScopeHandle handle, RawImage* preview, RawImage* frame) {
  tavrel_VeltiScope* c = contextOf(handle);
  if (!c || !preview || !frame) return TAV_E_INVALID_ARG;
  if (const uint32_t s = checkCall(c, TAV_IF_CALL_PREVIEW_IMAGE)) return s;
  if (!tav_IF_sizeFitsFormat(preview->width, preview->height, c->format)) return TAV_E_INVALID_ARG;
  // The frame is read as a whole input frame: a smaller one would be read past its end.
  if (!tav_IF_hasPlanes(preview, c->format) || !tav_IF_hasPlanes(frame, c->format) ||
      frame->width != (uint32_t)c->input_width || frame->height != (uint32_t)c->input_height) {
    return TAV_E_INVALID_ARG;
  }
  tav_Image p, f;
  tav_construct_Image(&p, &c->env);
  tav_construct_Image(&f, &c->env);
  uint32_t st = tav_IF_initImage(&p, preview, c->format);
  // The second image is wrapped only if the first succeeded, but both are already constructed, so
  // both are detached on either path.
  if (!tav_failed(st)) st = tav_IF_initImage(&f, frame, c->format);
  if (!tav_failed(st)) {
    st = tav_Panorama4_getPreviewImage(&c->panorama, &p, &f);
    // Status 1 means out of memory, as in tav_IF_captureStatus; the attach rule accepts only 0 and
    // 5 to 12.
    if (st == TAV_E_NO_MEMORY) c->last_status = 1;
  }
  detach(&p);
  detach(&f);
  return st;
}

// Needs an attached frame or loaded data, in capture mode; a refused call leaves rect as it was.
uint32_t tavrel_VeltiScope_getBoundingRect(tavrel_VeltiScopeHandle handle, int32_t rect[4]) {
  tavrel_VeltiScope* c = contextOf(handle);
  if (!c || !rect) return TAV_E_INVALID_ARG;
  if (const uint32_t s = checkCall(c, TAV_IF_CALL_RECT)) return s;
  return tav_Panorama4_getBoundingRect(&c->panorama, rect);
}

uint32_t tavrel_VeltiScope_getClippingRect(tavrel_VeltiScopeHandle handle, int32_t rect[4]) {
  tavrel_VeltiScope* c = contextOf(handle);
  if (!c || !rect) return TAV_E_INVALID_ARG;
  if (const uint32_t s = checkCall(c, TAV_IF_CALL_RECT)) return s;
  return tav_Panorama4_getClippingRect(&c->panorama, rect);
}

}  // extern "C"
