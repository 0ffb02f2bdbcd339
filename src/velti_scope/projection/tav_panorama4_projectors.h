// The projector implementations behind tav_Panorama4Projector.
//
// Canvas points are the destination (dst) side and frame points the source
// (src) side. Q15 coordinates are pixels * 32768; Q15 angles are radians *
// 32768. A point that cannot be mapped is 0xC0000000 in both Q15 outputs.
//
// The cylindrical record is the base of the Mercator family, the fisheye and
// the conical projector: they share its lifecycle and build their Q15
// mappings from its fixed-point functions.
#pragma once
#include <cstdint>

#include "foundation/tav_heap2.h"
#include "motion/tav_mvec8_real.h"
#include "velti_scope/projection/tav_panorama4_warp_mesh.h"

extern "C" {

enum : int32_t { TAV_PROJECTOR_UNMAPPED = (int32_t)0xC0000000 };

// The operations every implementation has: lifecycle, the motion, and the
// two mappings in Q15 and in doubles (trans: canvas to frame).
#define TAV_PROJECTOR_DECLS(Name)                                                                                \
  uint32_t tav_construct_Panorama4Projector##Name(tav_Panorama4Projector##Name* p, tav_Heap2* heap);             \
  uint32_t tav_destruct_Panorama4Projector##Name(tav_Panorama4Projector##Name* p);                               \
  uint32_t tav_Panorama4Projector##Name##_init(tav_Panorama4Projector##Name* p, int32_t width, int32_t height,   \
                                               double aov);                                                      \
  uint32_t tav_Panorama4Projector##Name##_setMvec(tav_Panorama4Projector##Name* p, const tav_Mvec8Real* m);      \
  uint32_t tav_Panorama4Projector##Name##_transF32(tav_Panorama4Projector##Name* p, int32_t* fx, int32_t* fy,    \
                                                   int32_t cx, int32_t cy);                                      \
  uint32_t tav_Panorama4Projector##Name##_invTransF32(tav_Panorama4Projector##Name* p, int32_t* cx, int32_t* cy, \
                                                      int32_t fx, int32_t fy);                                   \
  uint32_t tav_Panorama4Projector##Name##_transReal(tav_Panorama4Projector##Name* p, double* fx, double* fy,     \
                                                    double cx, double cy);                                       \
  uint32_t tav_Panorama4Projector##Name##_invTransReal(tav_Panorama4Projector##Name* p, double* cx, double* cy,  \
                                                       double fx, double fy);

// ---- cylindrical -----------------------------------------------------------

enum : uint32_t {
  TAV_PROJECTOR_FLAG_X_LONGITUDE = 1u,    // canvas x is longitude (else canvas y)
  TAV_PROJECTOR_FLAG_DOUBLE_SCALES = 2u,  // init computes the double-precision scales
};

struct tav_Panorama4ProjectorCylindrical {
  int32_t width;
  int32_t height;
  uint32_t flags;
  double aov;              // diagonal angle of view, degrees
  int32_t tanScale;        // 2 tan(aov / 2), Q15
  int32_t diagonal;        // floor(sqrt(width^2 + height^2))
  int32_t shift;           // 15 - bit length of diagonal, clamped to 0..10
  uint32_t radLimit;       // 0x80000000 / (diagonal << shift): the 32-bit range of rad2DstCoord
  int32_t rotationQ15[9];  // transpose of the frame rotation R, Q15
  double imageRadPerPixel;
  double imagePixelPerRad;  // the focal length in pixels
  double canvasRadPerPixel;
  double canvasPixelPerRad;
  double rotation[9];  // transpose of R
  tav_Heap2* heap;
};

TAV_PROJECTOR_DECLS(Cylindrical)
// Rotated frame direction of a canvas direction; NaN when Z' < 1e-8.
uint32_t tav_Panorama4ProjectorCylindrical_transReal_3D2D(const tav_Panorama4ProjectorCylindrical* p, double* xOut,
                                                          double* yOut, double x, double y, double z);
uint32_t tav_Panorama4ProjectorCylindrical_invTransReal_2D3D(const tav_Panorama4ProjectorCylindrical* p, double* xOut,
                                                             double* yOut, double* zOut, double u, double v);

