// The kernel table: the family of a format code and the slots each family
// provides.
#include "canvas_kernels/tav_panorama4_image_func_image.h"
#include "canvas_kernels/tav_panorama4_image_func_internal.h"
#include "foundation/tav_memory.h"

namespace {

// Turns a format code and a sampling mode into a filled table of function pointers. The dispatcher
// at the end clears the table, records format and mode, and hands over to one family builder; each
// builder rejects a null table and passes its kernels to build, which does the filling and looks
// at the mode last. A colour slot is written only where the family has a kernel, so its null
// otherwise depends on the dispatcher's clearing: a family builder called directly leaves the old
// pointer there.
struct Render4 {
  tav_P4RenderFunc opaque, opaqueClipped, alpha, alphaClipped;
};

// Token pasting makes the four names, with kind as their suffix, so a family that lacks one of
// them fails to build instead of getting a null slot.
#define TAV_P4_RENDER4(family, kind)                                                                   \
  Render4 {                                                                                            \
    tav_Panorama4ImageFunc##family##_renderOpaque##kind, tav_Panorama4ImageFunc##family##_renderOpaqueClipped##kind, \
        tav_Panorama4ImageFunc##family##_renderAlpha##kind, tav_Panorama4ImageFunc##family##_renderAlphaClipped##kind \
  }

// The render kernels of a family: bilinear, nearest and colour-corrected.
struct Renders {
  Render4 bilinear, nearest, corrected;
};

// The second set takes its suffix from nearestKind, so a family without Nearest kernels can repeat
// Bilinear there.
#define TAV_P4_RENDERS(family, nearestKind) \
  Renders { TAV_P4_RENDER4(family, Bilinear), TAV_P4_RENDER4(family, nearestKind), TAV_P4_RENDER4(family, Corrected) }

// Slots 18 and 19 of a family; null where it has none.
struct Colour {
  tav_P4AddOffsetsFunc addOffsets;
  tav_P4ApplyColorCorrectMapFunc correctMap;
};

// With hasMode false the mode is ignored and the bilinear set is used. Otherwise an unknown mode
// is reported only after the other slots are filled, so a failed call still leaves a partly filled
// table.
uint32_t build(Panorama4ImageFuncTable* t, tav_P4Family family, uint32_t mode, const Renders& r, Colour colour,
               bool hasMode) {
  tav_p4_installLayoutSlots(t, family);
  tav_p4_installImageSlots(t, family);  // slots 14 to 17: lines, subsampling, scrolling, shrinking
  // The corrected kernels exist in one sampling only, so these slots do not depend on the mode.
  t->renderOpaqueCorrected = r.corrected.opaque;
  t->renderOpaqueClippedCorrected = r.corrected.opaqueClipped;
  t->renderAlphaCorrected = r.corrected.alpha;
  t->renderAlphaClippedCorrected = r.corrected.alphaClipped;
  if (colour.addOffsets) t->addOffsets = colour.addOffsets;
  if (colour.correctMap) t->applyColorCorrectMap = colour.correctMap;
  const Render4* k = !hasMode || mode == TAV_P4FUNC_BILINEAR ? &r.bilinear
                     : mode == TAV_P4FUNC_NEAREST             ? &r.nearest
                                                              : nullptr;
  if (!k) return TAV_E_INVALID_ARG;
  t->renderOpaque = k->opaque;
  t->renderOpaqueClipped = k->opaqueClipped;
  t->renderAlpha = k->alpha;
  t->renderAlphaClipped = k->alphaClipped;
  return 0;
}

}  // namespace

