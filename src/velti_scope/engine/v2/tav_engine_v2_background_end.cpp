// Background engine of version 2, end of capture: the joint refinement of
// every keyframe rotation from pair and grid constraints.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "foundation/tav_status.h"
#include "motion/tav_milsm8r.h"
#include <android/log.h>
#include "softgyro/tav_softgyro2.h"
#include "velti_scope/engine/v2/tav_engine_v2_internal.h"

using namespace tav_p4v2;

namespace {

constexpr int32_t kLog = 6;
const char kTag[] = "TAVREL";

int32_t keyframes(const tav_Panorama4Engine2* e) { return e->pyramids.size; }

// Sensor motion of keyframe i relative to keyframe 0.
tav_Mvec8Real sensorMotion(tav_Panorama4Engine2* e, int32_t i) {
  tav_Mvec8Real s;
  multInv(&s, &at<tav_Panorama4E2SensorBlock>(&e->sensorBlocks, i)->record[0],
          &at<tav_Panorama4E2SensorBlock>(&e->sensorBlocks, 0)->record[0]);
  return s;
}

tav_Mvec8Real Hx(const tav_Panorama4Engine2* e, const double* rotation, double aov) {
  return homography(rotation, e->width, e->height, aov);
}
tav_Mvec8Real Rx(const tav_Panorama4Engine2* e, const tav_Mvec8Real& m, double aov) {
  return rotationOf(m, e->width, e->height, aov);
}
tav_Mvec8Real Lev(const tav_Panorama4Engine2* e, double aov) { return Hx(e, e->levelling, aov); }

void anglesOf(const tav_Panorama4Engine2* e, const tav_Mvec8Real& m, double* a, double* b, double* c) {
  tav_Mvec8Real_estimateRotationAngle(a, b, c, &m, e->width, e->height, e->aov);
}

bool joined(const tav_Panorama4Engine2* e, int32_t i, int32_t j) {
  for (int32_t r = 0; r < e->pairs.size; ++r) {
    const tav_Panorama4E2Pair* p = at<tav_Panorama4E2Pair>(&e->pairs, r);
    if ((p->first == i && p->second == j) || (p->first == j && p->second == i)) return true;
  }
  return false;
}

// Whether keyframe i's reading repeated an earlier frame's: it tells where
// the camera was a frame or more before, not where it is.
bool repeated(const tav_Panorama4Engine2* e, int32_t i) {
  return at<tav_Panorama4E2SensorBlock>(&e->sensorBlocks, i)->repeated != 0;
}

// Whether keyframe i's record tells its pitch and roll: its own reading, or
// one carried by the pictures from a recent reading.
bool levels(const tav_Panorama4Engine2* e, int32_t i) {
  return !repeated(e, i) || at<tav_Panorama4E2SensorBlock>(&e->sensorBlocks, i)->carried != 0;
}

tav_MILsm8R* rotationModel(tav_MILsm* model) {
  return model->type == 4 ? static_cast<tav_MILsm8R*>(model->model) : nullptr;
}

// Pads the per-keyframe stores to every queued keyframe, so that all later
// steps index them by keyframe; keyframes without stores take part through
// their sensor constraints only.
uint32_t padStores(tav_Panorama4Engine2* e) {
  void* none = nullptr;
  const int32_t N = e->sensorBlocks.size;
  tav_ArrayList* lists[] = {&e->featureData, &e->pyramids, &e->descriptors};
  for (tav_ArrayList* l : lists)
    while (l->size < N)
      if (tav_failed(tav_ArrayList_add(l, &none))) return TAV_E_NO_MEMORY;
  return TAV_OK;
}

// Loop closing: descriptor matches between keyframes that lie two or three
// links apart.
uint32_t closeLoops(tav_Panorama4Engine2* e, int32_t n) {
  tav_SoftGyro2 matcher;
  tav_construct_SoftGyro2(&matcher, e->arena);
  uint32_t st = tav_SoftGyro2_init(&matcher, e->width, e->height);
  matcher.aov = e->aov;
  matcher.flags &= ~TAV_SOFTGYRO2_GATE;
  for (int32_t s = 0; !tav_failed(st) && s < n; ++s) {
    uint8_t* ds = *at<uint8_t*>(&e->descriptors, s);
    tav_Image* ps = *at<tav_Image*>(&e->pyramids, s);
    if (!ds || !ps) continue;
    LinkSearch search;
    st |= search.run(e, s, n + 1, n);
    for (int32_t v = 0; !tav_failed(st) && v < n; ++v) {
      if (search.dist[v] < 2 || search.dist[v] == kUnreached) continue;
      int32_t hops = 0;
      const tav_Mvec8Real G = search.chain(v, &hops);
      if (overlap(G, e->width, e->height) < 0.1 || hops > 3) continue;
      uint8_t* dv = *at<uint8_t*>(&e->descriptors, v);
      tav_Image* pv = *at<tav_Image*>(&e->pyramids, v);
      if (!dv || !pv) continue;
      matcher.basePyramid = ps;
      matcher.currentPyramid = pv;
      tav_SoftGyro2_setInitialMvec(&matcher, &G);
      uint32_t sizeS = 0, sizeV = 0;
      std::memcpy(&sizeS, ds, 4);
      std::memcpy(&sizeV, dv, 4);
      tav_SoftGyro2_setData(&matcher, ds + 8, sizeS, 1);
      tav_SoftGyro2_setData(&matcher, dv + 8, sizeV, 0);
      tav_SoftGyro2_addImage(&matcher, nullptr);
      uint32_t failure = 1;
      tav_SoftGyro2_getFailureCode(&matcher, &failure);
      if (failure != 0 || matcher.inliers <= 10) continue;
      tav_Mvec8Real m;
      tav_SoftGyro2_outputMvecReal(&matcher, &m);
      st |= addPair(e, s, v, m, TAV_P4E2_PAIR_MEASURED);
    }
    search.release(e->arena);
  }
  matcher.basePyramid = matcher.currentPyramid = nullptr;
  tav_destruct_SoftGyro2(&matcher);
  return st;
}

// Chained records between keyframes joined through up to three links.
uint32_t chainRecords(tav_Panorama4Engine2* e, int32_t n) {
  const int32_t N = e->sensorBlocks.size;
  tav_ArrayList found;
  tav_construct_ArrayList(&found, e->arena, sizeof(tav_Panorama4E2Pair));
  uint32_t st = TAV_OK;
  for (int32_t s = 0; !tav_failed(st) && s < n; ++s) {
    LinkSearch search;
    st |= search.run(e, s, N, N);
    for (int32_t v = s + 1; !tav_failed(st) && v < N; ++v) {
      if (search.dist[v] == 1 || search.dist[v] == kUnreached) continue;
      int32_t hops = 0;
      tav_Mvec8Real G = search.chain(v, &hops);
      if (overlap(G, e->width, e->height) < 0.05 || hops > 3) continue;
      setAngles(&G, e->width, e->height, e->aov);
      tav_Panorama4E2Pair r;
      std::memset(&r, 0, sizeof r);
      r.first = s;
      r.second = v;
      r.aov = e->aov;
      r.motion = G;
      r.kind = TAV_P4E2_PAIR_CHAINED;
      st |= tav_ArrayList_add(&found, &r);
    }
    search.release(e->arena);
  }
  for (int32_t k = 0; !tav_failed(st) && k < found.size; ++k)
    st |= tav_ArrayList_add(&e->pairs, at<tav_Panorama4E2Pair>(&found, k));
  tav_destruct_ArrayList(&found);
  return st;
}

// Whether the pair records, as directed edges of positive yaw seen through
// orientation O, form a directed cycle. *status gets 0x80000004 when the
// search arrays cannot be made.
bool directedCycle(tav_Panorama4Engine2* e, const tav_Mvec8Real& O, uint32_t* status) {
  const int32_t N = e->sensorBlocks.size, R = e->pairs.size;
  int32_t* from = allocArray<int32_t>(e->arena, R);
  int32_t* to = allocArray<int32_t>(e->arena, R);
  int32_t* dist = allocArray<int32_t>(e->arena, N);
  int32_t* done = allocArray<int32_t>(e->arena, N);
  bool cycle = false;
  if (!from || !to || !dist || !done) {
    *status |= TAV_E_NO_MEMORY;
  } else {
    for (int32_t r = 0; r < R; ++r) {
      const tav_Panorama4E2Pair* p = at<tav_Panorama4E2Pair>(&e->pairs, r);
      double a, b, c;
      anglesOf(e, mult(p->motion, O), &a, &b, &c);
      from[r] = a > 0 ? p->first : p->second;
      to[r] = a > 0 ? p->second : p->first;
      if (std::fabs(a) < 0.1) from[r] = to[r] = -1;
    }
    for (int32_t s = 0; s < N && !cycle; ++s) {
      for (int32_t k = 0; k < N; ++k) {
        dist[k] = kUnreached;
        done[k] = 0;
      }
      dist[s] = 0;
      int32_t node = s;
      for (int32_t picked = 0; node >= 0;) {
        done[node] = 1;
        for (int32_t r = 0; r < R; ++r) {
          if (from[r] != node || to[r] < 0 || to[r] >= N) continue;
          if (dist[node] + 1 < dist[to[r]]) dist[to[r]] = dist[node] + 1;
        }
        // The start counts as unreached once expanded: a path back to it
        // gives it a finite distance again.
        if (node == s) dist[s] = kUnreached;
        if (++picked >= N) break;
        node = -1;
        for (int32_t k = 0; k < N; ++k)
          if (!done[k] && dist[k] < kUnreached && (node < 0 || dist[k] < dist[node])) node = k;
        if (node < 0 && dist[s] < kUnreached) break;
      }
      cycle = dist[s] < kUnreached;
    }
  }
  freeBlock(e->arena, from);
  freeBlock(e->arena, to);
  freeBlock(e->arena, dist);
  freeBlock(e->arena, done);
  return cycle;
}

// The angle of view that minimises the residual of the joint solve: a
// bracket around a0, then a golden-section search inside it. The residual of
// a coarse solve is not always unimodal (sparse scenes), so the answer is the
// lowest-cost angle of every one tried: the section's last pair when it
// converged on the minimum, otherwise the better angle it passed on the way
// (often the bracket's centre).
double searchAov(tav_Panorama4Engine2* e, const int32_t* flags, double a0, uint32_t* status) {
  double best = a0, bestCost = 0;
  bool tried = false;
  auto c = [&](double x) {
    double cost = 0;
    *status |= tav_Panorama4Engine2_refine(e, &cost, flags, x, a0);
    if (!tried || cost < bestCost) {
      best = x;
      bestCost = cost;
      tried = true;
    }
    return cost;
  };
  double mid = a0, lo = a0 - 5, hi = a0 + 5;
  double cmid = c(mid);
  bool down = false;
  for (double clo = c(lo); clo < cmid && lo >= a0 - 30; clo = c(lo)) {
    hi = mid;
    mid = lo;
    cmid = clo;
    lo -= 5;
    down = true;
  }
  if (!down) {
    for (double chi = c(hi); chi < cmid && hi <= a0 + 6; chi = c(hi)) {
      lo = mid;
      mid = hi;
      cmid = chi;
      hi += 5;
    }
  }
  const double g = (3.0 + std::sqrt(5.0)) / 2.0;
  double x1 = lo + (hi - lo) / g, x2 = hi - (hi - lo) / g;
  double c1 = c(x1), c2 = c(x2);
  for (int32_t round = 0; round < 20; ++round) {
    const double d = x2 - x1;
    if (d < 0.001) break;
    if (c2 > c1) {
      hi = x2;
      x2 = x1;
      c2 = c1;
      x1 = lo + d;
      c1 = c(x1);
    } else {
      lo = x1;
      x1 = x2;
      c1 = c2;
      x2 = hi - d;
      c2 = c(x2);
    }
  }
  const double last = c1 < c2 ? x1 : x2;
  return std::fmin(c1, c2) <= bestCost ? last : best;
}

// One joint solve over n keyframes; the refined motions become its outputs.
uint32_t solveAll(tav_Panorama4Engine2* e, const int32_t* flags, int32_t n, int32_t flip, double A, double a0) {
  tav_MILsm model;
  tav_construct_MILsm(&model, e->arena);
  uint32_t st = tav_MILsm_init(&model, 4, n);
  if (!tav_failed(st)) {
    st |= tav_MILsm_setCameraParam(&model, e->width, e->height, A);
    st |= tav_Panorama4Engine2_addPairConstraints(e, &model, flags, nullptr, 1, n, flip, A, a0);
    st |= tav_MILsm_solve(&model);
    e->solvedAov = A;
    tav_ArrayList_clear(&e->prior);
    tav_ArrayList_clear(&e->refined);
    for (int32_t i = 0; i < n; ++i) {
      tav_Mvec8Real m;
      tav_MILsm_outputMvecReal(&model, &m, i);
      st |= tav_ArrayList_add(&e->prior, &m);
      st |= tav_ArrayList_add(&e->refined, &m);
    }
  }
  tav_destruct_MILsm(&model);
  return st;
}

// Solves the 3 x 3 system m (its right-hand side in the fourth column, m
// worked over) into x by Gaussian elimination with partial pivoting; false
// when a pivot is `tiny` or less.
bool solve3(double m[3][4], double tiny, double* x) {
  for (int32_t p = 0; p < 3; ++p) {
    int32_t best = p;
    for (int32_t r = p + 1; r < 3; ++r)
      if (std::fabs(m[r][p]) > std::fabs(m[best][p])) best = r;
    if (!(std::fabs(m[best][p]) > tiny)) return false;
    for (int32_t k = 0; k < 4; ++k) std::swap(m[p][k], m[best][k]);
    for (int32_t r = 0; r < 3; ++r) {
      if (r == p) continue;
      const double q = m[r][p] / m[p][p];
      for (int32_t k = p; k < 4; ++k) m[r][k] -= q * m[p][k];
    }
  }
  for (int32_t r = 0; r < 3; ++r) x[r] = m[r][3] / m[r][r];
  return true;
}

// A least-squares fit of differences d over headings y: c0, or
// c0 + c1 cos(y) + c2 sin(y) when the headings go all the way round.
struct Fit {
  double a[3][3] = {}, b[3] = {}, c[3] = {};
  int32_t count = 0;
  void add(double y, double d) {
    const double f[3] = {1, std::cos(y), std::sin(y)};
    for (int32_t r = 0; r < 3; ++r) {
      for (int32_t k = 0; k < 3; ++k) a[r][k] += f[r] * f[k];
      b[r] += f[r] * d;
    }
    ++count;
  }
  void solve(bool turn) {
    c[0] = count > 0 ? b[0] / count : 0;
    c[1] = c[2] = 0;
    if (!turn || count < 6) return;
    // A singular system keeps the mean.
    double m[3][4];
    for (int32_t r = 0; r < 3; ++r) {
      for (int32_t k = 0; k < 3; ++k) m[r][k] = a[r][k];
      m[r][3] = b[r];
    }
    double x[3];
    if (solve3(m, 1e-9 * count, x)) std::memcpy(c, x, sizeof c);
  }
  double at(double y) const { return c[0] + c[1] * std::cos(y) + c[2] * std::sin(y); }
};

// The share of the sensor in each held angle, from the root mean square
// difference (radians) between the sensors' angles and the image placement:
// a sensor that agrees with the pictures to within their own error (about
// 0.07 degrees over low-contrast structure) sets the angles, where the
// pictures alone would leave steps of that size between the shots; one that
// scatters more (noise, a late or stale reading) leaves them to the
// pictures. Partial trust in between.
constexpr double kTrustedScatter = 0.0012;  // radians

double sensorShare(double scatter) {
  constexpr double kTrusted = kTrustedScatter, kDoubted = 0.0018;
  if (scatter <= kTrusted) return 1.0;
  if (scatter >= kDoubted) return 0.0;
  return (kDoubted - scatter) / (kDoubted - kTrusted);
}

// The rotation nearest a sum of rotations M (its columns made orthonormal by
// Gram-Schmidt); false when M is degenerate.
bool orthonormal(const double* M, double* R) {
  double c[3][3];
  for (int32_t k = 0; k < 3; ++k)
    for (int32_t r = 0; r < 3; ++r) c[k][r] = M[3 * r + k];
  auto unit = [](double* v) {
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(n > 0)) return false;
    for (int32_t r = 0; r < 3; ++r) v[r] /= n;
    return true;
  };
  if (!unit(c[0])) return false;
  const double d = c[0][0] * c[1][0] + c[0][1] * c[1][1] + c[0][2] * c[1][2];
  for (int32_t r = 0; r < 3; ++r) c[1][r] -= d * c[0][r];
  if (!unit(c[1])) return false;
  c[2][0] = c[0][1] * c[1][2] - c[0][2] * c[1][1];
  c[2][1] = c[0][2] * c[1][0] - c[0][0] * c[1][2];
  c[2][2] = c[0][0] * c[1][1] - c[0][1] * c[1][0];
  for (int32_t k = 0; k < 3; ++k)
    for (int32_t r = 0; r < 3; ++r) R[3 * r + k] = c[k][r];
  return true;
}

