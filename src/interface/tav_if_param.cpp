#include "interface/tav_if_param.h"

#include "foundation/tav_status.h"
#include "image/tav_image.h"
#include "interface/tav_if_raw_image.h"

namespace {

constexpr uint32_t kMinSide = 64;
constexpr uint64_t kCaptureBase[2] = {0x2D00000u, 0x1E00000u};  // by render mode
constexpr uint32_t kEngine2Size = 0x9600000u;
constexpr uint64_t kViewerExtra = 0x2006D0u;
constexpr uint64_t kMaxSize = 0x7FFFFFFFu;
// Frames above this many pixels need more than INT32_MAX bytes in any format.
constexpr uint64_t kMaxFramePixels = 1ull << 28;

constexpr FrameColor kDefaultColors[TAV_IF_FRAME_COLORS] = {
    {1.0f, 1.0f, 1.0f, 0.5f, 1.0f},  // wire
    {0.0f, 0.0f, 1.0f, 1.0f, 1.0f},  // preview
    {0.0f, 0.7f, 1.0f, 1.0f, 4.0f},  // registered
    {0.0f, 1.0f, 0.0f, 1.0f, 1.0f},  // effective input
    {0.0f, 1.0f, 1.0f, 1.0f, 1.0f},  // need to stop
    {0.0f, 0.8f, 0.8f, 1.0f, 1.0f},  // stitchable
    {1.0f, 0.0f, 0.0f, 1.0f, 1.0f},  // too fast
    {1.0f, 0.0f, 1.0f, 1.0f, 1.0f},  // too far
    {1.0f, 0.6f, 0.0f, 1.0f, 1.0f},  // alignment error
    {1.0f, 1.0f, 0.0f, 1.0f, 1.0f},  // rotated
    {0.0f, 1.0f, 0.0f, 1.0f, 3.0f},  // guide
};

bool captureFormat(uint32_t code) { return code >= TAV_FMT_BGRA8888 && code <= TAV_FMT_YUV444_YUV; }

// A row of a packed 4:2:2 format (YUYV and its orders) holds whole pixel
// pairs: one chroma pair serves two pixels, so an odd width has no layout.
bool wholePixelPairs(uint32_t code, int32_t width) {
  return !(code >= TAV_FMT_YUV422_YUYV && code <= TAV_FMT_YUV422_UVYY) || width % 2 == 0;
}

uint64_t frameBytes(int32_t w, int32_t h, const char* format) {
  return tav_IF_getImageSize((uint32_t)w, (uint32_t)h, format);
}

// The engine-1 sizing rule in 64 bits; 0 when not supported.
uint64_t captureSize(const tavrel_VeltiScopeInitParam* p) {
  if (!captureFormat(tav_Image_getImageFormat(p->format))) return 0;
  if (p->render_mode != 0 && p->render_mode != 1) return 0;
  int32_t w = p->input_width, h = p->input_height;
  if (p->use_still_capture == 1) {
    if (p->still_width < 0 || p->still_height < 0) return 0;
    if (p->still_width > w) w = p->still_width;
    if (p->still_height > h) h = p->still_height;
  }
  if ((uint64_t)w * (uint64_t)h > kMaxFramePixels) return 0;
  uint64_t size = kCaptureBase[p->render_mode] + 10 * frameBytes(w, h, p->format);
  if (!p->image_callback) size += 50 * frameBytes(p->input_width, p->input_height, p->format);
  return size > kMaxSize ? 0 : size;
}

}  // namespace

extern "C" {

double tav_IF_inputAngleOfView(double d) { return (d < 20.0 || d > 120.0) ? 61.0 : d; }
double tav_IF_stillAngleOfView(double d) { return (d < 19.0 || d > 121.0) ? 61.0 : d; }
int32_t tav_IF_clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

void tav_IF_frameColorsWithDefaults(FrameColor out[TAV_IF_FRAME_COLORS],
                                    const FrameColor* const p[TAV_IF_FRAME_COLORS]) {
  for (int32_t i = 0; i < TAV_IF_FRAME_COLORS; ++i) {
    const bool unset = (int32_t)((double)p[i]->Width + 0.9) == 0;
    out[i] = unset ? kDefaultColors[i] : *p[i];
  }
}

uint32_t tav_IF_checkInitParam(const void* handle, const void* buffer, int32_t size,
                               const tavrel_VeltiScopeInitParam* p) {
  if (!buffer || size <= 0 || !handle || !p) return TAV_E_INVALID_ARG;
  if (p->input_width < (int32_t)kMinSide || p->input_height < (int32_t)kMinSide) return TAV_E_INVALID_ARG;
  if ((uint32_t)p->use_still_capture > 1) return TAV_E_INVALID_ARG;
  if (p->mode == 0 && p->use_still_capture == 1) {
    const double w = (double)p->input_width / (double)p->input_height * (double)p->still_height;
    if ((double)p->still_width != (double)(int64_t)w) return TAV_E_INVALID_ARG;
    if (p->still_width < (int32_t)kMinSide || p->still_height < (int32_t)kMinSide) return TAV_E_INVALID_ARG;
    double d = p->input_angle_of_view_degree - p->still_angle_of_view_degree;
    if (d < 0) d = -d;
    if (!(d < 1.0)) return TAV_E_INVALID_ARG;
  }
  const uint32_t code = tav_Image_getImageFormat(p->format);
  if (p->mode == 1) {
    if (code != TAV_FMT_RGB888 || p->render_mode != 1) return TAV_E_INVALID_ARG;
  } else if (p->mode == 0) {
    if (!captureFormat(code) || (p->render_mode != 0 && p->render_mode != 1)) return TAV_E_INVALID_ARG;
    // Frames (and stills, which come in the input format) of an odd width.
    if (!wholePixelPairs(code, p->input_width)) return TAV_E_INVALID_ARG;
    if (p->use_still_capture == 1 && !wholePixelPairs(code, p->still_width)) return TAV_E_INVALID_ARG;
  } else {
    return TAV_E_INVALID_ARG;
  }
  // Checked here rather than after the context exists, so that a refused
  // record never leaves a half-built context behind the handle.
  if (p->version != 0 && p->version != 1) return TAV_E_INVALID_ARG;
  return TAV_OK;
}

const char* tavrel_VeltiScope_getVersion(void) {
  return "Tavrel VeltiScope Panorama Engine Ver.2.0.1 for Dolvane 2013/12/03";
}

uint32_t tavrel_VeltiScope_getBufferSize(const tavrel_VeltiScopeInitParam* p) {
  if (p->input_width < (int32_t)kMinSide || p->input_height < (int32_t)kMinSide) return 0xFFFFFFFFu;
  if (p->mode == 0) {
    if (p->version == 1) {
      // Engine 2 has a fixed budget, raised to the engine-1 rule where that
      // rule needs more (a 1920 x 1080 capture needs about 218 MB).
      const uint64_t rule = captureSize(p);
      return rule > kEngine2Size ? (uint32_t)rule : kEngine2Size;
    }
    if (p->version != 0) return 0;
    return (uint32_t)captureSize(p);
  }
  if (p->mode == 1) {
    if (tav_Image_getImageFormat(p->format) != TAV_FMT_RGB888 || p->render_mode != 1) return 0;
    return (uint32_t)(tav_IF_getImageSize(512, 512, "RGBA8888") + kViewerExtra);
  }
  return 0;
}

}  // extern "C"
