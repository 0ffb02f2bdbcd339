// Rays, moments and the Gauss-Newton system of the rotation-only models.
//
// A point (x, y) becomes the unit ray (x - cx, y - cy, f) / |...|. An image
// block holds the symmetric moments xx, xy, xz, yy, yz, zz of every ray of
// the image, then the nine cross moments u_r v_c with image 0; a pair block
// the nine cross moments of two free images. The residual of a
// correspondence of images i < j is R_i u - R_j v (R_0 the identity).
#pragma once
#include <cstdint>

#include "motion/tav_milsm8r.h"

namespace tav_motion {

constexpr int kRotationImageMoments = 15;

void unitRay(double* ray, double x, double y, double focal, double cx, double cy);
void addSymMoments(double* sym6, const double* v, double w);
void addCrossMoments(double* cross9, const double* u, const double* v, double w);

// A rotation and its derivatives with respect to its three angles.
struct RotationSet {
  double r[9];
  double d[3][9];
};

enum class RotationOrder {
  YawPitchRoll,  // Ry(t0) Rx(t1) Rz(t2)
  RollPitchYaw,  // Rz(t2) Rx(t1) Ry(t0)
};

void rotationSet(RotationSet* set, const double* t, RotationOrder order);

// The normal equations (upper triangle of the first 3 (n-1) rows of a, with
// row length dim) and g = -J^T r of all free images.
struct RotationSystem {
  double* a;
  double* g;
  uint64_t dim;
  const double* imageMoments;
  const tav_MILsm8RPairMoments* pairMoments;
  int32_t imageNum;
  const RotationSet* rot;  // image k at k - 1
};

void assembleRotationSystem(const RotationSystem& s);

}  // namespace tav_motion
