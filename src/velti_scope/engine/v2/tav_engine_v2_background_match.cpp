// Background engine of version 2, keyframe matching: each keyframe handed
// over by the foreground engine is matched against the earlier ones it
// overlaps.
#include <cmath>
#include <cstring>

#include "foundation/tav_status.h"
#include "softgyro/tav_softgyro2.h"
#include "softgyro/tav_softgyro_util.h"
#include "velti_scope/engine/v2/tav_engine_v2_internal.h"
#include "velti_scope/projection/tav_panorama4_util.h"

using namespace tav_p4v2;

namespace tav_p4v2 {

tav_Mvec8Real sensorRecord(tav_Panorama4Engine2* e, int32_t k, int32_t slot) {
  lockEngine(e);
  const tav_Mvec8Real r = at<tav_Panorama4E2SensorBlock>(&e->sensorBlocks, k)->record[slot];
  unlockEngine(e);
  return r;
}

void lockEngine(tav_Panorama4Engine2* e) {
  while (!tav_AtomicInt32_compareAndSet(&e->lock, 0, 1)) {
  }
}
void unlockEngine(tav_Panorama4Engine2* e) { tav_AtomicInt32_compareAndSet(&e->lock, 1, 0); }

int32_t mismatch(tav_Panorama4Engine2* e, const tav_Mvec8Real& m) {
  tav_SoftGyro* sg = &e->tracker;
  if (!sg->basePyramid || sg->levelNum < 2 || sg->basePyramid[1].width <= 0 || sg->shrinkRatio < 1) return kUnreached;
  // One level-1 pixel spans two level-0 pixels, each the shrink ratio in
  // frame pixels. (Level 1 is narrower than half of level 0 only because its
  // halving keeps off the edges; the ratio of the widths would measure frame
  // motions 0.6 % too short and so favour motions 0.6 % too long.)
  const double scale = 2.0 * sg->shrinkRatio;
  tav_Mvec8Real w;
  tav_SoftGyroUtil_similarTransform(&w, &m, sg->crop, 1, scale);
  int32_t y = kUnreached;
  if (tav_failed(tav_SoftGyro_calcYDiff(sg, &y, &w, 1, 8, 3))) return kUnreached;
  return y;
}

uint32_t addPair(tav_Panorama4Engine2* e, int32_t first, int32_t second, const tav_Mvec8Real& m, int32_t kind) {
  tav_Panorama4E2Pair r;
  std::memset(&r, 0, sizeof r);
  r.first = first;
  r.second = second;
  r.aov = e->aov;
  r.motion = m;
  r.kind = kind;
  r.overlap = overlap(m, e->width, e->height);
  return tav_ArrayList_add(&e->pairs, &r);
}

uint32_t LinkSearch::run(tav_Panorama4Engine2* e, int32_t start, int32_t range, int32_t limit) {
  size = range;
  parent = allocArray<int32_t>(e->arena, range);
  dist = allocArray<int32_t>(e->arena, range);
  done = allocArray<int32_t>(e->arena, range);
  link = allocArray<tav_Mvec8Real>(e->arena, range);
  if (!parent || !dist || !done || !link) return TAV_E_NO_MEMORY;
  for (int32_t k = 0; k < range; ++k) {
    parent[k] = -1;
    dist[k] = kUnreached;
    done[k] = 0;
    identity(&link[k]);
  }
  if (start < 0 || start >= range) return TAV_E_INVALID_ARG;
  dist[start] = 0;
  int32_t node = start;
  for (int32_t picked = 0; node >= 0;) {
    done[node] = 1;
    for (int32_t r = 0; r < e->pairs.size; ++r) {
      const tav_Panorama4E2Pair* p = at<tav_Panorama4E2Pair>(&e->pairs, r);
      int32_t to = -1;
      tav_Mvec8Real m;
      if (p->first == node) {
        to = p->second;
        m = p->motion;
      } else if (p->second == node) {
        to = p->first;
        m = inverse(p->motion);
      }
      if (to < 0 || to >= range || dist[node] + 1 >= dist[to]) continue;
      dist[to] = dist[node] + 1;
      parent[to] = node;
      link[to] = m;
    }
    if (++picked >= limit) break;
    node = -1;
    for (int32_t k = 0; k < limit && k < range; ++k)
      if (!done[k] && dist[k] < kUnreached && (node < 0 || dist[k] < dist[node])) node = k;
  }
  return TAV_OK;
}

tav_Mvec8Real LinkSearch::chain(int32_t v, int32_t* hops) const {
  tav_Mvec8Real g;
  identity(&g);
  int32_t n = 0;
  for (int32_t k = v; k >= 0 && parent[k] >= 0 && n < size; k = parent[k], ++n) g = mult(g, link[k]);
  if (hops) *hops = n;
  return g;
}

void LinkSearch::release(tav_Environment* arena) {
  freeBlock(arena, parent);
  freeBlock(arena, dist);
  freeBlock(arena, done);
  freeBlock(arena, link);
  parent = dist = done = nullptr;
  link = nullptr;
}

}  // namespace tav_p4v2