// Fixed-point functions shared with the Q15 projectors.
uint32_t tav_Panorama4ProjectorCylindrical_dstCoord2Rad(const tav_Panorama4ProjectorCylindrical* p, int32_t* a,
                                                        int32_t* b, int32_t x, int32_t y);
uint32_t tav_Panorama4ProjectorCylindrical_srcCoord2Rad(const tav_Panorama4ProjectorCylindrical* p, int32_t* a,
                                                        int32_t* b, int32_t x, int32_t y);
uint32_t tav_Panorama4ProjectorCylindrical_rad2DstCoord(const tav_Panorama4ProjectorCylindrical* p, int32_t* x,
                                                        int32_t* y, int32_t a, int32_t b);
uint32_t tav_Panorama4ProjectorCylindrical_rad2DstCoord2(const tav_Panorama4ProjectorCylindrical* p, int32_t* x,
                                                         int32_t* y, int32_t a, int32_t b, int32_t extraShift);
uint32_t tav_Panorama4ProjectorCylindrical_rad2SrcCoord(const tav_Panorama4ProjectorCylindrical* p, int32_t* x,
                                                        int32_t* y, int32_t a, int32_t b);
uint32_t tav_Panorama4ProjectorCylindrical_transF32_3D2D(const tav_Panorama4ProjectorCylindrical* p, int32_t* flag,
                                                         int32_t* xOut, int32_t* yOut, int32_t x, int32_t y, int32_t z);
uint32_t tav_Panorama4ProjectorCylindrical_invTransF32_2D3D(const tav_Panorama4ProjectorCylindrical* p, int32_t* xOut,
                                                            int32_t* yOut, int32_t* zOut, int32_t u, int32_t v);

// Fills a warp mesh with the frame position of every node, in 1/2^shift pixels.
uint32_t tav_Panorama4ProjectorCylindrical_setTransWarpMesh(tav_Panorama4ProjectorCylindrical* p,
                                                            tav_Panorama4WarpMesh* mesh, int32_t shift);
struct tav_Panorama4ProjectorCylindricalMeshContext {
  tav_Panorama4ProjectorCylindrical* impl;
  int32_t s;  // 15 - shift
};
uint32_t tav_Panorama4ProjectorCylindrical_meshCallback(void* context, int32_t* valid, int32_t* x, int32_t* y,
                                                        int32_t gx, int32_t gy);

// ---- perspective -----------------------------------------------------------

struct tav_Panorama4ProjectorPerspective {
  uint32_t inverseValid;
  tav_Mvec8Real motion;
  tav_Mvec8Real inverse;
};

TAV_PROJECTOR_DECLS(Perspective)

// ---- Q15 projectors on the cylindrical record --------------------------------
//
// Mercator (types 1 to 4 and 7; Miller, Mollweide and equirectangular perform
// the Mercator mapping under their own names), fisheye (type 6) and conical
// (type 9). Their double operations convert to Q15 and back, so an unmapped
// point comes back as -32768.0.

struct tav_Panorama4ProjectorMercator {
  tav_Panorama4ProjectorCylindrical cyl;
  tav_Heap2* heap;
};
struct tav_Panorama4ProjectorMiller : tav_Panorama4ProjectorMercator {};
struct tav_Panorama4ProjectorMollweide : tav_Panorama4ProjectorMercator {};
struct tav_Panorama4ProjectorEquirectangular : tav_Panorama4ProjectorMercator {};

struct tav_Panorama4ProjectorFisheye {
  tav_Panorama4ProjectorCylindrical cyl;
  tav_Heap2* heap;
};

struct tav_Panorama4ProjectorConical {
  double reserved;
  tav_Panorama4ProjectorCylindrical cyl;
  tav_Heap2* heap;
};

TAV_PROJECTOR_DECLS(Mercator)
TAV_PROJECTOR_DECLS(Miller)
TAV_PROJECTOR_DECLS(Mollweide)
TAV_PROJECTOR_DECLS(Equirectangular)
TAV_PROJECTOR_DECLS(Fisheye)
TAV_PROJECTOR_DECLS(Conical)

}  // extern "C"