// The mean of the rotations that keyframe i's gathered readings place it at;
// false when none were gathered.
bool gatheredReading(const tav_Panorama4Engine2* e, int32_t i, double* R) {
  const tav_Panorama4E2SensorBlock* b = at<tav_Panorama4E2SensorBlock>(&e->sensorBlocks, i);
  return b->readingCount > 0 && orthonormal(b->readingSum, R);
}

// The gathered readings of keyframes 1 to n - 1 stand on the first reading
// (the motions are relative to it), whose error they all share as one
// rotation on the right, R = P E, where the placement P does not have it.
// E is their weighted mean of transpose(P) R, and the readings' mean count
// per keyframe is the result (0: none gathered). Each keyframe weighs by the
// inverse of its difference's variance: the noise of a mean of the mean count
// of readings, and the pictures' placement, which strays from keyframe 0
// link by link by about the pictures' own error a link (over low-contrast
// structure the chain's pitch and roll drift steadily, 0.3 degrees over
// five links of the pitched water). The plain mean took part of that drift
// for the first reading's error and turned every held roll by it (0.1 and
// 0.3 degrees of noise over the pitched water: 34.6 and 34.0 dB against 37.3
// with the exact log). Where the readings' noise outweighs that stray (a
// degree of noise), the weights come out nearly even.
double alignGathered(const tav_Panorama4Engine2* e, const tav_Mvec8Real* placed, int32_t n, double A, double* E) {
  int32_t count = 0, keyframes = 0;
  for (int32_t i = 1; i < n; ++i) {
    double G[9];
    if (!gatheredReading(e, i, G)) continue;
    count += at<tav_Panorama4E2SensorBlock>(&e->sensorBlocks, i)->readingCount;
    ++keyframes;
  }
  if (keyframes == 0) return 0;
  const double mean = static_cast<double>(count) / keyframes;
  const double noise = std::fmax(e->readingNoise, 0.0) / mean;
  double sum[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  keyframes = 0;
  for (int32_t i = 1; i < n; ++i) {
    double G[9];
    if (!gatheredReading(e, i, G)) continue;
    ++keyframes;
    const tav_Mvec8Real P = Rx(e, placed[i], A);
    const double w = 1.0 / (static_cast<double>(i) * i * kTrustedScatter * kTrustedScatter + noise);
    for (int32_t r = 0; r < 3; ++r)
      for (int32_t c = 0; c < 3; ++c)
        for (int32_t k = 0; k < 3; ++k) sum[3 * r + c] += w * P.m[3 * k + r] * G[3 * k + c];
  }
  if (keyframes == 0 || !orthonormal(sum, E)) return 0;
  return mean;
}

// Turns the placed keyframes (motions at angle of view A before the
// levelling, sensor records at a0) as one body so that their up direction is the mean
// of the sensors' up directions, each seen through its keyframe's placement.
// Repeated readings (where the camera was a frame or more before) take no
// part, nor, in the second mean, readings whose up direction lies more than
// 0.1 radians from the first.
void levelPlaced(tav_Panorama4Engine2* e, tav_Mvec8Real* placed, int32_t n, double A, double a0) {
  const tav_Mvec8Real levB = Lev(e, A), invLevB = inverse(levB);
  const double* et = e->sensorTilt;
  const double tilt = std::sqrt(et[0] * et[0] + et[1] * et[1] + et[2] * et[2]);
  const bool tilted = tilt > 0;
  double untilt[9];
  if (tilted) {
    const double u[3] = {et[0] / tilt, et[1] / tilt, et[2] / tilt};
    axisRotation(u, -tilt, untilt);
  }
  double g[3] = {0, 0, 0};
  for (int32_t pass = 0; pass < 2; ++pass) {
    double sum[3] = {0, 0, 0};
    for (int32_t i = 0; i < n; ++i) {
      double read[9];
      const bool gathered = gatheredReading(e, i, read);
      if (i > 0 && !levels(e, i) && !gathered) continue;
      const tav_Mvec8Real Q = Rx(e, mult(placed[i], levB), A);
      const tav_Mvec8Real S =
          Rx(e, mult(Hx(e, gathered ? read : Rx(e, sensorMotion(e, i), a0).m, A), levB), A);
      // v := transpose(Q) x (S's up column), the up column turned back by
      // the sensor's tilt against the camera where one was found.
      double up[3] = {S.m[1], S.m[4], S.m[7]}, v[3];
      if (tilted) {
        const double u[3] = {up[0], up[1], up[2]};
        for (int32_t r = 0; r < 3; ++r) up[r] = untilt[3 * r] * u[0] + untilt[3 * r + 1] * u[1] + untilt[3 * r + 2] * u[2];
      }
      for (int32_t r = 0; r < 3; ++r) v[r] = Q.m[0 * 3 + r] * up[0] + Q.m[1 * 3 + r] * up[1] + Q.m[2 * 3 + r] * up[2];
      if (pass == 1) {
        const double dx = v[0] - g[0], dy = v[1] - g[1], dz = v[2] - g[2];
        if (dx * dx + dy * dy + dz * dz > 0.01) continue;
      }
      for (int32_t r = 0; r < 3; ++r) sum[r] += v[r];
    }
    const double len = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    if (!(len > 0)) return;
    for (int32_t r = 0; r < 3; ++r) g[r] = sum[r] / len;
  }
  // The smallest rotation that carries up (0, 1, 0) onto g: about the axis
  // up x g = (g2, 0, -g0), by the angle whose cosine is g1.
  const double x = g[2], z = -g[0], s = std::sqrt(x * x + z * z), c = g[1];
  if (!(s > 1e-12)) return;
  const double kx = x / s, kz = z / s, t = 1 - c;
  const double G[9] = {c + kx * kx * t, -kz * s,  kx * kz * t,
                       kz * s,          c,        -kx * s,
                       kx * kz * t,     kx * s,   c + kz * kz * t};
  const tav_Mvec8Real HG = Hx(e, G, A);
  for (int32_t i = 0; i < n; ++i) placed[i] = mult(mult(mult(placed[i], levB), HG), invLevB);
}

// The sensor motions of the keyframes as the final solve compares them with
// the pictures. A sensor whose frame is tilted against the camera's (its
// gravity off by an angle that turns with the device) measures every turn
// about an axis tilted the same way: its motion of keyframe i is E M E^T for
// the camera's motion M, off from M by the rotation vector (I - M) t, which
// grows with the heading in pitch and roll while the heading stays right.
// Where the differences between the sensor and the pictures' placement follow
// that form for one tilt t far beyond their scatter, the tilt is taken out of
// the sensor's motions and kept for the level (levelPlaced turns the
// sensors' up back by it), so that it neither steps the shots against each
// other nor tilts the horizon; otherwise they are the sensor's own. (Exact,
// noisy, late and slow logs fit such a tilt of at most 0.36 degrees with an
// F of at most 101; 0.5 degrees of pitch and roll error fit 0.58 to 0.68
// degrees with an F of 218 to 1633.)
// Whether there is a tilt is told by the fit against the placement; its
// value, where enough records tell, by the records themselves
// (matchedTilt).
constexpr double kTiltSignificance = 150.0;  // the fit's explained square against its residual's, per degree of freedom
constexpr double kTiltLeast = 0.007;         // radians (0.4 degrees): a smaller tilt is left in

// The sensor's tilt t against the camera as the image matches show it one
// by one: each measured record of keyframes f and s (both with readings of
// their own) relates the sensor's motion S between them to the pictures' M
// by rotation vector(S M^T) = (I - M) t, the part along M's axis left out.
// The placement spreads a bad match over all its neighbours (over the
// pitched water one record 0.4 degrees off in roll put 0.2 degrees of roll
// drift into it, and the fit against the placement took the tilt 0.2 degrees
// short: 33.9 dB against 37.3 with the exact log, 35.7 with the records');
// here a record whose residual stands out from the others' is left out and
// the rest fitted again. False when fewer than three records remain. A
// prediction recorded for want of a match tells nothing of the tilt.
constexpr double kTiltOutlier = 2.5;  // a record's residual against the records' median

bool matchedTilt(tav_Panorama4Engine2* e, const tav_Mvec8Real* sensors, int32_t n, double A, double a0, double* t) {
  const int32_t R = e->pairs.size;
  if (R > INT32_MAX / 12) return false;
  double* rows = allocArray<double>(e->arena, 12 * R);  // F (9) and d (3) per record
  double* residual = allocArray<double>(e->arena, R);
  double* sorted = allocArray<double>(e->arena, R);
  int32_t count = 0;
  if (rows && residual && sorted) {
    for (int32_t r = 0; r < R; ++r) {
      const tav_Panorama4E2Pair* p = at<tav_Panorama4E2Pair>(&e->pairs, r);
      if (p->kind != TAV_P4E2_PAIR_MEASURED || p->predicted || p->first < 0 || p->first >= n || p->second < 0 ||
          p->second >= n || p->first == p->second || !levels(e, p->first) || !levels(e, p->second))
        continue;
      const tav_Mvec8Real M = Rx(e, p->motion, A);
      const tav_Mvec8Real S = Rx(e, mult(sensors[p->second], inverse(sensors[p->first])), a0);
      double D[9], d[3], u[3];
      for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j)
          D[3 * i + j] = S.m[3 * i] * M.m[3 * j] + S.m[3 * i + 1] * M.m[3 * j + 1] + S.m[3 * i + 2] * M.m[3 * j + 2];
      rotationVector(D, turnAngle(D), d);
      const double q = turnAngle(M.m);
      if (!(q > 1e-6)) continue;
      rotationVector(M.m, q, u);
      const double h = (d[0] * u[0] + d[1] * u[1] + d[2] * u[2]) / (q * q);
      double* row = rows + 12 * count;
      for (int32_t k = 0; k < 3; ++k) row[9 + k] = d[k] - h * u[k];
      for (int32_t k = 0; k < 9; ++k) row[k] = (k % 4 == 0 ? 1.0 : 0.0) - M.m[k];
      residual[count++] = 0;
    }
  }
  bool ok = count >= 3;
  for (int32_t pass = 0; ok && pass < 2; ++pass) {
    double N[9] = {}, b[3] = {};
    int32_t used = 0;
    for (int32_t r = 0; r < count; ++r) {
      if (residual[r] < 0) continue;
      const double* F = rows + 12 * r;
      const double* d = F + 9;
      for (int32_t i = 0; i < 3; ++i) {
        for (int32_t j = 0; j < 3; ++j) N[3 * i + j] += F[i] * F[j] + F[3 + i] * F[3 + j] + F[6 + i] * F[6 + j];
        b[i] += F[i] * d[0] + F[3 + i] * d[1] + F[6 + i] * d[2];
      }
      ++used;
    }
    // The part of t along the turns' axis (the vertical) changes nothing: a
    // small ridge holds it at 0.
    const double ridge = 1e-3 * (N[0] + N[4] + N[8]);
    double m[3][4];
    for (int32_t i = 0; i < 3; ++i) {
      for (int32_t j = 0; j < 3; ++j) m[i][j] = N[3 * i + j] + (i == j ? ridge : 0.0);
      m[i][3] = b[i];
    }
    ok = used >= 3 && solve3(m, 1e-15, t);
    if (!ok || pass == 1) break;
    int32_t k = 0;
    for (int32_t r = 0; r < count; ++r) {
      const double* F = rows + 12 * r;
      double s2 = 0;
      for (int32_t i = 0; i < 3; ++i) {
        const double x = F[9 + i] - (F[3 * i] * t[0] + F[3 * i + 1] * t[1] + F[3 * i + 2] * t[2]);
        s2 += x * x;
      }
      residual[r] = std::sqrt(s2);
      sorted[k++] = residual[r];
    }
    std::sort(sorted, sorted + k);
    const double median = k % 2 ? sorted[k / 2] : 0.5 * (sorted[k / 2 - 1] + sorted[k / 2]);
    for (int32_t r = 0; r < count; ++r)
      if (residual[r] > kTiltOutlier * median) residual[r] = -1;
  }
  freeBlock(e->arena, rows);
  freeBlock(e->arena, residual);
  freeBlock(e->arena, sorted);
  return ok;
}

