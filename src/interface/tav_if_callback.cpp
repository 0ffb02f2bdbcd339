// The records given to the panorama object for frames, guide targets and
// progress, and their trampolines to the host's records.
#include "interface/tav_if_internal.h"
#include "interface/tav_if_raw_image.h"
#include "velti_scope/tav_panorama4_query.h"

using namespace tav_if;

namespace {

tavrel_VeltiScope* ctxOf(void* context) { return static_cast<tavrel_VeltiScope*>(context); }

bool loaded(const tavrel_VeltiScope* c) { return (c->state & TAV_IF_STATE_LOADED) != 0; }

// Linear search through the list that loading alignment data filled; a list without storage
// contains no id.
bool isLoadedId(const tavrel_VeltiScope* c, int32_t id) {
  const auto* ids = static_cast<const uint32_t*>(c->loaded_frame_ids.data);
  for (int32_t i = 0; ids && i < c->loaded_frame_ids.size; ++i) {
    if (ids[i] == (uint32_t)id) return true;
  }
  return false;
}

// The record of a frame id, or a status: 0x80000001 outside 0 .. 4095,
// 0x80000002 for an id that was never stored (or is not in the loaded list).
uint32_t recordOf(tavrel_VeltiScope* c, int32_t id, tav_Image** out) {
  *out = nullptr;
  if (!tav_IF_validFrameId(id)) return TAV_E_INVALID_ARG;
  // With loaded alignment data the list decides which ids exist, and a record is made on demand.
  // Otherwise a record must already be there from an attach.
  if (loaded(c)) {
    if (!isLoadedId(c, id)) return TAV_E_INVALID_STATE;
    *out = tav_IF_frameRecord(c, id);
    return *out ? TAV_OK : TAV_E_NO_MEMORY;
  }
  *out = c->frame_images[id];
  return *out ? TAV_OK : TAV_E_INVALID_STATE;
}

// A frame handed back by the host: the input size, or the still size when
// stills replace the frames, with every plane of the format.
bool hostFrameFits(const tavrel_VeltiScope* c, const RawImage* raw) {
  // Width and height must match as a pair from one source, so a still width with an input height
  // is refused.
  const bool input = raw->width == (uint32_t)c->input_width && raw->height == (uint32_t)c->input_height;
  const bool still = c->use_still_capture == 1 && raw->width == (uint32_t)c->still_width &&
                     raw->height == (uint32_t)c->still_height;
  return (input || still) && tav_IF_hasPlanes(raw, c->format);
}

}  // namespace

