// The kernel table: the family of a format code and the slots each family
// provides. Slots a family has but whose kernels this library does not carry
// yet (render kernels of the families other than 4:2:0, the colour-corrected
// kernels, colour offsets and correction maps) hold a kernel that refuses
// with 0x80000010 and writes nothing, so that a caller testing the slot for
// null still gets a status.
#include "canvas_kernels/tav_panorama4_image_func_image.h"
#include "canvas_kernels/tav_panorama4_image_func_internal.h"
#include "foundation/tav_memory.h"

namespace {

template <typename... A>
uint32_t refuse(A...) {
  return TAV_E_UNSUPPORTED;
}

uint32_t noCorrection(tav_Image*, const tav_Image*) { return 0; }

struct Render4 {
  tav_P4RenderFunc opaque, opaqueClipped, alpha, alphaClipped;
};

#define TAV_P4_RENDER4(family, sampling)                                                           \
  Render4 {                                                                                        \
    tav_Panorama4ImageFunc##family##_renderOpaque##sampling,                                       \
        tav_Panorama4ImageFunc##family##_renderOpaqueClipped##sampling,                            \
        tav_Panorama4ImageFunc##family##_renderAlpha##sampling,                                    \
        tav_Panorama4ImageFunc##family##_renderAlphaClipped##sampling                              \
  }

const Render4 kRefused = {refuse, refuse, refuse, refuse};

// Slots present per family (beyond 0 to 15, which every family has).
struct Presence {
  bool scroll, shrink, offsets, correctMap;
};

uint32_t build(Panorama4ImageFuncTable* t, tav_P4Family family, uint32_t mode, const Render4& bilinear,
               const Render4& nearest, Presence has, bool hasMode) {
  tav_p4_installLayoutSlots(t, family);
  t->renderOpaqueCorrected = t->renderOpaqueClippedCorrected = refuse;
  t->renderAlphaCorrected = t->renderAlphaClippedCorrected = refuse;
  t->drawLine = refuse;
  t->subsampleImage = refuse;
  if (has.scroll) t->scrollImage = refuse;
  if (has.shrink) t->shrinkToYuv444 = refuse;
  if (has.offsets) t->addOffsets = refuse;
  if (has.correctMap) t->applyColorCorrectMap = refuse;
  tav_p4_installImageSlots(t, family);  // slots 14 to 17: lines, subsampling, scrolling, shrinking
  const Render4* r = !hasMode || mode == TAV_P4FUNC_BILINEAR ? &bilinear
                     : mode == TAV_P4FUNC_NEAREST             ? &nearest
                                                              : nullptr;
  if (!r) return TAV_E_INVALID_ARG;
  t->renderOpaque = r->opaque;
  t->renderOpaqueClipped = r->opaqueClipped;
  t->renderAlpha = r->alpha;
  t->renderAlphaClipped = r->alphaClipped;
  return 0;
}

}  // namespace

extern "C" {

uint32_t tav_Panorama4ImageFuncYuv422Semiplanar_getFuncTable(Panorama4ImageFuncTable* t, uint32_t mode) {
  if (!t) return TAV_E_INVALID_ARG;
  return build(t, TAV_P4FAM_YUV422_SEMIPLANAR, mode, kRefused, kRefused, {false, true, false, false}, true);
}

uint32_t tav_Panorama4ImageFuncYuv420Semiplanar_getFuncTable(Panorama4ImageFuncTable* t, uint32_t mode) {
  if (!t) return TAV_E_INVALID_ARG;
  const uint32_t s = build(t, TAV_P4FAM_YUV420_SEMIPLANAR, mode, TAV_P4_RENDER4(Yuv420Semiplanar, Bilinear),
                           TAV_P4_RENDER4(Yuv420Semiplanar, Nearest), {false, true, true, false}, true);
  t->applyColorCorrectMap = noCorrection;  // 4:2:0 canvases carry no correction map
  return s;
}

uint32_t tav_Panorama4ImageFuncYuv420Planar_getFuncTable(Panorama4ImageFuncTable* t, uint32_t mode) {
  if (!t) return TAV_E_INVALID_ARG;
  return build(t, TAV_P4FAM_YUV420_PLANAR, mode, TAV_P4_RENDER4(Yuv420Planar, Bilinear),
               TAV_P4_RENDER4(Yuv420Planar, Nearest), {false, true, false, false}, true);
}

uint32_t tav_Panorama4ImageFuncUint8888_getFuncTable(Panorama4ImageFuncTable* t) {
  if (!t) return TAV_E_INVALID_ARG;
  return build(t, TAV_P4FAM_UINT8888, 0, kRefused, kRefused, {true, true, true, false}, false);
}

uint32_t tav_Panorama4ImageFuncYuv444Interleaved_getFuncTable(Panorama4ImageFuncTable* t, uint32_t mode) {
  if (!t) return TAV_E_INVALID_ARG;
  return build(t, TAV_P4FAM_YUV444_INTERLEAVED, mode, kRefused, kRefused, {true, true, true, true}, true);
}

uint32_t tav_Panorama4ImageFuncYuv422Interleaved_getFuncTable(Panorama4ImageFuncTable* t, uint32_t mode) {
  if (!t) return TAV_E_INVALID_ARG;
  return build(t, TAV_P4FAM_YUV422_INTERLEAVED, mode, kRefused, kRefused, {false, true, false, false}, true);
}

uint32_t tav_Panorama4ImageFuncYuv422Planar_getFuncTable(Panorama4ImageFuncTable* t, uint32_t mode) {
  if (!t) return TAV_E_INVALID_ARG;
  return build(t, TAV_P4FAM_YUV422_PLANAR, mode, kRefused, kRefused, {false, true, false, false}, true);
}

uint32_t tav_Panorama4ImageFunc_getFuncTable(Panorama4ImageFuncTable* t, int32_t format, int32_t mode) {
  if (!t) return TAV_E_INVALID_ARG;
  tav_custom_memset(t, 0, sizeof(*t));
  t->format = format;
  t->mode = mode < 0 ? 0u : (uint32_t)mode;
  const uint32_t m = t->mode, f = (uint32_t)format;
  if (f == TAV_FMT_RGB888 || f == TAV_FMT_BGR888 || f == TAV_FMT_YUV444_YUV)
    return tav_Panorama4ImageFuncYuv444Interleaved_getFuncTable(t, m);
  if (f >= TAV_FMT_BGRA8888 && f <= TAV_FMT_ARGB8888) return tav_Panorama4ImageFuncUint8888_getFuncTable(t);
  if (f >= TAV_FMT_YUV422_YUYV && f <= TAV_FMT_YUV422_UVYY)
    return tav_Panorama4ImageFuncYuv422Interleaved_getFuncTable(t, m);
  switch (f) {
    case TAV_FMT_YUV422_PLANAR: return tav_Panorama4ImageFuncYuv422Planar_getFuncTable(t, m);
    case TAV_FMT_YUV422_SEMIPLANAR:
    case TAV_FMT_YVU422_SEMIPLANAR: return tav_Panorama4ImageFuncYuv422Semiplanar_getFuncTable(t, m);
    case TAV_FMT_YUV420_PLANAR: return tav_Panorama4ImageFuncYuv420Planar_getFuncTable(t, m);
    case TAV_FMT_YUV420_SEMIPLANAR:
    case TAV_FMT_YVU420_SEMIPLANAR: return tav_Panorama4ImageFuncYuv420Semiplanar_getFuncTable(t, m);
    default: return TAV_E_UNSUPPORTED;
  }
}

}  // extern "C"
