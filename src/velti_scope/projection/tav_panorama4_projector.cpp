/*
 * Chooses one of several sphere projections at run time and forwards calls on a projector to it. A
 * table indexed by type gives each type its record size and functions. Initialising takes a zeroed
 * record from the projector's heap, constructs it, adjusts its orientation flags and copies the
 * functions into the projector. The usual order is construct, init, setMvec, then the mappings. A
 * null impl means there is no record, and the mappings then return an error. Statuses of
 * successive steps are merged with a bitwise or, so compare a result with TAV_OK rather than with
 * one error code.
 */
#include "velti_scope/projection/tav_panorama4_projector.h"

#include "foundation/tav_memory.h"
#include "foundation/tav_status.h"
#include "velti_scope/projection/tav_panorama4_projectors.h"

namespace {

// The operations of one implementation, behind untyped slots.
struct Ops {
  uint32_t (*construct)(void*, tav_Heap2*);
  uint32_t (*init)(void*, int32_t, int32_t, double);
  uint32_t (*setMvec)(void*, const tav_Mvec8Real*);
  uint32_t (*transF32)(void*, int32_t*, int32_t*, int32_t, int32_t);
  uint32_t (*invTransF32)(void*, int32_t*, int32_t*, int32_t, int32_t);
  uint32_t (*transReal)(void*, double*, double*, double, double);
  uint32_t (*invTransReal)(void*, double*, double*, double, double);
  // Null where a type has no warp-mesh operation; the dispatcher tests this slot before it calls
  // it.
  uint32_t (*setTransWarpMesh)(void*, tav_Panorama4WarpMesh*, int32_t);
  uint32_t (*destruct)(void*);
};

// The typed function is a template argument and the cast is done on the record pointer inside the
// wrapper. Each call therefore goes through a function pointer of its true type, which calling
// through a cast function pointer would not guarantee.
template <class T, uint32_t (*F)(T*, tav_Heap2*)>
uint32_t constructSlot(void* p, tav_Heap2* h) {
  return F((T*)p, h);
}
template <class T, uint32_t (*F)(T*, int32_t, int32_t, double)>
uint32_t initSlot(void* p, int32_t w, int32_t h, double a) {
  return F((T*)p, w, h, a);
}
template <class T, uint32_t (*F)(T*, const tav_Mvec8Real*)>
uint32_t mvecSlot(void* p, const tav_Mvec8Real* m) {
  return F((T*)p, m);
}
template <class T, uint32_t (*F)(T*, int32_t*, int32_t*, int32_t, int32_t)>
uint32_t q15Slot(void* p, int32_t* ox, int32_t* oy, int32_t x, int32_t y) {
  return F((T*)p, ox, oy, x, y);
}
template <class T, uint32_t (*F)(T*, double*, double*, double, double)>
uint32_t realSlot(void* p, double* ox, double* oy, double x, double y) {
  return F((T*)p, ox, oy, x, y);
}
template <class T, uint32_t (*F)(T*, tav_Panorama4WarpMesh*, int32_t)>
uint32_t meshSlot(void* p, tav_Panorama4WarpMesh* m, int32_t s) {
  return F((T*)p, m, s);
}
template <class T, uint32_t (*F)(T*)>
uint32_t destructSlot(void* p) {
  return F((T*)p);
}

// The initialisers are positional and must keep the field order of Ops. transF32 and invTransF32
// have the same signature, as do the two double mappings, so the compiler would accept them
// swapped.
#define TAV_OPS(T, Name, Mesh)                                                                                         \
  Ops {                                                                                                                \
    constructSlot<T, tav_construct_Panorama4Projector##Name>, initSlot<T, tav_Panorama4Projector##Name##_init>,        \
        mvecSlot<T, tav_Panorama4Projector##Name##_setMvec>, q15Slot<T, tav_Panorama4Projector##Name##_transF32>,      \
        q15Slot<T, tav_Panorama4Projector##Name##_invTransF32>, realSlot<T, tav_Panorama4Projector##Name##_transReal>, \
        realSlot<T, tav_Panorama4Projector##Name##_invTransReal>, Mesh,                                                \
        destructSlot<T, tav_destruct_Panorama4Projector##Name>                                                         \
  }

const Ops kPerspective = TAV_OPS(tav_Panorama4ProjectorPerspective, Perspective, nullptr);
// The extra parentheses around the mesh slot keep the comma of its template argument list from
// splitting it into two macro arguments.
const Ops kCylindrical =
    TAV_OPS(tav_Panorama4ProjectorCylindrical, Cylindrical,
            (meshSlot<tav_Panorama4ProjectorCylindrical, tav_Panorama4ProjectorCylindrical_setTransWarpMesh>));
const Ops kMercator = TAV_OPS(tav_Panorama4ProjectorMercator, Mercator, nullptr);
const Ops kMiller = TAV_OPS(tav_Panorama4ProjectorMiller, Miller, nullptr);
const Ops kMollweide = TAV_OPS(tav_Panorama4ProjectorMollweide, Mollweide, nullptr);
const Ops kEquirectangular = TAV_OPS(tav_Panorama4ProjectorEquirectangular, Equirectangular, nullptr);
const Ops kFisheye = TAV_OPS(tav_Panorama4ProjectorFisheye, Fisheye, nullptr);
const Ops kConical = TAV_OPS(tav_Panorama4ProjectorConical, Conical, nullptr);

struct TypeInfo {
  const Ops* ops;
  // The length that is allocated, cleared and copied for a record of this type.
  uint32_t implSize;
};

// Record sizes are those the type table reserves; each holds its record.
constexpr uint32_t kSizePerspective = 200, kSizeCylindrical = 208, kSizeMercator = 216, kSizeConical = 224;
// A record that outgrew its reserved size would be written past its allocation; these checks stop
// the build instead. The fisheye record is held to the Mercator size because its table entry uses
// that size.
static_assert(sizeof(tav_Panorama4ProjectorPerspective) <= kSizePerspective);
static_assert(sizeof(tav_Panorama4ProjectorCylindrical) <= kSizeCylindrical);
static_assert(sizeof(tav_Panorama4ProjectorMercator) <= kSizeMercator);
static_assert(sizeof(tav_Panorama4ProjectorFisheye) <= kSizeMercator);
static_assert(sizeof(tav_Panorama4ProjectorConical) <= kSizeConical);

// Indexed directly by type, so the order is the numbering, and the 13 entries must agree with the
// range check in init. Where types 7, 8 and 11 differ from the plain Mercator and cylindrical
// types, the difference comes from the flags written in init, not from this table.
const TypeInfo kTypes[13] = {
    {&kPerspective, kSizePerspective}, {&kMercator, kSizeMercator},        {&kMiller, kSizeMercator},
    {&kMollweide, kSizeMercator},      {&kEquirectangular, kSizeMercator}, {&kCylindrical, kSizeCylindrical},
    {&kFisheye, kSizeMercator},        {&kMercator, kSizeMercator},        {&kCylindrical, kSizeCylindrical},
    {&kConical, kSizeConical},         {&kCylindrical, kSizeCylindrical},  {&kCylindrical, kSizeCylindrical},
    {&kCylindrical, kSizeCylindrical},
};

// The orientation word of the cylindrical record inside an implementation.
uint32_t* flagsOf(void* impl, int32_t type) {
  // The casts must agree with the records chosen in kTypes. Null tells init to keep the flags that
  // construct wrote, as for type 5.
  switch (type) {
    case 7:
      return &((tav_Panorama4ProjectorMercator*)impl)->cyl.flags;
    case 8:
    case 10:
    case 11:
    case 12:
      return &((tav_Panorama4ProjectorCylindrical*)impl)->flags;
    default:
      return nullptr;
  }
}

}  // namespace