extern "C" {

// Creates the record on the first request and returns the same one afterwards. The context keeps
// the pointer, so callers must not free it. Null means a bad id or no memory.
tav_Image* tav_IF_frameRecord(tavrel_VeltiScope* c, int32_t id) {
  if (!c || !tav_IF_validFrameId(id)) return nullptr;
  if (!c->frame_images[id]) {
    auto* image = static_cast<tav_Image*>(tav_Heap2_malloc(&c->env, sizeof(tav_Image)));
    if (!image) return nullptr;
    tav_construct_Image(image, &c->env);
    c->frame_images[id] = image;
  }
  return c->frame_images[id];
}

// Fetches a frame from the host and lays the record over it. Every successful call adds one lend,
// which cb_releaseImage takes back.
uint32_t tavrel_VeltiScope_cb_getImage(void* context, tav_Image** out, int32_t id) {
  tavrel_VeltiScope* c = ctxOf(context);
  if (!c || !out) return TAV_E_INVALID_ARG;
  tav_Image* record = nullptr;
  if (const uint32_t s = recordOf(c, id, &record)) return s;
  // An erased frame may no longer exist on the host's side.
  if (!loaded(c) && !c->preview.frame_used[id]) return TAV_E_INVALID_STATE;
  const tavrel_VeltiScopeImageCallback& h = c->host_image_callback;
  if (!h.get_image) return TAV_E_INVALID_STATE;
  RawImage* raw = nullptr;
  h.get_image(h.context, &raw, id);
  if (!raw) return TAV_E_INVALID_STATE;
  // A frame that does not fit goes straight back to the host, since the caller gets an error and
  // will not release it.
  if (!hostFrameFits(c, raw)) {
    if (h.release_image) h.release_image(h.context, raw, id);
    return TAV_E_INVALID_ARG;
  }
  // For two tasks holding frame 7 the count is 2. The first release lowers it to 1 and the record
  // stays usable; the second brings it to 0 and detaches the record.
  if (c->host_frame_lends[id] > 0) {
    // Still lent for another task: the record already lies over it.
    ++c->host_frame_lends[id];
    *out = record;
    return TAV_OK;
  }
  const uint32_t st = tav_IF_initImage(record, raw, c->format);
  if (tav_failed(st)) {
    if (h.release_image) h.release_image(h.context, raw, id);
    return st;
  }
  // Stored only after the record was laid over the frame, so a failed start leaves no lend behind.
  // The release callback needs this pointer to hand the frame back.
  c->host_frame_images[id] = raw;
  c->host_frame_lends[id] = 1;
  *out = record;
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_cb_releaseImage(void* context, tav_Image*, int32_t id) {
  tavrel_VeltiScope* c = ctxOf(context);
  if (!c) return TAV_E_INVALID_ARG;
  if (!tav_IF_validFrameId(id)) return TAV_E_INVALID_ARG;
  const tavrel_VeltiScopeImageCallback& h = c->host_image_callback;
  if (h.release_image) {
    RawImage* raw = c->host_frame_images[id];
    // A release without a matching lend is refused before the host hears of it.
    if (!raw || c->host_frame_lends[id] <= 0) return TAV_E_INVALID_STATE;
    h.release_image(h.context, raw, id);
    // The host is told about each release, but the record must stay attached while another task
    // still reads through it.
    if (--c->host_frame_lends[id] > 0) return TAV_OK;
    c->host_frame_images[id] = nullptr;
  }
  tav_Image* record = c->frame_images[id];
  if (!record) return TAV_E_INVALID_STATE;
  detach(record);
  return TAV_OK;
}

// Tells the host, then clears the used mark, after which cb_getImage refuses the id unless
// alignment data is loaded. The record is detached but not freed, so the same id can be filled
// again.
uint32_t tavrel_VeltiScope_cb_eraseImage(void* context, int32_t id) {
  tavrel_VeltiScope* c = ctxOf(context);
  if (!c) return TAV_E_INVALID_ARG;
  if (!tav_IF_validFrameId(id)) return TAV_E_INVALID_ARG;
  const tavrel_VeltiScopeImageCallback& h = c->host_image_callback;
  if (h.erase_image) h.erase_image(h.context, id);
  c->preview.frame_used[id] = 0;
  tav_Image* record = c->frame_images[id];
  // The host has been told and the mark cleared by now, even when this status is returned.
  if (!record) return TAV_E_INVALID_STATE;
  detach(record);
  return TAV_OK;
}

// The guide and progress trampolines report TAV_OK even when the host supplied no function, so a
// missing callback does not count as an error.
uint32_t tavrel_VeltiScope_gcb_init(void* context) {
  tavrel_VeltiScope* c = ctxOf(context);
  if (c && c->host_guide_callback.init) c->host_guide_callback.init(c->host_guide_callback.context);
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_gcb_getGuideRotationAngle(void* context, int32_t* count, double (*angles)[3],
                                                     int32_t max) {
  tavrel_VeltiScope* c = ctxOf(context);
  // Without a host function, count and angles stay as the caller set them.
  if (c && c->host_guide_callback.getGuideRotationAngle) {
    c->host_guide_callback.getGuideRotationAngle(c->host_guide_callback.context, count, angles, max);
  }
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_gcb_updateGuideRotationAngle(void* context, int32_t index) {
  tavrel_VeltiScope* c = ctxOf(context);
  if (c && c->host_guide_callback.updateGuideRotationAngle) {
    c->host_guide_callback.updateGuideRotationAngle(c->host_guide_callback.context, index);
  }
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_gicb_updateProgress(void* context, int32_t p) {
  tavrel_VeltiScope* c = ctxOf(context);
  if (c && c->host_progress_callback.function) {
    // The host sees progress only within 0 .. 32768: 40000 arrives as 32768 and -5 as 0.
    c->host_progress_callback.function(c->host_progress_callback.context, tav_IF_clamp(p, 0, 32768));
  }
  return TAV_OK;
}

// Installs or removes the host's guide functions. The panorama object is given the trampolines
// with this context, and they pass the host's own context on.
uint32_t tavrel_VeltiScope_setGuideCallback(tavrel_VeltiScopeHandle handle,
                                            const tavrel_VeltiScopeGuideCallback* callback) {
  tavrel_VeltiScope* c = contextOf(handle);
  if (!c) return TAV_E_INVALID_ARG;
  if (callback) {
    c->guide_callback = {c, tavrel_VeltiScope_gcb_init, tavrel_VeltiScope_gcb_getGuideRotationAngle,
                         tavrel_VeltiScope_gcb_updateGuideRotationAngle};
    // Copied by value, so the host's record need not outlive this call, though its context and
    // functions must.
    c->host_guide_callback = *callback;
    tav_Panorama4_setGuideMode(&c->panorama, 4);
  } else {
    c->guide_callback = {};
    c->host_guide_callback = {};
  }
  // Reached in both cases, so a null callback replaces the trampolines with an empty record.
  tav_Panorama4_setGuideCallback(&c->panorama, c->guide_callback);
  return TAV_OK;
}

}  // extern "C"