namespace {

// Slot k of a per-keyframe list of pointers, the list grown with nulls.
uint32_t putStore(tav_ArrayList* list, int32_t k, void* block) {
  void* none = nullptr;
  while (list->size <= k)
    if (tav_failed(tav_ArrayList_add(list, &none))) return TAV_E_NO_MEMORY;
  *at<void*>(list, k) = block;
  return TAV_OK;
}

// A block holding a u32 size and the bytes after it.
uint8_t* sizedBlock(tav_Environment* arena, uint32_t size) {
  auto* b = static_cast<uint8_t*>(tav_Heap2_malloc(arena, size + 8));
  if (b) std::memcpy(b, &size, 4);
  return b;
}

// The stores of keyframe n: tracking feature data, base pyramid, descriptors.
uint32_t storeKeyframe(tav_Panorama4Engine2* e, tav_SoftGyro2* matcher, int32_t n) {
  tav_SoftGyro* sg = &e->tracker;
  uint32_t st = TAV_OK;
  uint32_t size = 0;
  st |= tav_SoftGyro_getFeatDataSize(sg, &size, 1);
  uint8_t* fd = tav_failed(st) ? nullptr : sizedBlock(e->arena, size);
  if (fd) st |= tav_SoftGyro_dumpFeatData(sg, fd + 8, 1);
  if (!fd || tav_failed(putStore(&e->featureData, n, fd))) {
    freeBlock(e->arena, fd);
    st |= TAV_E_NO_MEMORY;
  }

  const int32_t L = e->levelNum;
  auto* levels = allocArray<tav_Image>(e->arena, L);
  bool ok = levels != nullptr;
  for (int32_t l = 0; ok && l < L; ++l) tav_construct_Image(&levels[l], e->arena);
  for (int32_t l = 0; ok && l < L; ++l) {
    const tav_Image& b = sg->basePyramid[l];
    ok = !tav_failed(tav_Image_init(&levels[l], b.width, b.height, nullptr, b.format)) &&
         !tav_failed(tav_Image_copy(&levels[l], &b));
  }
  if (!ok || tav_failed(putStore(&e->pyramids, n, levels))) {
    for (int32_t l = 0; levels && l < L; ++l) tav_Image_init(&levels[l], 0, 0, nullptr, TAV_FMT_NONE);
    freeBlock(e->arena, levels);
    st |= TAV_E_NO_MEMORY;
  }

  size = 0;
  const uint32_t ds = tav_SoftGyro2_getDataSize(matcher, &size, 1);
  uint8_t* dd = tav_failed(ds) ? nullptr : sizedBlock(e->arena, size);
  if (dd) st |= tav_SoftGyro2_getData(matcher, dd + 8, 1);
  if (!dd || tav_failed(putStore(&e->descriptors, n, dd))) {
    freeBlock(e->arena, dd);
    st |= TAV_E_NO_MEMORY;
  }
  return st;
}

double rollOf(tav_Panorama4Engine2* e, const tav_Mvec8Real& m) {
  double a, b, c;
  tav_Mvec8Real_estimateRotationAngle(&a, &b, &c, &m, e->width, e->height, e->aov);
  return c;
}

// Whether keyframe k's sensor matrices repeated an earlier frame's.
bool repeatedReading(tav_Panorama4Engine2* e, int32_t k) {
  lockEngine(e);
  const bool r = k >= 0 && k < e->sensorBlocks.size && at<tav_Panorama4E2SensorBlock>(&e->sensorBlocks, k)->repeated;
  unlockEngine(e);
  return r;
}

// Whether keyframe k's record turns with the pictures rather than the
// sensor: its heading had the sensor's drift taken off.
bool picturedReading(tav_Panorama4Engine2* e, int32_t k) {
  lockEngine(e);
  const bool r = k >= 0 && k < e->sensorBlocks.size && at<tav_Panorama4E2SensorBlock>(&e->sensorBlocks, k)->pictured;
  unlockEngine(e);
  return r;
}

// Angle-of-view samples of an accepted pair with measured motion R and
// sensor prediction P0 (its angles set).
void sampleAov(tav_Panorama4Engine2* e, const tav_Mvec8Real& R, const tav_Mvec8Real& P0) {
  double a, b, c;
  tav_Mvec8Real_estimateRotationAngle(&a, &b, &c, &R, e->width, e->height, e->aov);
  const tav_Mvec8Real Q = angleMotion(e->width, e->height, 0, a, b, c, e->aov);
  const double w = e->width, h = e->height, diag = std::sqrt(w * w + h * h);
  double x = 0, y = 0;
  tav_Mvec8Real_trans2DReal(&Q, &x, &y, w / 2, h / 2);
  double theta[2];
  int32_t count = 0;
  if (std::fabs(P0.yaw) > 0.4) {
    const double f = (x - w / 2) / std::tan(P0.yaw);
    theta[count++] = 2.0 * std::atan(diag / (2.0 * f)) * 180.0 / kPi;
  }
  if (std::fabs(P0.pitch) > 0.25) {
    const double f = (y - h / 2) / std::tan(P0.pitch);
    theta[count++] = -2.0 * std::atan(diag / (2.0 * f)) * 180.0 / kPi;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (!(std::fabs(theta[i] - e->aov) < 25.0)) continue;
    e->aovSum += theta[i];
    e->aovCount += 1.0;
  }
}

// The sample of an accepted direct match R of keyframe n against keyframe k
// with the sensor prediction P0: the measured turn against the sensors' turn.
// A reading repeated from an earlier frame tells where the camera was, and
// one without its drift turns with the pictures themselves.
void sampleTurn(tav_Panorama4Engine2* e, int32_t n, int32_t k, const tav_Mvec8Real& R, const tav_Mvec8Real& P0) {
  if (!repeatedReading(e, k) && !repeatedReading(e, n) && !picturedReading(e, k) && !picturedReading(e, n))
    sampleAov(e, R, P0);
}

// The heading of the motion m in the level frame.
double levelHeading(tav_Panorama4Engine2* e, const tav_Mvec8Real& m) {
  double a, b, c;
  const tav_Mvec8Real l = mult(m, homography(e->levelling, e->width, e->height, e->aov));
  tav_Mvec8Real_estimateRotationAngle(&a, &b, &c, &l, e->width, e->height, e->aov);
  return a;
}

// Adds what a measured match R of the new keyframe n with the keyframe k
// before it (Hc the inverse of n's own record) tells of the sensor's heading
// drift: the heading the sensor places n at, less the heading the match
// places it at from k's record, over the frames between the two. Readings
// that repeated an earlier frame's tell where the camera was before, and a
// record with the drift already taken off tells only what is left of it:
// neither takes part.
void addDriftOffset(tav_Panorama4Engine2* e, int32_t n, int32_t k, const tav_Mvec8Real& R, const tav_Mvec8Real& Hc) {
  lockEngine(e);
  if (k < 0 || k >= n || n >= e->sensorBlocks.size) {
    unlockEngine(e);
    return;
  }
  const tav_Panorama4E2SensorBlock* bn = at<tav_Panorama4E2SensorBlock>(&e->sensorBlocks, n);
  const tav_Panorama4E2SensorBlock* bk = at<tav_Panorama4E2SensorBlock>(&e->sensorBlocks, k);
  const tav_Mvec8Real first = at<tav_Panorama4E2SensorBlock>(&e->sensorBlocks, 0)->record[0];
  const tav_Mvec8Real placedK = mult(bk->record[0], inverse(first));
  const int32_t frames = bn->frame - bk->frame;
  const bool plain = !bn->repeated && !bk->repeated && !bn->pictured && !bk->pictured;
  unlockEngine(e);
  if (!plain || frames <= 0) return;
  // Motions from the first keyframe: n's by its record, and by the match
  // (the record motion of k to n is placedK x inverse(placed n)).
  double h = levelHeading(e, mult(inverse(Hc), inverse(first))) - levelHeading(e, mult(inverse(R), placedK));
  if (h > kPi) h -= 2 * kPi;
  if (h < -kPi) h += 2 * kPi;
  lockEngine(e);
  e->driftOffset += h;
  e->driftFrames += frames;
  e->driftPairs += 1;
  unlockEngine(e);
}

// Direct matching of the new keyframe n against an older keyframe k.
void matchDirect(tav_Panorama4Engine2* e, tav_SoftGyro2* matcher, int32_t n, int32_t k, const int32_t* stamps,
                 const tav_Mvec8Real* sensor, const tav_Mvec8Real& Hc) {
  tav_Image* pyramid = *at<tav_Image*>(&e->pyramids, k);
  uint8_t* desc = *at<uint8_t*>(&e->descriptors, k);
  if (!pyramid || !desc) return;  // keyframe k has no stores
  const int32_t w = e->width, h = e->height;
  tav_SoftGyro* sg = &e->tracker;
  sg->currentPyramid = pyramid;
  matcher->basePyramid = sg->basePyramid;
  matcher->currentPyramid = pyramid;

  const tav_Mvec8Real P = mult(sensorRecord(e, k, 0), Hc);
  const double o0 = overlap(P, w, h);
  if (o0 < 0.2) return;
  tav_Mvec8Real P0 = P;
  setAngles(&P0, w, h, e->aov);
  const int32_t Ypred = mismatch(e, P0);

  tav_Mvec8Real R = P;
  uint32_t failure = 1;
  tav_SoftGyro2_setInitialMvec(matcher, &P);
  uint32_t size = 0;
  std::memcpy(&size, desc, 4);
  tav_SoftGyro2_setData(matcher, desc + 8, size, 0);
  tav_SoftGyro2_addImage(matcher, nullptr);
  tav_SoftGyro2_getFailureCode(matcher, &failure);
  if (failure == 0) tav_SoftGyro2_outputMvecReal(matcher, &R);
  const tav_Mvec8Real M2 = R;
  const int32_t Y2 = mismatch(e, M2);

  tav_SoftGyro_setState(sg, nullptr, &R);
  tav_SoftGyro_addImage(sg, nullptr);
  failure = 1;
  tav_SoftGyro_getFailureCode(sg, &failure);
  if (failure == 0) tav_SoftGyro_outputMvecReal(sg, &R);
  const tav_Mvec8Real M1 = R;
  const int32_t Y1 = mismatch(e, M1);

  tav_Mvec8Real S = sensor[2];
  int32_t Ys = kUnreached;
  if (stamps[2] == n && k == n - 1) {
    S = mult(sensorRecord(e, k, 0), inverse(sensor[2]));
    tav_Mvec8Real d;
    multInv(&d, &S, &P0);
    if (overlap(d, w, h) > 0.2 && distance(S, 4, w, h, e->aov) < 0.6) Ys = mismatch(e, S);
  }

  int32_t best = Y1;
  R = M1;
  if (Y2 < best) {
    R = M2;
    best = Y2;
  }
  if (Ys < best && Ys < 0.6 * Ypred) {
    R = S;
    best = Ys;
  }
  const double o = overlap(R, w, h);
  if (o < 0.01) return;
  const bool sameRoll = std::fabs(rollOf(e, R) - P0.roll) < 0.6;
  if (((Ypred > 0 && best < 0.6 * Ypred) || (o0 > 0.6 && best < 0.8 * Ypred)) && sameRoll) {
    if (!tav_failed(addPair(e, n, k, R, TAV_P4E2_PAIR_MEASURED)))
      at<tav_Panorama4E2Pair>(&e->pairs, e->pairs.size - 1)->turnSample = 1;
    if (k == n - 1) addDriftOffset(e, n, k, R, Hc);
    sampleTurn(e, n, k, R, P0);
  } else if (o0 > 0.35 || (k == n - 1 && o0 > 0.05)) {
    // The sensor prediction as the fallback; of a repeated reading it is
    // where the camera was a frame or two before, so it never weighs as a
    // measurement there.
    const bool inliers = matcher->inliers > 9;
    const bool measured = inliers || (k == n - 1 && !repeatedReading(e, k) && !repeatedReading(e, n));
    if (!tav_failed(addPair(e, n, k, inliers ? M2 : P0, measured ? TAV_P4E2_PAIR_MEASURED : TAV_P4E2_PAIR_SENSOR)))
      at<tav_Panorama4E2Pair>(&e->pairs, e->pairs.size - 1)->predicted = inliers ? 0 : 1;
  }
}

// Relates keyframe n to keyframes reached only through chains of records.
uint32_t matchChains(tav_Panorama4Engine2* e, int32_t n, const tav_Mvec8Real& Hc) {
  LinkSearch s;
  uint32_t st = s.run(e, n, n + 1, n);
  const int32_t w = e->width, h = e->height;
  tav_SoftGyro* sg = &e->tracker;
  for (int32_t v = 0; !tav_failed(st) && v < n; ++v) {
    if (s.dist[v] == kUnreached || s.dist[v] == 1) continue;
    tav_Image* pyramid = *at<tav_Image*>(&e->pyramids, v);
    if (!pyramid) continue;
    const tav_Mvec8Real G = s.chain(v, nullptr);
    if (overlap(G, w, h) < 0.1) continue;
    tav_Mvec8Real P = mult(sensorRecord(e, v, 0), Hc);
    if (overlap(P, w, h) < 0.05) continue;
    sg->currentPyramid = pyramid;
    setAngles(&P, w, h, e->aov);
    const int32_t Yp = mismatch(e, P), Yc = mismatch(e, G);
    const int32_t search = sg->globalSearchMode;
    sg->globalSearchMode = 0;
    tav_SoftGyro_setState(sg, nullptr, &G);
    tav_SoftGyro_addImage(sg, nullptr);
    sg->globalSearchMode = search;
    uint32_t failure = 1;
    tav_SoftGyro_getFailureCode(sg, &failure);
    tav_Mvec8Real T = G;
    if (failure == 0) tav_SoftGyro_outputMvecReal(sg, &T);
    int32_t Yt = mismatch(e, T);
    if (Yc < Yt) {
      T = G;
      Yt = Yc;
    }
    if (Yp > 0 && Yt < 0.6 * Yp) addPair(e, n, v, T, TAV_P4E2_PAIR_MEASURED);
  }
  s.release(e->arena);
  return st;
}

}  // namespace