void tiltFree(tav_Panorama4Engine2* e, const tav_Mvec8Real* placed, int32_t n, double A, double a0,
              tav_Mvec8Real* sensors) {
  for (int32_t i = 0; i < n; ++i) sensors[i] = sensorMotion(e, i);
  // Normal equations of the tilt over the keyframes' horizontal differences.
  double N[9] = {}, b[3] = {}, dd = 0;
  int32_t rows = 0;
  const tav_Mvec8Real P0 = Rx(e, placed[0], A);
  for (int32_t i = 1; i < n; ++i) {
    if (!levels(e, i)) continue;
    const tav_Mvec8Real S = Rx(e, sensors[i], a0);
    const tav_Mvec8Real M = Rx(e, mult(placed[i], inverse(P0)), A);
    double D[9], d[3];
    for (int32_t r = 0; r < 3; ++r)
      for (int32_t c = 0; c < 3; ++c)
        D[3 * r + c] = S.m[3 * r] * M.m[3 * c] + S.m[3 * r + 1] * M.m[3 * c + 1] + S.m[3 * r + 2] * M.m[3 * c + 2];
    rotationVector(D, turnAngle(D), d);
    // The vertical in keyframe i's camera: the heading's part of the
    // difference is no tilt.
    double g[3];
    for (int32_t r = 0; r < 3; ++r)
      g[r] = S.m[3 * r] * e->levelling[1] + S.m[3 * r + 1] * e->levelling[4] + S.m[3 * r + 2] * e->levelling[7];
    const double gn = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
    if (!(gn > 0)) continue;
    const double h = (d[0] * g[0] + d[1] * g[1] + d[2] * g[2]) / (gn * gn);
    for (int32_t r = 0; r < 3; ++r) d[r] -= h * g[r];
    double F[9];  // I - M
    for (int32_t k = 0; k < 9; ++k) F[k] = (k % 4 == 0 ? 1.0 : 0.0) - M.m[k];
    for (int32_t r = 0; r < 3; ++r) {
      for (int32_t c = 0; c < 3; ++c) N[3 * r + c] += F[r] * F[c] + F[3 + r] * F[3 + c] + F[6 + r] * F[6 + c];
      b[r] += F[r] * d[0] + F[3 + r] * d[1] + F[6 + r] * d[2];
      dd += d[r] * d[r];
    }
    rows += 2;
  }
  if (rows < 6) return;
  // The vertical part of the tilt changes nothing: a small ridge holds it
  // at 0.
  const double ridge = 1e-3 * (N[0] + N[4] + N[8]);
  double m[3][4];
  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t c = 0; c < 3; ++c) m[r][c] = N[3 * r + c] + (r == c ? ridge : 0.0);
    m[r][3] = b[r];
  }
  double t[3];
  if (!solve3(m, 1e-15, t)) return;
  // Explained and residual squares: eps^T N eps = eps^T b at the solution.
  const double explained = t[0] * b[0] + t[1] * b[1] + t[2] * b[2];
  const double residual = std::fmax(dd - explained, 1e-18);
  const double size = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
  const double f = (explained / 2) / (residual / (rows - 2));
  if (!(f > kTiltSignificance) || !(size > kTiltLeast)) return;
  double matched[3];
  if (matchedTilt(e, sensors, n, A, a0, matched)) std::memcpy(t, matched, sizeof t);
  std::memcpy(e->sensorTilt, t, sizeof t);
  for (int32_t i = 1; i < n; ++i) {
    const tav_Mvec8Real M = Rx(e, mult(placed[i], inverse(P0)), A);
    double v[3];
    for (int32_t r = 0; r < 3; ++r) v[r] = -(t[r] - (M.m[3 * r] * t[0] + M.m[3 * r + 1] * t[1] + M.m[3 * r + 2] * t[2]));
    const double a = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(a > 1e-15)) continue;
    const double u[3] = {v[0] / a, v[1] / a, v[2] / a};
    double T[9];
    axisRotation(u, a, T);
    sensors[i] = mult(Hx(e, T, a0), sensors[i]);
  }
}

