// Records of the tiled panorama canvas that the pixel kernels read and write:
// the cell, the queued render info, the row iterator, the block allocator and
// the canvas itself. Only the layouts live here; the operations on them belong
// to the canvas (velti_scope/canvas), which the kernels do not depend on.
//
// Four corners are always listed top-left, top-right, bottom-left,
// bottom-right. Rectangles are {x0, y0, x1, y1} with x1 and y1 exclusive.
#pragma once
#include <cstdint>

#include "foundation/tav_array_list.h"
#include "foundation/tav_atomic.h"
#include "foundation/tav_heap2.h"
#include "foundation/tav_tree_map.h"

extern "C" {

struct Panorama4ImageFuncTable;
struct tav_Panorama4ImageCellRenderInfo;

// Cell states.
enum : int32_t {
  TAV_P4CELL_EMPTY = 0,   // nothing drawn
  TAV_P4CELL_PARTIAL = 1, // drawn, not full
  TAV_P4CELL_FULL = 2,    // covered count n * n
};

// Cell flags.
enum : uint32_t {
  TAV_P4CELL_FLAG_INSIDE = 1u,    // a frame covered the cell with all corners inside its source
  TAV_P4CELL_FLAG_QUEUED = 2u,    // queued for deferred rendering
  TAV_P4CELL_FLAG_RENDERED = 4u,  // rendered since it was last copied out
  TAV_P4CELL_FLAG_COPIED = 8u,    // copied out to a preview image
};

// Corner metric word of a corner no frame has won yet.
enum : uint32_t { TAV_P4CELL_NO_METRIC = 0xC0000000u };

// One square cell of side n of the canvas (or a view of a cell over an image).
struct tav_Panorama4ImageCell {
  int32_t x;  // cell coordinates: canvas pixel of the top-left pixel >> log2 n
  int32_t y;
  int32_t validRect[4];  // drawable part, cell pixels; (0, 0, -1, -1) after init
  int32_t coveredCount;  // cell pixels that hold image data, 0 .. n * n
  int32_t state;         // TAV_P4CELL_EMPTY / PARTIAL / FULL
  uint32_t cornerMetric[8];  // per corner two words; TAV_P4CELL_NO_METRIC = none
  uint8_t* planes[3];        // pixels in the canvas format; null while none
  int32_t pitches[3];
  uint8_t* coverage;  // n * n bytes, pitch n: 0 not covered; may be the shared full block
  uint32_t flags;     // TAV_P4CELL_FLAG_*
  tav_Panorama4ImageCell* prev;  // neighbours in the row, sorted by x ascending
  tav_Panorama4ImageCell* next;
  tav_Panorama4ImageCellRenderInfo* renderInfos;  // head of the queue
};

// One queued drawing of a frame into a cell.
struct tav_Panorama4ImageCellRenderInfo {
  uint8_t* srcPlanes[3];  // null plane 0: a clear request (nothing else is read)
  int32_t srcPitches[3];
  int32_t srcRect[4];  // part of the frame that may be sampled, frame pixels
  int32_t corners[8];  // frame position (x, y) of each cell corner point, Q15
  int32_t weights[4];  // blend weight per corner; per pixel clamped to 0 .. 64
  tav_Panorama4ImageCellRenderInfo* next;
  int32_t colorOffsets[12];  // per corner channels 0, 1, 2, Q15 sample steps
  uint32_t colorFlag;        // nonzero: the colour offsets apply
};

// One row of the canvas: the cell it stands at and the row's spin lock.
struct tav_Panorama4ImageCellIterator {
  int32_t currentX;  // cell x the iterator stands at; 0xC0000000 after init
  int32_t rowY;      // the row's cell y
  tav_Panorama4ImageCell* cell;  // first cell with x >= currentX, else the last; null: no cells
  tav_AtomicInt32 lock;          // 0 free, 1 held
};

// Fixed-size blocks handed out from arena chunks, recycled through a free list.
struct tav_Panorama4BlockAllocator {
  uint32_t state;        // 0 constructed, 1 ready, 2 chunk limit reached, 3 out of memory
  uint32_t elementSize;  // at least 8
  uint32_t left;         // elements left in the current chunk
  uint32_t perChunk;
  uint32_t chunkBytes;
  uint32_t chunkCount;
  int32_t maxChunks;  // -1: no limit
  void* freeList;     // a free element starts with the pointer to the next one
  uint8_t* nextFree;  // next unused element of the current chunk
  tav_ArrayList chunks;  // chunk pointers
  tav_Environment* heap;
  tav_AtomicInt32 lock;
};

// The sparse tiled canvas.
struct tav_Panorama4Image {
  int32_t cellSide;  // n: 8, 16, 32 or 64
  int32_t shift;     // log2 n
  uint32_t format;   // canvas pixel-format code
  int32_t cellPixels;  // n * n
  int32_t maxWidth;    // largest drawn extent in canvas pixels; <= 0: no limit
  int32_t maxHeight;
  uint32_t cellBytes;  // bytes of one cell's pixel block
  int32_t planeBytes[3];
  int32_t cellPitches[3];
  uint32_t pixelUnits;    // slot 0: unit count
  uint32_t channels[3];   // slot 0: channels per plane
  int32_t bounds[4];  // min cell x, min cell y, max cell x + 1, max cell y + 1; all 0 = none
  int32_t clip[4];    // canvas pixels; an empty x or y range switches clipping off
  tav_Panorama4BlockAllocator renderInfoAlloc;
  tav_Panorama4BlockAllocator coverageAlloc;
  tav_Panorama4BlockAllocator cellAlloc;
  tav_TreeMap rows;  // i32 cell y -> tav_Panorama4ImageCellIterator*
  uint32_t externalPixels;  // 1: cells get no pixel block of their own
  Panorama4ImageFuncTable* funcs;  // kernel table of the format, bilinear
  uint8_t* fullCoverage;  // n * n ones shared by every full cell
  tav_AtomicInt32 lock;   // canvas lock: guards the row map
  tav_Environment* heap;
  tav_AtomicInt32 boundsLock;  // guards bounds, grown by creators of different rows
};

}  // extern "C"
