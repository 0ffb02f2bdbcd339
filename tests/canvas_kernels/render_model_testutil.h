// A model of the render kernels of every format family, written from the
// rendering rules: per-pixel positions, weights and colour offsets by
// multiplication instead of accumulation, the byte layout of each family,
// the chroma rules of the 4:2:0 and 4:2:2 families, the lower-row limit of
// the bilinear 4:2:2 kernels and the alpha byte of the four-byte family;
// and random drawings to run it on. Every source plane is a block of its
// own of exactly pitch x rows bytes, so that AddressSanitizer reports any
// read outside it; the cell's planes lie between random guard bytes.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "canvas_kernels/canvas_kernels_testutil.h"

namespace tck {

enum Fam { kSemi422, kSemi420, kPlanar420, kFour, kPacked3, kGroups, kPlanar422 };
extern const char* const kFamNames[7];

struct Variant {
  int fam;
  bool nearest, alpha, clipped, corrected;
};

// The table slot of a variant for a format code.
tav_P4RenderFunc kernelOf(const Variant& v, int code);
int planeCount(int fam);

struct Scene {
  Variant v;
  int code = 0, n = 16, L = 4, W = 0, H = 0;
  int ord[4];
  std::vector<uint8_t> src[3];  // each plane exactly pitch * rows bytes
  int srcPitch[3] = {0, 0, 0};
  Planes* cell = nullptr;
  std::vector<uint8_t> cov;
  int covered = 0;
  tav_Panorama4ImageCellRenderInfo ri{};
  int valid[4] = {0, 0, 0, 0};
  tav_Panorama4Image canvas{};
  tav_Panorama4ImageCell cellRec{};  // over `cell` and `cov`
  Scene() = default;
  Scene(const Scene&) = delete;
  ~Scene() { delete cell; }
};

// A random drawing for s.v: format code of the family, frame, cell, render
// info with colour offsets of every range, canvas and cell records.
void makeScene(Scene& s, std::mt19937& rng);

// The expected cell block, coverage and covered count.
void model(const Scene& s, std::vector<uint8_t>& cell, std::vector<uint8_t>& cov, int& covered);

struct Expected {
  std::vector<uint8_t> cell, cov;
  int covered = 0;
};
// The model's result for the scene as it stands.
Expected expected(const Scene& s);
// "" when the scene's cell block, coverage and covered count are `e`, else the first difference.
std::string differs(const Scene& s, const Expected& e);

}  // namespace tck