// Priors for the joint solve, which holds each keyframe's pitch (or, away
// from the horizon, its roll) at its starting value. Starting from each
// keyframe's own reading, every reading's noise, lag or staleness would move
// its shot against its neighbours. So the pair constraints are first solved
// with no angle held, which places the shots relative to each other by the
// image matches (keyframe 0 keeps the levelled sensor pose). A held roll is
// then that solution's shifted by the sensors' difference fitted over all the
// keyframes that hold it (the pictures place a pitched shot's roll less well
// than its pitch); a held pitch is the solution's own, as the sensors' mean
// pitch difference is mostly keyframe 0's reading error, which would step
// every later shot against the first (1 degree of noise: 25.0 dB over the
// level Path sweep, 31.0 without the shift), and which the level takes out
// instead. Over a full turn both follow the fit over the heading. Either
// becomes the sensor's own where the sensor agrees with the pictures to
// within their own error (an exact log over low-contrast structure places
// the shots better than the pictures do), never a repeated reading's. The
// level itself is set afterwards from the sensors' gravity over all
// keyframes (levelPlaced).
uint32_t imagePriors(tav_Panorama4Engine2* e, const int32_t* flags, int32_t n, double A, double a0) {
  tav_MILsm model;
  tav_construct_MILsm(&model, e->arena);
  uint32_t st = tav_MILsm_init(&model, 4, n);
  tav_MILsm8R* rm = rotationModel(&model);
  tav_Mvec8Real* placed = allocArray<tav_Mvec8Real>(e->arena, n);
  tav_Mvec8Real* sensors = allocArray<tav_Mvec8Real>(e->arena, n);
  if (!placed || !sensors) st |= TAV_E_NO_MEMORY;
  if (!tav_failed(st) && rm) {
    st |= tav_MILsm_setCameraParam(&model, e->width, e->height, A);
    st |= tav_Panorama4Engine2_addPairConstraints(e, &model, flags, nullptr, 1, n, 0, A, a0);
    // The angles the solve would hold, then none held.
    uint8_t* held = allocArray<uint8_t>(e->arena, 3 * n);
    if (!held) st |= TAV_E_NO_MEMORY;
    if (held) {
      std::memcpy(held, rm->fixedAngles, (size_t)(3 * n));
      std::memset(rm->fixedAngles, 0, (size_t)(3 * n));
      st |= tav_MILsm_solve(&model);
      for (int32_t i = 0; i < n; ++i) tav_MILsm_outputMvecReal(&model, &placed[i], i);
      tiltFree(e, placed, n, A, a0, sensors);
      const tav_Mvec8Real levB = Lev(e, a0), invLevB = inverse(levB);
      const bool turn = e->fullTurn != 0;
      // The sensors' difference per held angle: its mean, and over a full
      // turn also the part that follows the heading (a tilt of the whole
      // turn, which the pictures' drift around it leaves), fitted as
      // c0 + c1 cos(yaw) + c2 sin(yaw). The scatter about the fit (fresh
      // readings only) sets the sensor's share.
      double sq = 0, sqRoll = 0;
      int32_t count = 0, countRoll = 0;
      // A held roll is the gathered readings' where a noisy sensor gave them
      // (the records keep the roll that the pictures' steps carried, and
      // the pictures place a pitched shot's roll least well: 0.3 degrees of
      // noise over the pitched Path sweep 30.8 -> 34.5 dB, 1 degree 31.0 ->
      // 34.7); a held pitch stays the records' (the gathered pitches gave
      // 34.9 against 39.7 dB over the level water at 0.1 degrees).
      double E[9];
      const double gathered = alignGathered(e, placed, n, A, E);
      auto sensorAngles = [&](int32_t i, double* as, double* bs, double* cs) {
        anglesOf(e, mult(Hx(e, Rx(e, sensors[i], a0).m, A), levB), as, bs, cs);
        double G[9], R[9], a, b;
        if (gathered <= 0 || !gatheredReading(e, i, G)) return;
        for (int32_t r = 0; r < 3; ++r)
          for (int32_t c = 0; c < 3; ++c) {
            R[3 * r + c] = 0;
            for (int32_t k = 0; k < 3; ++k) R[3 * r + c] += G[3 * r + k] * E[3 * c + k];  // G transpose(E)
          }
        anglesOf(e, mult(Hx(e, R, A), levB), &a, &b, cs);
      };
      Fit fit[3];
      for (int32_t pass = 0; pass < 2; ++pass) {
        for (int32_t i = 1; i < n; ++i) {
          double as, bs, cs, af, bf, cf;
          sensorAngles(i, &as, &bs, &cs);
          anglesOf(e, mult(placed[i], levB), &af, &bf, &cf);
          const double d[3] = {0, bs - bf, cs - cf};
          for (int32_t k = 1; k < 3; ++k) {
            if (!held[3 * i + k] || !(std::fabs(d[k]) < 0.1)) continue;
            if (pass == 1 && !levels(e, i)) continue;
            if (pass == 0) {
              fit[k].add(af, d[k]);
            } else {
              const double r = d[k] - fit[k].at(af);
              (k == 2 && gathered > 0 ? sqRoll : sq) += r * r;
              ++(k == 2 && gathered > 0 ? countRoll : count);
            }
          }
        }
        if (pass == 0)
          for (Fit& f : fit) f.solve(turn);
      }
      // Where the readings' own noise was measured, the sensor and the
      // pictures are weighed by their variances: the scatter about the fit
      // is both together, so the pictures' part is what the sensor's noise
      // leaves of it. An exact log (or a late one, compared at its lag) is
      // then trusted however the matches over low-contrast structure
      // scatter, and a noisy one only as far as it beats the pictures.
      double share = sensorShare(count > 0 ? std::sqrt(sq / count) : 1.0);
      if (count > 0 && e->sensorNoise >= 0) {
        const double pictures = std::fmax(sq / count - e->sensorNoise, kTrustedScatter * kTrustedScatter);
        share = pictures / (pictures + e->sensorNoise);
      }
      // The gathered rolls likewise, each a mean of that many readings.
      double shareRoll = share;
      if (countRoll > 0 && e->readingNoise >= 0) {
        const double noise = e->readingNoise / gathered;
        const double pictures = std::fmax(sqRoll / countRoll - noise, kTrustedScatter * kTrustedScatter);
        shareRoll = pictures / (pictures + noise);
      }
      tav_ArrayList_clear(&e->prior);
      for (int32_t i = 0; i < n; ++i) {
        if (i == 0) {
          st |= tav_ArrayList_add(&e->prior, &placed[0]);
          continue;
        }
        double a, b, c, as, bs, cs;
        anglesOf(e, mult(placed[i], levB), &a, &b, &c);
        sensorAngles(i, &as, &bs, &cs);
        auto heldAngle = [&](int32_t k, double v, double s) {
          if (!held[3 * i + k]) return v;
          const double fitted = turn || k == 2 ? v + fit[k].at(a) : v;
          const double w = k == 2 ? shareRoll : share;
          return std::fabs(s - v) < 0.1 && levels(e, i) ? fitted + w * (s - fitted) : fitted;
        };
        const tav_Mvec8Real m =
            mult(angleMotion(e->width, e->height, 0, a, heldAngle(1, b, bs), heldAngle(2, c, cs), A), invLevB);
        st |= tav_ArrayList_add(&e->prior, &m);
      }
      e->solvedAov = A;
      freeBlock(e->arena, held);
    }
  }
  freeBlock(e->arena, placed);
  freeBlock(e->arena, sensors);
  tav_destruct_MILsm(&model);
  return st;
}

}  // namespace

