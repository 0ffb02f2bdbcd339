// Synthetic scenes for the multi-image solvers: known motions of n images,
// correspondences generated from them, and the check of a solver's output
// motions against the truth by mapping points.
#pragma once
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "motion/tav_milsm.h"

namespace motion_test {

using Mat3 = std::array<double, 9>;

enum class AddKind { Int, F32, Real };

struct Scene {
  int32_t width = 320, height = 240;
  double aov = 60.0;
  std::vector<Mat3> truth;  // reference (image 0) to image k; truth[0] is the identity
  int32_t count() const { return (int32_t)truth.size(); }
};

struct Correspondence {
  int32_t i, j;
  double xi, yi, xj, yj, w;
};

// Points of the reference drawn inside the frame, mapped into both images of
// each pair, with uniform noise of +-noise pixels on the second point, plus
// `outliers` wrong correspondences of weight 0 per pair.
std::vector<Correspondence> makeCorrespondences(const Scene& s, const std::vector<std::pair<int32_t, int32_t>>& pairs,
                                                int32_t perPair, double noise, int32_t outliers, uint64_t seed);

// Pairs (0, k) for every k and (k - 1, k) for k >= 2.
std::vector<std::pair<int32_t, int32_t>> starAndChain(int32_t n);

// Feeds the correspondences; swapped adds each pair as (j, i).
uint32_t feed(tav_MILsm* m, const std::vector<Correspondence>& c, AddKind kind, bool swapped = false);

// Largest distance in pixels, over a grid of reference points, between the
// solver's output motion of image k and the truth.
double outputError(tav_MILsm* m, const Scene& s, int32_t k);

// The homography of the camera rotation of the given angles.
Mat3 rotationMotion(const Scene& s, double yaw, double pitch, double roll);

// A similarity (scale, angle, translation) as a motion matrix.
Mat3 similarityMotion(double scale, double angle, double tx, double ty);

}  // namespace motion_test
