// Placeholder bodies: every operation refuses with 0x80000010 until it is built.
#include "canvas_kernels/tav_panorama4_image_func.h"
extern "C" {
// Neither the table nor the selectors are read, and nothing is written through the pointer. A
// caller's table keeps whatever it held before the call, so the result has to be checked before an
// entry of it is used.
uint32_t tav_Panorama4ImageFunc_getFuncTable(Panorama4ImageFuncTable* table, int32_t format, int32_t mode) { return 0x80000010u; }
uint32_t tav_Panorama4ImageFuncYuv422Semiplanar_getFuncTable(Panorama4ImageFuncTable* table, uint32_t mode) { return 0x80000010u; }
uint32_t tav_Panorama4ImageFuncYuv420Semiplanar_getFuncTable(Panorama4ImageFuncTable* table, uint32_t mode) { return 0x80000010u; }
uint32_t tav_Panorama4ImageFuncYuv420Planar_getFuncTable(Panorama4ImageFuncTable* table, uint32_t mode) { return 0x80000010u; }
uint32_t tav_Panorama4ImageFuncYuv444Interleaved_getFuncTable(Panorama4ImageFuncTable* table, uint32_t mode) { return 0x80000010u; }
uint32_t tav_Panorama4ImageFuncYuv422Interleaved_getFuncTable(Panorama4ImageFuncTable* table, uint32_t mode) { return 0x80000010u; }
uint32_t tav_Panorama4ImageFuncYuv422Planar_getFuncTable(Panorama4ImageFuncTable* table, uint32_t mode) { return 0x80000010u; }
// This getter takes no mode, unlike the others, and it also leaves the table as it was.
uint32_t tav_Panorama4ImageFuncUint8888_getFuncTable(Panorama4ImageFuncTable* table) { return 0x80000010u; }
}
