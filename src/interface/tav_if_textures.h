// The preview textures' exported calls: the application's decoration images,
// a frame's second texture, rebuilding the frame textures after the GL
// context was lost, and forgetting the GL state. Like the preview itself they
// run on the thread that owns the caller's GL context.
#pragma once
#include "exchange/tav_api.h"
#include <cstdint>

#include "exchange/tav_raw_image.h"
#include "interface/tav_if_velti_scope.h"

extern "C" {

// A copy of the caller's image into decoration slot 0 .. 19 (guide marks,
// rings, background sphere and floor); "RGBA8888" only (0x80000010 for other
// formats), 0x80000001 for a bad handle, slot or image, 0x80000004.
TAV_API uint32_t tavrel_VeltiScope_setGuideImage(tavrel_VeltiScopeHandle handle, int32_t slot, const RawImage* image,
                                         const char* formatName);
// Writes the caller's frame image (of the input format) into frame id's
// second texture at (x, y) of the input frame.
TAV_API uint32_t tavrel_VeltiScope_rewriteTexture(tavrel_VeltiScopeHandle handle, int32_t id, const RawImage* image,
                                          int32_t x, int32_t y);
// Uploads again every frame texture the GL context no longer knows, from the
// stored frames (frames whose fetch fails are skipped).
TAV_API uint32_t tavrel_VeltiScope_reRegisterTexture(tavrel_VeltiScopeHandle handle);
// The GL context was lost: the GL object and every GL name are forgotten;
// decorations upload again at their next draw.
TAV_API uint32_t tavrel_VeltiScope_resetGL(tavrel_VeltiScopeHandle handle);

}  // extern "C"
