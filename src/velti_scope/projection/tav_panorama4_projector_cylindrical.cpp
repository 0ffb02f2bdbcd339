// The cylindrical projector: canvas x (or y) is longitude and the other axis
// latitude, both at the frame's focal length, so one canvas pixel near a
// frame's centre is one frame pixel. Its double path serves the live canvas
// and the output image; its fixed-point functions serve the Q15 projectors.
#include "foundation/tav_memory.h"
#include "foundation/tav_raw_double.h"
#include "foundation/tav_status.h"
#include "motion/tav_mi_lsm_math.h"
#include "motion/tav_motion_util.h"
#include "velti_scope/projection/tav_panorama4_projector_q15.h"

using namespace tav_motion;
using namespace tav_projection;

namespace {

constexpr double kPi = 3.141592653589793;

inline bool isNan(double v) { return v != v; }

// Element k of R (row-major) from its stored transpose.
inline double rot(const tav_Panorama4ProjectorCylindrical* p, int k) { return p->rotation[3 * (k % 3) + k / 3]; }
// Example: k = 5 is row 1, column 2 of R and reads slot 3 * 2 + 1 = 7 of the transpose.
inline int32_t rotQ15(const tav_Panorama4ProjectorCylindrical* p, int k) { return p->rotationQ15[3 * (k % 3) + k / 3]; }

inline int32_t bitLength(uint32_t v) {
  int32_t n = 0;
  while (v) {
    ++n;
    v >>= 1;
  }
  return n;
}

// A pixel result in doubles to Q15: unmapped when NaN or beyond +-32768 pixels.
inline bool toQ15(double x, double y, int32_t* qx, int32_t* qy) {
  // The limits also protect the conversion below: 32768 pixels times 32768 is 2^30, which still
  // fits in 32 bits. NaN arrives here for directions behind the camera.
  if (isNan(x) || isNan(y) || !(x >= -32768.0 && x <= 32768.0 && y >= -32768.0 && y <= 32768.0)) {
    *qx = *qy = TAV_PROJECTOR_UNMAPPED;
    return false;
  }
  *qx = (int32_t)(x * 32768.0);
  *qy = (int32_t)(y * 32768.0);
  return true;
}

// Rounding can leave a component of a unit vector slightly beyond 1, where asin would give NaN. A
// NaN input passes through, since both comparisons are false.
inline double clampUnit(double v) { return v < -1.0 ? -1.0 : (v > 1.0 ? 1.0 : v); }

// ((a * diagonal) << shift) / (tanScale >> 5), shifted left by final.
inline int32_t radToPixels32(const tav_Panorama4ProjectorCylindrical* p, int32_t a, int32_t final) {
  // The angle and tanScale are both Q15, so their ratio times the diagonal is whole pixels. The
  // quotient carries shift + 5 extra bits, and a final of 10 - shift completes the 15 of a Q15
  // result.
  int32_t q = div0(wshl(wmul(a, p->diagonal), p->shift), p->tanScale >> 5);
  return final >= 0 ? wshl(q, final) : (q >> -final);
}

// A Q15 mapping through the double one: inputs times 2^-15, results times
// 32768 truncated, unmapped for NaN and beyond +-32768 pixels.
uint32_t viaDoubles(uint32_t (*f)(tav_Panorama4ProjectorCylindrical*, double*, double*, double, double),
                    tav_Panorama4ProjectorCylindrical* p, int32_t* ox, int32_t* oy, int32_t x, int32_t y) {
  // The status of f can be ignored because the mappings passed in fail only on null pointers,
  // which are refused here. An unmapped point still returns TAV_OK, so callers have to look at the
  // outputs.
  if (!p || !ox || !oy) return TAV_E_INVALID_ARG;
  double dx, dy;
  f(p, &dx, &dy, x / 32768.0, y / 32768.0);
  toQ15(dx, dy, ox, oy);
  return TAV_OK;
}

}  // namespace

