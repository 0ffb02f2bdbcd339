// After a capture: re-alignment of every stored shot by the motion engine,
// and exposure and colour equalisation of the stored frames (one offset per
// shot by relaxation over the overlapping pairs, then a smooth local map).
#include <cmath>

#include "canvas_kernels/tav_panorama4_image_func.h"
#include "foundation/tav_memory.h"
#include "foundation/tav_raw_double.h"
#include "foundation/tav_status.h"
#include "image/tav_image_shrink.h"
#include "softgyro/tav_softgyro_util.h"
#include "velti_scope/projection/tav_panorama4_util.h"
#include "velti_scope/tav_panorama4_internal.h"

using namespace tav_p4obj;

namespace {

// A round moves an offset by at most a tenth of its summed pull, so many rounds are needed to
// settle. They run on the stored means and touch no pixels, so the cost grows with shot pairs, not
// with image size.
constexpr int32_t kRelaxRounds = 1000;

inline uint8_t clamp8(int32_t v) { return (uint8_t)(v < 0 ? 0 : (v > 255 ? 255 : v)); }
// The pitch counts bytes, so the row is located on the byte plane before the cast. The image must
// hold 32-bit samples, which in this code means format 57.
inline int32_t* row32(const tav_Image& im, int32_t y) {
  return reinterpret_cast<int32_t*>(im.plane0 + (size_t)y * im.pitch0);
}

// Blocks from the arena, freed together.
struct Blocks {
  explicit Blocks(tav_Environment* h) : heap(h) {}
  // This returns raw memory and destroys nothing built inside it. Images placed in a block must
  // give up their own buffers first, which is the task of Equaliser::release.
  ~Blocks() {
    for (int i = 0; i < count; ++i) tav_Heap2_free(heap, p[i]);
  }
  // Returns null for more than 0x7FFFFFF0 bytes, tested before the size is narrowed to 32 bits, or
  // when the heap refuses. A request for zero bytes asks for one, so null can be read as failure.
  // An object has room for eight blocks; Equaliser::allocate takes five.
  void* get(uint64_t bytes) {
    void* b = bytes <= 0x7FFFFFF0u ? tav_Heap2_malloc(heap, (uint32_t)(bytes ? bytes : 1)) : nullptr;
    if (b) p[count++] = b;
    return b;
  }
  tav_Environment* heap;
  void* p[8] = {};
  int count = 0;
};

// The frame as the engine's tracker sees it: a luma image of the engine's
// frame size when the stored frame has another size (still pictures), else
// the frame itself.
uint32_t engineFrame(tav_Panorama4* o, const tav_Image* frame, tav_Image* luma, const tav_Image** out) {
  const int32_t ew = o->engine.param.width, eh = o->engine.param.height;
  *out = frame;
  // An engine size of zero or less also passes the frame through, which keeps the divisions below
  // from dividing by zero.
  if (ew <= 0 || eh <= 0 || (frame->width == ew && frame->height == eh)) return TAV_OK;
  // The smaller whole ratio of the two axes becomes the shrink factor. A 4000 x 3000 frame for a
  // 640 x 480 engine gives 6 and 6, so f = 6, and the loop below picks the nearest earlier sample
  // to reach the exact size. A frame smaller than the engine's keeps f = 1 and is enlarged by
  // repeating samples.
  int32_t f = frame->width / ew < frame->height / eh ? frame->width / ew : frame->height / eh;
  if (f < 1) f = 1;
  tav_Image reduced;
  tav_construct_Image(&reduced, o->heap);
  const int32_t whole[4] = {0, 0, frame->width, frame->height};
  uint32_t st = tav_Image_toYUint8Shrink(&reduced, frame, whole, (uint32_t)f);
  if (!tav_failed(st)) st |= tav_Image_init(luma, ew, eh, nullptr, 56);
  if (!tav_failed(st)) {
    for (int32_t y = 0; y < eh; ++y) {
      const int32_t sy = (int32_t)((int64_t)y * reduced.height / eh);
      for (int32_t x = 0; x < ew; ++x) {
        const int32_t sx = (int32_t)((int64_t)x * reduced.width / ew);
        luma->plane0[(size_t)y * luma->pitch0 + x] = reduced.plane0[(size_t)sy * reduced.pitch0 + sx];
      }
    }
    *out = luma;
  }
  tav_Image_init(&reduced, 0, 0, nullptr, 255);
  return st;
}

// Takes over motions, an array of at least n entries: on return it belongs to the record as
// loadedMotions, even when the status reports a failure, so the caller must not free it. Failures
// are gathered in st and do not stop the loop, so one unreadable shot does not keep the others
// from the engine.
uint32_t realign(tav_Panorama4* o, tav_Mvec8Real* motions, int32_t width, int32_t height, double aov) {
  const int32_t n = shotCount(o);
  uint32_t st = TAV_OK;
  tav_SoftGyro* sg = nullptr;
  tav_Panorama4Engine_getSoftGyro(&o->engine, &sg);
  if (sg) sg->aov = aov;
  st |= tav_Panorama4Engine_perturbStart(&o->engine, width, height, n, aov);
  tav_Image luma;
  tav_construct_Image(&luma, o->heap);
  for (int32_t i = 0; i < n; ++i) {
    tav_Mvec8Real M;
    tav_Mvec8Real_setIdentity(&M);
    // A shot with no entry in the motion id list starts from the identity.
    if (i < o->motionIdList.size) st |= tav_Panorama4Engine_getMotion(&o->engine, &M, &motionIds(o)[i]);
    motions[i] = M;
    tav_Image* frame = nullptr;
    const uint32_t gs = tav_Panorama4ImageListManager_get(&o->sourceImages, &frame, ids(o)[i]);
    st |= gs;
    // Nothing was lent in this case, so the release at the end of the loop body must be skipped
    // too.
    if (tav_failed(gs) || !frame) continue;
    const tav_Image* seen = frame;
    const uint32_t es = engineFrame(o, frame, &luma, &seen);
    st |= es;
    // The engine has to see the frame before it is released below, since seen may point at the
    // stored frame itself. The index i ties the image to its slot in motions.
    if (!tav_failed(es)) st |= tav_Panorama4Engine_perturbAddImage(&o->engine, seen, &M, i);
    st |= tav_Panorama4ImageListManager_release(&o->sourceImages, frame, ids(o)[i]);
  }
  tav_Image_init(&luma, 0, 0, nullptr, 255);
  st |= tav_Panorama4Engine_perturbEnd(&o->engine, motions);
  const int32_t ew = o->engine.param.width;
  // The engine works in its own frame size, so the motions are brought to the output size: an
  // output width of 3840 with an engine width of 640 gives a scale of 6.
  const double scale = ew > 0 ? (double)width / ew : 1.0;
  for (int32_t i = 0; i < n; ++i) st |= tav_SoftGyroUtil_similarTransform(&motions[i], &motions[i], nullptr, 0, scale);
  tav_Heap2_free(o->heap, o->loadedMotions);
  o->loadedMotions = motions;
  return st;
}

// Visits every pixel (x, y) of reduced image i that R carries inside image j.
template <class F>
void overlapPixels(const tav_Image& a, const tav_Image& b, const tav_Mvec8Real& R, F f) {
  for (int32_t y = 0; y < a.height; ++y)
    for (int32_t x = 0; x < a.width; ++x) {
      int32_t bx = 0, by = 0;
      // R yields whole pixel positions, so image b is read at a single pixel with no
      // interpolation. The bounds test must come before the pointers are formed.
      tav_Mvec8Real_trans2D(&R, &bx, &by, x, y);
      if (bx < 0 || by < 0 || bx >= b.width || by >= b.height) continue;
      f(a.plane0 + (size_t)y * a.pitch0 + (size_t)x * 3, b.plane0 + (size_t)by * b.pitch0 + (size_t)bx * 3, x, y);
    }
}

// R maps reduced shot i to reduced shot j; false when they overlap by less
// than 10 %.
bool pairMotion(const tav_Mvec8Real* motions, const tav_Image* reduced, int32_t i, int32_t j, tav_Mvec8Real* R) {
  tav_Mvec8Real inv;
  tav_Mvec8Real_inv(&inv, &motions[i]);
  // A motion leads from the common reference into its shot. The inverse of motion i therefore goes
  // back to the reference first, and motion j then leads into shot j.
  tav_Mvec8Real_mult(R, &motions[j], &inv);
  double r = 0;
  // The size of shot 0 serves for both images, because Equaliser::allocate gives all reduced shots
  // the same size.
  tav_Panorama4Util_calcOverlapRatio(&r, R, reduced[0].width, reduced[0].height);
  return r >= 0.1;
}

// Adds the reduced local map (whole levels, step q = 32768 / f per frame
// pixel) to a stored frame; 4:4:4 and 4:2:0 semi-planar frames only.
void addLocalMap(tav_Image* frame, const tav_Image map[3], int32_t f) {
  // The reciprocal is in 1/32768 units and replaces a division per pixel. For f = 9, q is 3640.
  const int32_t q = 32768 / f, mw = map[0].width, mh = map[0].height;
  auto pos = [&](int32_t v, int32_t size) {
    // With f = 9 and a width of 1920 the map has 213 columns, yet pixel 1919 gives 1919 * 3640 >>
    // 15 = 213, one past the end, so it is held at 212.
    const int32_t p = (int32_t)(((int64_t)v * q) >> 15);
    return p < size ? p : size - 1;  // frames whose size f does not divide
  };
  if (frame->format == 29) {
    for (int32_t y = 0; y < frame->height; ++y) {
      uint8_t* p = frame->plane0 + (size_t)y * frame->pitch0;
      const int32_t my = pos(y, mh);
      for (int32_t x = 0; x < frame->width; ++x) {
        const int32_t mx = pos(x, mw);
        for (int c = 0; c < 3; ++c) p[x * 3 + c] = clamp8(p[x * 3 + c] + row32(map[c], my)[mx]);
      }
    }
  } else if (frame->format == 26 || frame->format == 28) {
    // Chroma is shared by 2 x 2 luma pixels, so the block takes one map cell, found from its top
    // left pixel, for luma and chroma alike. The inner limits cut the block at an odd right or
    // lower edge.
    for (int32_t v = 0; 2 * v < frame->height; ++v) {
      const int32_t my = pos(2 * v, mh);
      uint8_t* uv = frame->plane1 + (size_t)v * frame->pitch1;
      for (int32_t u = 0; 2 * u < frame->width; ++u) {
        const int32_t mx = pos(2 * u, mw);
        const int32_t dy = row32(map[0], my)[mx];
        for (int32_t yy = 2 * v; yy < 2 * v + 2 && yy < frame->height; ++yy)
          for (int32_t xx = 2 * u; xx < 2 * u + 2 && xx < frame->width; ++xx) {
            uint8_t& l = frame->plane0[(size_t)yy * frame->pitch0 + xx];
            l = clamp8(l + dy);
          }
        uv[2 * u] = clamp8(uv[2 * u] + row32(map[1], my)[mx]);
        uv[2 * u + 1] = clamp8(uv[2 * u + 1] + row32(map[2], my)[mx]);
      }
    }
  }
}

// Exposure equalisation of the shots: every shot reduced to YUV 4:4:4 by f,
// one colour offset per shot and channel that pulls overlapping shots to
// their common means, then local correction maps shot by shot. Each step
// below is one method; the state they share is the record's.
struct Equaliser {
  tav_Panorama4* o;
  int32_t n, f;
  Panorama4ImageFuncTable funcs;
  Blocks blocks;
  tav_Image* reduced = nullptr;
  tav_Mvec8Real* motions = nullptr;
  double* means = nullptr;    // per pair i < j: the mean colours of shot i, then of shot j, over their overlap
  double* offsets = nullptr;  // per shot and channel
  double* steps = nullptr;
  tav_Image map[3];

