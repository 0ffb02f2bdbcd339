// initialize, finalize, start and end of the panorama interface.
#include <cstring>

#include "foundation/tav_memory.h"
#include "image/tav_image.h"
#include "interface/tav_if_internal.h"
#include "interface/tav_if_metadata.h"
#include "interface/tav_if_panorama_calls.h"
#include "velti_scope/tav_panorama4_query.h"

using namespace tav_if;

namespace {

// Indexed directly by use_threshold_index, so a valid index is 0 to 10. build sets it to 3, which
// makes start pass 0.325 unless another index has been stored by then.
constexpr double kUseThresholds[11] = {0.2, 0.25, 0.3, 0.325, 0.35, 0.375, 0.4, 0.425, 0.45, 0.475, 0.5};

// Every frame still lent by the host goes back to it (once per get), then the
// records go. The worker must be stopped: it reads the records.
void releaseFrameRecords(tavrel_VeltiScope* c) {
  const tavrel_VeltiScopeImageCallback& h = c->host_image_callback;
  for (int32_t id = TAV_IF_MAX_FRAMES - 1; id >= 0; --id) {
    // The host counts its lends, so a frame fetched twice gets two release calls. The count falls
    // to 0 even when the host gave no release_image, and an id with no lend is passed over.
    for (; c->host_frame_lends[id] > 0; --c->host_frame_lends[id]) {
      if (h.release_image && c->host_frame_images[id]) h.release_image(h.context, c->host_frame_images[id], id);
    }
    if (c->frame_images[id]) {
      // The detach reads and rewrites the record, so it has to come before the record itself is
      // freed.
      detach(c->frame_images[id]);
      tav_Heap2_free(&c->env, c->frame_images[id]);
      c->frame_images[id] = nullptr;
    }
    c->host_frame_images[id] = nullptr;
    c->host_frame_lends[id] = 0;
    c->preview.frame_used[id] = 0;
  }
}

// The null test on tiles covers a context whose build failed before the list had storage. The list
// is only emptied here; teardown destroys it in the next step.
void releaseTiles(tavrel_VeltiScope* c) {
  auto** tiles = static_cast<tav_Image**>(c->postview_tiles.data);
  for (int32_t i = 0; tiles && i < c->postview_tiles.size; ++i) {
    detach(tiles[i]);
    tav_Heap2_free(&c->env, tiles[i]);
  }
  tav_ArrayList_clear(&c->postview_tiles);
}

// Takes everything apart; safe on a context whose construction stopped part way.
void teardown(tavrel_VeltiScope* c) {
  // The worker first: stopped and drained, it hands back what its tasks hold
  // while the frame records it reads still exist.
  tav_Panorama4_memClear(&c->panorama);
  tav_Scene_release(c);
  tav_destruct_PreviewState(&c->preview);
  tav_IF_freeMeshes(&c->meshes, &c->env);
  releaseTiles(c);
  tav_destruct_ArrayList(&c->postview_tiles);
  releaseFrameRecords(c);
  tav_destruct_ArrayList(&c->loaded_frame_ids);
  tav_destruct_Panorama4(&c->panorama);
  // The context lives in the heap that its own environment manages, so c->env is gone once c is
  // freed. The byte copy outlives that free and is the one that gets destroyed; destroying c->env
  // as well would take the same heap apart twice.
  tav_Environment local;
  std::memcpy(&local, &c->env, sizeof local);
  tav_Heap2_free(&local, c);
  tav_destruct_Environment(&local);
}

// Earlier contents are dropped first, so the same record can be sized again for a later capture.
uint32_t sizeImage(tav_Image* image, int32_t w, int32_t h, uint32_t format) {
  detach(image);
  return tav_Image_init(image, w, h, nullptr, format);
}

// Preview texture sizes and scratch images of a capture with the live preview.
uint32_t sizePreviewTextures(tavrel_VeltiScope* c) {
  tav_PreviewState& p = c->preview;
  tav_IFTextureSizes t;
  tav_IF_textureSizes(&t, c->input_width, c->input_height, c->texture_shrink_ratio, c->use_still_capture == 1,
                      c->still_width, c->still_height);
  // Decides which scratch images are needed. With equal formats and ratio 1 neither preview image
  // is sized; with ratio 2 and different formats both are, the shrunk one in the input format and
  // the other in the preview texture format.
  const bool sameFormat = c->format == p.preview_texture_format;
  uint32_t st = TAV_OK;
  // All four are emptied up front, so an image that this configuration does not need holds nothing
  // from an earlier one.
  detach(&p.preview_rgb);
  detach(&p.preview_rgb_shrunk);
  detach(&p.still_rgb);
  detach(&p.still_rgb_shrunk);
  if (t.ratio == 1) {
    if (!sameFormat) st |= sizeImage(&p.preview_rgb, t.image_width, t.image_height, p.preview_texture_format);
  } else {
    st |= sizeImage(&p.preview_rgb_shrunk, t.image_width, t.image_height, c->format);
    if (!sameFormat) st |= sizeImage(&p.preview_rgb, t.image_width, t.image_height, p.preview_texture_format);
  }
  p.preview_texture_ratio = t.ratio;
  p.preview_image_width = t.image_width;
  p.preview_image_height = t.image_height;
  p.preview_texture_width = t.texture_width;
  p.preview_texture_height = t.texture_height;
  // The still images do not depend on t.ratio: still_rgb_shrunk is sized in every still capture,
  // and both arms of its format choice yield the input format.
  if (c->use_still_capture == 1) {
    if (!sameFormat) st |= sizeImage(&p.still_rgb, t.still_width, t.still_height, p.preview_texture_format);
    st |= sizeImage(&p.still_rgb_shrunk, t.still_width, t.still_height,
                    sameFormat ? p.preview_texture_format : c->format);
    p.still_texture_ratio = t.still_ratio;
  }
  return st;
}


// Expects a zeroed context with a live environment. Statuses are gathered with OR and most steps
// run even after one has failed, so the caller tests the sum once and leaves the cleanup to
// teardown.
uint32_t build(tavrel_VeltiScope* c, const tavrel_VeltiScopeInitParam* p) {
  // The panorama calls back with the context as its argument, not with the host's, so its image
  // requests pass through the interface's own functions.
  c->panorama_image_callback = {c, tavrel_VeltiScope_cb_getImage, tavrel_VeltiScope_cb_eraseImage,
                                tavrel_VeltiScope_cb_releaseImage};
  // Stored one higher than the parameter: version 1 becomes engine_version 2, the value for which
  // start switches on both sensor assists.
  c->engine_version = (uint32_t)p->version + 1;
  c->mode = (uint32_t)p->mode;
  c->render_mode = (uint32_t)p->render_mode;
  c->input_width = p->input_width;
  c->input_height = p->input_height;
  c->use_still_capture = (uint32_t)p->use_still_capture;
  c->still_width = p->still_width;
  c->still_height = p->still_height;
  uint32_t st = tav_construct_Panorama4(&c->panorama, &c->env);
  // The callback record is copied, so the parameter block may go after initialize, but the host's
  // context pointer inside it is used until finalize. Without a callback the flag keeps the 0 from
  // the cleared context, and start then has the panorama keep copies.
  if (p->image_callback) {
    c->has_host_image_callback = 1;
    c->host_image_callback = *p->image_callback;
    st |= tav_Panorama4_setCallback(&c->panorama, &c->panorama_image_callback);
  }
  c->state = TAV_IF_STATE_INITIALISED;
  c->format = tav_Image_getImageFormat(p->format);
  c->use_threshold_index = 3;
  c->use_sensor_threshold = 800;
  tav_Panorama4_setFormat(&c->panorama, c->format);
  tav_Panorama4_setFlag(&c->panorama, 1, TAV_P4_F1_COLOR_CORRECTION, true);
  st |= tav_construct_ArrayList(&c->loaded_frame_ids, &c->env, 4);
  st |= tav_construct_ArrayList(&c->postview_tiles, &c->env, 8);
  c->input_angle_of_view_degree = tav_IF_inputAngleOfView(p->input_angle_of_view_degree);
  c->still_angle_of_view_degree = tav_IF_stillAngleOfView(p->still_angle_of_view_degree);
  // Preview state: images, meshes, texture tables, identity rotations.
  st |= tav_construct_PreviewState(&c->preview, &c->env);
  // Skipped after an earlier failure. The mesh pointers are then still null from the cleared
  // context, which is what tav_IF_freeMeshes finds during teardown.
  if (!tav_failed(st)) st |= tav_IF_buildMeshes(&c->meshes, &c->env, p->mask_poles);
  tav_Scene_init(c);
  c->viewer_scale[0] = c->viewer_scale[1] = 1.0;
  c->blink_preview_mode = (uint32_t)p->blink_preview_mode;
  c->alpha_blending_image_frame = (uint32_t)p->alpha_blending_image_frame;
  c->gradually_disp_guide_frame = (uint32_t)p->gradually_disp_guide_frame;
  c->disp_current_image = (uint32_t)p->disp_current_image;
  c->mask_poles = (uint32_t)p->mask_poles;
  c->fix_current_image = (uint32_t)tav_IF_clamp(p->fix_current_image, 0, 2);
  c->scroll_limit_type = (uint32_t)tav_IF_clamp(p->scroll_limit_type, 0, 1);
  c->angle_fov = p->angle_fov;
  c->max_angle_fov = tav_IF_clamp(p->max_angle_fov, 0, 360);
  for (int32_t& v : c->pole_display_position) v = -1;
  for (int s = 0; s < 5; ++s) identity9(c->sensor_matrix[s]);
  for (int s = 0; s < 4; ++s) {
    identity9(c->sensor_device_rotation[s]);
    identity9(c->sensor_base_matrix[s]);
  }
  const FrameColor* colors[TAV_IF_FRAME_COLORS] = {
      &p->wire_frame_color, &p->preview_frame_color, &p->registered_frame_color,
      &p->effective_input_frame_color, &p->state_warning_need_to_stop_frame_color,
      &p->state_info_stitchable_frame_color, &p->state_warning_toofast_frame_color,
      &p->state_warning_toofar_frame_color, &p->state_error_alignment_frame_color,
      &p->state_warning_rotated_frame_color, &p->guide_frame_color};
  tav_IF_frameColorsWithDefaults(c->colors, colors);
  c->preview.wire_frame_color = c->colors[TAV_IF_COLOR_WIRE];
  c->bg_color = p->bg_color;
  return st;
}

}  // namespace