uint32_t tav_Panorama4Engine2_end(tav_Panorama4Engine2* e) {
  if (!e) return TAV_E_INVALID_ARG;
  uint32_t st = tav_Panorama4Engine2_stop(e);
  if (tav_failed(padStores(e))) return st | TAV_E_NO_MEMORY;
  const double a0 = e->aov;
  const int32_t n = keyframes(e);
  const int32_t w = e->width, h = e->height;

  tav_ArrayList_clear(&e->pitches);
  for (int32_t i = 0; i < n; ++i) {
    double a, b, c;
    anglesOf(e, mult(sensorMotion(e, i), Lev(e, e->aov)), &a, &b, &c);
    st |= tav_ArrayList_add(&e->pitches, &b);
  }
  if (n > 3) st |= closeLoops(e, n);
  if (n < 3) return st;
  st |= chainRecords(e, n);

  int32_t* flags = allocArray<int32_t>(e->arena, n);
  if (!flags) return st | TAV_E_NO_MEMORY;
  for (int32_t k = 0; k < n; ++k) flags[k] = 0;
  flags[0] = 1;
  for (;;) {
    int32_t k = 0;
    while (k < n && flags[k] != 1) ++k;
    if (k == n) break;
    for (int32_t r = 0; r < e->pairs.size; ++r) {
      const tav_Panorama4E2Pair* p = at<tav_Panorama4E2Pair>(&e->pairs, r);
      if (p->first == k && p->second >= 0 && p->second < n && flags[p->second] < 1) flags[p->second] = 1;
      if (p->second == k && p->first >= 0 && p->first < n && flags[p->first] < 1) flags[p->first] = 1;
    }
    flags[k] = 2;
  }

  double A = a0;
  e->fullTurn = 0;
  if (e->pairs.size > 0) {
    tav_Mvec8Real O;
    identity(&O);
    uint32_t search = TAV_OK;
    bool turn = directedCycle(e, O, &search);
    if (!turn && !tav_failed(search)) turn = directedCycle(e, angleMotion(w, h, 0, 0, 0, kPi / 2, e->aov), &search);
    st |= search;
    if (turn) {
      A = searchAov(e, flags, a0, &st);
      e->fullTurn = 1;
    } else if (e->aovCount <= 0) {
      // Without samples the camera's own angle of view stands, as without
      // any pair: a sensor the pictures never beat (an exact one) gives no
      // sample, nor one whose drift was taken off.
      A = a0;
    } else {
      A = e->aovSum / e->aovCount;
      if (A < 50.0) A = 50.0;
      if (A > 85.0) A = 85.0;
    }
  }

  e->aov = A;
  st |= imagePriors(e, flags, n, A, a0);
  st |= solveAll(e, flags, n, 0, A, a0);
  const double* L = e->levelling;
  __android_log_print(kLog, kTag, "(%8.3lf,%8.3lf,%8.3lf), (%8.3lf,%8.3lf,%8.3lf), (%8.3lf,%8.3lf,%8.3lf)\n", L[0], L[1],
                      L[2], L[3], L[4], L[5], L[6], L[7], L[8]);
  tav_Panorama4EngineParam* p = e->param;
  if (p && p->scene == 0) {
    double sum = 0;
    for (int32_t i = 0; i < n; ++i) {
      double a1, b1, c1, a2, b2, c2;
      anglesOf(e, mult(*at<tav_Mvec8Real>(&e->refined, i), Lev(e, A)), &a1, &b1, &c1);
      anglesOf(e, mult(sensorMotion(e, i), Lev(e, A)), &a2, &b2, &c2);
      __android_log_print(kLog, kTag, "%4d : (%8.3lf,%8.3lf,%8.3lf) <= (%8.3lf,%8.3lf,%8.3lf)\n", i, a1, b1, c1, a2,
                          b2, c2);
      const double d = std::fabs(b1 - b2);
      const bool pole = std::fabs(b1 - kPi / 2) < 0.1 || std::fabs(b1 + kPi / 2) < 0.1;
      sum += d < 0.1 && pole ? d : d + std::fabs(c1 - c2);
    }
    const double m = sum / n;
    if (m > 0.1) __android_log_print(kLog, kTag, "checking value .... %lf\n", m);
    if (m > 0.5) {
      p->scene = 1;
      tav_ArrayList_clear(&e->prior);
      st |= solveAll(e, flags, n, 1, A, a0);
      p->scene = 0;
    }
  }
  // The level from every keyframe's gravity reading instead of the first
  // frame's alone (one noisy reading tilted the whole panorama).
  if (e->refined.size == n)
    levelPlaced(e, static_cast<tav_Mvec8Real*>(e->refined.data), n, A, a0);
  if (p) p->angleOfView = A;
  tav_Heap2_free(e->arena, flags);
  return st;
}