  Equaliser(tav_Panorama4* obj, int32_t width, int32_t height) : o(obj), n(shotCount(obj)), blocks(obj->heap) {
    const int32_t shorter = width < height ? width : height;
    // A shorter side of 600 or more is brought down to roughly 120 pixels: 1080 gives f = 9 and
    // 120 rows. Smaller shots use 4, so 480 also ends at 120.
    f = shorter >= 600 ? shorter / 120 : 4;
  }

  // The shot's stored frame, lent to fn and given back.
  template <class Fn>
  uint32_t withFrame(int32_t i, Fn fn) {
    tav_Image* frame = nullptr;
    const uint32_t gs = tav_Panorama4ImageListManager_get(&o->sourceImages, &frame, ids(o)[i]);
    uint32_t st = gs;
    if (tav_failed(gs) || !frame) return st;
    st |= fn(frame);
    return st | tav_Panorama4ImageListManager_release(&o->sourceImages, frame, ids(o)[i]);
  }

  uint32_t allocate(int32_t width, int32_t height) {
    const int32_t pairs = n * (n - 1) / 2;
    reduced = static_cast<tav_Image*>(blocks.get(sizeof(tav_Image) * (uint64_t)n));
    motions = static_cast<tav_Mvec8Real*>(blocks.get(sizeof(tav_Mvec8Real) * (uint64_t)n));
    means = static_cast<double*>(blocks.get(sizeof(double) * 6 * (uint64_t)pairs));
    offsets = static_cast<double*>(blocks.get(sizeof(double) * 3 * (uint64_t)n));
    steps = static_cast<double*>(blocks.get(sizeof(double) * 3 * (uint64_t)n));
    if (!reduced || !motions || !means || !offsets || !steps) {
      // None of the images has been constructed yet. A null reduced tells release() to leave them
      // alone, while Blocks still frees whatever was obtained.
      reduced = nullptr;
      return TAV_E_NO_MEMORY;
    }
    // All images are constructed before the first init, so release() can run over the whole array
    // even if an init fails halfway.
    for (int32_t i = 0; i < n; ++i) tav_construct_Image(&reduced[i], o->heap);
    for (tav_Image& m : map) tav_construct_Image(&m, o->heap);
    uint32_t st = TAV_OK;
    for (int32_t i = 0; i < n && !tav_failed(st); ++i)
      st |= tav_Image_init(&reduced[i], width / f, height / f, nullptr, 29);
    return st;
  }
  // Must run before the record is destroyed, since Blocks then frees the array that holds the
  // reduced images.
  void release() {
    if (!reduced) return;
    for (int32_t i = 0; i < n; ++i) tav_Image_init(&reduced[i], 0, 0, nullptr, 255);
    for (tav_Image& m : map) tav_Image_init(&m, 0, 0, nullptr, 255);
  }

