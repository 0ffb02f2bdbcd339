/*
 * Finds key points in a grey image by searching blurred copies of it for responses that peak in
 * both position and scale. init copies the first plane into a float base image; each detector then
 * blurs that base in place, blurs it again at five scales, and keeps the last three response
 * layers in a ring. Peaks become candidates, and a heap hands them out strongest first. One
 * detector uses second differences with subpixel refinement, the other a gradient corner measure
 * with a limit per grid cell. Since the base is altered by a detection, init must run before each
 * one that is to start from the image itself.
 */
#include "softgyro/tav_blob_detector.h"

#include "foundation/tav_priority_queue_int32.h"
#include "foundation/tav_raw_double.h"
#include "motion/tav_mvec8_real.h"
#include "softgyro/tav_feature_common.h"
#include "softgyro/tav_float_blur.h"

namespace {

using tav_feature::hasSize;
using tav_feature::releaseImage;
using tav_feature::truncSat;

constexpr int32_t kHalfTaps = 21;  // 43 taps: offsets -21..21
constexpr int32_t kIndexBits = 14;
constexpr int32_t kMaxCandidates = 1 << kIndexBits;  // the heap key holds the index in 14 bits

// The images are created with a 32-bit integer format, but the base, the scratch images and one
// detector's responses store floats of the same size in them.
float* floats(tav_Image* img) { return (float*)img->plane0; }

// The detector's images match its size (init succeeded).
bool ready(const tav_BlobDetector* d) {
  // Zero dimensions, as left by construction, destruction, a failed init or an empty image, make
  // the detector not ready; the detectors then return an empty list with TAV_OK.
  const int32_t w = d->width, h = d->height;
  if (w <= 0 || h <= 0 || !d->responses) return false;
  if (!hasSize(&d->base, w, h) || !hasSize(&d->transposed, h, w)) return false;
  for (int32_t k = 0; k < 3; ++k)
    if (!hasSize(&d->responses[k], w, h)) return false;
  return true;
}

double absd(double v) { return v < 0 ? -v : v; }

// Ties the image to the scope, so that the early error returns of the detectors release it too.
struct ScratchImage {
  tav_Image img;
  explicit ScratchImage(tav_Environment* arena) { tav_construct_Image(&img, arena); }
  ~ScratchImage() { releaseImage(&img); }
  bool make(int32_t w, int32_t h) { return tav_Image_init(&img, w, h, nullptr, TAV_FMT_INT32) == TAV_OK; }
};

struct Queue {
  tav_PriorityQueueInt32 q;
  explicit Queue(tav_Environment* arena) { tav_construct_PriorityQueueInt32(&q, arena); }
  ~Queue() { tav_destruct_PriorityQueueInt32(&q); }
};

struct Candidates {
  tav_ArrayList list;
  explicit Candidates(tav_Environment* arena) { tav_construct_ArrayList(&list, arena, sizeof(tav_BlobKeyPoint)); }
  ~Candidates() { tav_destruct_ArrayList(&list); }
  const tav_BlobKeyPoint& at(int32_t k) const { return ((const tav_BlobKeyPoint*)list.data)[k]; }
};

// v is strictly greater than its 8 neighbours in mid and the 9 cells of the
// same 3 x 3 block in below and above.
bool isStrictMax(const float* below, const float* mid, const float* above, int32_t w, int64_t at, float v) {
  // Strict comparisons mean that a plateau of equal values yields no maximum. Written as !(v >
  // ...), they also reject a NaN.
  for (int32_t dy = -1; dy <= 1; ++dy)
    for (int32_t dx = -1; dx <= 1; ++dx) {
      const int64_t k = at + (int64_t)dy * w + dx;
      if (!(v > below[k]) || !(v > above[k])) return false;
      if ((dx | dy) != 0 && !(v > mid[k])) return false;
    }
  return true;
}

// Quadratic refinement of a candidate. Returns whether it is accepted and
// fills the key point.
bool refine(const float* Dm, const float* D0, const float* Dp, int32_t w, int32_t h, int32_t W2, int32_t H2,
            int32_t x, int32_t y, float v, float sigmaMid, tav_BlobKeyPoint* kp) {
  double dx = 0, dy = 0, ds = 0;
  for (int32_t iter = 0; iter < 3; ++iter) {
    const int64_t c = (int64_t)y * w + x;
    auto at = [&](const float* D, int32_t ox, int32_t oy) { return (double)D[c + (int64_t)oy * w + ox]; };
    // g is the negative gradient by central differences, so that multiplying it by the inverse
    // Hessian gives the step (dx, dy, ds) to the extremum of the fitted quadratic.
    const double g[3] = {-(at(D0, 1, 0) - at(D0, -1, 0)) / 2, -(at(D0, 0, 1) - at(D0, 0, -1)) / 2,
                         -(at(Dp, 0, 0) - at(Dm, 0, 0)) / 2};
    const double d00 = at(D0, 0, 0);
    const double dxx = at(D0, 1, 0) + at(D0, -1, 0) - 2 * d00;
    const double dyy = at(D0, 0, 1) + at(D0, 0, -1) - 2 * d00;
    const double dss = at(Dp, 0, 0) + at(Dm, 0, 0) - 2 * d00;
    const double dxy = (at(D0, 1, 1) - at(D0, -1, 1) - at(D0, 1, -1) + at(D0, -1, -1)) / 4;
    const double dxs = (at(Dp, 1, 0) - at(Dp, -1, 0) - at(Dm, 1, 0) + at(Dm, -1, 0)) / 4;
    const double dys = (at(Dp, 0, 1) - at(Dp, 0, -1) - at(Dm, 0, 1) + at(Dm, 0, -1)) / 4;
    tav_Mvec8Real H{};
    const double m[9] = {dxx, dxy, dxs, dxy, dyy, dys, dxs, dys, dss};
    for (int32_t k = 0; k < 9; ++k) H.m[k] = m[k];
    tav_Mvec8Real_inv(&H, &H);  // a singular matrix becomes the identity
    dx = H.m[0] * g[0] + H.m[1] * g[1] + H.m[2] * g[2];
    dy = H.m[3] * g[0] + H.m[4] * g[1] + H.m[5] * g[2];
    ds = H.m[6] * g[0] + H.m[7] * g[1] + H.m[8] * g[2];
    // Only x and y decide whether to stop, since the fit can move to another pixel but not to
    // another layer.
    if (absd(dx) < 1 && absd(dy) < 1) break;
    // Moves are one pixel at a time and keep x within 2..W2-1 and y within 2..H2-1, so the 3 x 3
    // reads around the new centre stay inside the image.
    if (dx < -1 && x >= 3) --x;
    else if (dx > 1 && x < W2 - 1) ++x;
    if (dy < -1 && y >= 3) --y;
    else if (dy > 1 && y < H2 - 1) ++y;
  }
  // A step that is too long, or NaN, fails this negated test and drops the candidate.
  if (!(absd(dx) < 1.5 && absd(dy) < 1.5 && absd(ds) < 1.5)) return false;
  // Positions are stored with 15 fractional bits, so 100.5 becomes 3293184, and are clamped to the
  // last pixel centre.
  const double maxX = (double)(w - 1) * 32768.0, maxY = (double)(h - 1) * 32768.0;
  double px = (double)(int64_t)((x + dx) * 32768.0), py = (double)(int64_t)((y + dy) * 32768.0);
  px = px < 0 ? 0 : (px > maxX ? maxX : px);
  py = py < 0 ? 0 : (py > maxY ? maxY : py);
  // The scale has 13 fractional bits: sigma 1.545008 gives 12656. The offset ds moves it linearly
  // towards the neighbouring scale, a factor of 1.2599 away: ds = 0.5 gives 14300, ds = -0.5 gives
  // 11350.
  const int32_t s0 = (int32_t)((double)sigmaMid * 8192.0);
  double s = ds > 0 ? s0 + ds * (1.2599 * s0 - s0) : s0 - ds * (s0 / 1.2599 - s0);
  int32_t si = (int32_t)s;
  // The limits correspond to a sigma of 0.125 and 4.
  si = si < 1024 ? 1024 : (si > 32768 ? 32768 : si);
  kp->x = (int32_t)px;
  kp->y = (int32_t)py;
  kp->scale = si;
  kp->response = truncSat(v);
  return true;
}

// Pushes every candidate on a max-heap keyed by clamped response and index.
bool pushKeys(Queue& heap, const Candidates& cand, int32_t clampTo) {
  for (int32_t k = 0; k < cand.list.size; ++k) {
    int32_t r = cand.at(k).response;
    // The clamp keeps the shifted response clear of the sign bit: 32768 << 14 is 2^29. The
    // candidate itself keeps its full response.
    r = r > clampTo ? clampTo : (r < 0 ? 0 : r);
    // With the response in the upper bits, it decides the order and the index breaks ties in
    // favour of the later candidate. Response 200 at index 5 gives 200 * 16384 + 5 = 3276805.
    if (tav_PriorityQueueInt32_add(&heap.q, (k & (kMaxCandidates - 1)) | (r << kIndexBits)) != TAV_OK) return false;
  }
  return true;
}

uint32_t appendPoint(tav_ArrayList* list, const tav_BlobKeyPoint& kp) { return tav_ArrayList_add(list, &kp); }

}  // namespace

