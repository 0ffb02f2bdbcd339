// Decoration images and per-frame preview textures.
#include <GLES2/gl2.h>

#include <cstring>

#include "foundation/tav_memory.h"
#include "image/tav_image_conv.h"
#include "interface/gl/tav_preview.h"

namespace {

// Manages the textures of the preview: decoration images kept per slot and camera frames kept per
// frame id, together with the GL wrapper they are drawn through. A decoration is copied into a
// record by setGuideImage and reaches GL only when uploadTexture first needs it, while frames are
// subsampled and converted to RGB before upload. The wrapper is built on first use, and names that
// cannot be deleted at once wait in a queue for deletePending. After a lost context, resetGL has
// to run before drawing resumes, and reRegisterTexture then restores the frames.
constexpr int32_t kMaxTextureSide = 2048;
constexpr int32_t kMinTextureSide = 64;

int32_t clampSide(int32_t v) {
  return v < kMinTextureSide ? kMinTextureSide : v > kMaxTextureSide ? kMaxTextureSide : v;
}

// Wraps the caller's planes without copying, by the format's layout class.
uint32_t wrapRaw(tav_Image* image, const RawImage* raw, uint32_t format) {
  // The sides are unsigned in RawImage but signed in tav_Image, so values that would turn negative
  // in the cast are refused.
  if (raw->width > 0x7FFFFFFFu || raw->height > 0x7FFFFFFFu) return TAV_E_INVALID_ARG;
  void* planes[3] = {raw->plane0, raw->plane1, raw->plane2};
  // Planar and semiplanar formats hand over the array of plane pointers, other formats the single
  // plane. The array is local, so tav_Image_init must read it during the call and not keep its
  // address.
  void* buffer = (tav_Image_isYuvPlanar(format) || tav_Image_isYuvSemiplanar(format) ||
                  tav_Image_isYvuSemiplanar(format))
                     ? static_cast<void*>(planes)
                     : raw->plane0;
  return tav_Image_init(image, static_cast<int32_t>(raw->width), static_cast<int32_t>(raw->height),
                        buffer, format);
}

void releaseImage(tav_Image* image) { tav_Image_init(image, 0, 0, nullptr, TAV_FMT_NONE); }

// Every factor-th pixel of every factor-th row of a four-byte image.
void subsample4(tav_Image* dst, const tav_Image* src, int32_t factor) {
  for (int32_t y = 0; y < dst->height; ++y) {
    // The offsets are widened to 64 bits before multiplying, as row times factor times pitch can
    // exceed 32 bits for large images. dst must be no larger than src divided by factor, or the
    // reads run past the source.
    const uint8_t* s = src->plane0 + static_cast<int64_t>(y) * factor * src->pitch0;
    uint8_t* d = dst->plane0 + static_cast<int64_t>(y) * dst->pitch0;
    for (int32_t x = 0; x < dst->width; ++x) {
      tav_custom_memcpy(d + 4 * x, s + static_cast<int64_t>(4) * factor * x, 4);
    }
  }
}

// Queues a GL name for deletion at the next draw.
void queueName(tav_PreviewState* st, uint32_t name) {
  const int32_t capacity =
      static_cast<int32_t>(sizeof st->pending_names / sizeof st->pending_names[0]);
  // Name 0 means no texture and is skipped. The queue has a fixed size, so a name that finds it
  // full is not recorded.
  if (name != 0 && st->texture_name_count < capacity)
    st->pending_names[st->texture_name_count++] = name;
}

// Gives a decoration's GL name back: at once when the GL object exists (the
// caller is on the GL thread), else at the next draw.
void dropDecorationName(tav_PreviewState* st, tav_PreviewTexture* record) {
  // State 0 means the record holds no GL name, so there is nothing to give back.
  if (record->state == 0) return;
  if (st->gl_built) {
    tav_GLDeleteTextures(&st->gl, 1, &record->name);
  } else {
    queueName(st, record->name);
  }
  record->state = 0;
  record->name = 0;
}

void freeRecord(tav_PreviewState* st, int32_t slot) {
  tav_PreviewTexture* record = st->textures[slot];
  if (!record) return;
  // The name has to go first, because it is read from the record that is freed below.
  dropDecorationName(st, record);
  releaseImage(&record->image);
  tav_Heap2_free(st->heap, record);
  st->textures[slot] = nullptr;
}

// Makes image sized (w, h, format) unless it already is; 0 or a status.
uint32_t sizeImage(tav_Image* image, int32_t w, int32_t h, uint32_t format) {
  // Buffers of the right size are reused from frame to frame. An image over an external buffer
  // does not qualify even at the same size, since writing to it would change memory owned by
  // someone else.
  if (image->width == w && image->height == h && image->format == format && image->plane0 &&
      !image->externalBuffer) {
    return TAV_OK;
  }
  return tav_Image_init(image, w, h, nullptr, format);
}

// Brings a frame to the preview textures' source form: subsampled by the ratio
// into shrunk, then converted to RGB888 into rgb; *out is the last image made
// (or the frame itself).
uint32_t toSourceForm(const tav_PreviewState* st, const tav_PreviewFrameSource* src,
                      const tav_Image* frame, int32_t ratio, tav_Image* shrunk, tav_Image* rgb,
                      const tav_Image** out) {
  const tav_Image* cur = frame;
  if (ratio > 1) {
    if (!src->subsample) return TAV_E_INVALID_ARG;
    uint32_t s = sizeImage(shrunk, frame->width / ratio, frame->height / ratio, frame->format);
    if (!s) s = src->subsample(shrunk, frame, ratio);
    if (s) return s;
    cur = shrunk;
  }
  if (cur->format != st->preview_texture_format) {
    uint32_t s = sizeImage(rgb, cur->width, cur->height, TAV_FMT_RGB888);
    if (!s) s = tav_Image_conv_toRgb888(rgb, cur);
    if (s) return s;
    cur = rgb;
  }
  *out = cur;
  return TAV_OK;
}

// Defines a zero-filled RGB texture of the preview texture size on the bound
// name and writes image at (x, y).
void uploadFrame(tav_PreviewState* st, const tav_Image* image, int32_t x, int32_t y, int32_t filter,
                 bool define) {
  tav_GL* gl = &st->gl;
  tav_GLTexParameteri(gl, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  tav_GLTexParameteri(gl, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  // RGB rows need not be a multiple of four bytes: 270 pixels take 810. With alignment 1 GL reads
  // the rows without gaps, so the image must be tightly packed.
  tav_GLPixelStorei(gl, GL_UNPACK_ALIGNMENT, 1);
  // Defining the storage again would discard what the texture holds, so a partial update of an
  // existing texture passes false.
  if (define) {
    tav_GLTexImage2D(gl, GL_TEXTURE_2D, 0, GL_RGB, st->preview_texture_width,
                     st->preview_texture_height, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  }
  tav_GLTexSubImage2D(gl, GL_TEXTURE_2D, 0, x, y, image->width, image->height, GL_RGB,
                      GL_UNSIGNED_BYTE, image->plane0);
}

}  // namespace

extern "C" {

uint32_t tav_construct_PreviewState(tav_PreviewState* st, tav_Environment* heap) {
  if (!st || !heap) return TAV_E_INVALID_ARG;
  tav_custom_memset(st, 0, sizeof *st);
  st->heap = heap;
  st->preview_texture_format = TAV_FMT_RGB888;
  // The images are constructed before the meshes, so that the destructor can release them if
  // building the meshes fails.
  tav_construct_Image(&st->preview_rgb, heap);
  tav_construct_Image(&st->preview_rgb_shrunk, heap);
  tav_construct_Image(&st->still_rgb, heap);
  tav_construct_Image(&st->still_rgb_shrunk, heap);
  // Indices 0, 4 and 8 are the diagonal, so both rotations start as the identity.
  for (int i = 0; i < 9; i += 4) st->device_rotation[i] = st->reference_rotation[i] = 1.0;
  uint32_t s = tav_PreviewState_buildMeshes(st);
  if (s) tav_destruct_PreviewState(st);
  return s;
}

uint32_t tav_destruct_PreviewState(tav_PreviewState* st) {
  if (!st) return TAV_OK;
  if (st->gl_built) tav_destruct_GL(&st->gl);
  st->gl_built = 0;
  for (int32_t i = 0; i < TAV_PREVIEW_SLOTS; ++i) freeRecord(st, i);
  releaseImage(&st->preview_rgb);
  releaseImage(&st->preview_rgb_shrunk);
  releaseImage(&st->still_rgb);
  releaseImage(&st->still_rgb_shrunk);
  tav_Heap2_free(st->heap, st->wire_grid_vertices);
  tav_Heap2_free(st->heap, st->sphere_vertices);
  tav_Heap2_free(st->heap, st->sphere_texcoords);
  // The pointers are cleared so that a repeated call does not free the same arrays twice.
  st->wire_grid_vertices = st->sphere_vertices = st->sphere_texcoords = nullptr;
  return TAV_OK;
}

// Builds the GL wrapper on first use. gl_built also tells dropDecorationName whether a name can be
// deleted directly, so calling this has an effect beyond the returned pointer.
tav_GL* tav_PreviewState_getGL(tav_PreviewState* st) {
  if (!st) return nullptr;
  if (!st->gl_built) {
    tav_construct_GL(&st->gl, st->heap);
    st->gl_built = 1;
  }
  return &st->gl;
}

void tav_PreviewState_deletePending(tav_PreviewState* st) {
  // Without a built wrapper the names stay queued, so getGL has to come first for the deletion to
  // take place.
  if (!st || !st->gl_built || st->texture_name_count == 0) return;
  tav_GLDeleteTextures(&st->gl, st->texture_name_count, st->pending_names);
  st->texture_name_count = 0;
}

void tav_PreviewState_startOver(tav_PreviewState* st, int32_t dropFrames) {
  if (!st) return;
  if (st->gl_built) tav_destruct_GL(&st->gl);
  // Clearing the flag before the loop makes dropDecorationName queue the names instead of using
  // the wrapper that was just destroyed. The records keep their pixels and upload again when next
  // drawn.
  st->gl_built = 0;
  for (tav_PreviewTexture* record : st->textures) {
    if (record) dropDecorationName(st, record);
  }
  if (!dropFrames) return;
  for (int32_t i = 0; i < TAV_PREVIEW_FRAMES; ++i) {
    // A frame can own two textures, the original and the rewritten one, and each is queued only if
    // its flag says it exists.
    if (st->frame_uploaded[i]) queueName(st, st->texture_names[i]);
    if (st->frame_rewritten[i]) queueName(st, st->rewritten_texture_names[i]);
    st->frame_uploaded[i] = st->frame_rewritten[i] = 0;
    st->texture_names[i] = st->rewritten_texture_names[i] = 0;
  }
}

void _tavrel_VeltiScope_uploadTexture(tav_PreviewState* st, tav_PreviewTexture* record) {
  if (!st || !record) return;
  tav_GL* gl = tav_PreviewState_getGL(st);
  // The state goes from 0, no name, through 1, name generated, to 2, pixels uploaded. Since 2 is
  // final, repeated calls cost nothing, but they do not bind the texture either.
  if (record->state == 0) {
    tav_GLGenTextures(gl, 1, &record->name);
    record->state = 1;
  }
  if (record->state != 1) return;
  tav_GLBindTexture(gl, GL_TEXTURE_2D, record->name);
  tav_GLTexParameteri(gl, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  tav_GLTexParameteri(gl, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  // Decoration textures need not have power-of-two sides; OpenGL ES 2 samples
  // those only with edge clamping (REPEAT leaves them incomplete, black).
  tav_GLTexParameteri(gl, GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  tav_GLTexParameteri(gl, GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  tav_GLPixelStorei(gl, GL_UNPACK_ALIGNMENT, 1);
  tav_GLTexImage2D(gl, GL_TEXTURE_2D, 0, GL_RGBA, record->textureWidth, record->textureHeight, 0,
                   GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // The image fills only the corner of storage that can be larger, so drawing code has to scale
  // its texture coordinates, as drawGuideMark does.
  tav_GLTexSubImage2D(gl, GL_TEXTURE_2D, 0, 0, 0, record->image.width, record->image.height,
                      GL_RGBA, GL_UNSIGNED_BYTE, record->image.plane0);
  record->state = 2;
}

uint32_t tav_PreviewState_setGuideImage(tav_PreviewState* st, int32_t slot, const RawImage* raw,
                                        const char* formatName) {
  if (!st || !raw || slot < 0 || slot >= TAV_PREVIEW_SLOTS) return TAV_E_INVALID_ARG;
  if (tav_Image_getImageFormat(formatName) != TAV_FMT_RGBA8888) return TAV_E_UNSUPPORTED;
  if (!raw->plane0 || raw->width == 0 || raw->height == 0) return TAV_E_INVALID_ARG;
  tav_Image wrapped, halved;
  tav_construct_Image(&wrapped, st->heap);
  tav_construct_Image(&halved, st->heap);
  uint32_t status = wrapRaw(&wrapped, raw, TAV_FMT_RGBA8888);
  if (status) return status;

  int32_t w = wrapped.width, h = wrapped.height;
  // Small sides are raised to 64 and large ones cut to 2048, so a 100 by 40 image gets a 100 by 64
  // texture without being scaled itself.
  const int32_t texW = clampSide(w), texH = clampSide(h);
  const tav_Image* use = &wrapped;
  if (w > texW || h > texH) {
    // Halve until the tighter side fits its clamped size.
    bool byHeight = static_cast<double>(texH) / h <= static_cast<double>(texW) / w;
    int32_t factor = 1;
    while (byHeight ? h > texH : w > texW) {
      w >>= 1;
      h >>= 1;
      factor <<= 1;
    }
    // A very thin image can halve to zero: 3000 by 1 becomes 1500 by 0, and one row has to remain.
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    if (factor > 1) {
      status = tav_Image_init(&halved, w, h, nullptr, TAV_FMT_RGBA8888);
      if (status) {
        releaseImage(&wrapped);
        return status;
      }
      subsample4(&halved, &wrapped, factor);
      use = &halved;
    }
  }

  // The old record is dropped only after the new image has passed its checks and scaling, so an
  // earlier error leaves the slot as it was. Freeing it before the allocation also makes its
  // memory available again.
  freeRecord(st, slot);
  auto* record =
      static_cast<tav_PreviewTexture*>(tav_Heap2_malloc(st->heap, sizeof(tav_PreviewTexture)));
  if (record) {
    // Zeroing sets state to 0, which makes the next uploadTexture generate a name and send the
    // pixels.
    tav_custom_memset(record, 0, sizeof *record);
    tav_construct_Image(&record->image, st->heap);
    record->textureWidth = texW;
    record->textureHeight = texH;
    // wrapped still points at the caller's pixels, so the record needs its own copy to outlive
    // this call.
    status = tav_Image_copy(&record->image, use);
    if (status) {
      releaseImage(&record->image);
      tav_Heap2_free(st->heap, record);
      record = nullptr;
    }
  }
  // A record or pixels that the arena cannot hold leave the slot empty.
  if (!record) status = TAV_E_NO_MEMORY;
  st->textures[slot] = record;
  releaseImage(&halved);
  releaseImage(&wrapped);
  return status;
}

uint32_t tav_PreviewState_rewriteTexture(tav_PreviewState* st, int32_t frameId, const RawImage* raw,
                                         int32_t x, int32_t y, const tav_PreviewFrameSource* src) {
  if (!st || !raw || !src || frameId < 0 || frameId >= TAV_PREVIEW_FRAMES) return TAV_E_INVALID_ARG;
  tav_Image wrapped, shrunk, rgb;
  tav_construct_Image(&wrapped, st->heap);
  tav_construct_Image(&shrunk, st->heap);
  tav_construct_Image(&rgb, st->heap);
  const int32_t ratio = st->preview_texture_ratio;
  const tav_Image* image = nullptr;
  uint32_t status = wrapRaw(&wrapped, raw, src->format);
  if (!status) status = toSourceForm(st, src, &wrapped, ratio, &shrunk, &rgb, &image);
  // The conversion finishes before GL is touched, so a failure leaves the existing texture and its
  // flag unchanged.
  if (!status) {
    tav_GL* gl = tav_PreviewState_getGL(st);
    tav_GLEnable(gl, TAV_GL_TEXTURE_2D);
    // Positions are given in full frame pixels and the texture is reduced, so they shrink by the
    // same ratio: x = 100 with ratio 4 lands at 25.
    const int32_t ox = ratio > 0 ? x / ratio : 0, oy = ratio > 0 ? y / ratio : 0;
    const bool first = st->frame_rewritten[frameId] == 0;
    // Only the first rewrite of a frame creates and defines the texture; later ones write their
    // region over it and keep the earlier regions.
    if (first) tav_GLGenTextures(gl, 1, &st->rewritten_texture_names[frameId]);
    tav_GLBindTexture(gl, GL_TEXTURE_2D, st->rewritten_texture_names[frameId]);
    uploadFrame(st, image, ox, oy, GL_NEAREST, first);
    st->frame_rewritten[frameId] = 1;
  }
  releaseImage(&rgb);
  releaseImage(&shrunk);
  releaseImage(&wrapped);
  return status;
}

uint32_t tav_PreviewState_reRegisterTexture(tav_PreviewState* st, int32_t frameCount,
                                            const tav_PreviewFrameSource* src, int32_t useStill) {
  if (!st || !src || !src->get) return TAV_E_INVALID_ARG;
  // The still and preview paths have separate ratios and buffers, so switching between them does
  // not force the buffers to be resized.
  const int32_t ratio = useStill ? st->still_texture_ratio : st->preview_texture_ratio;
  tav_Image* shrunk = useStill ? &st->still_rgb_shrunk : &st->preview_rgb_shrunk;
  tav_Image* rgb = useStill ? &st->still_rgb : &st->preview_rgb;
  const int32_t count = frameCount < TAV_PREVIEW_FRAMES ? frameCount : TAV_PREVIEW_FRAMES;
  tav_GL* gl = tav_PreviewState_getGL(st);
  for (int pass = 0; pass < 2; ++pass) {
    const uint8_t* marked = pass == 0 ? st->frame_uploaded : st->frame_rewritten;
    const uint32_t* names = pass == 0 ? st->texture_names : st->rewritten_texture_names;
    for (int32_t i = 0; i < count; ++i) {
      // Only frames in use that once had a texture and have lost it are restored, so calling this
      // again with intact textures does no uploads.
      if (!st->frame_used[i] || !marked[i] || tav_GLIsTexture(gl, names[i])) continue;
      tav_Image frame;
      tav_construct_Image(&frame, st->heap);
      // A frame that cannot be fetched keeps its texture lost rather than
      // uploading from an image that holds nothing.
      if (src->get(src->context, &frame, i) != TAV_OK || !frame.plane0) continue;
      const tav_Image* image = nullptr;
      if (toSourceForm(st, src, &frame, ratio, shrunk, rgb, &image) == TAV_OK) {
        // The frame may cover only part of the texture, and these scales record how much: 480
        // pixels in a 512 wide texture give 0.9375.
        st->texture_u_scale[i] =
            static_cast<float>(image->width) / static_cast<float>(st->preview_texture_width);
        st->texture_v_scale[i] =
            static_cast<float>(image->height) / static_cast<float>(st->preview_texture_height);
        tav_GLEnable(gl, TAV_GL_TEXTURE_2D);
        // No new name is generated: in OpenGL ES 2, binding an unused name creates the texture, so
        // the stored names stay valid for whoever holds them.
        tav_GLBindTexture(gl, GL_TEXTURE_2D, names[i]);
        uploadFrame(st, image, 0, 0, GL_LINEAR, true);
      }
      // Runs even if conversion or upload was skipped, as the frame was fetched; it has to follow
      // the upload because image may point into the frame.
      if (src->release) src->release(src->context, &frame, i);
    }
  }
  return TAV_OK;
}

uint32_t tav_PreviewState_resetGL(tav_PreviewState* st) {
  if (!st) return TAV_E_INVALID_ARG;
  // The wrapper is forgotten rather than destructed, since its GL objects went away with the old
  // context.
  if (st->gl_built) tav_GL_forget(&st->gl);
  st->gl_built = 0;
  for (tav_PreviewTexture* record : st->textures) {
    // Frame flags and names are left alone, because reRegisterTexture uses them to find the
    // textures it has to restore.
    if (record && record->state == 2) {
      record->state = 0;
      record->name = 0;
    }
  }
  // Names queued for deletion belong to the lost context; deleting them in
  // the new one would remove whatever now carries the same numbers.
  st->texture_name_count = 0;
  return TAV_OK;
}

}  // extern "C"