  // Each shot's motion brought to the reduced size, and the shot reduced.
  uint32_t reduceShots() {
    uint32_t st = TAV_OK;
    for (int32_t i = 0; i < n; ++i) {
      tav_Mvec8Real M;
      tav_Mvec8Real_setIdentity(&M);
      st |= tav_Panorama4_getShotMotion(o, i, &M);
      st |= tav_SoftGyroUtil_similarTransform(&motions[i], &M, nullptr, 1, (double)f);
      st |= withFrame(i, [&](tav_Image* frame) { return funcs.shrinkToYuv444(&reduced[i], frame, f); });
    }
    return st;
  }

  // Mean colours of both shots over every overlap.
  void overlapMeans() {
    for (int32_t i = 0, p = 0; i < n; ++i)
      for (int32_t j = i + 1; j < n; ++j, ++p) {
        double* m = means + 6 * (size_t)p;
        // Zeros mark a pair without enough overlap; relaxOffsets skips a pair whose first mean is
        // not above zero. The pair index p must advance for skipped pairs too, because both
        // methods rely on the same order (0,1), (0,2) and so on.
        for (int c = 0; c < 6; ++c) m[c] = 0;
        tav_Mvec8Real R;
        if (!pairMotion(motions, reduced, i, j, &R)) continue;
        int64_t sum[6] = {0, 0, 0, 0, 0, 0}, count = 0;
        overlapPixels(reduced[i], reduced[j], R, [&](const uint8_t* a, const uint8_t* b, int32_t, int32_t) {
          for (int c = 0; c < 3; ++c) {
            sum[c] += a[c];
            sum[3 + c] += b[c];
          }
          ++count;
        });
        if (count > 0)
          for (int c = 0; c < 6; ++c) m[c] = (double)sum[c] / (double)count;
      }
  }

