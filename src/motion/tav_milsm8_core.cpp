#include "motion/tav_milsm8_core.h"

#include "motion/tav_motion_util.h"

namespace tav_motion {

namespace {

// Monomials of one point of degree at most two: 0 "1", 1 "p", 2 "q", 3 "pp",
// 4 "pq", 5 "qq" (and the same for (u, v)). kMoment[first][second] is the
// index of the moment of their product.
constexpr int kMoment[6][6] = {
    {0, 3, 4, 8, 10, 9},      {1, 11, 12, 21, 23, 22},  {2, 13, 14, 24, 26, 25},
    {5, 15, 16, 27, 29, 28},  {6, 17, 18, 30, 32, 31},  {7, 19, 20, 33, 35, 34},
};
// Monomial of the product of two homogeneous coordinates (0 p, 1 q, 2 one).
constexpr int kPairMono[3][3] = {{3, 4, 1}, {4, 5, 2}, {1, 2, 0}};

// A bilinear form in (p, q, 1) and (u, v, 1), for the two components of a
// residual-like vector: c[comp][3 i + j] multiplies P_i U_j.
struct Bilinear {
  double c[2][9];
};

void outer(double* c, const double* a, const double* b, double s) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) c[3 * i + j] += s * a[i] * b[j];
}

// T[((i 3 + k) 3 + j) 3 + l] = sum of w P_i P_k U_j U_l.
void momentTensor(const double* m, double* t) {
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < 3; ++j)
        for (int l = 0; l < 3; ++l) t[((i * 3 + k) * 3 + j) * 3 + l] = m[kMoment[kPairMono[i][k]][kPairMono[j][l]]];
}

// F[comp][3 k + l] = sum over i, j of f[comp][3 i + j] T[i][k][j][l].
void contract(const Bilinear& f, const double* t, double (*out)[9]) {
  for (int comp = 0; comp < 2; ++comp) {
    for (int kl = 0; kl < 9; ++kl) out[comp][kl] = 0.0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double c = f.c[comp][3 * i + j];
        if (c == 0.0) continue;
        for (int k = 0; k < 3; ++k)
          for (int l = 0; l < 3; ++l) out[comp][3 * k + l] += c * t[((i * 3 + k) * 3 + j) * 3 + l];
      }
  }
}

double dot(const double (*f)[9], const Bilinear& g) {
  double s = 0.0;
  for (int comp = 0; comp < 2; ++comp)
    for (int kl = 0; kl < 9; ++kl) s += f[comp][kl] * g.c[comp][kl];
  return s;
}