extern "C" {

uint32_t tav_construct_Panorama4ProjectorCylindrical(tav_Panorama4ProjectorCylindrical* p, tav_Heap2* heap) {
  if (!p) return TAV_E_INVALID_ARG;
  tav_custom_memset(p, 0, sizeof(*p));
  // These defaults also reach the Q15 projectors, which construct the cylindrical record inside
  // their own through this function.
  p->flags = TAV_PROJECTOR_FLAG_X_LONGITUDE | TAV_PROJECTOR_FLAG_DOUBLE_SCALES;
  p->heap = heap;
  return TAV_OK;
}

// The record holds no memory of its own; heap is only a pointer handed in by the caller.
uint32_t tav_destruct_Panorama4ProjectorCylindrical(tav_Panorama4ProjectorCylindrical* p) { return TAV_OK; }

uint32_t tav_Panorama4ProjectorCylindrical_init(tav_Panorama4ProjectorCylindrical* p, int32_t width, int32_t height,
                                                double aov) {
  if (!p) return TAV_E_INVALID_ARG;
  p->width = width;
  p->height = height;
  p->aov = aov;
  // 51472 is pi / 2 in Q15, so dividing by 180 turns the full angle in degrees into half of it in
  // Q15 radians. At 90 degrees this is 25736, whose tangent is 1, and tanScale is 2.0, or 65536.
  p->tanScale = wmul(2, tav_mi_lsm_tan(truncToInt32(aov * 51472.0 / 180.0)));
  // The integer root drops the fraction: 1920 x 1080 gives 2202.
  p->diagonal = (int32_t)tav_mi_lsm_sqrt((uint32_t)wadd(wmul(width, width), wmul(height, height)));
  // The shift brings the diagonal up to 15 significant bits so the 32-bit division in
  // radToPixels32 keeps precision. For 2202, which has 12 bits, it is 3. The cap of 10 keeps 10 -
  // shift from going negative.
  int32_t shift = 15 - bitLength((uint32_t)p->diagonal);
  p->shift = shift < 0 ? 0 : (shift > 10 ? 10 : shift);
  uint32_t scaled = (uint32_t)p->diagonal << p->shift;
  // Angles below this limit, times the shifted diagonal, stay under 2^31. With 2202 << 3 = 17616
  // the limit is 121905, about 3.72 radians, so a full half turn still fits. A zero diagonal gives
  // 0, which sends rad2DstCoord to its 64-bit path.
  p->radLimit = scaled ? 0x80000000u / scaled : 0u;
  if (p->flags & TAV_PROJECTOR_FLAG_DOUBLE_SCALES) {
    // Half the diagonal over the tangent of half the angle is the focal length in pixels: 1920 x
    // 1080 at 90 degrees gives 2202.9 / 2, about 1101.5 pixels per radian. The double path uses
    // this unrounded diagonal, not the integer one.
    double t = tav_RawDouble_tan(aov * kPi / 360.0);
    double d = tav_RawDouble_sqrt((double)width * width + (double)height * height);
    p->imageRadPerPixel = p->canvasRadPerPixel = 2.0 * t / d;
    p->imagePixelPerRad = p->canvasPixelPerRad = d / (2.0 * t);
  }
  return TAV_OK;
}

uint32_t tav_Panorama4ProjectorCylindrical_setMvec(tav_Panorama4ProjectorCylindrical* p, const tav_Mvec8Real* m) {
  if (!p || !m) return TAV_E_INVALID_ARG;
  tav_Mvec8Real r;
  // The estimate uses the stored size and angle, so init has to come first. Until this call the
  // rotation is all zero, and the forward mappings find no direction in front of the camera.
  uint32_t st = tav_Mvec8Real_estimateRotationMatrix(&r, m, p->width, p->height, p->aov);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Row and column are exchanged here, which is what rot and rotQ15 undo. Both arrays are
      // written together so the double and Q15 functions describe the same rotation.
      double v = r.m[3 * j + i];
      p->rotation[3 * i + j] = v;
      p->rotationQ15[3 * i + j] = roundToInt32(v * 32768.0);
    }
  return st;
}

uint32_t tav_Panorama4ProjectorCylindrical_transReal_3D2D(const tav_Panorama4ProjectorCylindrical* p, double* xOut,
                                                          double* yOut, double x, double y, double z) {
  // Depth along the optical axis, from the last row of R.
  double zr = x * rot(p, 6) + y * rot(p, 7) + z * rot(p, 8);
  // Written as a negated comparison so that a NaN depth also takes this branch.
  if (!(zr >= 1e-8)) {
    *xOut = *yOut = tav_RawDouble_const_NAN;
    return TAV_OK;
  }
  *xOut = (x * rot(p, 0) + y * rot(p, 1) + z * rot(p, 2)) / zr;
  *yOut = (x * rot(p, 3) + y * rot(p, 4) + z * rot(p, 5)) / zr;
  return TAV_OK;
}