extern "C" {

// The caller's buffer backs the environment, and the context is allocated from that environment,
// so the buffer must stay in place until finalize. The handle receives the context only after
// build has succeeded.
uint32_t tavrel_VeltiScope_initialize(tavrel_VeltiScopeHandle handle, void* buffer, int32_t size,
                                      const tavrel_VeltiScopeInitParam* param) {
  // A refused parameter leaves *handle as it was; every failure after this check leaves it null.
  const uint32_t check = tav_IF_checkInitParam(handle, buffer, size, param);
  if (check) return check;
  *handle = nullptr;
  tav_Environment local;
  if (tav_failed(tav_construct_Environment(&local, buffer, (uint32_t)size))) return TAV_E_NO_MEMORY;
  auto* c = static_cast<tavrel_VeltiScope*>(tav_Heap2_malloc(&local, sizeof(tavrel_VeltiScope)));
  if (!c) {
    tav_destruct_Environment(&local);
    return TAV_E_NO_MEMORY;
  }
  // The zeroes matter: teardown may run on a half-built context and tells by null pointers and
  // zero counts what there is to release.
  tav_custom_memset(c, 0, sizeof *c);
  // The context must come out of the environment it is going to own, so that environment starts on
  // the stack and is swapped in. The empty one built here gives the swap a constructed partner,
  // and local is left holding it.
  tav_construct_Environment(&c->env, nullptr, 0);
  tav_swap_Environment(&local, &c->env);
  // The status is kept in a local because teardown frees c.
  const uint32_t st = build(c, param);
  if (tav_failed(st)) {
    // Nothing half-built stays behind the handle.
    teardown(c);
    return (st & TAV_E_NO_MEMORY) ? TAV_E_NO_MEMORY : st;
  }
  *handle = c;
  return TAV_OK;
}

// A call refused by the state check changes nothing. After success the handle is null, so a second
// finalize returns TAV_E_INVALID_ARG.
uint32_t tavrel_VeltiScope_finalize(tavrel_VeltiScopeHandle handle) {
  tavrel_VeltiScope* c = contextOf(handle);
  if (!c) return TAV_E_INVALID_ARG;
  if (const uint32_t s = checkCall(c, TAV_IF_CALL_FINALIZE)) return s;
  teardown(c);
  *handle = nullptr;
  return TAV_OK;
}

// Resets the last capture's data, configures and initialises the panorama, then sets the state. A
// failure on the way returns with the state bits unchanged, though the resets have already
// happened.
uint32_t tavrel_VeltiScope_start(tavrel_VeltiScopeHandle handle, uint32_t startFlag) {
  tavrel_VeltiScope* c = contextOf(handle);
  if (!c) return TAV_E_INVALID_ARG;
  if (const uint32_t s = checkCall(c, TAV_IF_CALL_START)) return s;
  // Read before the state is rewritten at the end; it also decides whether the preview textures
  // are sized below.
  const bool ended = (c->state & TAV_IF_STATE_ENDED) != 0;
  // GL object destroyed, decorations to upload again, frame textures of an
  // earlier capture queued for deletion.
  tav_PreviewState_startOver(&c->preview, ended ? 1 : 0);
  tav_Scene_startOver(c);
  c->attach_count = 0;
  c->motion_measure[0] = c->motion_measure[1] = 0;
  tav_Mvec8Real_setIdentity(&c->prev_sensor_mvec);
  c->fill_ratio_sphere = c->fill_ratio_band = 0;
  // last_status and start_flag are inputs of checkCall, so the previous capture's result must not
  // carry over into the checks of the new one.
  c->last_status = 0;
  c->start_flag = startFlag;
  // sensor_matrix has a fifth entry, which build sets to identity and this loop leaves alone.
  for (int s = 0; s < 4; ++s) {
    identity9(c->sensor_matrix[s]);
    identity9(c->sensor_device_rotation[s]);
    identity9(c->sensor_base_matrix[s]);
    c->sensor_matrix_set[s] = 0;
    c->sensor_base_set[s] = 0;
  }
  c->initial_rotation_set = 0;
  c->viewer_x_rotate[0] = c->viewer_x_rotate[1] = c->viewer_y_rotate[0] = c->viewer_y_rotate[1] = 0.0;
  // Frames of an earlier capture, or of loaded alignment data, are dropped:
  // the new capture hands out ids from 0 again.
  releaseFrameRecords(c);
  tav_ArrayList_clear(&c->loaded_frame_ids);

  tav_Panorama4& pan = c->panorama;
  const bool host = c->has_host_image_callback != 0;
  const bool still = c->use_still_capture == 1;
  // Results in the order canvas, copies, shrink: render_mode 1 with a host callback gives 0, 0, 0;
  // another mode with callback and still capture gives 1, 0, 1; the same without a callback gives
  // 1, 1, 0.
  bool keepCanvas = true, keepCopies = !host, shrink = false;
  if (c->render_mode == 1) {
    keepCanvas = false;
  } else if (host && still) {
    shrink = true;
  }
  tav_Panorama4_setFlag(&pan, 0, TAV_P4_F0_STITCH_PREVIEW, keepCanvas);
  tav_Panorama4_setFlag(&pan, 0, 0x02u, keepCopies);
  tav_Panorama4_setFlag(&pan, 0, TAV_P4_F0_SHRINK_CANVAS, shrink);
  tav_Panorama4_setFlag(&pan, 0, TAV_P4_F0_REDRAW_WITH_ERASE, false);
  tav_Panorama4_setMovingThreshold(&pan, 10000);
  tav_Panorama4_setUseThreshold(&pan, kUseThresholds[c->use_threshold_index]);
  // The flags of group 0 and both thresholds are handed over before this call, the flags of group
  // 1 and the engine options only once it has succeeded.
  uint32_t st = tav_Panorama4_init(&pan, c->input_width, c->input_height, c->format, c->engine_version,
                                   c->input_angle_of_view_degree);
  if (tav_failed(st)) return st;
  tav_Panorama4_setFlag(&pan, 1, TAV_P4_F1_STILL_CAPTURE, still);
  // Overwrites the stored choices, so with this engine version both assists are on whatever was
  // set before, and they stay on in the context.
  if (c->engine_version == 2) c->use_sensor_assist[0] = c->use_sensor_assist[1] = 1;
  tav_Panorama4_setFlag(&pan, 1, 0x02u, c->use_sensor_assist[0] != 0);
  tav_Panorama4_setFlag(&pan, 1, 0x04u, c->use_sensor_assist[1] != 0);
  tav_Panorama4_setEngineOptions(&pan, c->use_sensor_assist[0] != 0, c->use_sensor_assist[1] != 0,
                                 (int32_t)c->use_sensor_threshold);
  // Only render_mode 1 uses these images. A start that follows an ended capture does not size them
  // again.
  if (c->render_mode == 1 && !ended) {
    st = sizePreviewTextures(c);
    if (tav_failed(st)) return st;
  }
  // Only these three bits change; TAV_IF_STATE_INITIALISED stays set for later checks.
  c->state = (c->state & ~(TAV_IF_STATE_ENDED | TAV_IF_STATE_LOADED)) | TAV_IF_STATE_RUNNING;
  return TAV_OK;
}

// Each step works on the panorama that the one before it left. The state moves from running to
// ended last, so a failed step returns with the capture still marked as running.
uint32_t tavrel_VeltiScope_end(tavrel_VeltiScopeHandle handle) {
  tavrel_VeltiScope* c = contextOf(handle);
  if (!c) return TAV_E_INVALID_ARG;
  if (const uint32_t s = checkCall(c, TAV_IF_CALL_END)) return s;
  uint32_t st = tav_Panorama4_end(&c->panorama);
  if (tav_failed(st)) return st;
  // Runs only for a still capture that was started with startFlag 0.
  if (c->use_still_capture == 1 && !c->start_flag) {
    st = tav_IF_perturb(&c->panorama, c->still_width, c->still_height,
                                     c->still_angle_of_view_degree);
    if (tav_failed(st)) return st;
  }
  // headingOf reads this flag later: when it is set, the yaw of the base motion is subtracted from
  // the initial yaw.
  tav_Panorama4_setFlag(&c->panorama, 0, TAV_P4_F0_SEARCH_BASE, !tav_Panorama4_hasBaseOrientation(&c->panorama));
  // Comes after the still step because it reads the panorama's angle of view and bounding
  // rectangle and may replace that angle.
  st = tav_IF_closeFullTurn(c);
  if (tav_failed(st)) return st;
  c->state = (c->state & ~TAV_IF_STATE_RUNNING) | TAV_IF_STATE_ENDED;
  return TAV_OK;
}

}  // extern "C"