constexpr double kE[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

struct Rows {
  double x[3], y[3], z[3];
};

Rows rowsOf(const double* h) {
  if (!h) return {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  return {{h[0], h[1], h[2]}, {h[3], h[4], h[5]}, {h[6], h[7], 1.0}};
}

// Derivatives of the residual with respect to the first image's parameters
// (first = true) or the second's.
void jacobian(const Rows& a, const Rows& b, bool first, Bilinear* col) {
  for (int t = 0; t < 8; ++t) col[t] = Bilinear{};
  if (first) {
    for (int t = 0; t < 3; ++t) {
      outer(col[t].c[0], kE[t], b.z, 1.0);
      outer(col[3 + t].c[1], kE[t], b.z, 1.0);
    }
    for (int t = 0; t < 2; ++t) {
      outer(col[6 + t].c[0], kE[t], b.x, -1.0);
      outer(col[6 + t].c[1], kE[t], b.y, -1.0);
    }
  } else {
    for (int t = 0; t < 3; ++t) {
      outer(col[t].c[0], a.z, kE[t], -1.0);
      outer(col[3 + t].c[1], a.z, kE[t], -1.0);
    }
    for (int t = 0; t < 2; ++t) {
      outer(col[6 + t].c[0], a.x, kE[t], 1.0);
      outer(col[6 + t].c[1], a.y, kE[t], 1.0);
    }
  }
}

}  // namespace

void homographyAddMomentsReal(double* b, double p, double q, double u, double v, double w) {
  double wp = w * p, wq = w * q, wu = w * u, wv = w * v;
  double wpp = wp * p, wpq = wp * q, wqq = wq * q, wpu = wp * u, wpv = wp * v, wqu = wq * u, wqv = wq * v;
  const double t[kHomographyMoments] = {
      w,           wp,          wq,          wu,          wv,          wpp,         wpq,
      wqq,         wu * u,      wv * v,      wu * v,      wpu,         wpv,         wqu,
      wqv,         wpp * u,     wpp * v,     wpq * u,     wpq * v,     wqq * u,     wqq * v,
      wpu * u,     wpv * v,     wpu * v,     wqu * u,     wqv * v,     wqu * v,     wpp * u * u,
      wpp * v * v, wpp * u * v, wpq * u * u, wpq * v * v, wpq * u * v, wqq * u * u, wqq * v * v,
      wqq * u * v};
  for (int k = 0; k < kHomographyMoments; ++k) b[k] += t[k];
}

void homographyAddMomentsInt(double* b, int32_t p, int32_t q, int32_t u, int32_t v, int32_t w) {
  double wp = wmul(w, p), wq = wmul(w, q), wu = wmul(w, u), wv = wmul(w, v);
  double wpp = wmul(wmul(w, p), p), wpq = wmul(wmul(w, p), q), wqq = wmul(wmul(w, q), q);
  double wpu = wmul(wmul(w, p), u), wpv = wmul(wmul(w, p), v), wqu = wmul(wmul(w, q), u);
  double wqv = wmul(wmul(w, q), v);
  double du = u, dv = v;
  const double t[kHomographyMoments] = {
      (double)w,     wp,            wq,            wu,            wv,            wpp,
      wpq,           wqq,           wu * du,       wv * dv,       wu * dv,       wpu,
      wpv,           wqu,           wqv,           wpp * du,      wpp * dv,      wpq * du,
      wpq * dv,      wqq * du,      wqq * dv,      wpu * du,      wpv * dv,      wpu * dv,
      wqu * du,      wqv * dv,      wqu * dv,      wpp * du * du, wpp * dv * dv, wpp * du * dv,
      wpq * du * du, wpq * dv * dv, wpq * du * dv, wqq * du * du, wqq * dv * dv, wqq * du * dv};
  for (int k = 0; k < kHomographyMoments; ++k) b[k] += t[k];
}

void homographyPairTerms(const double* block, const double* ha, const double* hb, HomographyPairTerms* out) {
  double t[81];
  momentTensor(block, t);
  Rows a = rowsOf(ha), b = rowsOf(hb);
  Bilinear r{};
  outer(r.c[0], a.x, b.z, 1.0);
  outer(r.c[0], a.z, b.x, -1.0);
  outer(r.c[1], a.y, b.z, 1.0);
  outer(r.c[1], a.z, b.y, -1.0);
  Bilinear ja[8], jb[8];
  jacobian(a, b, true, ja);
  double fa[8][2][9], fb[8][2][9], fr[2][9];
  for (int k = 0; k < 8; ++k) contract(ja[k], t, fa[k]);
  contract(r, t, fr);
  out->e = dot(fr, r);
  for (int k = 0; k < 8; ++k) {
    out->ar[k] = dot(fa[k], r);
    for (int l = 0; l < 8; ++l) out->aa[8 * k + l] = l < k ? out->aa[8 * l + k] : dot(fa[k], ja[l]);
  }
  if (!hb) return;
  jacobian(a, b, false, jb);
  for (int k = 0; k < 8; ++k) contract(jb[k], t, fb[k]);
  for (int k = 0; k < 8; ++k) {
    out->br[k] = dot(fb[k], r);
    for (int l = 0; l < 8; ++l) {
      out->bb[8 * k + l] = l < k ? out->bb[8 * l + k] : dot(fb[k], jb[l]);
      out->ab[8 * k + l] = dot(fa[k], jb[l]);
    }
  }
}

void homographyReferenceSystem(const double* block, double* a, double* rhs) {
  // With the reference as the second image the derivatives do not depend on
  // the estimate, and the residual is linear in it: J h - (u, v).
  const double* m = block;
  HomographyPairTerms terms;
  double id[8];
  homographySetIdentity(id);
  homographyPairTerms(block, id, nullptr, &terms);
  for (int k = 0; k < 64; ++k) a[k] = terms.aa[k];
  const double r[8] = {m[11], m[13], m[3], m[12], m[14], m[4], -(m[21] + m[22]), -(m[24] + m[25])};
  for (int k = 0; k < 8; ++k) rhs[k] = r[k];
}

bool homographyInverse(const double* h, double* out) {
  double d = h[0] * h[4] - h[1] * h[3];
  if (absd(d) < 1e-16) return false;
  const double adj[8] = {h[4] - h[7] * h[5], h[2] * h[7] - h[1], h[1] * h[5] - h[2] * h[4], h[5] * h[6] - h[3],
                         h[0] - h[2] * h[6], h[2] * h[3] - h[0] * h[5], h[3] * h[7] - h[4] * h[6],
                         h[1] * h[6] - h[0] * h[7]};
  for (int k = 0; k < 8; ++k) out[k] = adj[k] / d;
  out[8] = d / d;
  return true;
}

}  // namespace tav_motion
