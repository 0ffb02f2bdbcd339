// Postview display scale and tiles: the decoded panorama cut into one RGBA
// texture per 20 x 20 degree cell of the sphere it covers; the readers of the
// postview record and of gallery data that end in the tile build.
#include <cstring>

#include "foundation/tav_memory.h"
#include "foundation/tav_raw_double.h"
#include "interface/preview/tav_scene_internal.h"
#include "interface/tav_if_raw_image.h"
#include "motion/tav_mvec8_real.h"
#include "velti_scope/projection/tav_panorama4_projector.h"

using namespace tav_if;

namespace {

using tav_scene::kPi;
constexpr double kDeg = kPi / 180.0;
constexpr double kQ15 = 32768.0;
constexpr double kPositionLimit = 4503599627370496.0;  // 2^52: far outside any image

// A Q15 position as a 64-bit integer (truncation towards zero); values that
// are not numbers or lie past 2^52 are held at +-2^52.
int64_t q15(double v) {
  const double x = v * kQ15 + 0.5;
  if (!(x > -kPositionLimit)) return -(int64_t)kPositionLimit;
  if (x > kPositionLimit) return (int64_t)kPositionLimit;
  return (int64_t)x;
}

struct Geometry {
  uint32_t projection;
  double f;
  int32_t left, top;
  int32_t width, height;
  double aov;
  tav_Panorama4Projector* projector;  // other projections
};

// Where yaw a and pitch b (radians) lie in the postview, Q15 relative to the
// rectangle's left and top.
void position(const Geometry& g, double a, double b, int64_t* x, int64_t* y) {
  if (g.projection == 5) {
    *x = q15(-g.f * a - g.left);
    *y = q15(g.f * b - g.top);
  } else if (g.projection == 8) {
    *x = q15(g.f * b - g.left);
    *y = q15(g.f * a - g.top);
  } else {
    tav_Mvec8Real m;
    tav_Mvec8Real_setRotationAngle(&m, g.width, g.height, 0, a, b, 0.0, g.aov);
    tav_Panorama4Projector_setMvec(g.projector, &m);
    int32_t px = 0, py = 0;
    tav_Panorama4Projector_invTransF32(g.projector, &px, &py, (g.width / 2) * 32768, (g.height / 2) * 32768);
    *x = (int64_t)px - (int64_t)g.left * 32768;
    *y = (int64_t)py - (int64_t)g.top * 32768;
  }
}

void spherePoint(double* out, double a, double b) {
  const double cb = tav_RawDouble_cos(b);
  out[0] = -tav_RawDouble_sin(a) * cb;
  out[1] = tav_RawDouble_sin(b);
  out[2] = tav_RawDouble_cos(a) * cb;
}

bool inside(int64_t v, int64_t n) { return v >= 0 && v < n; }
bool within(int64_t v, int64_t n) { return v >= 0 && v <= n; }

// Whether the cell with corners X[4], Y[4] (pixels) touches a W x H image.
bool keepCell(const int64_t* X, const int64_t* Y, int64_t W, int64_t H) {
  for (int k = 0; k < 4; ++k)
    if (inside(X[k], W) && inside(Y[k], H)) return true;
  if (Y[0] <= 0 && Y[3] >= H && (within(X[0], W) || within(X[3], W))) return true;
  if (X[3] <= 0 && X[0] >= W && (within(Y[0], H) || within(Y[3], H))) return true;
  return X[3] <= 0 && X[0] >= W && Y[0] <= 0 && Y[3] >= H;
}

int32_t log2Side(int32_t side) {
  int32_t k = 0;
  while ((1 << k) < side) ++k;
  return k;
}

// Fills the tile's texels from the postview by integer stepping between its
// Q5 corners; texel rows run from P0 towards P2, columns towards P1.
void fillTile(tavrel_VeltiScopePostviewTile* t, const tav_Image* src, int32_t side, int32_t fullW, int32_t fullH) {
  const int32_t k = log2Side(side);
  const int64_t W = src->width, H = src->height;
  const int64_t P[8] = {t->corners[0], t->corners[1], t->corners[2], t->corners[3],
                        t->corners[4], t->corners[5], t->corners[6], t->corners[7]};
  const int64_t half = side / 2, round = (int64_t)1 << (k + 4);
  for (int32_t r = 0; r < side; ++r) {
    const int64_t lx = (P[0] * (side - r) + P[4] * r + half) >> k, ly = (P[1] * (side - r) + P[5] * r + half) >> k;
    const int64_t rx = (P[2] * (side - r) + P[6] * r + half) >> k, ry = (P[3] * (side - r) + P[7] * r + half) >> k;
    int64_t ax = lx * side + round, ay = ly * side + round;
    const int64_t sx = rx - lx, sy = ry - ly;
    uint8_t* out = t->image.plane0 + (size_t)r * (size_t)t->image.pitch0;
    for (int32_t c = 0; c < side; ++c, ax += sx, ay += sy, out += 4) {
      int64_t x = ax >> (k + 5), y = ay >> (k + 5);
      // A full turn wraps both ways, so an off-centre crop leaves no gap.
      if (W >= fullW && fullW > 0) {
        if (x >= W) x -= fullW;
        else if (x < 0) x += fullW;
      }
      if (y >= H && H >= fullH && fullH > 0) y = fullH - 1;
      if (!inside(x, W) || !inside(y, H)) {
        out[0] = out[1] = out[2] = out[3] = 0;
        continue;
      }
      const uint8_t* p = src->plane0 + (size_t)y * (size_t)src->pitch0 + 3 * (size_t)x;
      out[0] = p[0];
      out[1] = p[1];
      out[2] = p[2];
      out[3] = (p[0] | p[1] | p[2]) ? 255 : 0;
    }
  }
}

tav_GL* rebuildGL(tavrel_VeltiScope* c) {
  tav_PreviewState& st = c->preview;
  if (st.gl_built) tav_destruct_GL(&st.gl);
  st.gl_built = 0;
  return tav_PreviewState_getGL(&st);
}

}  // namespace