uint32_t tav_Panorama4Engine2_processFrame(tav_Panorama4Engine2* e, const tav_Image* frame, int32_t n,
                                           const int32_t* stamps, const tav_Mvec8Real* sensor, int32_t block) {
  if (!e || !frame || !stamps || !sensor) return TAV_E_INVALID_ARG;
  if (stamps[e->referenceSlot] != n) return TAV_E_UNSUPPORTED;
  if (block < 0) return TAV_E_INVALID_ARG;
  tav_SoftGyro* sg = &e->tracker;
  uint32_t st = tav_SoftGyro_setBaseImage(sg, frame);
  if (tav_failed(st)) return st;
  tav_SoftGyro2 matcher;
  tav_construct_SoftGyro2(&matcher, e->arena);
  st |= tav_SoftGyro2_init(&matcher, frame->width, frame->height);
  st |= tav_SoftGyro2_setBaseImage(&matcher, frame);
  matcher.aov = e->aov;
  matcher.flags &= ~TAV_SOFTGYRO2_GATE;
  if (!tav_failed(st)) {
    tav_Image* saved = sg->currentPyramid;
    const tav_Mvec8Real Hc = inverse(sensor[0]);
    // Only keyframes with stores of their own take part.
    const int32_t older = block < e->pyramids.size ? block : e->pyramids.size;
    for (int32_t k = 0; k < older; ++k) matchDirect(e, &matcher, n, k, stamps, sensor, Hc);
    if (n > 3) matchChains(e, n, Hc);
    sg->currentPyramid = saved;
    st = storeKeyframe(e, &matcher, n);
  }
  matcher.basePyramid = matcher.currentPyramid = nullptr;
  tav_destruct_SoftGyro2(&matcher);
  return st;
}

