// Shared helpers of engine version 2 and its background engine: motion
// arithmetic, list access and the frame geometry both measure with.
#pragma once
#include <cstdint>

#include "foundation/tav_heap2.h"
#include "velti_scope/engine/v2/tav_panorama4_engine_v2.h"

namespace tav_p4v2 {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kUnreached = 0x40000000;

inline void identity(tav_Mvec8Real* m) { tav_Mvec8Real_setIdentity(m); }

// a x inverse(b), 3x3 part only.
uint32_t multInv(tav_Mvec8Real* out, const tav_Mvec8Real* a, const tav_Mvec8Real* b);
// inverse(m).
tav_Mvec8Real inverse(const tav_Mvec8Real& m);
// a x b.
tav_Mvec8Real mult(const tav_Mvec8Real& a, const tav_Mvec8Real& b);

template <typename T>
T* at(const tav_ArrayList* list, int32_t i) {
  return static_cast<T*>(list->data) + i;
}

template <typename T>
T* allocArray(tav_Environment* a, int32_t n) {
  return static_cast<T*>(tav_Heap2_malloc(a, (uint32_t)(sizeof(T) * (uint32_t)(n > 0 ? n : 1))));
}
inline void freeBlock(tav_Environment* a, void* p) {
  if (p) tav_Heap2_free(a, p);
}

// Share of the frame that m keeps inside the frame.
double overlap(const tav_Mvec8Real& m, int32_t width, int32_t height);
// Squared distance between the viewing directions of m and the identity.
double distance(const tav_Mvec8Real& m, int32_t model, int32_t width, int32_t height, double aov);
// The three rotation angles (yaw, pitch, roll) of m written into m.
uint32_t setAngles(tav_Mvec8Real* m, int32_t width, int32_t height, double aov);
// Homography of a row-major rotation for the frame's camera.
tav_Mvec8Real homography(const double* rotation, int32_t width, int32_t height, double aov);
// The rotation of a homography for the frame's camera.
tav_Mvec8Real rotationOf(const tav_Mvec8Real& m, int32_t width, int32_t height, double aov);
// Homography of the rotation Rz(c) Rx(b) Ry(a), or with the order flag
// Ry(-a) Rx(-b) Rz(-c).
tav_Mvec8Real angleMotion(int32_t width, int32_t height, int32_t order, double a, double b, double c, double aov);

// The angle of the rotation matrix r (row-major).
double turnAngle(const double* r);
// The rotation vector (axis times angle) of the rotation matrix r of angle t.
void rotationVector(const double* r, double t, double* v);
// The rotation matrix P of the turn by the angle a about the unit axis u.
void axisRotation(const double* u, double a, double* P);

// Whether the readings come late (a lag of 1 to 3 frames told) and are
// the sensor's as they came: no drift taken off, the sensor not overruled.
inline bool lateReadings(const tav_Panorama4V2Estimate& s) { return s.lag > 0 && !s.byPictures && s.drift == 0; }

// The background engine's spin lock over its sensor blocks.
void lockEngine(tav_Panorama4Engine2* e);
void unlockEngine(tav_Panorama4Engine2* e);
// The sensor record of a reading (row-major rotation): the inverse of its
// homography, its angles set.
uint32_t recordOf(const tav_Panorama4Engine2* e, const double* rotation, tav_Mvec8Real* h);
// Sensor record of one slot of keyframe k's block, read under the lock.
tav_Mvec8Real sensorRecord(tav_Panorama4Engine2* e, int32_t k, int32_t slot);
// Mean luminance difference between the tracker's base and current
// pyramids on level 1 under a frame-scale motion; 0x40000000 without samples.
int32_t mismatch(tav_Panorama4Engine2* e, const tav_Mvec8Real& m);
uint32_t addPair(tav_Panorama4Engine2* e, int32_t first, int32_t second, const tav_Mvec8Real& m, int32_t kind);

// Breadth-first search over the pair records from a start keyframe, every
// record a link of cost 1 (first to second: its motion; second to first:
// the inverse). Arrays over `range` keyframes; nodes below `limit` are
// picked, at most `limit` of them.
struct LinkSearch {
  int32_t size = 0;
  int32_t* parent = nullptr;
  int32_t* dist = nullptr;
  int32_t* done = nullptr;
  tav_Mvec8Real* link = nullptr;
  uint32_t run(tav_Panorama4Engine2* e, int32_t start, int32_t range, int32_t limit);
  // link(v) x link(parent(v)) x ... up to the start; *hops links.
  tav_Mvec8Real chain(int32_t v, int32_t* hops) const;
  void release(tav_Environment* arena);
};

}  // namespace tav_p4v2