uint32_t tav_Panorama4Engine2_refine(tav_Panorama4Engine2* e, double* cost, const int32_t* flags, double A,
                                     double B) {
  if (!e || !cost || !flags) return TAV_E_INVALID_ARG;
  const int32_t n = keyframes(e);
  tav_MILsm model;
  tav_construct_MILsm(&model, e->arena);
  uint32_t st = tav_MILsm_init(&model, 4, n);
  if (tav_MILsm8R* r = rotationModel(&model)) r->stepLimit = 0.001;
  if (!tav_failed(st)) {
    tav_MILsm_setCameraParam(&model, e->width, e->height, A);
    st |= tav_Panorama4Engine2_addPairConstraints(e, &model, flags, nullptr, 0, n, 0, A, B);
    tav_MILsm_solve(&model);
    st |= tav_Panorama4Engine2_addPairConstraints(e, &model, flags, cost, 0, n, 0, A, B);
    e->solvedAov = A;
    tav_ArrayList_clear(&e->prior);
    for (int32_t i = 0; i < n; ++i) {
      tav_Mvec8Real m;
      tav_MILsm_outputMvecReal(&model, &m, i);
      st |= tav_ArrayList_add(&e->prior, &m);
    }
  }
  tav_destruct_MILsm(&model);
  return st;
}