  // One offset per shot and channel: every overlap pulls both shots towards
  // their common mean.
  void relaxOffsets() {
    for (int32_t k = 0; k < 3 * n; ++k) offsets[k] = 0;
    for (int32_t k = 0; k < kRelaxRounds; ++k) {
      // Steps are collected over all pairs before any offset moves, so the result does not depend
      // on the order of the pairs.
      for (int32_t s = 0; s < 3 * n; ++s) steps[s] = 0;
      for (int32_t i = 0, p = 0; i < n; ++i)
        for (int32_t j = i + 1; j < n; ++j, ++p) {
          const double* m = means + 6 * (size_t)p;
          if (!(m[0] > 0)) continue;
          for (int c = 0; c < 3; ++c) {
            // Means of 100 and 120 give t = 110 and steps of +10 and -10. In the first round the
            // offsets move by +1 and -1, and the gap falls from 20 to 18. As the two steps cancel,
            // the offsets of a channel keep a sum of zero over the shots, apart from rounding, and
            // the panorama as a whole does not drift brighter or darker.
            const double a = m[c] + offsets[3 * i + c], b = m[3 + c] + offsets[3 * j + c], t = (a + b) * 0.5;
            steps[3 * i + c] += t - a;
            steps[3 * j + c] += t - b;
          }
        }
      // The damping grows with the square root of the round: 1 up to round 3, 2 from round 4, and
      // 30 from round 900 on. Early rounds move far and late ones settle.
      int32_t d = tav_isqrt(k);
      d = d < 1 ? 1 : (d > 30 ? 30 : d);
      for (int32_t s = 0; s < 3 * n; ++s) offsets[s] += steps[s] * 0.1 / d;
    }
  }

