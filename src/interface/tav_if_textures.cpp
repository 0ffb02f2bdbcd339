/*
 * Checks the handle behind each preview-texture call and forwards the work to tav_PreviewState.
 * Rewriting and re-registering textures also pass a tav_PreviewFrameSource, a small set of
 * callbacks over the panorama's stored frames, through which the preview code can fetch, subsample
 * and release a frame by id. The GL reset takes a different path: it needs a context but not an
 * initialised one, and it clears the texture names kept outside the preview state before the
 * preview resets its own.
 */
#include "interface/tav_if_textures.h"

#include "canvas_kernels/tav_panorama4_image_func.h"
#include "foundation/tav_status.h"
#include "interface/tav_if_internal.h"
#include "interface/tav_if_state.h"
#include "velti_scope/tav_panorama4_image_list_manager.h"
#include "velti_scope/tav_panorama4_query.h"

namespace {

// The stored frames, as the panorama object keeps or fetches them.
uint32_t getFrame(void* context, tav_Image* image, int32_t id) {
  auto* c = static_cast<tavrel_VeltiScope*>(context);
  tav_Image* stored = nullptr;
  const uint32_t st = tav_Panorama4ImageListManager_get(tav_Panorama4_sourceImages(&c->panorama), &stored, id);
  if (st != TAV_OK) return st;
  if (!stored || !stored->plane0) return TAV_ERROR;
  *image = *stored;  // a view: the planes stay the store's
  return TAV_OK;
}

// Gives the frame back by id alone, so the image view is ignored. Plane pointers copied by
// getFrame must not be used after this.
void releaseFrame(void* context, tav_Image*, int32_t id) {
  auto* c = static_cast<tavrel_VeltiScope*>(context);
  tav_Panorama4ImageListManager_release(tav_Panorama4_sourceImages(&c->panorama), nullptr, id);
}

uint32_t subsampleFrame(tav_Image* dst, const tav_Image* src, int32_t factor) {
  Panorama4ImageFuncTable table;
  // The table is uninitialised until the lookup succeeds, so the status has to be tested before
  // subsampleImage is read.
  if (tav_failed(tav_Panorama4ImageFunc_getFuncTable(&table, (int32_t)src->format, 0)) || !table.subsampleImage)
    return TAV_E_UNSUPPORTED;
  return table.subsampleImage(dst, src, factor);
}

// The source borrows c as its callback context and must not outlive it; the callers below build
// one on the stack for a single call.
tav_PreviewFrameSource frameSource(tavrel_VeltiScope* c) {
  tav_PreviewFrameSource s;
  s.format = c->format;
  s.subsample = subsampleFrame;
  s.context = c;
  s.get = getFrame;
  s.release = releaseFrame;
  return s;
}

// Every call needs a context that was initialised.
tavrel_VeltiScope* initialised(tavrel_VeltiScopeHandle handle, uint32_t* status) {
  tavrel_VeltiScope* c = tav_if::contextOf(handle);
  *status = !c ? TAV_E_INVALID_ARG : ((c->state & TAV_IF_STATE_INITIALISED) ? TAV_OK : TAV_E_INVALID_STATE);
  // Null comes back exactly when *status is not TAV_OK, so callers test the pointer and return the
  // status.
  return *status == TAV_OK ? c : nullptr;
}

}  // namespace

extern "C" {

uint32_t tavrel_VeltiScope_setGuideImage(tavrel_VeltiScopeHandle handle, int32_t slot, const RawImage* image,
                                         const char* formatName) {
  uint32_t st;
  tavrel_VeltiScope* c = initialised(handle, &st);
  if (!c) return st;
  return tav_PreviewState_setGuideImage(&c->preview, slot, image, formatName);
}

uint32_t tavrel_VeltiScope_rewriteTexture(tavrel_VeltiScopeHandle handle, int32_t id, const RawImage* image,
                                          int32_t x, int32_t y) {
  uint32_t st;
  tavrel_VeltiScope* c = initialised(handle, &st);
  if (!c) return st;
  if (!tav_IF_validFrameId(id) || !image) return TAV_E_INVALID_ARG;
  const tav_PreviewFrameSource src = frameSource(c);
  return tav_PreviewState_rewriteTexture(&c->preview, id, image, x, y, &src);
}

uint32_t tavrel_VeltiScope_reRegisterTexture(tavrel_VeltiScopeHandle handle) {
  uint32_t st;
  tavrel_VeltiScope* c = initialised(handle, &st);
  if (!c) return st;
  const tav_PreviewFrameSource src = frameSource(c);
  return tav_PreviewState_reRegisterTexture(&c->preview, TAV_PREVIEW_FRAMES, &src, c->use_still_capture == 1);
}

uint32_t tavrel_VeltiScope_resetGL(tavrel_VeltiScopeHandle handle) {
  tavrel_VeltiScope* c = tav_if::contextOf(handle);
  if (!c) return TAV_E_INVALID_ARG;
  // The viewer's tile textures and the current-frame texture belong to the
  // lost context too: forget their names, build them again on demand.
  c->scene.current_texture_state = 0;
  c->scene.current_texture_name = 0;
  auto** tiles = static_cast<tavrel_VeltiScopePostviewTile**>(c->postview_tiles.data);
  // The names are zeroed, not deleted: in a new context the same numbers may already belong to
  // other textures.
  for (int32_t i = 0; tiles && i < c->postview_tiles.size; ++i)
    if (tiles[i]) tiles[i]->texture = 0;
  return tav_PreviewState_resetGL(&c->preview);
}

}  // extern "C"
