// The animated capture rings around the view centre.
#include <GLES2/gl2.h>

#include <array>

#include "foundation/tav_raw_double.h"
#include "interface/gl/tav_preview.h"
#include "interface/tav_if_matrix.h"

namespace {

// Draws three styles of animated ring as triangle strips, with shape and opacity derived from the
// animation progress in the preview state. Each style computes its radii, has buildRing fill a
// Ring on the stack, and draws it either with two uploaded images or, when one of them is absent,
// with plain and per-vertex colours. Progress is Q15, so 32768 stands for 1.0. The GL pointers
// refer to the stack buffer, so each strip has to be drawn before the buffer is rebuilt or the
// function returns.
constexpr int32_t kPairs = TAV_PREVIEW_RING_PAIRS;
constexpr int32_t kVertices = 2 * kPairs;

// Three linear ramps between 8-bit key colours, each value kept to five
// decimals.
constexpr double roundTo5(double v) {
  // Adding 0.5 before the truncating cast rounds to nearest, which holds only for values that are
  // not negative. 1 / 255 scales to 392.16 and comes back as 0.00392.
  double s = v * 100000.0 + 0.5;
  return static_cast<double>(static_cast<int64_t>(s)) / 100000.0;
}

constexpr std::array<std::array<float, 3>, 360> makeColors() {
  constexpr int keyAt[4] = {0, 119, 239, 359};
  constexpr int key[4][3] = {{1, 252, 255}, {43, 215, 235}, {28, 149, 201}, {40, 105, 178}};
  std::array<std::array<float, 3>, 360> out{};
  for (int k = 0; k < 360; ++k) {
    // The segments meet at the keys: entry 119 is the end of the first ramp and equals the second
    // key exactly. For entry 60, f is 60 / 119, so red is 1 + 42 * 0.504 = 22.18, stored as
    // 0.08697.
    int seg = k <= 119 ? 0 : k <= 239 ? 1 : 2;
    double f = static_cast<double>(k - keyAt[seg]) / (keyAt[seg + 1] - keyAt[seg]);
    for (int c = 0; c < 3; ++c) {
      double v = key[seg][c] + (key[seg + 1][c] - key[seg][c]) * f;
      out[k][c] = static_cast<float>(roundTo5(v / 255.0));
    }
  }
  return out;
}

constexpr auto kColors = makeColors();

// The single colour of styles 2 and 3 (the table's first entry).
constexpr float kCyan[3] = {0.00392f, 0.98824f, 1.0f};

struct Ring {
  float v[kVertices * 3];
  float t[kVertices * 2];
  float c[kVertices * 4];
};

// build leaves ring.c unset unless table colours are requested, so this has to run before
// drawColored in the single-colour styles.
void fillColor(Ring& ring, float alpha) {
  for (int32_t i = 0; i < kVertices; ++i) {
    ring.c[4 * i] = kCyan[0];
    ring.c[4 * i + 1] = kCyan[1];
    ring.c[4 * i + 2] = kCyan[2];
    ring.c[4 * i + 3] = alpha;
  }
}

void build(Ring& ring, const tav_PreviewState* st, const double* R, float outer, float inner,
           bool tableColors) {
  tav_Preview_buildRing(ring.v, ring.t, tableColors ? ring.c : nullptr, R, st->animation_direction,
                        outer, inner);
}

void pointers(tav_GL* gl, Ring& ring) {
  tav_GLVertexPointer(gl, 3, GL_FLOAT, 0, ring.v);
  tav_GLTexCoordPointer(gl, 2, GL_FLOAT, 0, ring.t);
}

void drawStrip(tav_GL* gl, int32_t count) { tav_GLDrawArrays(gl, GL_TRIANGLE_STRIP, 0, count); }

// Draws ring with its per-vertex colours.
void drawColored(tav_GL* gl, Ring& ring, int32_t count) {
  tav_GLEnableClientState(gl, TAV_GL_COLOR_ARRAY);
  tav_GLColorPointer(gl, 4, GL_FLOAT, 0, ring.c);
  pointers(gl, ring);
  drawStrip(gl, count);
  tav_GLDisableClientState(gl, TAV_GL_COLOR_ARRAY);
}

// The two ring images of a style, both uploaded, or null when either is
// missing (the coloured ring is drawn then).
tav_PreviewTexture* ringImages(tav_PreviewState* st, int32_t first, int32_t second) {
  tav_PreviewTexture* a = st->textures[first];
  tav_PreviewTexture* b = st->textures[second];
  if (!a || !b) return nullptr;
  // An image that is already uploaded is not bound again, so callers bind the name they want
  // themselves.
  _tavrel_VeltiScope_uploadTexture(st, a);
  _tavrel_VeltiScope_uploadTexture(st, b);
  return b;
}

void beginTextured(tav_GL* gl, uint32_t name) {
  tav_GLEnable(gl, TAV_GL_TEXTURE_2D);
  tav_GLEnable(gl, GL_BLEND);
  // This blend function adds the source colour unscaled, which suits images whose colour is
  // already multiplied by alpha.
  tav_GLBlendFunc(gl, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  tav_GLEnableClientState(gl, TAV_GL_TEXTURE_COORD_ARRAY);
  tav_GLBindTexture(gl, GL_TEXTURE_2D, name);
}

void endTextured(tav_GL* gl) {
  tav_GLDisable(gl, TAV_GL_TEXTURE_2D);
  tav_GLDisable(gl, GL_BLEND);
  tav_GLDisableClientState(gl, TAV_GL_TEXTURE_COORD_ARRAY);
}

int32_t signedProgress(const tav_PreviewState* st) {
  // The progress is unsigned; without the cast, differences such as p - 16384 would wrap for small
  // values instead of going negative.
  return static_cast<int32_t>(st->animation_progress);
}

}  // namespace

extern "C" {

// The pointer refers to three floats of static storage, so it stays valid; an index outside 0 to
// 359 gives null.
const float* tav_Preview_ringColor(int32_t k) {
  return k >= 0 && k < 360 ? kColors[k].data() : nullptr;
}

void tav_Preview_buildRing(float* vertices, float* texcoords, float* colors, const double* R,
                           uint32_t direction, float outerRadius, float innerRadius) {
  // The start vector decides where pair 0 lies, and with it where a partial arc begins. A
  // direction of 4 or more leaves a zero vector, which collapses the ring to a point.
  static const double kStart[4][2] = {{0, -0.3}, {-0.3, 0}, {0, 0.3}, {0.3, 0}};
  const double px = direction < 4 ? kStart[direction][0] : 0.0;
  const double py = direction < 4 ? kStart[direction][1] : 0.0;
  for (int32_t k = 0; k < kPairs; ++k) {
    double angle = k * 3.1415926 / 180.0;
    double c = tav_RawDouble_cos(angle), s = tav_RawDouble_sin(angle);
    double x, y, z;
    // Each pair is the start vector turned by k degrees in the z = 0 plane, then rotated by R.
    // Direction 0 at k = 90 gives (0.3, 0) before R is applied.
    _tavrel_VeltiScope_multMatVec3(R, px * c - py * s, px * s + py * c, 0.0, &x, &y, &z);
    const double v[3] = {0.019 * x, 0.019 * y, 0.019 * z};
    for (int i = 0; i < 3; ++i) {
      // The outer vertex comes first in each pair and the inner one second, the order a triangle
      // strip needs to fill the band between them.
      vertices[6 * k + i] = static_cast<float>(v[i] * outerRadius);
      vertices[6 * k + 3 + i] = static_cast<float>(v[i] * innerRadius);
    }
    const float u = static_cast<float>(k) / static_cast<float>(kPairs);
    texcoords[4 * k] = u;
    texcoords[4 * k + 1] = 0.0f;
    texcoords[4 * k + 2] = u;
    texcoords[4 * k + 3] = 1.0f;
    if (colors) {
      // 360 colours for 361 pairs: the closing pair meets pair 0 and takes
      // its colour.
      const auto& e = kColors[k % 360];
      for (int j = 0; j < 2; ++j) {
        float* out = colors + 8 * k + 4 * j;
        out[0] = e[0];
        out[1] = e[1];
        out[2] = e[2];
        out[3] = 1.0f;
      }
    }
  }
}

uint32_t tav_Preview_ringArcPairs(uint32_t progress) {
  // Progress beyond 1.0 (which would wrap the product) draws the whole ring,
  // never more vertices than it has.
  if (progress >= 32768u) return kPairs;
  // The product is at most 32767 * 361, which fits 32 bits. Half progress, 16384, gives 180 pairs,
  // and progress up to 90 gives none.
  return (progress * 361u) >> 15;
}

void _tavrel_VeltiScope_drawAnimationRing1(tav_PreviewState* st, const double* R) {
  if (!st || !R) return;
  tav_GL* gl = tav_PreviewState_getGL(st);
  const int32_t p = signedProgress(st);
  const float outer = 0.074823f;
  // The inner edge holds for two thirds of the progress and then moves inwards by 0.01, reaching
  // 0.033406 at 32767, the radius drawAnimationRing2 starts from.
  const float inner =
      p <= 21845 ? 0.043406f : 0.043406f - 0.01f * static_cast<float>(p - 21845) / 10922.0f;
  const uint32_t n = tav_Preview_ringArcPairs(st->animation_progress);
  Ring ring;
  if (tav_PreviewTexture* arc = ringImages(st, 13, 14)) {
    build(ring, st, R, outer, inner, false);
    beginTextured(gl, st->textures[13]->name);
    pointers(gl, ring);
    drawStrip(gl, kVertices);
    tav_GLBindTexture(gl, GL_TEXTURE_2D, arc->name);
    // The arc reuses the full ring's vertices and texture coordinates, so it uncovers the second
    // image in place instead of squeezing it into the arc.
    if (n != 0) drawStrip(gl, static_cast<int32_t>(2 * n));
    endTextured(gl);
  } else {
    build(ring, st, R, outer, inner, true);
    pointers(gl, ring);
    drawStrip(gl, kVertices);
    if (n != 0) drawColored(gl, ring, static_cast<int32_t>(2 * n));
  }
}

void _tavrel_VeltiScope_drawAnimationRing2(tav_PreviewState* st, const double* R) {
  if (!st || !R) return;
  tav_GL* gl = tav_PreviewState_getGL(st);
  const int32_t p = signedProgress(st);
  const float u = static_cast<float>(p) / 16384.0f;
  const float t = static_cast<float>(p - 16384) / 16384.0f;
  const bool second = p >= 6000;
  const bool textured = st->textures[12] && st->textures[13];
  float middle = 0.033406f, outer = 0.074823f, inner = 0.033406f, opacity = textured ? 0.75f : 1.0f;
  // Up to 16384 the outer halo edge grows to 0.084823 and the inner one shrinks to 0.023406. This
  // branch starts from those same values, so nothing jumps, and brings them back to 0.074823 and
  // 0.043406 while opacity falls.
  if (p > 16384) {
    middle = 0.033406f + 0.01f * t;
    outer = 0.084823f - 0.01f * t;
    inner = 0.023406f + 0.02f * t;
    opacity -= t;
  } else if (second) {
    outer = 0.074823f + 0.01f * u;
    inner = 0.033406f - 0.01f * u;
  }
  Ring ring;
  if (tav_PreviewTexture* image = textured ? ringImages(st, 12, 13) : nullptr) {
    beginTextured(gl, image->name);
    build(ring, st, R, 0.074823f, middle, false);
    pointers(gl, ring);
    drawStrip(gl, kVertices);
    if (second) {
      build(ring, st, R, outer, inner, false);
      fillColor(ring, opacity);
      // The halo takes its strength from the alpha set by fillColor, so the blend function set by
      // beginTextured is replaced first.
      tav_GLBlendFunc(gl, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      tav_GLDepthMask(gl, GL_FALSE);
      tav_GLAlphaFunc(gl, GL_NOTEQUAL);
      drawColored(gl, ring, kVertices);
      tav_GLDepthMask(gl, GL_TRUE);
    }
    endTextured(gl);
    return;
  }
  build(ring, st, R, 0.074823f, middle, false);
  pointers(gl, ring);
  drawStrip(gl, kVertices);
  if (!second) return;
  tav_GLEnable(gl, GL_BLEND);
  tav_GLBlendFunc(gl, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  tav_GLDepthMask(gl, GL_FALSE);
  // Each row is a pair of radii and an alpha: the ring itself, the halo outside it and the halo
  // inside it. Each band overwrites the same buffer, so it is drawn before the next is built.
  const float bands[3][3] = {
      {0.074823f, middle, opacity}, {0.074823f, outer, 0.25f}, {inner, middle, 0.25f}};
  for (const auto& band : bands) {
    build(ring, st, R, band[0], band[1], false);
    fillColor(ring, band[2]);
    drawColored(gl, ring, kVertices);
  }
  tav_GLDepthMask(gl, GL_TRUE);
  tav_GLDisable(gl, GL_BLEND);
}

void _tavrel_VeltiScope_drawAnimationRing3(tav_PreviewState* st, const double* R) {
  if (!st || !R) return;
  tav_GL* gl = tav_PreviewState_getGL(st);
  const int32_t p = signedProgress(st);
  float inner = 0.043406f, outer = 0.074823f, opacity;
  // The ring fades in during the first third, slides inwards by 0.02 in the second, then slides
  // back while fading out. Both edges move together, so the width stays about 0.0314.
  if (p <= 10922) {
    opacity = static_cast<float>(p) / 10922.0f;
  } else if (p <= 21845) {
    const float r = 0.02f * static_cast<float>(p - 10922) / 10922.0f;
    inner -= r;
    outer -= r;
    opacity = 1.0f;
  } else {
    const float t = static_cast<float>(p - 21845) / 10922.0f;
    inner = 0.023406f + 0.02f * t;
    outer = 0.054823f + 0.02f * t;
    opacity = 1.0f - t;
  }
  Ring ring;
  build(ring, st, R, outer, inner, false);
  fillColor(ring, opacity);
  if (tav_PreviewTexture* image = ringImages(st, 12, 13)) {
    beginTextured(gl, image->name);
    pointers(gl, ring);
    drawStrip(gl, kVertices);
    // The translucent pass must not write depth; the mask is switched on again before returning,
    // since it is shared GL state.
    tav_GLDepthMask(gl, GL_FALSE);
    tav_GLAlphaFunc(gl, GL_NOTEQUAL);
    drawColored(gl, ring, kVertices);
    endTextured(gl);
    tav_GLDepthMask(gl, GL_TRUE);
    return;
  }
  pointers(gl, ring);
  drawStrip(gl, kVertices);
  tav_GLEnable(gl, GL_BLEND);
  tav_GLBlendFunc(gl, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  tav_GLDepthMask(gl, GL_FALSE);
  drawColored(gl, ring, kVertices);
  tav_GLDisable(gl, GL_BLEND);
  tav_GLDepthMask(gl, GL_TRUE);
}

}  // extern "C"
