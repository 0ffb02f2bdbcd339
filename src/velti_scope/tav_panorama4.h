// tav_Panorama4: the panorama object, the state of one capture. Frames go
// in through addImage; the motion engine estimates each frame's rotation,
// the object decides which frames become shots, its worker thread stitches
// them onto the tiled canvas for the live preview, and the capture guide
// moves on. After end the shots' motions give the base motion, the
// rectangles and coverage of the panorama, and the alignment data.
//
// Threads. Every operation runs on the caller's thread, with one exception:
// tav_Panorama4_getPreviewImage may run on the thread that draws the
// preview while the caller's thread is in addImage. The two meet under
// `previewLock`: addImage holds it while it moves the guide, sets the
// outline colour, renders queued cells itself (partial stitching) and
// publishes the current motion for the preview; getPreviewImage holds it for
// its whole drawing and reads that published motion rather than asking the
// engine. The worker's stitching may overlap the preview; the canvas's row
// locks keep each cell read consistent.
//
// Memory: everything comes from the arena given at construction. A frame
// whose shot cannot be recorded in full fails with 0x80000004 and leaves no
// trace in any shot list.
#pragma once
#include <cstdint>

#include "foundation/tav_array_list.h"
#include "foundation/tav_atomic.h"
#include "foundation/tav_heap2.h"
#include "foundation/tav_linked_blocking_queue.h"
#include "image/tav_image.h"
#include "motion/tav_mvec8_real.h"
#include "velti_scope/canvas/tav_panorama4_binary_image.h"
#include "velti_scope/canvas/tav_panorama4_image.h"
#include "velti_scope/engine/tav_panorama4_engine.h"
#include "velti_scope/stitch/tav_panorama4_stitcher.h"
#include "velti_scope/tav_panorama4_guide.h"
#include "velti_scope/tav_panorama4_image_list_manager.h"
#include "velti_scope/tav_panorama4_mt.h"

