/*
 * Gives the motion tests an arena to allocate from and the plain homography arithmetic they check
 * against.
 */
#include "motion_testutil.h"

#include <cmath>

namespace motion_test {

TestArena::TestArena(uint32_t bytes) : buffer(bytes) { tav_construct_Environment(&env, buffer.data(), bytes); }

TestArena::~TestArena() = default;

void applyHomography(const double* h, double x, double y, double* ox, double* oy) {
  double w = h[6] * x + h[7] * y + h[8];
  *ox = (h[0] * x + h[1] * y + h[2]) / w;
  *oy = (h[3] * x + h[4] * y + h[5]) / w;
}

double homographyDistance(const double* a, const double* b) {
  double d = 0.0;
  // Dividing by element 8, which must be nonzero, puts multiples of one matrix at distance 0.
  for (int i = 0; i < 9; ++i) d = std::fmax(d, std::fabs(a[i] / a[8] - b[i] / b[8]));
  return d;
}

}  // namespace motion_test
