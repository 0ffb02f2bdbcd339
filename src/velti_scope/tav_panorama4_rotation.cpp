// End of capture, rotation queries and the base motion.
#include <cmath>
#include <cstring>

#include "foundation/tav_status.h"
#include "softgyro/tav_softgyro_util.h"
#include "velti_scope/projection/tav_panorama4_util.h"
#include "velti_scope/tav_panorama4_internal.h"

using namespace tav_p4obj;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

double aovOf(const tav_Panorama4* o) { return o->engine.param.angleOfView; }

// Viewing direction of a motion: the third column of its rotation.
uint32_t direction(const tav_Panorama4* o, const tav_Mvec8Real* m, double d[3]) {
  // The matrix is row-major, so elements 2, 5 and 8 form its third column. It has unit length,
  // which lets the callers add and compare directions by plain dot products.
  tav_Mvec8Real r;
  const uint32_t st = tav_Mvec8Real_estimateRotationMatrix(&r, m, o->width, o->height, aovOf(o));
  d[0] = r.m[2];
  d[1] = r.m[5];
  d[2] = r.m[8];
  return st;
}

// The shots' motions are at frame scale (width x height, the still size
// after a still capture), so their angles are read with that camera.
uint32_t yawPitch(const tav_Panorama4* o, const tav_Mvec8Real* m, double* yaw, double* pitch) {
  double roll = 0;
  return tav_Mvec8Real_estimateRotationAngle(yaw, pitch, &roll, m, o->width, o->height, aovOf(o));
}

// Turns the start motion by yaw and pitch with zero roll. The start is the left factor of the
// product; swapping the factors would give another base, since rotations do not commute.
uint32_t rotated(const tav_Panorama4* o, tav_Mvec8Real* base, const tav_Mvec8Real* start, double yaw, double pitch) {
  tav_Mvec8Real r;
  uint32_t st = tav_Mvec8Real_setRotationAngle(&r, o->width, o->height, 1, yaw, pitch, 0, aovOf(o));
  return st | tav_Mvec8Real_mult(base, start, &r);
}

}  // namespace

