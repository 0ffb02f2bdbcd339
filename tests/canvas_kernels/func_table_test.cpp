// The kernel table: families by format code, the sampling mode, the slots
// each family carries, and the refusals.
#include <gtest/gtest.h>

#include <cstring>

#include "canvas_kernels/tav_panorama4_image_func.h"

namespace {

// Reads the table as a plain array of pointers. This rests on the 20 function pointers standing
// first in the struct without gaps and being as wide as void*; format and mode lie past index 19.
void* const* slots(const Panorama4ImageFuncTable& t) { return reinterpret_cast<void* const*>(&t); }

// Family of each code by the format table: 0 semi 4:2:2, 1 semi 4:2:0,
// 2 planar 4:2:0, 3 four-byte, 4 4:4:4 interleaved, 5 4:2:2 interleaved, 6 planar 4:2:2.
int familyOf(int f) {
  if (f == 1 || f == 2 || f == 29) return 4;
  if (f >= 3 && f <= 14) return 3;
  if (f >= 15 && f <= 22) return 5;
  if (f == 23) return 6;
  if (f == 24 || f == 27) return 0;
  if (f == 25) return 2;
  // The fallthrough is right for 26 and 28 alone. A code outside 1 to 29 would land here too, so
  // callers keep to that range.
  return 1;  // 26, 28
}

TEST(FuncTable, RefusedCodesKeepOnlyFormatAndMode) {
  for (int f : {0, 30, 31, 35, 56, 57, 62, 255, -1}) {
    Panorama4ImageFuncTable t;
    // The fill makes every slot non-null beforehand, so a null slot afterwards shows that the call
    // itself cleared it.
    std::memset(&t, 0xAB, sizeof t);
    EXPECT_EQ(tav_Panorama4ImageFunc_getFuncTable(&t, f, 1), 0x80000010u) << f;
    EXPECT_EQ(t.format, f);
    EXPECT_EQ(t.mode, 1u);
    for (int s = 0; s < 20; s++) EXPECT_EQ(slots(t)[s], nullptr) << f << " slot " << s;
  }
  // A null table has an error code of its own, distinct from the 0x80000010u of a refused format.
  EXPECT_EQ(tav_Panorama4ImageFunc_getFuncTable(nullptr, 26, 0), 0x80000001u);
}

TEST(FuncTable, SlotsPerFamily) {
  // Slots 16 to 19 present per family.
  const bool kHas[7][4] = {{false, true, false, false}, {false, true, true, true},  {false, true, false, false},
                           {true, true, true, false},   {true, true, true, true},   {false, true, false, false},
                           {false, true, false, false}};
  for (int f = 1; f <= 29; f++) {
    Panorama4ImageFuncTable t;
    ASSERT_EQ(tav_Panorama4ImageFunc_getFuncTable(&t, f, 0), 0u) << f;
    EXPECT_EQ(t.format, f);
    for (int s = 0; s < 16; s++) EXPECT_NE(slots(t)[s], nullptr) << f << " slot " << s;
    // Comparing presence with the row also fails on a kernel installed where none belongs: code 8
    // is family 3, so slots 16, 17 and 18 must be set and 19 must be null.
    for (int s = 16; s < 20; s++) EXPECT_EQ(slots(t)[s] != nullptr, kHas[familyOf(f)][s - 16]) << f << " slot " << s;
  }
}

TEST(FuncTable, SamplingModes) {
  Panorama4ImageFuncTable def, bil, nea, bad;
  ASSERT_EQ(tav_Panorama4ImageFunc_getFuncTable(&def, 26, -1), 0u);
  ASSERT_EQ(tav_Panorama4ImageFunc_getFuncTable(&bil, 26, 0), 0u);
  ASSERT_EQ(tav_Panorama4ImageFunc_getFuncTable(&nea, 26, 1), 0u);
  // The comparison covers format and mode along with the pointers, so -1 has to be stored as 0 and
  // not only act like it.
  EXPECT_EQ(std::memcmp(&def, &bil, sizeof def), 0);
  EXPECT_EQ(def.mode, 0u);
  EXPECT_EQ(bil.renderOpaque, &tav_Panorama4ImageFuncYuv420Semiplanar_renderOpaqueBilinear);
  EXPECT_EQ(bil.renderAlphaClipped, &tav_Panorama4ImageFuncYuv420Semiplanar_renderAlphaClippedBilinear);
  EXPECT_EQ(nea.renderOpaque, &tav_Panorama4ImageFuncYuv420Semiplanar_renderOpaqueNearest);
  EXPECT_EQ(nea.renderOpaqueClipped, &tav_Panorama4ImageFuncYuv420Semiplanar_renderOpaqueClippedNearest);
  EXPECT_EQ(nea.renderAlpha, &tav_Panorama4ImageFuncYuv420Semiplanar_renderAlphaNearest);
  EXPECT_EQ(nea.renderAlphaClipped, &tav_Panorama4ImageFuncYuv420Semiplanar_renderAlphaClippedNearest);
  Panorama4ImageFuncTable planar;
  ASSERT_EQ(tav_Panorama4ImageFunc_getFuncTable(&planar, 25, 1), 0u);
  EXPECT_EQ(planar.renderAlphaClipped, &tav_Panorama4ImageFuncYuv420Planar_renderAlphaClippedNearest);

  // Mode 2: slots 4 to 7 stay empty, everything else is installed.
  EXPECT_EQ(tav_Panorama4ImageFunc_getFuncTable(&bad, 26, 2), 0x80000001u);
  EXPECT_EQ(bad.mode, 2u);
  // Slot 16 is null here because family 1 has no such kernel, with mode 0 either; the refused mode
  // empties only slots 4 to 7.
  for (int s = 0; s < 20; s++) EXPECT_EQ(slots(bad)[s] == nullptr, (s >= 4 && s <= 7) || s == 16) << s;

  // The four-byte family has one sampling and takes it in any mode.
  Panorama4ImageFuncTable four0, four1, four2;
  EXPECT_EQ(tav_Panorama4ImageFunc_getFuncTable(&four0, 8, 0), 0u);
  EXPECT_EQ(tav_Panorama4ImageFunc_getFuncTable(&four1, 8, 1), 0u);
  EXPECT_EQ(tav_Panorama4ImageFunc_getFuncTable(&four2, 8, 7), 0u);
  for (int s = 4; s < 8; s++) {
    // Checked before the equalities, which two null slots would also satisfy.
    EXPECT_NE(slots(four1)[s], nullptr);
    EXPECT_EQ(slots(four1)[s], slots(four0)[s]);
    EXPECT_EQ(slots(four2)[s], slots(four0)[s]);
  }
}

TEST(FuncTable, CorrectedSlotsAreBilinearInEveryMode) {
  // Slots 8 to 11 do not follow the sampling mode; slots 4 to 7 do.
  for (int f = 1; f <= 29; f++) {
    Panorama4ImageFuncTable bil, nea;
    ASSERT_EQ(tav_Panorama4ImageFunc_getFuncTable(&bil, f, 0), 0u);
    ASSERT_EQ(tav_Panorama4ImageFunc_getFuncTable(&nea, f, 1), 0u);
    for (int s = 8; s < 12; s++) EXPECT_EQ(slots(bil)[s], slots(nea)[s]) << f << " slot " << s;
    const bool fourByte = familyOf(f) == 3;
    // One comparison serves both ways: the pointers must match for the four-byte codes and differ
    // for every other code, so a family that ignored mode 1 in one of these slots fails.
    for (int s = 4; s < 8; s++) EXPECT_EQ(slots(bil)[s] == slots(nea)[s], fourByte) << f << " slot " << s;
  }
  Panorama4ImageFuncTable t;
  ASSERT_EQ(tav_Panorama4ImageFunc_getFuncTable(&t, 20, 1), 0u);
  EXPECT_EQ(t.renderAlphaClipped, &tav_Panorama4ImageFuncYuv422Interleaved_renderAlphaClippedNearest);
  EXPECT_EQ(t.renderOpaqueClippedCorrected, &tav_Panorama4ImageFuncYuv422Interleaved_renderOpaqueClippedCorrected);
  ASSERT_EQ(tav_Panorama4ImageFunc_getFuncTable(&t, 12, 1), 0u);
  // Asked for mode 1, code 12 still yields the bilinear kernel, its family's one sampling.
  EXPECT_EQ(t.renderAlpha, &tav_Panorama4ImageFuncUint8888_renderAlphaBilinear);
  EXPECT_EQ(t.renderAlphaCorrected, &tav_Panorama4ImageFuncUint8888_renderAlphaCorrected);
  EXPECT_EQ(t.addOffsets, &tav_Panorama4ImageFuncUint8888_addOffsets);
}

TEST(FuncTable, CorrectionMapOfSemiplanar420DoesNothing) {
  Panorama4ImageFuncTable t;
  ASSERT_EQ(tav_Panorama4ImageFunc_getFuncTable(&t, 28, 0), 0u);
  // Four luma bytes and one chroma pair, which is all a 2 x 2 image of this format holds.
  uint8_t px[6] = {1, 2, 3, 4, 5, 6};
  tav_Image im{};
  im.width = 2, im.height = 2, im.format = 28, im.plane0 = px, im.pitch0 = 2, im.plane1 = px + 4, im.pitch1 = 2;
  tav_Image maps[3] = {};
  EXPECT_EQ(t.applyColorCorrectMap(&im, maps), 0u);
  const uint8_t want[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(std::memcmp(px, want, 6), 0);
}

}  // namespace