extern "C" {

// Status bits of a frame (below them the engine's own bits).
enum : uint32_t {
  TAV_P4_STATUS_TARGET = 0x10000u,   // reached a guide target or qualified by spacing
  TAV_P4_STATUS_SHOT = 0x20000u,     // stored as a visible shot
  TAV_P4_STATUS_TOO_FAST = 0x40000u, // the camera moves too fast
  TAV_P4_STATUS_FAR = 0x80000u,      // far from every stored shot
};

// flags[0] and flags[1] bits.
enum : uint8_t {
  TAV_P4_F0_STITCH_PREVIEW = 0x01u,
  TAV_P4_F0_SHRINK_CANVAS = 0x04u,
  TAV_P4_F0_REDRAW_WITH_ERASE = 0x08u,
  TAV_P4_F0_PREVIEW_ATTR = 0x10u,
  TAV_P4_F0_SEARCH_BASE = 0x20u,
  TAV_P4_F1_STILL_CAPTURE = 0x01u,
  TAV_P4_F1_COLOR_CORRECTION = 0x08u,
  TAV_P4_F1_INITIAL_FROM_SENSOR = 0x10u,
  TAV_P4_F1_MOTIONLESS_GATE = 0x20u,
};

// States in imageStateList.
enum : int32_t { TAV_P4_SHOT_NORMAL = 0, TAV_P4_SHOT_ERASE = 1, TAV_P4_SHOT_FORCED = -1 };

enum : uint32_t { TAV_P4_ALIGNMENT_HEADER = 24u, TAV_P4_ALIGNMENT_PER_SHOT = 100u, TAV_P4_CIPHER_KEY_BYTES = 16u };

typedef uint32_t (*tav_Panorama4ProgressFunc)(void* context, int32_t progressQ15);

struct tav_Panorama4 {
  tav_Panorama4Engine engine;
  tav_Panorama4Image image;
  tav_Panorama4Stitcher stitcher;
  int32_t width, height;
  uint32_t format;            // setting
  int32_t cellSize;           // setting: 8, 16, 32 (default) or 64
  int32_t projectionType;     // setting: 5
  int32_t shrinkRatio;        // 0: init computes it
  int32_t targetPixelCount;   // setting: 76800
  double useThreshold;        // setting: 0.3
  tav_Panorama4BinaryImage previewCellMask, previewRowMask;
  int32_t previewKey[5];      // left, top, right, bottom, scale of the last preview
  int32_t frameCount;
  int32_t nextImageId;
  int32_t redrawGeneration;   // read by the worker through redraw tasks (atomically)
  int32_t eraseGeneration;
  tav_ArrayList imageIdList;     // i32
  tav_ArrayList motionIdList;    // tav_Panorama4MotionId
  tav_ArrayList imageStateList;  // i32: TAV_P4_SHOT_*
  tav_ArrayList imageUseList;    // i32: 1 used, 0 hidden
  tav_Panorama4ImageListManager sourceImages;
  tav_Panorama4ImageListManager canvasImages;
  int32_t pendingStitchId;
  tav_Mvec8Real prevMotion;
  tav_Mvec8Real frameMotion;
  int32_t motionlessThreshold;  // setting: 32768
  int32_t movingThreshold;      // setting: 32768
  int32_t markColor[3];
  int32_t shiftRing[16];
  tav_Panorama4Guide guide;
  int32_t guideMode;      // setting: -1 none, 0 .. 4
  double guideThreshold;  // 0.1
  int32_t blendType;      // setting: 2
  uint32_t status;
  tav_Panorama4ImageCallback imageCallback;
  void* progressContext;
  tav_Panorama4ProgressFunc progressFunction;
  uint8_t flags[2];
  int32_t gridKind;  // setting
  tav_Mvec8Real* loadedMotions;
  tav_Mvec8Real initialMvec;
  double initialRotation[9];
  tav_LinkedBlockingQueue* taskQueue;
  tav_LinkedBlockingQueue* resultQueue;
  tav_Panorama4MT* worker;
  int32_t tasksInFlight;
  // i32: the id of every frame that a task in flight holds, once per task
  // (a shot is erased only while its id is absent).
  tav_ArrayList heldFrameIds;
  tav_Environment* heap;

  // Settings of the canvas extent, in frame pixels: init writes them to the
  // canvas divided by the shrink ratio, so they stay as set across captures.
  int32_t canvasMaxWidth, canvasMaxHeight;  // <= 0: no limit
  int32_t canvasClip[4];                    // an empty range: no clipping
  // Key of the alignment data's cipher (4 to 16 bytes).
  uint8_t alignmentKey[TAV_P4_CIPHER_KEY_BYTES];
  uint32_t alignmentKeyLength;
  // Shared with the preview thread (see the header comment).
  tav_AtomicInt32 previewLock;
  tav_Mvec8Real previewMotion;
};

uint32_t tav_construct_Panorama4(tav_Panorama4* obj, tav_Environment* heap);
uint32_t tav_destruct_Panorama4(tav_Panorama4* obj);
uint32_t tav_Panorama4_memClear(tav_Panorama4* obj);
uint32_t tav_Panorama4_setCallback(tav_Panorama4* obj, const tav_Panorama4ImageCallback* callbacks);
uint32_t tav_Panorama4_init(tav_Panorama4* obj, int32_t width, int32_t height, uint32_t format,
                            uint32_t engineVersion, double angleOfViewDegrees);
uint32_t tav_Panorama4_setMTTaskQueue(tav_Panorama4* obj, tav_LinkedBlockingQueue* taskQueue,
                                      tav_LinkedBlockingQueue* resultQueue);
uint32_t tav_Panorama4_setAngleOfViewDegree(tav_Panorama4* obj, double degrees);
uint32_t tav_Panorama4_getAngleOfViewDegree(tav_Panorama4* obj, double* degrees);
uint32_t tav_Panorama4_setInitialRotationMatrix(tav_Panorama4* obj, const double rotation[9]);
uint32_t tav_Panorama4_setScene(tav_Panorama4* obj, int32_t scene);
uint32_t tav_Panorama4_setSensorRotationMatrix(tav_Panorama4* obj, const double matrix[9], int32_t slot);
uint32_t tav_Panorama4_isEnd(tav_Panorama4* obj, int32_t* flag);

// Frame intake. *id on entry: > 0 forces storing, < 0 stores only on the
// engine's verdict, 0 lets the object decide; on return the new visible
// shot's id or -1. 0 for a frame taken; a task that cannot be queued is
// released with its frames and reported with 0x80000002 (a stitch stays
// pending for the next frame).
uint32_t tav_Panorama4_addImage(tav_Panorama4* obj, tav_Image* frame, int32_t* id);
uint32_t tav_Panorama4_acceptTaskResults(tav_Panorama4* obj);
// Stops the worker after every queued task, draining results while it
// finishes; afterwards the worker is stopped and both queues are empty.
uint32_t tav_Panorama4_flushWorker(tav_Panorama4* obj);

// End of capture: the base rotation takes the engine's refinements, the
// worker is flushed and released, the engine ends and the live canvas is freed.
uint32_t tav_Panorama4_end(tav_Panorama4* obj);

// Output. outputImage2 builds the cylindrical panorama through the output
// image maker: with a rectangle (canvas pixels) straight into the caller's
// output image, the rectangle then replaced by the fully covered part
// relative to its own top-left; without one the output image is made at the
// bounding rectangle's size. outputImage is the older stitching output.
uint32_t tav_Panorama4_outputImage2(tav_Panorama4* obj, tav_Image* output, int32_t rect[4]);
uint32_t tav_Panorama4_outputImage(tav_Panorama4* obj, tav_Image* output, int32_t rect[4]);
// After end: with aov > 0 the engine re-aligns every shot (the refined
// motions at width x height become loadedMotions); with colour correction
// on and two shots or more the stored frames are equalised in place.
uint32_t tav_Panorama4_perturb(tav_Panorama4* obj, int32_t width, int32_t height, double aov);
// 31-tap Gaussian (sigma 7.5) of an INT32 image into another of its size.
uint32_t tav_Panorama4_gaussianBlur31(tav_Image* dst, const tav_Image* src);

// Preview and coverage.
uint32_t tav_Panorama4_getPreviewImage(tav_Panorama4* obj, tav_Image* preview, tav_Image* frame);
uint32_t tav_Panorama4_getBoundingRect(tav_Panorama4* obj, int32_t rect[4]);
uint32_t tav_Panorama4_getClippingRect(tav_Panorama4* obj, int32_t rect[4]);
// window: yaw min, pitch min, yaw max, pitch max (Q15 radians) or null
// (the whole sphere); the covered share in Q15.
uint32_t tav_Panorama4_getFillRatio(tav_Panorama4* obj, int32_t* ratio, const int32_t* window);
uint32_t tav_Panorama4_roundTheWorld(tav_Panorama4* obj, int32_t* coverage);

// Rotations and the base motion.
uint32_t tav_Panorama4_getRotationMatrix(tav_Panorama4* obj, double rotation[9], int32_t id, int32_t relative);
uint32_t tav_Panorama4_getGuideRotationMatrix(tav_Panorama4* obj, int32_t* count, double* rotations, int32_t max);
// What the preview's guide marks need of the object: the engine's grid
// target states (one per target, row after row; 3 = shot), their count and
// the guide mode. The rows themselves come from the engine's grid tables.
// The rows of the engine's shot grid (room for 9 rows): their count, and per
// row its pitch and number of shots; *rows 0 when the engine has none.
uint32_t tav_Panorama4_getGuideGridInfo(tav_Panorama4* obj, int32_t* rows, int32_t* pitches, int32_t* counts);
uint32_t tav_Panorama4_getGuideGridState(tav_Panorama4* obj, const int32_t** targetStates, int32_t* targetCount,
                                         int32_t* guideMode);
uint32_t tav_Panorama4_computeBaseMvec(tav_Panorama4* obj, tav_Mvec8Real* base);
uint32_t tav_Panorama4_calcBaseMvec(tav_Panorama4* obj, tav_Mvec8Real* base);
// The motion of shot k at frame scale.
uint32_t tav_Panorama4_getShotMotion(tav_Panorama4* obj, int32_t k, tav_Mvec8Real* motion);

// Alignment data: 24 + 100 n bytes, little-endian, unaligned motions.
uint32_t tav_Panorama4_getAlignmentDataSize(tav_Panorama4* obj, uint32_t* size);
uint32_t tav_Panorama4_getAlignmentData(tav_Panorama4* obj, uint8_t* block);
// size: the bytes available at block. A block whose counts do not fit its
// size, or with an impossible header, is refused with 0x80000001 before
// anything changes.
uint32_t tav_Panorama4_loadAlignmentData(tav_Panorama4* obj, const uint8_t* block, uint32_t size, uint32_t format);
// Enciphers (encipher 1) or deciphers (0) every whole 8-byte block in place
// with the object's alignment key; a shorter tail stays as it is.
uint32_t tav_Panorama4_cipherAlignmentData(tav_Panorama4* obj, uint8_t* block, uint32_t size, int32_t encipher);

}  // extern "C"