extern "C" {

void tav_Scene_deleteTiles(tavrel_VeltiScope* c) {
  auto** tiles = static_cast<tavrel_VeltiScopePostviewTile**>(c->postview_tiles.data);
  for (int32_t i = c->postview_tiles.size - 1; tiles && i >= 0; --i) {
    if (c->preview.gl_built && tiles[i]->texture) tav_GLDeleteTextures(&c->preview.gl, 1, &tiles[i]->texture);
    detach(&tiles[i]->image);
    tav_Heap2_free(&c->env, tiles[i]);
  }
  tav_ArrayList_clear(&c->postview_tiles);
}

uint32_t _tavrel_VeltiScope_calcPostviewScale(tavrel_VeltiScope* c, const int32_t rect[4], uint32_t projection,
                                              int32_t width, int32_t height, double* scale, double aov) {
  Geometry g{projection == 8 ? 5u : projection, tav_Scene_postviewFocal(width, height, aov), rect[0], rect[1],
             width, height, aov, nullptr};
  tav_Panorama4Projector proj;
  const bool other = g.projection != 5;
  if (other) {
    tav_construct_Panorama4Projector(&proj, &c->env);
    tav_Panorama4Projector_init(&proj, (int32_t)projection, width, height, aov);
    g.projector = &proj;
  }
  int64_t x0, y0, x1, y1;
  const double b = other ? 10.0 * kDeg : 0.0;
  position(g, -10.0 * kDeg, -b, &x0, &y0);
  position(g, 10.0 * kDeg, b, &x1, &y1);
  if (other) tav_destruct_Panorama4Projector(&proj);
  const double span = (double)(x0 - x1);
  const double s = span > 0.0 ? 16777216.0 / span : 1.0;
  *scale = s >= 1.0 ? 1.0 : s;
  return TAV_OK;
}

uint32_t _tavrel_VeltiScope_buildPostviewTiles(tavrel_VeltiScope* c, const RawImage* postview, const int32_t rect[4],
                                               uint32_t projection, int32_t width, int32_t height,
                                               int32_t orientation, double aov) {
  if (!postview || !postview->plane0 || postview->width == 0 || postview->height == 0 ||
      postview->width > 0x7FFFFFFFu / 3 || postview->height > 0x7FFFFFFFu)
    return TAV_E_INVALID_ARG;
  tav_SceneState& sc = c->scene;
  // Textures of the previous build go while the GL object still names them.
  tav_Scene_deleteTiles(c);
  tav_GL* gl = rebuildGL(c);
  tav_GLEnable(gl, TAV_GL_TEXTURE_2D);
  // The pixels are read as RGB888 in plane 0, rows tightly packed.
  tav_Image src;
  tav_construct_Image(&src, &c->env);
  src.width = (int32_t)postview->width;
  src.height = (int32_t)postview->height;
  src.format = 1;
  src.plane0 = static_cast<uint8_t*>(postview->plane0);
  src.pitch0 = 3 * src.width;
  static const double kOrient[4] = {0.0, kPi / 2, kPi, 3 * kPi / 2};
  sc.view_orientation = (orientation >= 1 && orientation <= 3) ? kOrient[orientation] : 0.0;
  Geometry g{projection, tav_Scene_postviewFocal(width, height, aov), rect[0], rect[1], width, height, aov, nullptr};
  sc.postview_full_width = (int32_t)(2 * kPi * g.f) & ~1;
  sc.postview_full_height = (int32_t)(kPi * g.f) & ~1;
  tav_Panorama4Projector proj;
  const bool other = projection != 5 && projection != 8;
  if (other) {
    tav_construct_Panorama4Projector(&proj, &c->env);
    tav_Panorama4Projector_init(&proj, (int32_t)projection, width, height, aov);
    g.projector = &proj;
  }
  const int64_t W = src.width, H = src.height;
  int32_t side = 0;
  uint32_t st = TAV_OK;
  for (int32_t col = 0; col < TAV_SCENE_TILE_COLUMNS && !tav_failed(st); ++col) {
    for (int32_t row = 0; row < TAV_SCENE_TILE_ROWS && !tav_failed(st); ++row) {
      const double cy = -170.0 + 20.0 * col, cp = -80.0 + 20.0 * row;
      const double a0 = cy - 10, a1 = cy + 10, b0 = cp - 10, b1 = cp + 10;
      tavrel_VeltiScopePostviewTile t;
      tav_custom_memset(&t, 0, sizeof t);
      for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
          double(*q)[3] = t.mesh[4 * i + j];
          spherePoint(q[0], (a0 + 5 * i) * kDeg, (b0 + 5 * j) * kDeg);
          spherePoint(q[1], (a0 + 5 * (i + 1)) * kDeg, (b0 + 5 * j) * kDeg);
          spherePoint(q[2], (a0 + 5 * i) * kDeg, (b0 + 5 * (j + 1)) * kDeg);
          spherePoint(q[3], (a0 + 5 * (i + 1)) * kDeg, (b0 + 5 * (j + 1)) * kDeg);
        }
      }
      // Corner order P0..P3; projection 8 swaps P1 and P2.
      double ca[4] = {a0, a0, a1, a1}, cb[4] = {b0, b1, b0, b1};
      if (projection == 8) {
        ca[1] = a1, cb[1] = b0, ca[2] = a0, cb[2] = b1;
        for (int k = 0; k < 4; ++k) {
          const double a = ca[k] * kDeg, b = cb[k] * kDeg, cosb = tav_RawDouble_cos(b);
          t.corner_points[k][0] = tav_RawDouble_sin(b);
          t.corner_points[k][1] = tav_RawDouble_sin(a) * cosb;
          t.corner_points[k][2] = tav_RawDouble_cos(a) * cosb;
        }
      }
      int64_t PX[4], PY[4], X[4], Y[4];
      for (int k = 0; k < 4; ++k) {
        position(g, ca[k] * kDeg, cb[k] * kDeg, &PX[k], &PY[k]);
        X[k] = PX[k] >> 15;
        Y[k] = PY[k] >> 15;
      }
      if (!keepCell(X, Y, W, H)) continue;
      if (side == 0) {
        side = tav_Scene_tileSide((double)(PX[0] - PX[3]));
        c->preview.preview_image_width = c->preview.preview_image_height = side;
      }
      for (int k = 0; k < 4; ++k) {
        // Q5 values of positions held far outside stay far outside.
        const int64_t qx = PX[k] >> 10, qy = PY[k] >> 10, lim = 0x3FFFFFFF;
        t.corners[2 * k] = (int32_t)(qx > lim ? lim : qx < -lim ? -lim : qx);
        t.corners[2 * k + 1] = (int32_t)(qy > lim ? lim : qy < -lim ? -lim : qy);
      }
      tav_construct_Image(&t.image, &c->env);
      auto* kept = static_cast<tavrel_VeltiScopePostviewTile*>(tav_Heap2_malloc(&c->env, sizeof t));
      if (!kept || tav_failed(tav_Image_init(&t.image, side, side, nullptr, 8))) {
        detach(&t.image);
        tav_Heap2_free(&c->env, kept);
        st = TAV_E_NO_MEMORY;
        break;
      }
      fillTile(&t, &src, side, sc.postview_full_width, sc.postview_full_height);
      tav_GLGenTextures(gl, 1, &t.texture);
      tav_GLBindTexture(gl, GL_TEXTURE_2D, t.texture);
      tav_GLTexParameteri(gl, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      tav_GLTexParameteri(gl, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      tav_GLTexParameteri(gl, GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      tav_GLTexParameteri(gl, GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      tav_GLPixelStorei(gl, GL_UNPACK_ALIGNMENT, 1);
      tav_GLTexImage2D(gl, GL_TEXTURE_2D, 0, GL_RGBA, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.image.plane0);
      detach(&t.image);
      std::memcpy(kept, &t, sizeof t);
      if (tav_failed(tav_ArrayList_add(&c->postview_tiles, &kept))) {
        tav_GLDeleteTextures(gl, 1, &kept->texture);
        tav_Heap2_free(&c->env, kept);
        st = TAV_E_NO_MEMORY;
      }
    }
  }
  if (other) tav_destruct_Panorama4Projector(&proj);
  c->state |= TAV_IF_STATE_TILES;
  return st;
}

uint32_t tav_Scene_postviewScale(tavrel_VeltiScope* c, const tav_PostviewInfo* info, double* scale) {
  return _tavrel_VeltiScope_calcPostviewScale(c, info->rect, info->projection, (int32_t)info->width,
                                              (int32_t)info->height, scale, info->angle);
}

uint32_t tav_Scene_postviewTiles(tavrel_VeltiScope* c, const RawImage* postview, const tav_PostviewInfo* scaled,
                                 int32_t orientation) {
  return _tavrel_VeltiScope_buildPostviewTiles(c, postview, scaled->rect, scaled->projection,
                                               (int32_t)scaled->width, (int32_t)scaled->height, orientation,
                                               scaled->angle);
}

}  // extern "C"
