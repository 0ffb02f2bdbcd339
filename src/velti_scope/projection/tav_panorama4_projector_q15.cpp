// The projectors that compute in Q15 on the cylindrical record: the Mercator
// family, the fisheye and the conical projector. Each has its own two Q15
// mappings; the lifecycle and the double operations (through Q15) are shared.
#include "velti_scope/projection/tav_panorama4_projector_q15.h"

#include "foundation/tav_status.h"
#include "motion/tav_mi_lsm_math.h"
#include "motion/tav_motion_util.h"

using namespace tav_motion;
using namespace tav_projection;

namespace {

// Angles are radians in Q15, so pi / 2 is 1.5708 * 32768 = 51472.
constexpr int32_t kHalfPi = 51472;
constexpr int32_t kPi = 102944;
constexpr int32_t kQuarterPi = 25736;

typedef tav_Panorama4ProjectorCylindrical Cyl;

inline int32_t sinQ(int32_t a) { return tav_mi_lsm_sin(a); }
inline int32_t cosQ(int32_t a) { return tav_mi_lsm_sin(wadd(a, kHalfPi)); }
// Meant for sines and cosines: factors within +-32768 keep the product within 2^30. Larger
// factors, such as an angle near pi, need 64 bits instead.
inline int32_t mulQ(int32_t a, int32_t b) { return wmul(a, b) >> 15; }

// Rotated direction (Q15) to frame Q15 coordinates, or unmapped behind the camera.
void directionToFrame(const Cyl* c, int32_t* fx, int32_t* fy, int32_t x, int32_t y, int32_t z) {
  int32_t flag, u, v;
  tav_Panorama4ProjectorCylindrical_transF32_3D2D(c, &flag, &u, &v, x, y, z);
  // The marker has to be written here and not passed on, because rad2SrcCoord would scale it into
  // an ordinary coordinate.
  if (flag) {
    *fx = *fy = TAV_PROJECTOR_UNMAPPED;
    return;
  }
  // u and v are tangents, not angles. The same conversion serves both because the canvas and the
  // frame share one focal length: one radian of canvas and one unit of tangent are the same number
  // of pixels.
  tav_Panorama4ProjectorCylindrical_rad2SrcCoord(c, fx, fy, u, v);
}

// Frame Q15 coordinates to the rotated unit direction (Q15).
void frameToDirection(const Cyl* c, int32_t* x, int32_t* y, int32_t* z, int32_t fx, int32_t fy) {
  int32_t u, v;
  tav_Panorama4ProjectorCylindrical_srcCoord2Rad(c, &u, &v, fx, fy);
  // The rotation is already undone in the result, so the mappings below work directly with canvas
  // directions.
  tav_Panorama4ProjectorCylindrical_invTransF32_2D3D(c, x, y, z, u, v);
}

// Floor of the square root of a 64-bit value.
uint32_t isqrt64(uint64_t v) {
  if (v <= 0xFFFFFFFFull) return tav_mi_lsm_sqrt((uint32_t)v);
  // The root of the upper half gives a start that the first loop raises to the exact floor. For
  // 102944 squared the upper half is 2, so r starts at 65536 and climbs to 102944. The smaller the
  // upper half, the more steps that can take in proportion to the result.
  uint64_t r = (uint64_t)tav_mi_lsm_sqrt((uint32_t)(v >> 32)) << 16;
  while ((r + 1) * (r + 1) <= v) ++r;
  while (r * r > v) --r;
  return (uint32_t)r;
}

// ---- Mercator ----------------------------------------------------------------

void mercatorTrans(const Cyl* c, int32_t* fx, int32_t* fy, int32_t cx, int32_t cy) {
  int32_t a, b;
  tav_Panorama4ProjectorCylindrical_dstCoord2Rad(c, &a, &b, cx, cy);
  int32_t x, y, z;
  // Any set bit puts the longitude along canvas x; only a zero word, as type 7 has, exchanges the
  // axes. mercatorInvTrans tests the word the same way and must stay in step.
  if (c->flags) {
    // asin(tanh(b)) is the latitude whose Mercator height is b, the inverse of the log(tan) in
    // mercatorInvTrans. tanh stays within +-1, so even a very large canvas height gives a latitude
    // short of or at the pole.
    int32_t p = tav_mi_lsm_asin(tav_mi_lsm_tanh(b));
    x = mulQ(cosQ(p), sinQ(a));
    y = sinQ(p);
    z = mulQ(cosQ(p), cosQ(a));
  } else {
    int32_t p = tav_mi_lsm_asin(tav_mi_lsm_tanh(a));
    x = sinQ(p);
    y = mulQ(cosQ(p), sinQ(b));
    z = mulQ(cosQ(p), cosQ(b));
  }
  directionToFrame(c, fx, fy, x, y, z);
}

void mercatorInvTrans(const Cyl* c, int32_t* cx, int32_t* cy, int32_t fx, int32_t fy) {
  int32_t x, y, z;
  frameToDirection(c, &x, &y, &z, fx, fy);
  // The component along the latitude axis is the sine of the latitude; the one stored in w is the
  // sine of the longitude times cos p.
  int32_t p = tav_mi_lsm_asin(c->flags ? y : x);
  int32_t w = c->flags ? x : y;
  int32_t cp = cosQ(p);
  // At a pole cos p is 0 and would be a zero divisor below.
  if (cp <= 0) cp = 1;
  int32_t l = tav_mi_lsm_asin(wshl(w, 15) / cp);
  // asin alone covers only the front half, and the sign of z tells the halves apart. A sine angle
  // of 16384 (0.5) behind the camera becomes 102944 - 16384 = 86560, and -16384 becomes -86560.
  // Zero goes to -pi, since the test is l < 1.
  if (z < 0) l = (l < 1 ? -kPi : kPi) - l;  // behind: the longitude covers -pi to pi
  // The Mercator height is log(tan(p / 2 + pi / 4)): on the equator the tangent is 1 and the
  // height 0.
  int32_t t = tav_mi_lsm_tan(wadd(p >> 1, kQuarterPi));
  // At the pole the tangent reaches 0; its logarithm takes the smallest positive argument.
  int32_t m = tav_mi_lsm_log(t > 0 ? t : 1);
  // The order of the two angles puts each on the canvas axis that mercatorTrans reads it from.
  if (c->flags)
    tav_Panorama4ProjectorCylindrical_rad2DstCoord(c, cx, cy, l, m);
  else
    tav_Panorama4ProjectorCylindrical_rad2DstCoord(c, cx, cy, m, l);
}

// ---- fisheye -----------------------------------------------------------------

void fisheyeTrans(const Cyl* c, int32_t* fx, int32_t* fy, int32_t cx, int32_t cy) {
  int32_t a, b;
  // The canvas radius is the angle from the optical axis. Halving the coordinates keeps the sum of
  // squares in 32 bits: at an angle of pi the half radius 51472 squares to under 2^32, while
  // 102944 squared would not fit. The angle is doubled again where its sine and cosine are taken.
  tav_Panorama4ProjectorCylindrical_dstCoord2Rad(c, &a, &b, cx >> 1, cy >> 1);
  int32_t r = (int32_t)tav_mi_lsm_sqrt((uint32_t)a * (uint32_t)a + (uint32_t)b * (uint32_t)b);
  int32_t t = tav_mi_lsm_atan2(b, a);
  int32_t s, co, st, ct;
  tav_mi_lsm_sincos(&s, &co, wmul(2, r));
  tav_mi_lsm_sincos(&st, &ct, t);
  // Polar to Cartesian: s is the distance from the axis, split by the canvas direction t, and co
  // is the depth. A canvas radius of pi / 2 gives depth 0, at right angles to the axis.
  directionToFrame(c, fx, fy, mulQ(s, ct), mulQ(s, st), co);
}

void fisheyeInvTrans(const Cyl* c, int32_t* cx, int32_t* cy, int32_t fx, int32_t fy) {
  int32_t x, y, z;
  frameToDirection(c, &x, &y, &z, fx, fy);
  // Rounding in the rotation can push z slightly past 1.0, which is outside the domain of asin.
  int32_t zc = z < -32768 ? -32768 : (z > 32768 ? 32768 : z);
  // pi / 2 minus the arcsine is the arccosine, the angle between the direction and the optical
  // axis.
  int32_t q = kHalfPi - tav_mi_lsm_asin(zc);
  // Five bits are dropped so that the radius times a Q15 cosine fits in 32 bits: 3217 * 32768
  // does, 102944 * 32768 does not. 3217 is pi in Q10, the largest radius there can be.
  int32_t radius = q < 0 ? 0 : (q < kPi + 1 ? q >> 5 : 3217);  // Q10
  int32_t st, ct;
  tav_mi_lsm_sincos(&st, &ct, tav_mi_lsm_atan2(y, x));
  // Q10 times Q15 is Q25, and >> 12 leaves Q13, so the extra shift of 2 restores Q15. At right
  // angles to the axis q is 51472, the radius 1608, and along canvas x this passes 12864, about
  // 1.57 in Q13.
  tav_Panorama4ProjectorCylindrical_rad2DstCoord2(c, cx, cy, wmul(radius, ct) >> 12, wmul(radius, st) >> 12, 2);
}

// ---- conical -------------------------------------------------------------------

// Canvas polar coordinates: the radius is the angle from the frame's vertical
// axis (0 to pi), the direction the azimuth atan2(X, Z) about that axis.
void conicalInvTrans(const Cyl* c, int32_t* cx, int32_t* cy, int32_t fx, int32_t fy) {
  int32_t x, y, z;
  frameToDirection(c, &x, &y, &z, fx, fy);
  int32_t l = tav_mi_lsm_atan2(x, z);
  // Taking the absolute value of z keeps p between 0 and pi; which side z lies on is told by l
  // alone. For direction (0, 0, 1) l is 0 and p is pi / 2, so straight ahead lies on the canvas x
  // axis at pi / 2, not at the origin.
  int32_t p = tav_mi_lsm_atan2(z < 0 ? wneg(z) : z, y);
  // p reaches pi (102944), so the products take 64 bits; in 32 they would
  // wrap for directions more than 2 radians from the axis.
  tav_Panorama4ProjectorCylindrical_rad2DstCoord(c, cx, cy, (int32_t)(((int64_t)cosQ(l) * p) >> 15),
                                                 (int32_t)(((int64_t)sinQ(l) * p) >> 15));
}

// The inverse of conicalInvTrans. With the canvas radius p and direction l,
// the direction (sin p sin l, cos p |cos l|, sin p cos l), normalised, has
// atan2(X, Z) = l and atan2(|Z|, Y) = p.
void conicalTrans(const Cyl* c, int32_t* fx, int32_t* fy, int32_t cx, int32_t cy) {
  int32_t a, b;
  tav_Panorama4ProjectorCylindrical_dstCoord2Rad(c, &a, &b, cx, cy);
  // Each square is formed in 64 bits because the radius may reach pi, and 102944 squared exceeds
  // 32 bits.
  int32_t p = (int32_t)isqrt64((uint64_t)((int64_t)a * a) + (uint64_t)((int64_t)b * b));
  if (p > kPi) {  // beyond the opposite pole: no direction
    *fx = *fy = TAV_PROJECTOR_UNMAPPED;
    return;
  }
  // The arguments are canvas y then canvas x, matching conicalInvTrans, which puts cos l on x and
  // sin l on y.
  int32_t l = tav_mi_lsm_atan2(b, a);
  int32_t sp = sinQ(p), cl = cosQ(l);
  int64_t x = (int64_t)sp * sinQ(l), y = (int64_t)cosQ(p) * (cl < 0 ? -cl : cl), z = (int64_t)sp * cl;  // Q30
  // The vector is usually shorter than 1, so it has to be normalised. With p = l = pi / 4 it is
  // (0.5, 0.5, 0.5), of length 0.866, and becomes 0.577 in each component; conicalInvTrans takes
  // that back to pi / 4 for both angles.
  uint64_t n = isqrt64((uint64_t)(x >> 15) * (uint64_t)(x >> 15) + (uint64_t)(y >> 15) * (uint64_t)(y >> 15) +
                       (uint64_t)(z >> 15) * (uint64_t)(z >> 15));  // Q15
  // Happens when sin p and cos l both come out as 0: the vector vanishes and the division below
  // would have a zero divisor.
  if (n == 0) {
    *fx = *fy = TAV_PROJECTOR_UNMAPPED;
    return;
  }
  // Q30 over Q15 leaves the Q15 components that directionToFrame expects, each small enough again
  // for 32 bits.
  directionToFrame(c, fx, fy, (int32_t)(x / (int64_t)n), (int32_t)(y / (int64_t)n), (int32_t)(z / (int64_t)n));
}

// ---- shared lifecycle and double operations ---------------------------------------

template <class T>
Cyl* cylOf(T* p) {
  return &p->cyl;
}

// Supplies the operations shared by these projectors, with the two mappings as template arguments.
// T has to contain a cylindrical record named cyl and a heap pointer. Trans and InvTrans have the
// same signature, so passing them in the wrong order would still compile.
template <class T, void (*Trans)(const Cyl*, int32_t*, int32_t*, int32_t, int32_t),
          void (*InvTrans)(const Cyl*, int32_t*, int32_t*, int32_t, int32_t)>
struct Q15Projector {
  static uint32_t construct(T* p, tav_Heap2* heap) {
    if (!p) return TAV_E_INVALID_ARG;
    // Clears and sets up only the embedded cylindrical record, including its default flags; the
    // heap pointer of the outer record is set separately.
    uint32_t st = tav_construct_Panorama4ProjectorCylindrical(cylOf(p), heap);
    p->heap = heap;
    return st;
  }
  static uint32_t destruct(T* p) {
    // Null is tested on the outer record because the address of cyl inside a null record need not
    // be null, and the cylindrical function could then miss it.
    return p ? tav_destruct_Panorama4ProjectorCylindrical(cylOf(p)) : TAV_E_INVALID_ARG;
  }
  static uint32_t init(T* p, int32_t w, int32_t h, double aov) {
    return p ? tav_Panorama4ProjectorCylindrical_init(cylOf(p), w, h, aov) : TAV_E_INVALID_ARG;
  }
  static uint32_t setMvec(T* p, const tav_Mvec8Real* m) {
    return p ? tav_Panorama4ProjectorCylindrical_setMvec(cylOf(p), m) : TAV_E_INVALID_ARG;
  }
  static uint32_t transF32(T* p, int32_t* ox, int32_t* oy, int32_t x, int32_t y) {
    if (!p || !ox || !oy) return TAV_E_INVALID_ARG;
    // The mappings return nothing, so an unmapped point shows only in the output values while the
    // status is TAV_OK.
    Trans(cylOf(p), ox, oy, x, y);
    return TAV_OK;
  }
  static uint32_t invTransF32(T* p, int32_t* ox, int32_t* oy, int32_t x, int32_t y) {
    if (!p || !ox || !oy) return TAV_E_INVALID_ARG;
    InvTrans(cylOf(p), ox, oy, x, y);
    return TAV_OK;
  }
  static uint32_t viaQ15(void (*f)(const Cyl*, int32_t*, int32_t*, int32_t, int32_t), T* p, double* ox, double* oy,
                         double x, double y) {
    if (!p || !ox || !oy) return TAV_E_INVALID_ARG;
    int32_t qx, qy;
    // The reverse of the cylindrical projector, whose Q15 mappings go through doubles. Scaling by
    // 32768 means inputs must stay within +-65536 pixels to fit in 32 bits, and results are
    // multiples of 1/32768 pixel. An unmapped point comes out as the marker divided by 32768, not
    // as NaN.
    f(cylOf(p), &qx, &qy, truncToInt32(x * 32768.0), truncToInt32(y * 32768.0));
    *ox = qx / 32768.0;
    *oy = qy / 32768.0;
    return TAV_OK;
  }
  static uint32_t transReal(T* p, double* ox, double* oy, double x, double y) { return viaQ15(Trans, p, ox, oy, x, y); }
  static uint32_t invTransReal(T* p, double* ox, double* oy, double x, double y) {
    return viaQ15(InvTrans, p, ox, oy, x, y);
  }
};

}  // namespace