uint32_t tav_Panorama4Engine2_addPairConstraints(tav_Panorama4Engine2* e, tav_MILsm* model, const int32_t* flags,
                                                 double* cost, int32_t normalise, int32_t n, int32_t flip, double A,
                                                 double B) {
  if (!e || !model || !flags) return TAV_E_INVALID_ARG;
  tav_MILsm8R* rm = rotationModel(model);
  if (!rm || n > model->imageNum || n > e->sensorBlocks.size) return TAV_E_INVALID_ARG;
  rm->baseRelative = 1;
  tav_Mvec8Real* sol = nullptr;
  if (cost) {
    *cost = 0;
    sol = allocArray<tav_Mvec8Real>(e->arena, n);
    if (!sol) return TAV_E_NO_MEMORY;
    for (int32_t i = 0; i < n; ++i) tav_MILsm_outputMvecReal(model, &sol[i], i);
  }
  const int32_t scene = e->param ? e->param->scene : 0;
  const bool priors = e->prior.size >= n;
  const tav_Mvec8Real levB = Lev(e, B);
  auto constraint = [&](int32_t i, int32_t j, const tav_Mvec8Real& M, double weight) {
    if (!cost) {
      tav_Panorama4Engine2_addGridConstraints(e, model, i, j, &M, weight);
    } else {
      tav_Mvec8Real D;
      multInv(&D, &sol[j], &sol[i]);
      *cost += tav_Panorama4Engine2_frameDistance(e, &M, &D, weight);
    }
  };
  for (int32_t i = 0; i < n; ++i) {
    tav_Mvec8Real Ai = sensorMotion(e, i);
    if (priors) Ai = Hx(e, Rx(e, *at<tav_Mvec8Real>(&e->prior, i), e->solvedAov).m, A);
    Ai = mult(Ai, levB);
    if (!cost) tav_MILsm_setInitialMvecReal(model, &Ai, i);
    double a, b, c;
    anglesOf(e, Ai, &a, &b, &c);
    uint8_t* f = rm->fixedAngles + 3 * i;
    if (i > 0 && std::fabs(b) < 0.1) {
      f[1] = 1;
    } else {
      f[1] = 0;
      if (scene == 1 || b > 0.1) f[2] = 1;
    }
    if (flip) {
      f[0] = !f[0];
      f[1] = !f[1];
      f[2] = 0;
    }
    const tav_Mvec8Real invAi = inverse(Ai);
    for (int32_t j = i + 1; j < n; ++j) {
      tav_Mvec8Real Bij = mult(mult(Hx(e, Rx(e, sensorMotion(e, j), B).m, A), levB), invAi);
      const double o = overlap(Bij, e->width, e->height);
      if (flags[i] == 0 && o > 0.1) constraint(i, j, Bij, tav_Panorama4Engine2_pairWeight(e, i, j, 2, 0, 0, 0));
      if (normalise && o > 0.01) tav_Mvec8Real_normalize(&Bij, &Bij);
      if (o < 0.3) continue;
      if (joined(e, i, j)) {
        if (j == i + 1) constraint(i, j, Bij, tav_Panorama4Engine2_pairWeight(e, i, j, 3, 1, 0, 0));
      } else if (j == i + 1) {
        constraint(i, j, Bij, tav_Panorama4Engine2_pairWeight(e, i, j, 3, 1, 0, 0));
        constraint(i, j, Bij, tav_Panorama4Engine2_pairWeight(e, i, j, 1, 1, 0, 0));
      } else {
        constraint(i, j, Bij, tav_Panorama4Engine2_pairWeight(e, i, j, 1, 0, 0, 0));
      }
    }
  }
  int32_t* deg = allocArray<int32_t>(e->arena, n);
  uint32_t st = TAV_OK;
  if (!deg) {
    st = TAV_E_NO_MEMORY;
  } else {
    auto inRange = [n](const tav_Panorama4E2Pair* p) {
      return p->first >= 0 && p->first < n && p->second >= 0 && p->second < n;
    };
    for (int32_t k = 0; k < n; ++k) deg[k] = 0;
    for (int32_t r = 0; r < e->pairs.size; ++r) {
      const tav_Panorama4E2Pair* p = at<tav_Panorama4E2Pair>(&e->pairs, r);
      if (!inRange(p)) continue;
      ++deg[p->first];
      if (p->second != p->first) ++deg[p->second];
    }
    for (int32_t r = 0; r < e->pairs.size; ++r) {
      const tav_Panorama4E2Pair* p = at<tav_Panorama4E2Pair>(&e->pairs, r);
      if (!inRange(p)) continue;
      constraint(p->first, p->second, p->motion,
                 tav_Panorama4Engine2_pairWeight(e, p->first, p->second, 0, 0, p->kind, deg[p->first] * deg[p->second]));
    }
    tav_Heap2_free(e->arena, deg);
  }
  freeBlock(e->arena, sol);
  return st;
}