uint32_t tav_Panorama4ProjectorCylindrical_invTransReal_2D3D(const tav_Panorama4ProjectorCylindrical* p, double* xOut,
                                                             double* yOut, double* zOut, double u, double v) {
  // The ray (u, v, 1) has a length of at least 1, so the divisions below cannot meet zero. Reading
  // R by columns applies its transpose, the inverse of a rotation.
  double n = tav_RawDouble_sqrt(u * u + v * v + 1.0);
  *xOut = (u * rot(p, 0) + v * rot(p, 3) + rot(p, 6)) / n;
  *yOut = (u * rot(p, 1) + v * rot(p, 4) + rot(p, 7)) / n;
  *zOut = (u * rot(p, 2) + v * rot(p, 5) + rot(p, 8)) / n;
  return TAV_OK;
}

uint32_t tav_Panorama4ProjectorCylindrical_transReal(tav_Panorama4ProjectorCylindrical* p, double* fx, double* fy,
                                                     double cx, double cy) {
  if (!p || !fx || !fy) return TAV_E_INVALID_ARG;
  // Canvas coordinates are measured from the canvas origin, where both angles are 0, while frame
  // coordinates start at a corner. With no rotation, canvas (0, 0) gives direction (0, 0, 1) and
  // lands on frame (960, 540) of a 1920 x 1080 frame.
  double a = p->canvasRadPerPixel * cx, b = p->canvasRadPerPixel * cy;
  double sa = tav_RawDouble_sin(a), ca = tav_RawDouble_cos(a);
  double sb = tav_RawDouble_sin(b), cb = tav_RawDouble_cos(b);
  double x, y, z;
  if (p->flags & TAV_PROJECTOR_FLAG_X_LONGITUDE) {
    x = cb * sa;
    y = sb;
    z = cb * ca;
  } else {
    // The roles are exchanged: a is now the latitude and b the longitude, measured about the x
    // axis.
    x = sa;
    y = ca * sb;
    z = ca * cb;
  }
  double u, v;
  // For a point behind the camera u and v are NaN, and the scaling below passes that on to the
  // caller.
  tav_Panorama4ProjectorCylindrical_transReal_3D2D(p, &u, &v, x, y, z);
  *fx = p->imagePixelPerRad * u + p->width / 2.0;
  *fy = p->imagePixelPerRad * v + p->height / 2.0;
  return TAV_OK;
}

uint32_t tav_Panorama4ProjectorCylindrical_invTransReal(tav_Panorama4ProjectorCylindrical* p, double* cx, double* cy,
                                                        double fx, double fy) {
  if (!p || !cx || !cy) return TAV_E_INVALID_ARG;
  double u = (fx - p->width / 2.0) * p->imageRadPerPixel;
  double v = (fy - p->height / 2.0) * p->imageRadPerPixel;
  double x, y, z;
  tav_Panorama4ProjectorCylindrical_invTransReal_2D3D(p, &x, &y, &z, u, v);
  // The longitude uses atan2 to cover the full turn, the latitude needs only asin. At 1101.5
  // pixels per radian the longitude axis runs to about 3460 pixels on either side. This test has
  // to match the one in transReal or the two stop being inverses.
  if (p->flags & TAV_PROJECTOR_FLAG_X_LONGITUDE) {
    *cx = p->canvasPixelPerRad * tav_RawDouble_atan2(x, z);
    *cy = p->canvasPixelPerRad * tav_RawDouble_asin(clampUnit(y));
  } else {
    *cx = p->canvasPixelPerRad * tav_RawDouble_asin(clampUnit(x));
    *cy = p->canvasPixelPerRad * tav_RawDouble_atan2(y, z);
  }
  return TAV_OK;
}

uint32_t tav_Panorama4ProjectorCylindrical_transF32(tav_Panorama4ProjectorCylindrical* p, int32_t* fx, int32_t* fy,
                                                    int32_t cx, int32_t cy) {
  return viaDoubles(tav_Panorama4ProjectorCylindrical_transReal, p, fx, fy, cx, cy);
}