uint32_t tav_Panorama4Engine2_setLateRecords(tav_Panorama4Engine2* e, int32_t lag) {
  if (!e || lag < 1 || lag > 3) return TAV_E_INVALID_ARG;
  uint32_t st = TAV_OK;
  lockEngine(e);
  for (int32_t k = 0; k < e->sensorBlocks.size; ++k) {
    tav_Panorama4E2SensorBlock* b = at<tav_Panorama4E2SensorBlock>(&e->sensorBlocks, k);
    const bool read = (b->laterSet & (1 << (lag - 1))) != 0;
    if (read) st |= recordOf(e, b->later[lag - 1], &b->record[e->ownSlot]);
    // A keyframe whose reading never came (the capture ended first) keeps
    // the estimate, which the pictures carried from an earlier frame's
    // reading: no measurement (over a flat sky two frames of the pictures'
    // steps put its roll 0.44 degrees off, 32.5 against 38.9 dB).
    b->repeated = read ? 0 : 1;
    b->carried = 0;
  }
  unlockEngine(e);
  // The records are raw readings now, as noisy as the readings.
  e->sensorNoise = e->readingNoise;
  // The samples set the measured turns against the records' turns.
  e->aovSum = e->aovCount = 0;
  for (int32_t r = 0; r < e->pairs.size; ++r) {
    const tav_Panorama4E2Pair p = *at<tav_Panorama4E2Pair>(&e->pairs, r);
    if (!p.turnSample || p.second < 0 || p.first >= e->sensorBlocks.size || p.second >= p.first) continue;
    tav_Mvec8Real P0 = mult(sensorRecord(e, p.second, 0), inverse(sensorRecord(e, p.first, 0)));
    setAngles(&P0, e->width, e->height, e->aov);
    sampleTurn(e, p.first, p.second, p.motion, P0);
  }
  return st;
}