  // The offsets added to the stored shots and to their reduced copies.
  uint32_t applyOffsets() {
    uint32_t st = TAV_OK;
    for (int32_t i = 0; i < n; ++i) {
      int32_t off[3];
      for (int c = 0; c < 3; ++c) off[c] = (int32_t)std::round(offsets[3 * i + c]);
      st |= withFrame(i, [&](tav_Image* frame) { return funcs.addOffsets ? funcs.addOffsets(frame, off) : 0u; });
      // The reduced copy takes the same rounded offset, because localMaps measures the differences
      // that remain after this step.
      tav_Image& r = reduced[i];
      for (int32_t y = 0; y < r.height; ++y) {
        uint8_t* p = r.plane0 + (size_t)y * r.pitch0;
        for (int32_t x = 0; x < r.width; ++x)
          for (int c = 0; c < 3; ++c) p[x * 3 + c] = clamp8(p[x * 3 + c] + off[c]);
      }
    }
    return st;
  }

  // Local maps, shot by shot; shots corrected before stay fixed.
  uint32_t localMaps() {
    uint32_t st = TAV_OK;
    int32_t T[128];
    // Reciprocals of the contribution count in 1/32768 units. Entry 0 is filled to avoid a
    // division by zero and is not used.
    for (int32_t k = 0; k < 128; ++k) T[k] = 32768 / (k > 1 ? k : 1);
    tav_Image tmp;
    tav_construct_Image(&tmp, o->heap);
    for (int32_t i = 0; i < n; ++i) {
      uint32_t ms = TAV_OK;
      for (int c = 0; c < 3 && !tav_failed(ms); ++c) {
        ms |= tav_Image_init(&map[c], reduced[i].width, reduced[i].height, nullptr, 57);
        // The maps are reused for each shot and the loop below adds into them, so they must start
        // at zero.
        if (!tav_failed(ms)) ms |= tav_ImageInt32_clear(&map[c], 0);
      }
      if (!tav_failed(ms)) ms |= tav_Image_init(&tmp, reduced[i].width, reduced[i].height, nullptr, 57);
      if (tav_failed(ms)) {
        st |= ms;
        break;
      }
      for (int32_t j = 0; j < n; ++j) {
        tav_Mvec8Real R;
        if (j == i || !pairMotion(motions, reduced, i, j, &R)) continue;
        // A later shot will still be corrected itself, so shot i covers half the difference. An
        // earlier shot is final, so shot i covers all of it.
        const int32_t s = j > i ? 128 : 256;
        overlapPixels(reduced[i], reduced[j], R, [&](const uint8_t* a, const uint8_t* b, int32_t x, int32_t y) {
          for (int c = 0; c < 3; ++c) {
            const int32_t d = (int32_t)b[c] - (int32_t)a[c];
            // One integer carries both a sum and a count. The 1 counts contributions in the low
            // seven bits, which d * s leaves free as a multiple of 128, and 65536 is a bias that
            // keeps the sum positive. The count allows for at most 127 contributions per pixel. A
            // difference beyond 32 counts as zero, so it weakens the mean instead of pulling it.
            row32(map[c], y)[x] += (d > 32 || d < -32) ? 65537 : d * s + 65537;
          }
        });
      }
      for (int c = 0; c < 3; ++c) {
        for (int32_t y = 0; y < map[c].height; ++y) {
          int32_t* v = row32(map[c], y);
          for (int32_t x = 0; x < map[c].width; ++x) {
            const int32_t k = v[x] & 127;
            // Dividing by the count leaves the mean in 1/32768 units plus a bias of 256 * 32768 =
            // 8388608. Subtracting 8372224 removes it but keeps 16384, the half that makes the
            // later shift round. One later shot with d = 10 stores 66817; 66817 >> 8 is 261, and
            // 261 * 32768 - 8372224 = 180224, which is 5.5 and ends as 5.
            v[x] = k == 0 ? 0 : (v[x] >> 8) * T[k] - 8372224;
          }
        }
        // Blurring while the fraction is still present carries corrections smoothly into areas
        // without overlap. The blur refuses to work in place, so passes alternate with tmp, and
        // the even number leaves the result in the map.
        for (int pass = 0; pass < 3; ++pass) {
          st |= tav_Panorama4_gaussianBlur31(&tmp, &map[c]);
          st |= tav_Panorama4_gaussianBlur31(&map[c], &tmp);
        }
        for (int32_t y = 0; y < map[c].height; ++y) {
          int32_t* v = row32(map[c], y);
          for (int32_t x = 0; x < map[c].width; ++x) v[x] >>= 15;
        }
      }
      tav_Image& r = reduced[i];
      for (int32_t y = 0; y < r.height; ++y) {
        uint8_t* p = r.plane0 + (size_t)y * r.pitch0;
        // Later shots compare themselves with this corrected copy, so it must be updated before
        // the loop moves on.
        for (int32_t x = 0; x < r.width; ++x)
          for (int c = 0; c < 3; ++c) p[x * 3 + c] = clamp8(p[x * 3 + c] + row32(map[c], y)[x]);
      }
      st |= withFrame(i, [&](tav_Image* frame) {
        addLocalMap(frame, map, f);
        return 0u;
      });
    }
    tav_Image_init(&tmp, 0, 0, nullptr, 255);
    return st;
  }
};

uint32_t equalise(tav_Panorama4* o, int32_t width, int32_t height) {
  Equaliser e(o, width, height);
  uint32_t st = tav_Panorama4ImageFunc_getFuncTable(&e.funcs, (int32_t)o->format, -1);
  if (tav_failed(st) || !e.funcs.shrinkToYuv444) return st | TAV_E_UNSUPPORTED;
  st |= e.allocate(width, height);
  if (tav_failed(st)) {
    e.release();
    return st;
  }
  // The order is fixed: the means need the reduced shots and motions, the offsets need the means,
  // and the local maps need shots that already carry the offsets.
  st |= e.reduceShots();
  e.overlapMeans();
  e.relaxOffsets();
  st |= e.applyOffsets();
  st |= e.localMaps();
  e.release();
  return st;
}

}  // namespace