uint32_t tav_Panorama4ProjectorCylindrical_invTransF32(tav_Panorama4ProjectorCylindrical* p, int32_t* cx, int32_t* cy,
                                                       int32_t fx, int32_t fy) {
  return viaDoubles(tav_Panorama4ProjectorCylindrical_invTransReal, p, cx, cy, fx, fy);
}

// ---- fixed-point functions ---------------------------------------------------

uint32_t tav_Panorama4ProjectorCylindrical_dstCoord2Rad(const tav_Panorama4ProjectorCylindrical* p, int32_t* a,
                                                        int32_t* b, int32_t x, int32_t y) {
  *a = wmul(div0(x, p->diagonal) >> 5, p->tanScale) >> 10;
  *b = wmul(div0(y, p->diagonal) >> 5, p->tanScale) >> 10;
  // The quotient loses 5 bits before the product to make room in 32 bits, and the last shift
  // returns to Q15. With diagonal 2202 and tanScale 65536, pixel 1101 gives 16384, then 512, then
  // 32768, which is 1 radian. The angle therefore moves in steps of 64 at this scale.
  return TAV_OK;
}

uint32_t tav_Panorama4ProjectorCylindrical_srcCoord2Rad(const tav_Panorama4ProjectorCylindrical* p, int32_t* a,
                                                        int32_t* b, int32_t x, int32_t y) {
  // A size shifted by 14 is half of it in Q15, so this moves the origin from the frame's corner to
  // its centre.
  return tav_Panorama4ProjectorCylindrical_dstCoord2Rad(p, a, b, wsub(x, wshl(p->width, 14)),
                                                        wsub(y, wshl(p->height, 14)));
}

uint32_t tav_Panorama4ProjectorCylindrical_rad2DstCoord(const tav_Panorama4ProjectorCylindrical* p, int32_t* x,
                                                        int32_t* y, int32_t a, int32_t b) {
  // Both angles must be in range, since one test selects the path for the pair. One radian with
  // diagonal 2202, shift 3 and tanScale 65536 gives 577241088 / 2048 = 281856, and << 7 makes
  // 36077568, which is 1101 pixels.
  if (uabs(a) < p->radLimit && uabs(b) < p->radLimit) {
    *x = radToPixels32(p, a, 10 - p->shift);
    *y = radToPixels32(p, b, 10 - p->shift);
    return TAV_OK;
  }
  // Beyond the 32-bit range: (diagonal * a) << 15 / tanScale in 64 bits.
  auto wide = [p](int32_t v) -> int32_t {
    if (p->tanScale == 0) return 0;
    // The shift is done on an unsigned value because the product may be negative.
    int64_t n = (int64_t)((uint64_t)((int64_t)p->diagonal * v) << 15);
    return (int32_t)(n / p->tanScale);
  };
  *x = wide(a);
  *y = wide(b);
  return TAV_OK;
}

// For angles with fewer fraction bits than Q15: extraShift makes up the difference, so Q13 angles
// take 2. There is no test against radLimit here, so the caller has to keep the angles small.
uint32_t tav_Panorama4ProjectorCylindrical_rad2DstCoord2(const tav_Panorama4ProjectorCylindrical* p, int32_t* x,
                                                         int32_t* y, int32_t a, int32_t b, int32_t extraShift) {
  *x = radToPixels32(p, a, extraShift + 10 - p->shift);
  *y = radToPixels32(p, b, extraShift + 10 - p->shift);
  return TAV_OK;
}

uint32_t tav_Panorama4ProjectorCylindrical_rad2SrcCoord(const tav_Panorama4ProjectorCylindrical* p, int32_t* x,
                                                        int32_t* y, int32_t a, int32_t b) {
  *x = wadd(radToPixels32(p, a, 10 - p->shift), wshl(p->width, 14));
  *y = wadd(radToPixels32(p, b, 10 - p->shift), wshl(p->height, 14));
  return TAV_OK;
}