// Defines the eight C functions of one projector by pasting Name into them. The dispatcher's table
// builds the same names by pasting, so a rename has to be made on both sides.
#define TAV_PROJECTOR_Q15_DEFS(Name, Trans, InvTrans)                                                                  \
  uint32_t tav_construct_Panorama4Projector##Name(tav_Panorama4Projector##Name* p, tav_Heap2* heap) {                  \
    return Q15Projector<tav_Panorama4Projector##Name, Trans, InvTrans>::construct(p, heap);                            \
  }                                                                                                                    \
  uint32_t tav_destruct_Panorama4Projector##Name(tav_Panorama4Projector##Name* p) {                                    \
    return Q15Projector<tav_Panorama4Projector##Name, Trans, InvTrans>::destruct(p);                                   \
  }                                                                                                                    \
  uint32_t tav_Panorama4Projector##Name##_init(tav_Panorama4Projector##Name* p, int32_t w, int32_t h, double aov) {    \
    return Q15Projector<tav_Panorama4Projector##Name, Trans, InvTrans>::init(p, w, h, aov);                            \
  }                                                                                                                    \
  uint32_t tav_Panorama4Projector##Name##_setMvec(tav_Panorama4Projector##Name* p, const tav_Mvec8Real* m) {           \
    return Q15Projector<tav_Panorama4Projector##Name, Trans, InvTrans>::setMvec(p, m);                                 \
  }                                                                                                                    \
  uint32_t tav_Panorama4Projector##Name##_transF32(tav_Panorama4Projector##Name* p, int32_t* ox, int32_t* oy,          \
                                                   int32_t x, int32_t y) {                                             \
    return Q15Projector<tav_Panorama4Projector##Name, Trans, InvTrans>::transF32(p, ox, oy, x, y);                     \
  }                                                                                                                    \
  uint32_t tav_Panorama4Projector##Name##_invTransF32(tav_Panorama4Projector##Name* p, int32_t* ox, int32_t* oy,       \
                                                      int32_t x, int32_t y) {                                          \
    return Q15Projector<tav_Panorama4Projector##Name, Trans, InvTrans>::invTransF32(p, ox, oy, x, y);                  \
  }                                                                                                                    \
  uint32_t tav_Panorama4Projector##Name##_transReal(tav_Panorama4Projector##Name* p, double* ox, double* oy, double x, \
                                                    double y) {                                                        \
    return Q15Projector<tav_Panorama4Projector##Name, Trans, InvTrans>::transReal(p, ox, oy, x, y);                    \
  }                                                                                                                    \
  uint32_t tav_Panorama4Projector##Name##_invTransReal(tav_Panorama4Projector##Name* p, double* ox, double* oy,        \
                                                       double x, double y) {                                           \
    return Q15Projector<tav_Panorama4Projector##Name, Trans, InvTrans>::invTransReal(p, ox, oy, x, y);                 \
  }

extern "C" {
// The first four names share one pair of mappings, so a change to mercatorTrans or
// mercatorInvTrans affects all of them, and also type 7, which uses the Mercator functions with a
// zero flag word.
TAV_PROJECTOR_Q15_DEFS(Mercator, mercatorTrans, mercatorInvTrans)
TAV_PROJECTOR_Q15_DEFS(Miller, mercatorTrans, mercatorInvTrans)
TAV_PROJECTOR_Q15_DEFS(Mollweide, mercatorTrans, mercatorInvTrans)
TAV_PROJECTOR_Q15_DEFS(Equirectangular, mercatorTrans, mercatorInvTrans)
TAV_PROJECTOR_Q15_DEFS(Fisheye, fisheyeTrans, fisheyeInvTrans)
TAV_PROJECTOR_Q15_DEFS(Conical, conicalTrans, conicalInvTrans)
}  // extern "C"