extern "C" {

uint32_t tav_construct_Panorama4Projector(tav_Panorama4Projector* proj, tav_Heap2* heap) {
  if (!proj) return TAV_E_INVALID_ARG;
  // Zeroing makes impl null, which init relies on: it starts with memClear, which would otherwise
  // try to free a stray pointer.
  tav_custom_memset(proj, 0, sizeof(*proj));
  proj->heap = heap;
  return TAV_OK;
}

uint32_t tav_Panorama4Projector_memClear(tav_Panorama4Projector* proj) {
  if (!proj) return TAV_E_INVALID_ARG;
  uint32_t st = TAV_OK;
  if (proj->impl) {
    // The record's destruct has to run while its memory is still allocated.
    if (proj->destruct) st = proj->destruct(proj->impl);
    tav_Heap2_free(proj->heap, proj->impl);
  }
  // With impl null, a second call frees nothing. The function slots and the type stay as they
  // were, so impl, not a slot, tells whether a record exists.
  proj->impl = proj->base = nullptr;
  return st;
}

uint32_t tav_destruct_Panorama4Projector(tav_Panorama4Projector* proj) { return tav_Panorama4Projector_memClear(proj); }

uint32_t tav_Panorama4Projector_init(tav_Panorama4Projector* proj, int32_t type, int32_t width, int32_t height,
                                     double aov) {
  if (!proj) return TAV_E_INVALID_ARG;
  // Releasing first lets a projector be initialised again, even with another type, without leaking
  // its old record.
  uint32_t st = tav_Panorama4Projector_memClear(proj);
  proj->type = type;
  proj->width = width;
  proj->height = height;
  proj->aov = aov;
  // The type, size and angle are already stored at this point, but impl is null, so later mapping
  // calls return TAV_E_INVALID_STATE.
  if (type < 0 || type > 12) return st | TAV_E_INVALID_ARG;
  const TypeInfo& t = kTypes[type];
  proj->implSize = t.implSize;
  void* impl = tav_Heap2_malloc(proj->heap, t.implSize);
  if (!impl) return st | TAV_E_NO_MEMORY;
  tav_custom_memset(impl, 0, t.implSize);
  proj->base = proj->impl = impl;
  // The order matters: construct clears the record and writes default flags, the block below
  // changes them, and the record's init then reads them to decide whether to compute the double
  // scales.
  st |= t.ops->construct(impl, proj->heap);
  if (uint32_t* flags = flagsOf(impl, type)) {
    // Type 7 must end with a zero word, because the Mercator mappings test the whole word and a 2
    // would put the longitude back along x. Types 8 and 11 end as 0 | 2 = 2.
    if (type == 7 || type == 8 || type == 11) *flags = 0;
    // Type 8 maps with the longitude along canvas y as type 11 does; its
    // formulas need the double scales, so it gets them like every other
    // cylindrical type (without them every point would map to the centre).
    if (type >= 10 || type == 8) *flags |= 2u;
  }
  // The slots are filled before the record's init runs, so a record whose init fails still has its
  // destruct for the next memClear.
  const Ops& o = *t.ops;
  proj->init = o.init;
  proj->setMvec = o.setMvec;
  proj->transF32 = o.transF32;
  proj->invTransF32 = o.invTransF32;
  proj->transReal = o.transReal;
  proj->invTransReal = o.invTransReal;
  proj->copy = nullptr;
  proj->setTransWarpMesh = o.setTransWarpMesh;
  proj->destruct = o.destruct;
  return st | o.init(impl, width, height, aov);
}

// dst must already be constructed, since init releases what it holds and allocates from dst's own
// heap.
uint32_t tav_Panorama4Projector_copy(tav_Panorama4Projector* dst, const tav_Panorama4Projector* src) {
  // Copying a projector onto itself is refused because init would free the record before it was
  // read.
  if (!dst || !src || dst == src) return TAV_E_INVALID_ARG;
  if (!src->impl) return TAV_E_INVALID_STATE;
  uint32_t st = tav_Panorama4Projector_init(dst, src->type, src->width, src->height, src->aov);
  if (!dst->impl) return st;
  // Both records have the same type and so the same length and layout. The bytes of src replace
  // what init computed and bring along the motion set on src.
  if (!src->copy)
    tav_custom_memcpy(dst->impl, src->impl, src->implSize);
  else
    st |= src->copy(dst->impl, src->impl);
  return st;
}

uint32_t tav_Panorama4Projector_setMvec(tav_Panorama4Projector* proj, const tav_Mvec8Real* motion) {
  if (!proj || !motion) return TAV_E_INVALID_ARG;
  if (!proj->impl) return TAV_E_INVALID_STATE;
  // The motion is kept in the record, and init makes a new one, so it has to be set again after
  // each init.
  return proj->setMvec(proj->impl, motion);
}

// Coordinates are Q15 pixels, so 1.5 is passed as 49152.
uint32_t tav_Panorama4Projector_transF32(tav_Panorama4Projector* proj, int32_t* outX, int32_t* outY, int32_t x,
                                         int32_t y) {
  if (!proj || !outX || !outY) return TAV_E_INVALID_ARG;
  if (!proj->impl) return TAV_E_INVALID_STATE;
  return proj->transF32(proj->impl, outX, outY, x, y);
}

uint32_t tav_Panorama4Projector_invTransF32(tav_Panorama4Projector* proj, int32_t* outX, int32_t* outY, int32_t x,
                                            int32_t y) {
  if (!proj || !outX || !outY) return TAV_E_INVALID_ARG;
  if (!proj->impl) return TAV_E_INVALID_STATE;
  return proj->invTransF32(proj->impl, outX, outY, x, y);
}

uint32_t tav_Panorama4Projector_transReal(tav_Panorama4Projector* proj, double* outX, double* outY, double x,
                                          double y) {
  if (!proj || !outX || !outY) return TAV_E_INVALID_ARG;
  if (!proj->impl) return TAV_E_INVALID_STATE;
  return proj->transReal(proj->impl, outX, outY, x, y);
}

uint32_t tav_Panorama4Projector_invTransReal(tav_Panorama4Projector* proj, double* outX, double* outY, double x,
                                             double y) {
  if (!proj || !outX || !outY) return TAV_E_INVALID_ARG;
  if (!proj->impl) return TAV_E_INVALID_STATE;
  return proj->invTransReal(proj->impl, outX, outY, x, y);
}

uint32_t tav_Panorama4Projector_setTransWarpMesh(tav_Panorama4Projector* proj, tav_Panorama4WarpMesh* mesh,
                                                 int32_t shift) {
  if (!proj || !mesh) return TAV_E_INVALID_ARG;
  // This test comes before the one on impl, so a projector that was constructed but not
  // initialised reports TAV_E_UNSUPPORTED here.
  if (!proj->setTransWarpMesh) return TAV_E_UNSUPPORTED;
  if (!proj->impl) return TAV_E_INVALID_STATE;
  return proj->setTransWarpMesh(proj->impl, mesh, shift);
}

uint32_t tav_Panorama4Projector_getBoundingRect(tav_Panorama4Projector* proj, int32_t outRect[4], const int32_t rect[4],
                                                int32_t step) {
  if (!proj || !outRect || !rect || step < 1) return TAV_E_INVALID_ARG;
  if (!proj->impl) return TAV_E_INVALID_STATE;
  // The rectangle is given by two corners, not by a corner and a size.
  const int32_t x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3];
  // The centre: the half sums in Q15, (x0 + x1) << 14 in 32 bits.
  int32_t cx, cy;
  // For x0 = 0 and x1 = 1920 the shift gives 1920 << 14 = 31457280, which is 960 pixels in Q15.
  uint32_t st = proj->invTransF32(proj->impl, &cx, &cy, (int32_t)(((uint32_t)x0 + (uint32_t)x1) << 14),
                                  (int32_t)(((uint32_t)y0 + (uint32_t)y1) << 14));
  // Starting from the centre gives the extremes a value even if the loops take no sample, as when
  // x1 lies more than a step below x0.
  int32_t minX = cx, maxX = cx, minY = cy, maxY = cy;
  // The last pass is clamped to the edge: 0 to 10 with step 4 samples 0, 4, 8 and 10, while step 5
  // samples 0, 5 and 10 without repeating the edge. The 64-bit counters cannot overflow when the
  // step is added near the top of the 32-bit range.
  for (int64_t y = y0; y < (int64_t)y1 + step; y += step) {
    int32_t yy = (int32_t)(y < y1 ? y : y1);
    for (int64_t x = x0; x < (int64_t)x1 + step; x += step) {
      int32_t xx = (int32_t)(x < x1 ? x : x1);
      int32_t px, py;
      st |= proj->invTransF32(proj->impl, &px, &py, (int32_t)((uint32_t)xx << 15), (int32_t)((uint32_t)yy << 15));
      if (px < minX) minX = px;
      if (px > maxX) maxX = px;
      if (py < minY) minY = py;
      if (py > maxY) maxY = py;
    }
  }
  // The shift rounds down, also for negative values: -0.5 pixels (-16384) becomes -1 and 0.5
  // becomes 0, so each bound names the pixel that holds the extreme.
  outRect[0] = minX >> 15;
  outRect[1] = minY >> 15;
  outRect[2] = maxX >> 15;
  outRect[3] = maxY >> 15;
  return st;
}

}  // extern "C"