uint32_t tav_Panorama4ProjectorCylindrical_transF32_3D2D(const tav_Panorama4ProjectorCylindrical* p, int32_t* flag,
                                                         int32_t* xOut, int32_t* yOut, int32_t x, int32_t y,
                                                         int32_t z) {
  auto dot = [p, x, y, z](int k) {
    // Products of two Q15 values, so the sum is Q30.
    return wadd(wadd(wmul(x, rotQ15(p, k)), wmul(y, rotQ15(p, k + 1))), wmul(z, rotQ15(p, k + 2)));
  };
  int32_t zr = dot(6) >> 15;
  // 8192 is a depth of 0.25, so directions about 75.5 degrees or more off the axis are treated as
  // unmapped. This keeps the quotients below small; the double path goes on down to 1e-8. A flag
  // of 1 means no image.
  if (zr < 8193) {
    *flag = 1;
    *xOut = *yOut = TAV_PROJECTOR_UNMAPPED;
    return TAV_OK;
  }
  *flag = 0;
  *xOut = dot(0) / zr;
  *yOut = dot(3) / zr;
  return TAV_OK;
}

uint32_t tav_Panorama4ProjectorCylindrical_invTransF32_2D3D(const tav_Panorama4ProjectorCylindrical* p, int32_t* xOut,
                                                            int32_t* yOut, int32_t* zOut, int32_t u, int32_t v) {
  // The squared length of (u, v, 1) in Q30. It fits in 32 bits only while u * u + v * v is below 3
  // in real terms, which is 60 degrees off the axis.
  uint32_t sum = 0x40000000u + (uint32_t)u * (uint32_t)u + (uint32_t)v * (uint32_t)v;
  uint32_t s = tav_mi_lsm_sqrt(sum);
  int32_t z;
  if (s == 0) {
    z = 0x40000000;
    s = 1;
  } else {
    z = (int32_t)(0x40000000u / s);
  }
  // Example: u = 0.75 (24576) and v = 0 give s = 40960, or 1.25, then x = 19660 and z = 26214,
  // close to 0.6 and 0.8.
  int32_t x = wshl(u, 15) / (int32_t)s, y = wshl(v, 15) / (int32_t)s;
  auto col = [p, x, y, z](int k) {
    return wadd(wadd(wmul(x, rotQ15(p, k)), wmul(y, rotQ15(p, k + 3))), wmul(z, rotQ15(p, k + 6))) >> 15;
  };
  *xOut = col(0);
  *yOut = col(1);
  *zOut = col(2);
  return TAV_OK;
}

// ---- warp mesh ---------------------------------------------------------------

uint32_t tav_Panorama4ProjectorCylindrical_meshCallback(void* context, int32_t* valid, int32_t* x, int32_t* y,
                                                        int32_t gx, int32_t gy) {
  auto* c = (tav_Panorama4ProjectorCylindricalMeshContext*)context;
  // Grid positions are whole canvas pixels and become Q15 here.
  uint32_t st = tav_Panorama4ProjectorCylindrical_transF32(c->impl, x, y, wshl(gx, 15), wshl(gy, 15));
  *valid = *x != TAV_PROJECTOR_UNMAPPED;
  // Validity is decided before this step because scaling would change the unmapped marker.
  // Dropping bits rounds to nearest: with s = 11, one pixel becomes (32768 + 1024) >> 11 = 16.
  if (c->s > 0) {
    *x = wadd(*x, 1 << (c->s - 1)) >> c->s;
    *y = wadd(*y, 1 << (c->s - 1)) >> c->s;
  } else if (c->s < 0) {
    *x = wshl(*x, -c->s);
    *y = wshl(*y, -c->s);
  }
  return st;
}

uint32_t tav_Panorama4ProjectorCylindrical_setTransWarpMesh(tav_Panorama4ProjectorCylindrical* p,
                                                            tav_Panorama4WarpMesh* mesh, int32_t shift) {
  if (!p || !mesh || shift < 0 || shift > 30) return TAV_E_INVALID_ARG;
  // shift is the number of fraction bits wanted in the mesh: 4 gives s = 11 bits to drop, 20 gives
  // s = -5, which adds bits. The context is a local, so it is valid only until this function
  // returns.
  tav_Panorama4ProjectorCylindricalMeshContext context = {p, 15 - shift};
  return tav_Panorama4WarpMesh_set(mesh, &context, tav_Panorama4ProjectorCylindrical_meshCallback);
}

}  // extern "C"
