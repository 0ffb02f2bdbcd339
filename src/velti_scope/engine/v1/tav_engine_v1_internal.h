// Shared helpers of the version 1 engine's sources: motion arithmetic,
// list access and the frame geometry the engine measures with (overlap of
// two views, distance between viewing directions, rotations from angles,
// by the shared geometry utilities).
#pragma once
#include <cstdint>

#include "foundation/tav_heap2.h"
#include "velti_scope/engine/v1/tav_panorama4_engine_v1.h"

namespace tav_p4v1 {

constexpr double kPi = 3.14159265358979323846;

inline void identity(tav_Mvec8Real* m) { tav_Mvec8Real_setIdentity(m); }

// a x inverse(b), 3x3 part only.
inline uint32_t multInv(tav_Mvec8Real* out, const tav_Mvec8Real* a, const tav_Mvec8Real* b) {
  tav_Mvec8Real inv;
  const uint32_t st = tav_Mvec8Real_inv(&inv, b);
  tav_Mvec8Real_mult(out, a, &inv);
  return st;
}

template <typename T>
T* at(const tav_ArrayList* list, int32_t i) {
  return static_cast<T*>(list->data) + i;
}

inline tav_Mvec8Real* keyframe(const tav_Panorama4EngineV1* e, int32_t k) { return at<tav_Mvec8Real>(&e->keyframes, k); }

// Rz(c) Rx(b) Ry(a), or with inverse Ry(-a) Rx(-b) Rz(-c), row-major.
void rotationMatrix(double* out, int32_t inverse, double a, double b, double c);
// Share of a grid of sample points of a width x height frame that m carries
// into the same frame rectangle.
double overlapRatio(const tav_Mvec8Real* m, int32_t width, int32_t height);
// Squared distance between the viewing directions (third columns of the
// rotations) of motion m and the identity, for the tracking camera.
double distance(const tav_Panorama4EngineV1* e, const tav_Mvec8Real* m);

// A motion at the tracker's working scale (direction 1) or back (0).
uint32_t toWorking(const tav_Panorama4EngineV1* e, tav_Mvec8Real* out, const tav_Mvec8Real* in);
uint32_t toInput(const tav_Panorama4EngineV1* e, tav_Mvec8Real* out, const tav_Mvec8Real* in);
// Angles of m estimated for the frame and the tracker's angle of view.
uint32_t estimateAngles(const tav_Panorama4EngineV1* e, tav_Mvec8Real* m);

template <typename T>
T* allocArray(tav_Environment* a, int32_t n) {
  return static_cast<T*>(tav_Heap2_malloc(a, (uint32_t)(sizeof(T) * (uint32_t)n)));
}
inline void freeBlock(tav_Environment* a, void* p) {
  if (p) tav_Heap2_free(a, p);
}

// Calibration enabled and the sensor slot it compares with given.
inline bool calibrationReady(const tav_Panorama4EngineV1* e) {
  const tav_Panorama4EngineParam* p = e->param;
  return (p->engineFlags & TAV_P4ENGINE_FLAG_AOV_CALIBRATION) && p->sensorSlot >= 0 && p->sensorSlot < 5 &&
         p->sensorSlotSet[p->sensorSlot];
}

// Feeds one constraint's grid of correspondences into the global solver.
uint32_t addCorrespondences(tav_Panorama4EngineV1* e, const tav_Panorama4V1Constraint* c);
// Puts a message on the owner's task queue; releases it when there is none.
uint32_t queueTask(tav_Panorama4EngineV1* e, tav_Panorama4MTTask* task);
// Queues a solve of a copy of the global solver.
uint32_t queueSolve(tav_Panorama4EngineV1* e);
// After keyframe motions changed: keyframe reference := current keyframe,
// base := base x inverse(old reference) x new reference, angles estimated.
uint32_t followRefinement(tav_Panorama4EngineV1* e);

}  // namespace tav_p4v1