extern "C" {

uint32_t tav_Panorama4_perturb(tav_Panorama4* o, int32_t width, int32_t height, double aov) {
  if (!o || width <= 0 || height <= 0) return TAV_E_INVALID_ARG;
  o->width = width;
  o->height = height;
  uint32_t st = TAV_OK;
  // An angle of zero or less skips re-alignment and leaves the stored motions as they are; colour
  // equalisation can still run. Re-alignment comes first so that the overlaps are measured
  // afterwards.
  if (aov > 0) {
    const int32_t n = shotCount(o);
    auto* motions =
        static_cast<tav_Mvec8Real*>(tav_Heap2_malloc(o->heap, (uint32_t)(sizeof(tav_Mvec8Real) * (n > 0 ? n : 1))));
    if (!motions) return TAV_E_NO_MEMORY;
    st |= realign(o, motions, width, height, aov);
  }
  if (flag1(o, TAV_P4_F1_COLOR_CORRECTION) && shotCount(o) >= 2) st |= equalise(o, width, height);
  return st;
}

uint32_t tav_Panorama4_gaussianBlur31(tav_Image* dst, const tav_Image* src) {
  if (!dst || !src || dst == src || src->format != 57 || dst->format != 57 || dst->width != src->width ||
      dst->height != src->height || !src->plane0 || !dst->plane0)
    return TAV_E_INVALID_ARG;
  double w[31], sum = 0;
  for (int k = 0; k < 31; ++k) sum += (w[k] = tav_RawDouble_exp(-(double)((k - 15) * (k - 15)) / 112.5));
  double total = 0;
  for (int k = 0; k < 31; ++k) total += (w[k] /= sum);
  // The centre weight absorbs the rounding left after normalising. The results are truncated to
  // integers, so even a tiny shortfall could lower a flat area by one.
  w[15] += 1.0 - total;
  const int32_t W = src->width, H = src->height;
  tav_Image tmp;
  tav_construct_Image(&tmp, src->heap ? src->heap : dst->heap);
  uint32_t st = tav_Image_init(&tmp, W, H, nullptr, 57);
  if (tav_failed(st)) return st;
  // One line of L samples: get(i) reads sample i, put(i, v) writes output i.
  auto line = [&](int32_t L, auto get, auto put) {
    for (int32_t x = 0; x < L; ++x) {
      double outside = 0, acc = 0;
      // Weights that fall beyond the line go to the centre sample, so the total stays 1 at the
      // borders. At x = 0 the first 15 taps lie outside, and sample 0 receives their weight on top
      // of its own.
      for (int k = 0; k < 31; ++k)
        if (x - 15 + k < 0 || x - 15 + k >= L) outside += w[k];
      for (int k = 0; k < 31; ++k) {
        const int32_t i = x - 15 + k;
        if (i >= 0 && i < L) acc += (k == 15 ? w[15] + outside : w[k]) * get(i);
      }
      put(x, (int32_t)acc);
    }
  };
  // Rows go into tmp and columns from tmp into dst, which gives the two-dimensional blur at 62
  // taps per pixel instead of 961.
  for (int32_t y = 0; y < H; ++y)
    line(W, [&](int32_t i) { return (double)row32(*src, y)[i]; }, [&](int32_t i, int32_t v) { row32(tmp, y)[i] = v; });
  for (int32_t x = 0; x < W; ++x)
    line(H, [&](int32_t i) { return (double)row32(tmp, i)[x]; }, [&](int32_t i, int32_t v) { row32(*dst, i)[x] = v; });
  tav_Image_init(&tmp, 0, 0, nullptr, 255);
  return TAV_OK;
}

}  // extern "C"