extern "C" {

// Motion of stored shot k at the scale of the object's frame. Loaded motions are returned as they
// are; engine motions are found through the motion id list and rescaled first.
uint32_t tav_Panorama4_getShotMotion(tav_Panorama4* o, int32_t k, tav_Mvec8Real* motion) {
  if (!o || !motion || k < 0 || k >= shotCount(o)) return TAV_E_INVALID_ARG;
  if (o->loadedMotions) {
    *motion = o->loadedMotions[k];
    return TAV_OK;
  }
  // The id list can be shorter than the shot count, so k needs this second check before it indexes
  // the list.
  if (k >= o->motionIdList.size) return TAV_E_INVALID_STATE;
  tav_Mvec8Real m;
  uint32_t st = tav_Panorama4Engine_getMotion(&o->engine, &m, &motionIds(o)[k]);
  // Engine motions refer to the engine's own frame size. With an engine width of 320 and a frame
  // width of 1280 the scale is 4. A width of zero falls back to 1 instead of dividing by it.
  const double scale = o->engine.param.width > 0 ? (double)o->width / o->engine.param.width : 1.0;
  return st | tav_SoftGyroUtil_similarTransform(motion, &m, nullptr, 0, scale);
}

// Closes the capture. Status words are ORed together, so a failing step does not keep the later
// ones from running. The initial rotation is taken from the engine's parameters before the engine
// is ended.
uint32_t tav_Panorama4_end(tav_Panorama4* o) {
  if (!o) return TAV_E_INVALID_ARG;
  const tav_Panorama4EngineParam& p = o->engine.param;
  tav_Mvec8Real r;
  uint32_t st = tav_Mvec8Real_estimateRotationMatrix(&r, &p.initialMvec, p.width, p.height, p.angleOfView);
  st |= tav_Panorama4_setInitialRotationMatrix(o, r.m);
  // Flushing must come before the release, while there is still a worker to flush. Both are done
  // before the engine ends and before the preview's image and stitcher memory is cleared.
  if (o->worker) {
    st |= tav_Panorama4_flushWorker(o);
    st |= releaseWorker(o);
  }
  // The engine's end call is left out only when both hold: engine version 1 and a still capture.
  if (o->engine.version != 1 || !flag1(o, TAV_P4_F1_STILL_CAPTURE)) st |= tav_Panorama4Engine_end(&o->engine);
  if (flag0(o, TAV_P4_F0_STITCH_PREVIEW)) {
    st |= tav_Panorama4Image_memClear(&o->image);
    st |= tav_Panorama4Stitcher_memClear(&o->stitcher);
  }
  return st;
}

uint32_t tav_Panorama4_getRotationMatrix(tav_Panorama4* o, double rotation[9], int32_t id, int32_t relative) {
  if (!o || !rotation) return TAV_E_INVALID_ARG;
  const tav_Panorama4EngineParam& p = o->engine.param;
  double yaw = 0, pitch = 0, roll = 0;
  uint32_t st = TAV_OK;
  // A negative id asks for the engine's current output motion, read with the engine's frame size.
  // Any other id names a stored shot.
  if (id < 0) {
    tav_Mvec8Real m;
    st |= tav_Panorama4Engine_outputMvec(&o->engine, &m);
    st |= tav_Mvec8Real_estimateRotationAngle(&yaw, &pitch, &roll, &m, p.width, p.height, p.angleOfView);
  } else {
    const int32_t k = indexOf(o, id);
    if (k < 0) return TAV_E_NOT_FOUND;
    tav_Mvec8Real m;
    if (o->loadedMotions) {
      m = o->loadedMotions[k];
    } else {
      if (k >= o->motionIdList.size) return TAV_E_NOT_FOUND;
      st |= tav_Panorama4Engine_getMotion(&o->engine, &m, &motionIds(o)[k]);
      // With t = m * inv(c), the inverse of t is c * inv(m), the current motion combined with the
      // inverse of the shot's. This applies to engine motions only: loaded motions and the
      // negative id ignore the argument.
      if (relative) {
        tav_Mvec8Real c, ci, t;
        st |= tav_Panorama4Engine_outputMvec(&o->engine, &c);
        tav_Mvec8Real_inv(&ci, &c);
        tav_Mvec8Real_mult(&t, &m, &ci);
        tav_Mvec8Real_inv(&m, &t);
      }
    }
    st |= tav_Mvec8Real_estimateRotationAngle(&yaw, &pitch, &roll, &m, o->width, o->height, p.angleOfView);
  }
  return st | tav_Panorama4Util_calcRotationMatrix(rotation, 1, yaw, pitch, roll);
}

// Fills the array with the guide's own matrices first, then appends the engine's if a grid is in
// use. Each matrix takes nine doubles, and a null array is accepted when max is 0.
uint32_t tav_Panorama4_getGuideRotationMatrix(tav_Panorama4* o, int32_t* count, double* rotations, int32_t max) {
  if (!o || !count || (max > 0 && !rotations)) return TAV_E_INVALID_ARG;
  uint32_t st = tav_Panorama4Guide_getRotationMatrix(&o->guide, count, rotations, max);
  if (o->gridKind != 0 && *count < max) {
    int32_t more = 0;
    // With 4 matrices written and max 10, the engine starts at double 36 and has room for 6.
    // Should it report 8, the count still grows by 6 only and ends at max.
    st |= tav_Panorama4Engine_getGuideRotationMatrix(&o->engine, &more, rotations + 9 * *count, max - *count);
    if (more > 0) *count += more < max - *count ? more : max - *count;
  }
  return st;
}

// Chooses the motion that the panorama is centred on. Without the search flag that is the start
// motion itself; otherwise the projection type selects one of three searches. With no shots, each
// search ends at yaw 0 and pitch 0.
uint32_t tav_Panorama4_computeBaseMvec(tav_Panorama4* o, tav_Mvec8Real* base) {
  if (!o || !base) return TAV_E_INVALID_ARG;
  tav_Mvec8Real start;
  if (flag1(o, TAV_P4_F1_INITIAL_FROM_SENSOR))
    start = o->initialMvec;
  else
    tav_Mvec8Real_setIdentity(&start);
  if (!flag0(o, TAV_P4_F0_SEARCH_BASE)) {
    *base = start;
    return TAV_OK;
  }
  const int32_t n = shotCount(o);
  uint32_t st = TAV_OK;
  // Each shot is multiplied by the start motion before its angles are read, so the angles found
  // below are relative to the start. Failures collect in st through the reference capture.
  auto shot = [&](int32_t k, tav_Mvec8Real* m) {
    tav_Mvec8Real s;
    st |= tav_Panorama4_getShotMotion(o, k, &s);
    st |= tav_Mvec8Real_mult(m, &s, &start);
  };
  if (o->projectionType == 6) {
    double S[3] = {0, 0, 0};
    for (int32_t k = 0; k < n; ++k) {
      tav_Mvec8Real m;
      shot(k, &m);
      double d[3];
      st |= direction(o, &m, d);
      for (int i = 0; i < 3; ++i) S[i] += d[i];
    }
    double best = 0;
    int32_t ba = 0, bb = 0;
    // Tries directions in 10 degree steps and keeps the one with the largest dot product with the
    // summed shot directions, which is the grid point nearest to their mean. The strict comparison
    // keeps the first of equal scores.
    for (int32_t a = 0; a <= 360; a += 10) {
      for (int32_t b = -90; b <= 90; b += 10) {
        tav_Mvec8Real t;
        st |= tav_Mvec8Real_setRotationAngle(&t, o->width, o->height, 0, a * kDeg, b * kDeg, 0, aovOf(o));
        double d[3];
        st |= direction(o, &t, d);
        const double score = S[0] * d[0] + S[1] * d[1] + S[2] * d[2];
        if (score > best) {
          best = score;
          ba = a;
          bb = b;
        }
      }
    }
    return st | rotated(o, base, &start, ba * kDeg, bb * kDeg);
  }
  if (o->projectionType == 1 || o->projectionType == 5) {
    double* yaws = static_cast<double*>(tav_Heap2_malloc(o->heap, (uint32_t)(sizeof(double) * (uint32_t)(n > 0 ? n : 1))));
    if (!yaws) return st | TAV_E_NO_MEMORY;
    for (int32_t k = 0; k < n; ++k) {
      tav_Mvec8Real m;
      shot(k, &m);
      double pitch = 0;
      st |= yawPitch(o, &m, &yaws[k], &pitch);
    }
    double bestCost = 0, bestC = 0;
    for (int32_t c = 0; c < 360; c += 5) {
      const double cr = c * kDeg;
      double cost = 0;
      for (int32_t k = 0; k < n; ++k) {
        // Distance around the circle: for a candidate of 350 degrees and a yaw of 10 the three
        // terms are 340, 700 and 20, so 20 counts. Without the shifted terms, shots on both sides
        // of the seam would pull the centre away.
        const double d = std::fmin(std::fabs(cr - yaws[k]),
                                   std::fmin(std::fabs(cr - yaws[k] + 2 * kPi), std::fabs(cr - yaws[k] - 2 * kPi)));
        cost += d * d;
      }
      // Candidate 0 must seed the minimum, because bestCost starts at 0 and no sum of squares is
      // below that.
      if (c == 0 || cost < bestCost) {
        bestCost = cost;
        bestC = cr;
      }
    }
    tav_Heap2_free(o->heap, yaws);
    return st | rotated(o, base, &start, bestC, 0);
  }
  // Other projections take the middle of the yaw and pitch ranges, not the mean: yaws of -20, 10
  // and 60 degrees give 20. The first shot seeds all four limits.
  double ymin = 0, ymax = 0, pmin = 0, pmax = 0;
  for (int32_t k = 0; k < n; ++k) {
    tav_Mvec8Real m;
    shot(k, &m);
    double y = 0, p = 0;
    st |= yawPitch(o, &m, &y, &p);
    if (k == 0 || y < ymin) ymin = y;
    if (k == 0 || y > ymax) ymax = y;
    if (k == 0 || p < pmin) pmin = p;
    if (k == 0 || p > pmax) pmax = p;
  }
  return st | rotated(o, base, &start, (ymin + ymax) / 2, (pmin + pmax) / 2);
}

uint32_t tav_Panorama4_getGuideGridInfo(tav_Panorama4* o, int32_t* rows, int32_t* pitches, int32_t* counts) {
  if (!o) return TAV_E_INVALID_ARG;
  return tav_Panorama4Engine_getGuideInfo(&o->engine, rows, pitches, counts);
}

// Hands out the engine's own state array, not a copy. Without a grid or targets the pointer is
// null and the count 0, so the two agree.
uint32_t tav_Panorama4_getGuideGridState(tav_Panorama4* o, const int32_t** targetStates, int32_t* targetCount,
                                         int32_t* guideMode) {
  if (!o || !targetStates || !targetCount || !guideMode) return TAV_E_INVALID_ARG;
  const tav_Panorama4EngineParam& p = o->engine.param;
  *targetStates = p.gridKind != 0 && p.targetCount > 0 ? p.targetStates : nullptr;
  *targetCount = *targetStates ? p.targetCount : 0;
  *guideMode = o->guideMode;
  return TAV_OK;
}

uint32_t tav_Panorama4_calcBaseMvec(tav_Panorama4* o, tav_Mvec8Real* base) {
  return tav_Panorama4_computeBaseMvec(o, base);
}

}  // extern "C"