double tav_Panorama4Engine2_pairWeight(tav_Panorama4Engine2* e, int32_t i, int32_t j, int32_t kind, int32_t flag,
                                       int32_t recordKind, int32_t count) {
  if (!e) return 0;
  const int32_t np = e->pitches.size;
  const double pi = i >= 0 && i < np ? *at<double>(&e->pitches, i) : 0.0;
  const double pj = j >= 0 && j < np ? *at<double>(&e->pitches, j) : 0.0;
  const bool scene = e->param && e->param->scene == 1;
  const double xi = scene ? 2 * std::fabs(pi) / kPi : 2 * pi / kPi;
  const double xj = scene ? 2 * std::fabs(pj) / kPi : 2 * pj / kPi;
  double wi = 1 - xi, wj = 1 - xj;
  if (wi <= 0.001) wi = 0.001;
  if (wj <= 0.001) wj = 0.001;
  const double m = wi > wj ? wi : wj;
  const double base = m * m * m * m * 1000000.0;
  switch (kind) {
    case 0: {
      double w = recordKind == 0 ? base * 10 : (std::abs(i - j) == 1 ? base * 0.1 : base * 0.00001);
      if (count > 0) w /= count;
      return w;
    }
    case 1:
      return flag ? base * 0.1 : base * 0.00001;
    case 2:
      return base;
    case 3:
      return base * 0.00001;
    default:
      return 0;
  }
}

namespace {

// The 5 x 5 sample points around the middle between the frame centre and
// the centre that M carries back.
template <typename F>
void forGrid(const tav_Panorama4Engine2* e, const tav_Mvec8Real* M, F&& f) {
  const double w = e->width, h = e->height;
  double cx = 0, cy = 0;
  const tav_Mvec8Real inv = inverse(*M);
  tav_Mvec8Real_trans2DReal(&inv, &cx, &cy, w / 2, h / 2);
  const double ox = (w / 2 + cx) / 2, oy = (h / 2 + cy) / 2;
  for (double y = -h / 6; y < h / 6 + 0.001; y += h / 13)
    for (double x = -w / 6; x < w / 6 + 0.001; x += w / 13) f(ox + x, oy + y);
}

}  // namespace

uint32_t tav_Panorama4Engine2_addGridConstraints(tav_Panorama4Engine2* e, tav_MILsm* model, int32_t i, int32_t j,
                                                 const tav_Mvec8Real* M, double weight) {
  if (!e || !model || !M) return TAV_E_INVALID_ARG;
  uint32_t st = TAV_OK;
  forGrid(e, M, [&](double px, double py) {
    double qx = 0, qy = 0;
    tav_Mvec8Real_trans2DReal(M, &qx, &qy, px, py);
    st |= tav_MILsm_addReal(model, i, j, px, py, qx, qy, weight);
  });
  return tav_failed(st) ? st : TAV_OK;
}

double tav_Panorama4Engine2_frameDistance(tav_Panorama4Engine2* e, const tav_Mvec8Real* M, const tav_Mvec8Real* D,
                                          double weight) {
  if (!e || !M || !D) return 0;
  double sum = 0;
  forGrid(e, M, [&](double px, double py) {
    double mx = 0, my = 0, dx = 0, dy = 0;
    tav_Mvec8Real_trans2DReal(M, &mx, &my, px, py);
    tav_Mvec8Real_trans2DReal(D, &dx, &dy, px, py);
    sum += (mx - dx) * (mx - dx) + (my - dy) * (my - dy);
  });
  return weight * sum;
}