extern "C" {

// The empty Colour holds two null pointers, so build skips slots 18 and 19.
uint32_t tav_Panorama4ImageFuncYuv422Semiplanar_getFuncTable(Panorama4ImageFuncTable* t, uint32_t mode) {
  if (!t) return TAV_E_INVALID_ARG;
  return build(t, TAV_P4FAM_YUV422_SEMIPLANAR, mode, TAV_P4_RENDERS(Yuv422Semiplanar, Nearest), {}, true);
}

// This family's map kernel returns 0 without touching the image, so a non-null slot 19 does not
// mean that pixels will change.
uint32_t tav_Panorama4ImageFuncYuv420Semiplanar_getFuncTable(Panorama4ImageFuncTable* t, uint32_t mode) {
  if (!t) return TAV_E_INVALID_ARG;
  return build(t, TAV_P4FAM_YUV420_SEMIPLANAR, mode, TAV_P4_RENDERS(Yuv420Semiplanar, Nearest),
               {tav_Panorama4ImageFuncYuv420Semiplanar_addOffsets,
                tav_Panorama4ImageFuncYuv420Semiplanar_applyColorCorrectMap},
               true);
}

uint32_t tav_Panorama4ImageFuncYuv420Planar_getFuncTable(Panorama4ImageFuncTable* t, uint32_t mode) {
  if (!t) return TAV_E_INVALID_ARG;
  return build(t, TAV_P4FAM_YUV420_PLANAR, mode, TAV_P4_RENDERS(Yuv420Planar, Nearest), {}, true);
}

uint32_t tav_Panorama4ImageFuncUint8888_getFuncTable(Panorama4ImageFuncTable* t) {
  if (!t) return TAV_E_INVALID_ARG;
  // One sampling only: the bilinear kernels stand in every mode.
  return build(t, TAV_P4FAM_UINT8888, 0, TAV_P4_RENDERS(Uint8888, Bilinear),
               {tav_Panorama4ImageFuncUint8888_addOffsets, nullptr}, false);
}

uint32_t tav_Panorama4ImageFuncYuv444Interleaved_getFuncTable(Panorama4ImageFuncTable* t, uint32_t mode) {
  if (!t) return TAV_E_INVALID_ARG;
  return build(t, TAV_P4FAM_YUV444_INTERLEAVED, mode, TAV_P4_RENDERS(Yuv444Interleaved, Nearest),
               {tav_Panorama4ImageFuncYuv444Interleaved_addOffsets,
                tav_Panorama4ImageFuncYuv444Interleaved_applyColorCorrectMap},
               true);
}

uint32_t tav_Panorama4ImageFuncYuv422Interleaved_getFuncTable(Panorama4ImageFuncTable* t, uint32_t mode) {
  if (!t) return TAV_E_INVALID_ARG;
  return build(t, TAV_P4FAM_YUV422_INTERLEAVED, mode, TAV_P4_RENDERS(Yuv422Interleaved, Nearest), {}, true);
}

uint32_t tav_Panorama4ImageFuncYuv422Planar_getFuncTable(Panorama4ImageFuncTable* t, uint32_t mode) {
  if (!t) return TAV_E_INVALID_ARG;
  return build(t, TAV_P4FAM_YUV422_PLANAR, mode, TAV_P4_RENDERS(Yuv422Planar, Nearest), {}, true);
}

uint32_t tav_Panorama4ImageFunc_getFuncTable(Panorama4ImageFuncTable* t, int32_t format, int32_t mode) {
  if (!t) return TAV_E_INVALID_ARG;
  // Must come before the family builder, which skips the slots it has no kernel for.
  tav_custom_memset(t, 0, sizeof(*t));
  t->format = format;
  // Stored as asked for, even when the family ignores it: a four-byte format with mode 1 records 1
  // but gets bilinear kernels, and mode 7 succeeds there while the other families refuse it.
  t->mode = mode < 0 ? 0u : (uint32_t)mode;
  const uint32_t m = t->mode, f = (uint32_t)format;
  if (f == TAV_FMT_RGB888 || f == TAV_FMT_BGR888 || f == TAV_FMT_YUV444_YUV)
    return tav_Panorama4ImageFuncYuv444Interleaved_getFuncTable(t, m);
  // The range tests here and below rely on the format codes of a family being consecutive.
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
    // The table is already cleared by now, so on this return it holds only format and mode, and
    // its function slots are null.
    default: return TAV_E_UNSUPPORTED;
  }
}

}  // extern "C"
