// The canvas kernel table: twenty pixel operations of one canvas pixel
// format, chosen by format code and sampling mode. A slot a family does not
// have is null; callers that do not fix the format test a slot before calling.
// Kernels keep no state and take no locks; they do not check their rectangles.
#pragma once
#include <cstdint>

#include "canvas_kernels/tav_panorama4_image_records.h"
#include "image/tav_image.h"

extern "C" {

typedef uint32_t (*tav_P4GetPixelLayoutFunc)(uint32_t* unitCount, uint32_t channelsPerPlane[3]);
typedef uint32_t (*tav_P4GetCellLayoutFunc)(uint32_t* totalBytes, uint32_t planeBytes[3],
                                            uint32_t planePitch[3], int32_t cellSide);
typedef uint32_t (*tav_P4GetPixelAddressFunc)(uint8_t* planes[3], const tav_Image* image, int32_t x,
                                              int32_t y);
typedef uint32_t (*tav_P4ClearCellFunc)(tav_Panorama4ImageCell* cell, int32_t format);
typedef uint32_t (*tav_P4RenderFunc)(tav_Panorama4ImageCell* cell, const tav_Panorama4Image* canvas,
                                     const tav_Panorama4ImageCellRenderInfo* info);
typedef uint32_t (*tav_P4CopyCellToImageFunc)(tav_Image* dst, const int32_t rect[4],
                                              const tav_Panorama4ImageCell* cell, int32_t step);
typedef uint32_t (*tav_P4CopyCellToImageQ15Func)(tav_Image* dst, const int32_t rect[4],
                                                 const tav_Panorama4ImageCell* cell, const int32_t start[2],
                                                 int32_t stepQ15);
typedef uint32_t (*tav_P4DrawLineFunc)(tav_Image* image, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                       uint8_t c0, uint8_t c1, uint8_t c2);
typedef uint32_t (*tav_P4ImageFactorFunc)(tav_Image* dst, const tav_Image* src, int32_t factor);
typedef uint32_t (*tav_P4ScrollImageFunc)(tav_Image* image, int32_t dx, int32_t dy);
typedef uint32_t (*tav_P4AddOffsetsFunc)(tav_Image* image, const int32_t offsets[3]);
typedef uint32_t (*tav_P4ApplyColorCorrectMapFunc)(tav_Image* image, const tav_Image maps[3]);

struct Panorama4ImageFuncTable {
  tav_P4GetPixelLayoutFunc getPixelLayout;                 // 0
  tav_P4GetCellLayoutFunc getCellLayout;                   // 1
  tav_P4GetPixelAddressFunc getPixelAddress;               // 2
  tav_P4ClearCellFunc clearCell;                           // 3
  tav_P4RenderFunc renderOpaque;                           // 4
  tav_P4RenderFunc renderOpaqueClipped;                    // 5
  tav_P4RenderFunc renderAlpha;                            // 6
  tav_P4RenderFunc renderAlphaClipped;                     // 7
  tav_P4RenderFunc renderOpaqueCorrected;                  // 8
  tav_P4RenderFunc renderOpaqueClippedCorrected;           // 9
  tav_P4RenderFunc renderAlphaCorrected;                   // 10
  tav_P4RenderFunc renderAlphaClippedCorrected;            // 11
  tav_P4CopyCellToImageFunc copyCellToImage;               // 12
  tav_P4CopyCellToImageQ15Func copyCellToImageQ15;         // 13
  tav_P4DrawLineFunc drawLine;                             // 14
  tav_P4ImageFactorFunc subsampleImage;                    // 15
  tav_P4ScrollImageFunc scrollImage;                       // 16
  tav_P4ImageFactorFunc shrinkToYuv444;                    // 17
  tav_P4AddOffsetsFunc addOffsets;                         // 18
  tav_P4ApplyColorCorrectMapFunc applyColorCorrectMap;     // 19
  int32_t format;  // the code the table was built for
  uint32_t mode;   // slots 4 to 7: 0 bilinear, 1 nearest
};

enum : uint32_t { TAV_P4FUNC_BILINEAR = 0u, TAV_P4FUNC_NEAREST = 1u };

// Zeroes the table, stores format and mode (negative mode: 0) and fills it
// by the format's family. Codes outside the families: 0x80000010.
uint32_t tav_Panorama4ImageFunc_getFuncTable(Panorama4ImageFuncTable* table, int32_t format, int32_t mode);

// Family builders; they write function slots only. A mode other than 0 or 1
// leaves slots 4 to 7 untouched and returns 0x80000001.
uint32_t tav_Panorama4ImageFuncYuv422Semiplanar_getFuncTable(Panorama4ImageFuncTable* table, uint32_t mode);
uint32_t tav_Panorama4ImageFuncYuv420Semiplanar_getFuncTable(Panorama4ImageFuncTable* table, uint32_t mode);
uint32_t tav_Panorama4ImageFuncYuv420Planar_getFuncTable(Panorama4ImageFuncTable* table, uint32_t mode);
uint32_t tav_Panorama4ImageFuncYuv444Interleaved_getFuncTable(Panorama4ImageFuncTable* table, uint32_t mode);
uint32_t tav_Panorama4ImageFuncYuv422Interleaved_getFuncTable(Panorama4ImageFuncTable* table, uint32_t mode);
uint32_t tav_Panorama4ImageFuncYuv422Planar_getFuncTable(Panorama4ImageFuncTable* table, uint32_t mode);
uint32_t tav_Panorama4ImageFuncUint8888_getFuncTable(Panorama4ImageFuncTable* table);

// Render kernels of every family (cell, canvas, render info): slots 4 to 7
// in both samplings (the four-byte family bilinear only) and the corrected
// slots 8 to 11. The clipped 4:2:0 ones take a scratch row from the canvas's
// arena (0x80000004 when there is none, nothing drawn).
#define TAV_P4_RENDER_FN(name) \
  uint32_t name(tav_Panorama4ImageCell*, const tav_Panorama4Image*, const tav_Panorama4ImageCellRenderInfo*);
#define TAV_P4_RENDER_DECL_S(family, sampling)                         \
  TAV_P4_RENDER_FN(tav_Panorama4ImageFunc##family##_renderOpaque##sampling)        \
  TAV_P4_RENDER_FN(tav_Panorama4ImageFunc##family##_renderOpaqueClipped##sampling) \
  TAV_P4_RENDER_FN(tav_Panorama4ImageFunc##family##_renderAlpha##sampling)         \
  TAV_P4_RENDER_FN(tav_Panorama4ImageFunc##family##_renderAlphaClipped##sampling)
#define TAV_P4_RENDER_DECL_CORRECTED(family)                                     \
  TAV_P4_RENDER_FN(tav_Panorama4ImageFunc##family##_renderOpaqueCorrected)        \
  TAV_P4_RENDER_FN(tav_Panorama4ImageFunc##family##_renderOpaqueClippedCorrected) \
  TAV_P4_RENDER_FN(tav_Panorama4ImageFunc##family##_renderAlphaCorrected)         \
  TAV_P4_RENDER_FN(tav_Panorama4ImageFunc##family##_renderAlphaClippedCorrected)
#define TAV_P4_RENDER_DECL(family)        \
  TAV_P4_RENDER_DECL_S(family, Bilinear)  \
  TAV_P4_RENDER_DECL_S(family, Nearest)   \
  TAV_P4_RENDER_DECL_CORRECTED(family)
TAV_P4_RENDER_DECL(Yuv420Semiplanar)
TAV_P4_RENDER_DECL(Yuv420Planar)
TAV_P4_RENDER_DECL(Yuv422Semiplanar)
TAV_P4_RENDER_DECL(Yuv422Planar)
TAV_P4_RENDER_DECL(Yuv422Interleaved)
TAV_P4_RENDER_DECL(Yuv444Interleaved)
TAV_P4_RENDER_DECL_S(Uint8888, Bilinear)
TAV_P4_RENDER_DECL_CORRECTED(Uint8888)
#undef TAV_P4_RENDER_DECL
#undef TAV_P4_RENDER_DECL_CORRECTED
#undef TAV_P4_RENDER_DECL_S
#undef TAV_P4_RENDER_FN

// Colour offsets (slot 18) and colour-correction maps (slot 19).
uint32_t tav_Panorama4ImageFuncYuv420Semiplanar_addOffsets(tav_Image* image, const int32_t offsets[3]);
uint32_t tav_Panorama4ImageFuncUint8888_addOffsets(tav_Image* image, const int32_t offsets[3]);
uint32_t tav_Panorama4ImageFuncYuv444Interleaved_addOffsets(tav_Image* image, const int32_t offsets[3]);
uint32_t tav_Panorama4ImageFuncYuv420Semiplanar_applyColorCorrectMap(tav_Image* image, const tav_Image maps[3]);
uint32_t tav_Panorama4ImageFuncYuv444Interleaved_applyColorCorrectMap(tav_Image* image, const tav_Image maps[3]);

}  // extern "C"
