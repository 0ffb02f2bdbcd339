// Placeholder bodies: every operation refuses with 0x80000010 until it is built.
#include "velti_scope/canvas/tav_panorama4_image.h"
#include "velti_scope/canvas/tav_panorama4_renderer.h"
#include "velti_scope/canvas/tav_panorama4_binary_image.h"
extern "C" {
// Gives the canvas, its cells, iterators, block allocators, renderer and binary image bodies that
// do nothing, so that code calling them can link. Functions returning a status answer 0x80000010,
// the value the engine dispatcher uses for an unsupported version, and they neither read nor write
// their arguments. The cell, iterator and renderer names are also defined in
// tav_panorama4_image_cell.cpp and tav_panorama4_renderer.cpp, so a program can link only one
// definition of each.
uint32_t tav_Panorama4ImageCell_init(tav_Panorama4ImageCell* cell, int32_t x, int32_t y) { return 0x80000010u; }
// The cell's planes and valid rectangle stay as they were, so the status is the only sign that
// there is no pixel memory.
uint32_t tav_Panorama4ImageCell_allocateImage(tav_Panorama4ImageCell* cell, tav_Panorama4Image* canvas) { return 0x80000010u; }
// Nothing is queued and info is not copied; the caller keeps sole charge of it.
uint32_t tav_Panorama4ImageCell_pushRenderInfo(tav_Panorama4ImageCell* cell, tav_Panorama4Image* canvas, const tav_Panorama4ImageCellRenderInfo* info) { return 0x80000010u; }
uint32_t tav_Panorama4ImageCell_pushFrontRenderInfo(tav_Panorama4ImageCell* cell, tav_Panorama4Image* canvas, const tav_Panorama4ImageCellRenderInfo* info) { return 0x80000010u; }
uint32_t tav_Panorama4ImageCell_clearRenderInfo(tav_Panorama4ImageCell* cell, tav_Panorama4Image* canvas) { return 0x80000010u; }
uint32_t tav_Panorama4ImageCellRenderInfo_initImage(tav_Panorama4ImageCellRenderInfo* info, const tav_Image* frame) { return 0x80000010u; }
// The position and the lock word are not set, so the iterator's contents must not be relied on
// after this call.
uint32_t tav_Panorama4ImageCellIterator_init(tav_Panorama4ImageCellIterator* it, int32_t y) { return 0x80000010u; }
uint32_t tav_Panorama4ImageCellIterator_copy(tav_Panorama4ImageCellIterator* dst, const tav_Panorama4ImageCellIterator* src) { return 0x80000010u; }
uint32_t tav_Panorama4ImageCellIterator_seek(tav_Panorama4ImageCellIterator* it, int32_t x) { return 0x80000010u; }
uint32_t tav_Panorama4ImageCellIterator_next(tav_Panorama4ImageCellIterator* it) { return 0x80000010u; }
// This returns at once without taking the lock, so the caller has no exclusion after it.
uint32_t tav_Panorama4ImageCellIterator_lock(tav_Panorama4ImageCellIterator* it) { return 0x80000010u; }
uint32_t tav_Panorama4ImageCellIterator_unlock(tav_Panorama4ImageCellIterator* it) { return 0x80000010u; }
// Neither cell nor lookup is written. A caller has to check the status before it reads them, or
// set them beforehand.
uint32_t tav_Panorama4ImageCellIterator_getCell(tav_Panorama4ImageCellIterator* it, tav_Panorama4ImageCell** cell, uint32_t* lookup, tav_Panorama4Image* canvas, uint32_t create) { return 0x80000010u; }
// The record is not zeroed, so its fields hold whatever the caller's memory held.
uint32_t tav_construct_Panorama4BlockAllocator(tav_Panorama4BlockAllocator* alloc, tav_Environment* heap) { return 0x80000010u; }
uint32_t tav_destruct_Panorama4BlockAllocator(tav_Panorama4BlockAllocator* alloc) { return 0x80000010u; }
uint32_t tav_Panorama4BlockAllocator_init(tav_Panorama4BlockAllocator* alloc, uint32_t elementSize, uint32_t perChunk, int32_t maxChunks) { return 0x80000010u; }
// A pointer result cannot carry the refusal code. Callers such as newInfo and ensureCoverage turn
// the null into TAV_E_NO_MEMORY, so the refusal shows up there as a lack of memory.
void* tav_Panorama4BlockAllocator_alloc(tav_Panorama4BlockAllocator* alloc) { return nullptr; }
// The element is not taken back, which matches an alloc that never hands one out.
uint32_t tav_Panorama4BlockAllocator_free(tav_Panorama4BlockAllocator* alloc, void* element) { return 0x80000010u; }
uint32_t tav_Panorama4BlockAllocator_freeAll(tav_Panorama4BlockAllocator* alloc) { return 0x80000010u; }
uint32_t tav_construct_Panorama4Image(tav_Panorama4Image* canvas, tav_Environment* heap) { return 0x80000010u; }
uint32_t tav_destruct_Panorama4Image(tav_Panorama4Image* canvas) { return 0x80000010u; }
uint32_t tav_Panorama4Image_init(tav_Panorama4Image* canvas, int32_t cellSide, uint32_t format, uint32_t externalPixels) { return 0x80000010u; }
uint32_t tav_Panorama4Image_memClear(tav_Panorama4Image* canvas) { return 0x80000010u; }
// As with the iterator lock, a refusal means that nothing is held.
uint32_t tav_Panorama4Image_lock(tav_Panorama4Image* canvas) { return 0x80000010u; }
uint32_t tav_Panorama4Image_unlock(tav_Panorama4Image* canvas) { return 0x80000010u; }
uint32_t tav_Panorama4Image_getCellIterator(tav_Panorama4Image* canvas, tav_Panorama4ImageCellIterator** it, uint32_t* lookup, int32_t x, int32_t y, uint32_t create) { return 0x80000010u; }
uint32_t tav_Panorama4Image_getCell(tav_Panorama4Image* canvas, tav_Panorama4ImageCell** cell, uint32_t* lookup, int32_t x, int32_t y, uint32_t create) { return 0x80000010u; }
uint32_t tav_Panorama4Image_clear(tav_Panorama4Image* canvas) { return 0x80000010u; }
uint32_t tav_Panorama4Image_setOutputImage(tav_Panorama4Image* canvas, tav_Image* image, int32_t originX, int32_t originY, uint32_t renderNow) { return 0x80000010u; }
// The result is an ordering, not a status: 0 makes any two keys compare as equal, so a search
// using it would accept the first entry it looks at.
int32_t tav_Panorama4Image_compareKey(const void* a, const void* b) { return 0; }
// The type is not written, so a caller that ignores the status goes on with its own starting
// value.
uint32_t tav_Panorama4Renderer_getRenderType(int32_t* type, const tav_Panorama4ImageCell* cell, const tav_Panorama4Image* canvas, const tav_Panorama4ImageCellRenderInfo* info, const Panorama4ImageFuncTable* funcs) { return 0x80000010u; }
uint32_t tav_Panorama4Renderer_blend(tav_Panorama4ImageCell* cell, tav_Panorama4Image* canvas, const tav_Panorama4ImageCellRenderInfo* info, const Panorama4ImageFuncTable* funcs) { return 0x80000010u; }
// The queue is neither drawn nor emptied, and count keeps its old value.
uint32_t tav_Panorama4Renderer_renderAll(tav_Panorama4ImageCell* cell, uint32_t* count, tav_Panorama4Image* canvas, const Panorama4ImageFuncTable* funcs) { return 0x80000010u; }
uint32_t tav_Panorama4RendererRenderAllArg_run(void* arg) { return 0x80000010u; }
uint32_t tav_construct_Panorama4BinaryImage(tav_Panorama4BinaryImage* bits, tav_Environment* heap) { return 0x80000010u; }
uint32_t tav_destruct_Panorama4BinaryImage(tav_Panorama4BinaryImage* bits) { return 0x80000010u; }
// No bit storage is made and fill has no effect, so bits must not be used as an image afterwards.
uint32_t tav_Panorama4BinaryImage_init(tav_Panorama4BinaryImage* bits, int32_t width, int32_t height, uint32_t fill) { return 0x80000010u; }
uint32_t tav_Panorama4BinaryImage_memClear(tav_Panorama4BinaryImage* bits) { return 0x80000010u; }
uint32_t tav_Panorama4BinaryImage_shiftX(tav_Panorama4BinaryImage* bits, int32_t dx) { return 0x80000010u; }
uint32_t tav_Panorama4BinaryImage_shiftY(tav_Panorama4BinaryImage* bits, int32_t dy) { return 0x80000010u; }
}