extern "C" {

// Neighbouring scales differ by a factor of about 1.26. getKeyPointList blurs with entries 0 to 4,
// getKeyPoints with entries 1 to 5.
const float tav_BlobDetector_scales[6] = {0.9726800f, 1.226274f, 1.545008f, 1.946588f, 2.452547f, 3.090016f};

uint32_t tav_construct_BlobDetector(tav_BlobDetector* det, tav_Environment* arena) {
  if (!det) return TAV_E_INVALID_ARG;
  det->arena = arena;
  det->width = det->height = 0;
  det->maxPoints = 256;
  tav_construct_Image(&det->source, arena);
  tav_construct_Image(&det->base, arena);
  tav_construct_Image(&det->transposed, arena);
  // The three images are constructed before this allocation, so after a failure here the
  // destructor can still release them and skips the missing array.
  det->responses = (tav_Image*)tav_Heap2_malloc(arena, 3 * sizeof(tav_Image));
  if (!det->responses) return TAV_E_NO_MEMORY;
  for (int32_t k = 0; k < 3; ++k) tav_construct_Image(&det->responses[k], arena);
  return TAV_OK;
}

uint32_t tav_destruct_BlobDetector(tav_BlobDetector* det) {
  if (!det) return TAV_E_INVALID_ARG;
  releaseImage(&det->source);
  releaseImage(&det->base);
  releaseImage(&det->transposed);
  if (det->responses) {
    for (int32_t k = 0; k < 3; ++k) releaseImage(&det->responses[k]);
    tav_Heap2_free(det->arena, det->responses);
    // Clearing the pointer lets a repeated destruct skip the array instead of freeing it twice.
    det->responses = nullptr;
  }
  det->width = det->height = 0;
  return TAV_OK;
}

uint32_t tav_BlobDetector_init(tav_BlobDetector* det, const tav_Image* image) {
  // An empty image passes this check; the detector then stays not ready and finds nothing.
  if (!det || !image || image->width < 0 || image->height < 0 || (image->width > 0 && !image->plane0))
    return TAV_E_INVALID_ARG;
  const int32_t w = image->width, h = image->height;
  det->width = w;
  det->height = h;
  uint32_t st = tav_Image_init(&det->source, w, h, nullptr, image->format);
  if (st == TAV_OK) st = tav_Image_copy(&det->source, image);
  st |= tav_Image_init(&det->base, w, h, nullptr, TAV_FMT_INT32);
  st |= tav_Image_init(&det->transposed, h, w, nullptr, TAV_FMT_INT32);
  if (det->responses) {
    for (int32_t k = 0; k < 3; ++k) {
      uint32_t s = tav_Image_init(&det->responses[k], w, h, nullptr, TAV_FMT_INT32);
      // refine may step to column 2 and read column 1, which the response loops never write;
      // clearing gives such border cells a defined value of zero.
      if (s == TAV_OK) s = tav_ImageInt32_clear(&det->responses[k], 0);
      st |= s;
    }
  } else {
    st |= TAV_E_NO_MEMORY;
  }
  if (st == TAV_OK && hasSize(&det->base, w, h)) {
    float* b = floats(&det->base);
    for (int32_t y = 0; y < h; ++y) {
      // Source rows are pitch0 bytes apart, while the base is packed at w floats per row.
      const uint8_t* row = image->plane0 + (int64_t)y * image->pitch0;
      for (int32_t x = 0; x < w; ++x) b[(int64_t)y * w + x] = (float)row[x];
    }
  }
  if (st != TAV_OK) {
    det->width = det->height = 0;  // find nothing rather than read unmade images
    return TAV_E_NO_MEMORY;
  }
  return TAV_OK;
}

uint32_t tav_BlobDetector_normalizeKernel(float* kernel) {
  float sum = 0.0f;
  for (int32_t i = 0; i < 2 * kHalfTaps + 1; ++i) sum += kernel[i];
  // The small addend keeps the division defined when the taps sum to zero.
  const float inv = (float)(1.0 / ((double)sum + 1e-9));
  for (int32_t i = 0; i < 2 * kHalfTaps + 1; ++i) kernel[i] *= inv;
  return TAV_OK;
}

// Builds exp(-i^2 / (2 sigma^2)) over the 43 taps, shortens it and blurs through the transposed
// scratch image. Both detectors pass the base as source and destination. As the scratch belongs to
// the detector, two blurs on one detector must not overlap.
uint32_t tav_BlobDetector_gaussianBlur(tav_BlobDetector* det, float* dst, const tav_Image* src, float sigma) {
  if (!det || !dst || !src || !ready(det) || !hasSize(src, det->width, det->height)) return TAV_E_INVALID_ARG;
  float kernel[2 * kHalfTaps + 1];
  for (int32_t i = 0; i <= kHalfTaps; ++i) {
    const float arg = (float)(-(i * i)) / ((sigma + sigma) * sigma);
    const float t = (float)tav_RawDouble_exp((double)arg);
    kernel[kHalfTaps + i] = t;
    kernel[kHalfTaps - i] = t;
  }
  tav_BlobDetector_normalizeKernel(kernel);
  // The cut receives just the centre and the right half, so the left half is mirrored from it
  // afterwards, and the second normalisation brings the sum back to one.
  int32_t r = tav_FloatBlur_cutKernel(kernel + kHalfTaps, kHalfTaps, 0.00048828125f);
  for (int32_t i = 1; i <= kHalfTaps; ++i) kernel[kHalfTaps - i] = kernel[kHalfTaps + i];
  tav_BlobDetector_normalizeKernel(kernel);
  tav_FloatBlur_separable(dst, (const float*)src->plane0, floats(&det->transposed), det->width, det->height,
                          kernel + kHalfTaps, r);
  return TAV_OK;
}

uint32_t tav_BlobDetector_getKeyPointList(tav_BlobDetector* det, tav_ArrayList* list) {
  if (!det || !list || list->elementSize != sizeof(tav_BlobKeyPoint)) return TAV_E_INVALID_ARG;
  list->size = 0;
  if (!ready(det) || det->maxPoints <= 0) return TAV_OK;
  const int32_t w = det->width, h = det->height;
  float* base = floats(&det->base);
  tav_BlobDetector_gaussianBlur(det, base, &det->base, 1.8f);
  // Rounds w - 1 and h - 1 down to even: w = 640 gives 638, w = 641 gives 640. For x < W2 the
  // neighbour x + 1 therefore stays inside the row.
  const int32_t W2 = (w - 1) & ~1, H2 = (h - 1) & ~1;

  Candidates cand(det->arena);
  ScratchImage L(det->arena);
  if (!L.make(w, h)) return TAV_E_NO_MEMORY;
  uint32_t st = TAV_OK;
  for (int32_t i = 0; i < 5; ++i) {
    const float sigma = tav_BlobDetector_scales[i];
    tav_BlobDetector_gaussianBlur(det, floats(&L.img), &det->base, sigma);
    const float* l = floats(&L.img);
    // Three layers suffice as a ring: at i = 3 layer 0 is overwritten, and layers 1, 2 and 0 serve
    // as below, middle and above.
    float* D = floats(&det->responses[i % 3]);
    const float k512 = 512.0f * sigma * sigma;
    for (int32_t y = 2; y < H2; ++y) {
      const float* r0 = l + (int64_t)y * w;
      const float* rm = r0 - w;
      const float* rp = r0 + w;
      float* out = D + (int64_t)y * w;
      for (int32_t x = 2; x < W2; ++x) {
        const float c2 = 2.0f * r0[x];
        const float lxx = r0[x + 1] + r0[x - 1] - c2;
        const float lyy = rp[x] + rm[x] - c2;
        const float R = rp[x + 1] + rm[x - 1] - rp[x - 1] - rm[x + 1];
        // The product is positive when both second differences have the same sign, so bright and
        // dark spots score alike, while a saddle goes negative. A pixel of 10 among side
        // neighbours of 8, with R = 0, has lxx = lyy = -4 and scores about 12319 at sigma
        // 1.226274.
        out[x] = k512 * (lxx * lyy - R * R);
      }
    }
    // A peak needs a layer on both sides, so the search begins with the third one. With H2 <= 6
    // the row range below is empty.
    if (i < 2 || H2 <= 6) continue;
    const float* Dm = floats(&det->responses[(i - 2) % 3]);
    const float* D0 = floats(&det->responses[(i - 1) % 3]);
    const float* Dp = D;
    for (int32_t y = 4; y < H2 - 2; ++y)
      for (int32_t x = 4; x < W2 - 2; ++x) {
        const int64_t at = (int64_t)y * w + x;
        const float v = D0[at];
        if (!(v > 128.0f) || !isStrictMax(Dm, D0, Dp, w, at, v)) continue;
        tav_BlobKeyPoint kp;
        // The middle layer was made one round earlier, hence the scale at i - 1.
        if (!refine(Dm, D0, Dp, w, h, W2, H2, x, y, v, tav_BlobDetector_scales[i - 1], &kp)) continue;
        if (cand.list.size >= kMaxCandidates) continue;  // the heap key cannot index more
        st |= appendPoint(&cand.list, kp);
      }
  }
  if (tav_failed(st)) return TAV_E_NO_MEMORY;

  Queue heap(det->arena);
  if (!pushKeys(heap, cand, 32768)) return TAV_E_NO_MEMORY;
  while (heap.q.size > 0 && list->size < det->maxPoints) {
    // Keys come out strongest first, and their low 14 bits lead back to the full candidate.
    const int32_t key = tav_PriorityQueueInt32_remove(&heap.q);
    if (appendPoint(list, cand.at(key & (kMaxCandidates - 1))) != TAV_OK) return TAV_E_NO_MEMORY;
  }
  return TAV_OK;
}

// Unlike getKeyPointList, this keeps integer responses, reports whole-pixel positions without
// refinement and spreads the points over a 16 x 16 grid. It ignores maxPoints and stops at 1024
// points.
uint32_t tav_BlobDetector_getKeyPoints(tav_BlobDetector* det, tav_ArrayList* list) {
  if (!det || !list || list->elementSize != sizeof(tav_BlobKeyPoint)) return TAV_E_INVALID_ARG;
  list->size = 0;
  if (!ready(det)) return TAV_OK;
  const int32_t w = det->width, h = det->height;
  float* base = floats(&det->base);
  tav_BlobDetector_gaussianBlur(det, base, &det->base, 1.25f);
  // The margin leaves room for the window to the right: w = 640 gives 636, so x ends at 635, the
  // window at 638 and its gradient reads column 639.
  const int32_t W3 = (w - 3) & ~1, H3 = (h - 3) & ~1;

  Candidates cand(det->arena);
  ScratchImage L(det->arena);
  if (!L.make(w, h)) return TAV_E_NO_MEMORY;
  uint32_t st = TAV_OK;
  for (int32_t i = 0; i < 5; ++i) {
    const float sigma = tav_BlobDetector_scales[i + 1];
    tav_BlobDetector_gaussianBlur(det, floats(&L.img), &det->base, sigma);
    const float* l = floats(&L.img);
    int32_t* D = (int32_t*)det->responses[i % 3].plane0;
    // The factor grows with the image width relative to 640, so doubling the width multiplies f2
    // by four.
    const double f = (double)sigma * sigma * w / 640.0;
    const double f2 = f * f / 16.0;
    // Structure tensor of the central differences, summed over columns
    // x + 1..x + 3 and rows y - 2..y. On images of odd width the window of
    // the last column reaches one column past the row; that sample takes the
    // edge value rather than the first pixel of the next row.
    auto grad = [&](int32_t x, int32_t y, double& ix, double& iy) {
      const float* p = l + (int64_t)y * w + x;
      ix = (double)((x + 1 < w ? p[1] : p[0]) - p[-1]);
      iy = (double)(p[w] - p[-w]);
    };
    for (int32_t y = 4; y <= H3 - 1; ++y)
      for (int32_t x = 4; x <= W3 - 1; ++x) {
        double sxx = 0, syy = 0, sxy = 0;
        for (int32_t yy = y - 2; yy <= y; ++yy)
          for (int32_t xx = x + 1; xx <= x + 3; ++xx) {
            double ix, iy;
            grad(xx, yy, ix, iy);
            sxx += ix * ix;
            syy += iy * iy;
            sxy += ix * iy;
          }
        const double tr = sxx + syy;
        // Determinant minus a sixteenth of the squared trace rewards gradients in two directions.
        // sxx = syy = 100 with sxy = 0 gives 10000 - 2500 = 7500 before scaling, whereas a
        // straight edge with syy = sxy = 0 goes negative.
        D[(int64_t)y * w + x] = truncSat(f2 * (sxx * syy - sxy * sxy - tr * tr / 16.0));
      }
    if (i < 2 || H3 <= 8) continue;
    const int32_t* Dm = (const int32_t*)det->responses[(i - 2) % 3].plane0;
    const int32_t* D0 = (const int32_t*)det->responses[(i - 1) % 3].plane0;
    const int32_t* Dp = D;
    // Layer i - 1 was blurred with entry i of the table, so this is the middle layer's sigma with
    // 13 fractional bits.
    const int32_t scale = (int32_t)((double)tav_BlobDetector_scales[i] * 8192.0);
    for (int32_t y = 6; y < H3 - 2; ++y)
      for (int32_t x = 6; x < W3 - 2; ++x) {
        const int64_t at = (int64_t)y * w + x;
        const int32_t v = D0[at];
        // Values above 1024 also ensure that the stored response, v >> 10, is at least 1.
        if (v <= 1024) continue;
        bool isMax = true;
        for (int32_t dy = -1; dy <= 1 && isMax; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx) {
            const int64_t k = at + (int64_t)dy * w + dx;
            if (!(v > Dm[k]) || !(v > Dp[k]) || ((dx | dy) != 0 && !(v > D0[k]))) {
              isMax = false;
              break;
            }
          }
        if (!isMax || cand.list.size >= kMaxCandidates) continue;
        tav_BlobKeyPoint kp{x * 32768, y * 32768, scale, v >> 10};
        st |= appendPoint(&cand.list, kp);
      }
  }
  if (tav_failed(st)) return TAV_E_NO_MEMORY;

  Queue heap(det->arena);
  if (!pushKeys(heap, cand, 16384)) return TAV_E_NO_MEMORY;
  int32_t cells[256] = {0};
  while (heap.q.size > 0 && list->size < 1024) {
    const int32_t key = tav_PriorityQueueInt32_remove(&heap.q);
    const tav_BlobKeyPoint& kp = cand.at(key & (kMaxCandidates - 1));
    // Maps the position to one of 16 bands: y = 100 in a height of 480 gives band 3. The product
    // needs 64 bits, because from y = 4096 on it no longer fits in 32.
    const int32_t cy = (int32_t)((((int64_t)kp.y * 16) / h) >> 15);
    const int32_t cx = (int32_t)((((int64_t)kp.x * 16) / w) >> 15);
    const int32_t cell = (cy & 15) * 16 + (cx & 15);
    // The count rises before the test, so a cell contributes at most 31 points. As the strongest
    // arrive first, the weaker ones of a crowded cell are dropped.
    if (++cells[cell] < 32 && appendPoint(list, kp) != TAV_OK) return TAV_E_NO_MEMORY;
  }
  return TAV_OK;
}

}  // extern "C"
