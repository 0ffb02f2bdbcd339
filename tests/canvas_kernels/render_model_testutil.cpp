/*
 * Works out pixel by pixel what a render kernel must leave in a cell, and builds the random
 * drawings both are run on. makeScene fills a scene from its variant, expected copies the cell
 * block and coverage and lets model draw into the copies, then the kernel from kernelOf draws into
 * the scene itself and differs compares the two. expected has to run before the kernel, because
 * alpha drawing blends with the bytes already in the cell. model takes the scene as const, so the
 * kernel starts from the same state.
 */
#include "canvas_kernels/render_model_testutil.h"

#include <algorithm>

namespace tck {

const char* const kFamNames[7] = {"Yuv422Semiplanar", "Yuv420Semiplanar",  "Yuv420Planar", "Uint8888",
                                 "Yuv444Interleaved", "Yuv422Interleaved", "Yuv422Planar"};

static std::vector<int> codesOf(int f) {
  switch (f) {
    case kSemi422: return {24, 27};
    case kSemi420: return {26, 28};
    case kPlanar420: return {25};
    case kFour: return {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    case kPacked3: return {1, 2, 29};
    case kGroups: return {15, 16, 17, 18, 19, 20, 21, 22};
    default: return {23};
  }
}

// Byte positions from the format names: B, G, R, A of the four-byte codes
// (the letters' places in the name) and Y0, Y1, U, V of the 4:2:2 groups.
static void orderOf(int code, int o[4]) {
  // Code 8 selects "RGBA", where B, G, R, A stand at 2, 1, 0, 3, so o becomes {2, 1, 0, 3}.
  static const char* const kFour[] = {"BGRA", "BRGA", "GBRA", "GRBA", "RBGA", "RGBA",
                                      "ABGR", "ABRG", "AGBR", "AGRB", "ARBG", "ARGB"};
  static const int kGroupOrder[8][4] = {{0, 2, 1, 3}, {0, 2, 3, 1}, {0, 1, 2, 3}, {0, 1, 3, 2},
                                        {1, 3, 2, 0}, {1, 3, 0, 2}, {2, 3, 1, 0}, {2, 3, 0, 1}};
  // Codes of the other families keep this identity order; model does not consult ord for them.
  for (int i = 0; i < 4; i++) o[i] = i;
  if (code >= 3 && code <= 14)
    for (int i = 0; i < 4; i++) o[i] = (int)(std::string(kFour[code - 3]).find("BGRA"[i]));
  if (code >= 15 && code <= 22)
    for (int i = 0; i < 4; i++) o[i] = kGroupOrder[code - 15][i];
}

tav_P4RenderFunc kernelOf(const Variant& v, int code) {
  Panorama4ImageFuncTable t;
  tav_Panorama4ImageFunc_getFuncTable(&t, code, v.nearest ? 1 : 0);
  if (v.corrected)
    return v.clipped ? (v.alpha ? t.renderAlphaClippedCorrected : t.renderOpaqueClippedCorrected)
                     : (v.alpha ? t.renderAlphaCorrected : t.renderOpaqueCorrected);
  return v.clipped ? (v.alpha ? t.renderAlphaClipped : t.renderOpaqueClipped)
                   : (v.alpha ? t.renderAlpha : t.renderOpaque);
}

// Row bytes and rows of the planes of a W x H image of the family (cells: W = H = n).
int planeCount(int f) { return f == kPlanar420 || f == kPlanar422 ? 3 : f == kSemi420 || f == kSemi422 ? 2 : 1; }
// Chroma sizes round up, so an odd last column or row still has a sample: W = 13 gives hw = 7,
// hence 14 bytes per semi-planar chroma row and 28 per row of groups. Entries past planeCount are
// filled too but have no meaning.
static void planeShape(int f, int W, int H, int rowBytes[3], int rows[3]) {
  const int hw = (W + 1) / 2, hh = (H + 1) / 2;
  const bool v420 = f == kSemi420 || f == kPlanar420;
  rowBytes[0] = f == kFour ? 4 * W : f == kPacked3 ? 3 * W : f == kGroups ? 4 * hw : W;
  rows[0] = H;
  for (int p = 1; p < 3; p++) {
    rowBytes[p] = f == kSemi420 || f == kSemi422 ? 2 * hw : hw;
    rows[p] = v420 ? hh : H;
  }
}

void model(const Scene& s, std::vector<uint8_t>& out, std::vector<uint8_t>& covOut, int& coveredOut) {
  const Variant& v = s.v;
  const int f = v.fam, L = s.L, n = s.n;
  const bool pairs = f == kSemi422 || f == kPlanar422 || f == kGroups, blocks = f == kSemi420 || f == kPlanar420;
  const bool semi = f == kSemi420 || f == kSemi422, planar = f == kPlanar420 || f == kPlanar422;
  const int32_t* k = s.ri.corners;
  const int32_t* wc = s.ri.weights;
  const int32_t* oc = s.ri.colorOffsets;
  const int rx0 = s.ri.srcRect[0], ry0 = s.ri.srcRect[1], rx1 = s.ri.srcRect[2], ry1 = s.ri.srcRect[3];
  // Lower-row windows of the bilinear 4:2:2 kernels: bytes read and end offsets per plane.
  const int window = v.nearest ? 0 : f == kSemi422 ? 4 : f == kPlanar422 ? 2 : f == kGroups ? 8 : 0;
  // The plane ends come from the right and bottom of srcRect, not from the pitch, so with padded
  // rows the limit in rowOff can act before the last row.
  const long area = (long)rx1 * ry1;
  const long end[3] = {f == kGroups ? 2 * area : area, f == kPlanar422 ? area >> 1 : area,
                       f == kPlanar422 ? area >> 1 : area};
  // at() throws on an offset outside the plane, so a wrong position in the model shows up instead
  // of reading stray memory.
  auto S = [&](int p, long off) -> int { return s.src[p].at((size_t)off); };
  // Offset of the bytes read in a row from byte `base`, limited in lower rows.
  auto rowOff = [&](int p, int row, long base, bool lower) {
    long off = (long)row * s.srcPitch[p] + base;
    // The whole window moves back, not just the byte past the end. Semi-planar 4:2:2 with a 20 x
    // 10 rectangle and pitch 20: row 9, base 18 gives 198, and 198 + 4 passes 200, so reading
    // starts at 196 and both pairs shift by one.
    if (lower && window && off + window > end[p]) off = end[p] - window;
    return off;
  };
  auto cellPlane = [&](int p) { return s.cell->off[p]; };
  // The colour offset is added and clamped before blending. Weights are in 64ths: value 200 over
  // 100 with w = 16 gives (3200 + 4800) >> 6 = 125, and w = 64 replaces the old byte.
  auto put = [&](size_t at, int value, int w, const int* q, int ch) {
    if (v.corrected) value = std::min(255, std::max(0, value + q[ch]));
    out[at] = v.alpha ? (uint8_t)((value * w + out[at] * (64 - w)) >> 6) : (uint8_t)value;
  };
  // Chroma channel c of source sample j + dj of row `row`, the bytes read from sample j's first byte on.
  auto chromaAt = [&](int c, int j, int dj, int row, bool lower) {
    const int p = planar ? 1 + c : semi ? 1 : 0;
    const long base = semi ? 2 * j : planar ? j : 4 * j;
    const long inside = semi ? c + 2 * dj : planar ? dj : s.ord[2 + c] + 4 * dj;
    return S(p, rowOff(p, row, base, lower) + inside);
  };
  auto chromaDst = [&](int c, int x, int y) -> size_t {
    const int cy = blocks ? y >> 1 : y;
    if (semi) return cellPlane(1) + (size_t)cy * s.cell->pitch[1] + (x & ~1) + c;
    if (planar) return cellPlane(1 + c) + (size_t)cy * s.cell->pitch[1 + c] + (x >> 1);
    return cellPlane(0) + (size_t)y * s.cell->pitch[0] + 4 * (x >> 1) + s.ord[2 + c];
  };
  // One sample serves two columns, yet fx and fy are the pixel's own fractions, not halved
  // positions: ix = 11 blends samples 5 and 6 by the same fx as its luma. dj and dr move the
  // starting sample when the pixel drawing the chroma is not the group's first.
  auto chroma = [&](int x, int y, int ix, int iy, int fx, int fy, int w, const int* q, int dj, int dr, Pick pick) {
    const int j = ix >> 1, row = (blocks ? iy >> 1 : iy) + dr;
    for (int c = 0; c < 2; c++) {
      int value;
      if (v.nearest || pick == Pick::Copy)
        value = chromaAt(c, j, dj, row, false);
      else if (pick == Pick::Horizontal)
        value = lerp(chromaAt(c, j, dj, row, false), chromaAt(c, j, dj + 1, row, false), fx);
      else if (pick == Pick::Vertical)
        value = lerp(chromaAt(c, j, dj, row, false), chromaAt(c, j, dj, row + 1, true), fy);
      else
        value = bilinear(chromaAt(c, j, dj, row, false), chromaAt(c, j, dj + 1, row, false),
                         chromaAt(c, j, dj, row + 1, true), chromaAt(c, j, dj + 1, row + 1, true), fx, fy);
      put(chromaDst(c, x, y), value, w, q, 1 + c);
    }
  };

  // One mark per cell column, kept from row to row, telling chromaRule that chroma was already
  // drawn there. The spare entries leave room for the mark at the next column.
  std::vector<uint8_t> scratch(n + 2, 0);
  int added = 0;
  for (int y = s.valid[1]; y < s.valid[3]; y++) {
    // The step is shifted down before it is multiplied by y, and the lost bits count: from 0 to
    // 100 with L = 4 the step is 6, so row 15 gives 90, not 93.
    auto edge = [&](int32_t top, int32_t bottom) { return wrap((int64_t)top + (int64_t)y * asr(wrap((int64_t)bottom - top), L)); };
    const int32_t lx = edge(k[0], k[4]), ly = edge(k[1], k[5]), rx = edge(k[2], k[6]), ry = edge(k[3], k[7]);
    const int32_t sxStep = asr(wrap((int64_t)rx - lx), L), syStep = asr(wrap((int64_t)ry - ly), L);
    // Weights carry L + 15 fraction bits, so the row term needs no division by the side. With L =
    // 4, left weights 0 to 64 and y = 8, the sum is 512 << 15, and shifting by 19 gives 32. The
    // shifts are done unsigned so that large or negative weights wrap.
    const uint32_t qw = (uint32_t)(L + 15);
    const int32_t wl = wrap((int64_t)(int32_t)((uint32_t)wc[0] << qw) +
                            (int64_t)y * (int32_t)((uint32_t)(wc[2] - (int64_t)wc[0]) << 15));
    const int32_t wr = wrap((int64_t)(int32_t)((uint32_t)wc[1] << qw) +
                            (int64_t)y * (int32_t)((uint32_t)(wc[3] - (int64_t)wc[1]) << 15));
    const int32_t wStep = asr(wrap((int64_t)wr - wl), L);
    int32_t ol[3], oStep[3];
    for (int c = 0; c < 3; c++) {
      // Offsets lie three per corner, in the order of the corners: top left, top right, bottom
      // left, bottom right.
      ol[c] = edge(oc[c], oc[6 + c]);
      oStep[c] = asr(wrap((int64_t)edge(oc[3 + c], oc[9 + c]) - ol[c]), L);
    }
    // Set by a pixel outside the source rectangle, so that a later inside pixel of the row can
    // draw the chroma its group still lacks.
    bool owed = false;
    for (int x = s.valid[0]; x < s.valid[2]; x++) {
      const int32_t sx = wrap((int64_t)lx + (int64_t)x * sxStep), sy = wrap((int64_t)ly + (int64_t)x * syStep);
      // Positions are rounded down, also below zero: sx = -1 gives ix = -1 and fx = 32767, so the
      // clip test sees it as outside.
      const int ix = sx >> 15, iy = sy >> 15, fx = sx & 32767, fy = sy & 32767;
      int w = v.alpha ? std::min(64, std::max(0, asr(wrap((int64_t)wl + (int64_t)x * wStep), L + 15))) : 64;
      int q[3];
      for (int c = 0; c < 3; c++) q[c] = asr(wrap((int64_t)ol[c] + (int64_t)x * oStep[c]), 15);
      // A group that begins left of the valid rectangle is not drawn.
      if (f == kGroups && x % 2 == 1 && x == s.valid[0]) continue;
      if (v.clipped) {
        // The last column and row are excluded because bilinear reads ix + 1 and iy + 1; nearest
        // keeps the same bound. With rx1 = 32 the last inside column is 30.
        if (!(ix >= rx0 && ix < rx1 - 1 && iy >= ry0 && iy < ry1 - 1)) {
          owed = true;
          continue;
        }
        uint8_t& c = covOut[(size_t)y * n + x];
        // A pixel drawn for the first time has nothing valid beneath it, so it takes full weight
        // even in alpha kernels, for its chroma as well. Pixels already covered blend and are not
        // counted again.
        if (c == 0) {
          c = 1;
          added++;
          w = 64;
        }
      }
      // Plane 0.
      const size_t row0 = cellPlane(0) + (size_t)y * s.cell->pitch[0];
      const int p0 = s.srcPitch[0];
      if (f == kFour || f == kPacked3) {
        const int bpp = f == kFour ? 4 : 3;
        const long t = (long)iy * p0 + (long)bpp * ix;
        for (int c = 0; c < 3; c++) {
          const int b = f == kFour ? s.ord[c] : c;
          const int value =
              v.nearest ? S(0, t + b) : bilinear(S(0, t + b), S(0, t + b + bpp), S(0, t + b + p0), S(0, t + b + p0 + bpp), fx, fy);
          put(row0 + (size_t)bpp * x + b, value, w, q, c);
        }
        // The alpha byte is written as 255 whatever the blend weight.
        if (f == kFour) out[row0 + 4 * (size_t)x + s.ord[3]] = 255;
      } else if (f == kGroups) {
        const long g = 4L * (ix >> 1);
        // The right neighbour of an odd pixel is Y0 of the next group. With Y0 at 0 and Y1 at 2,
        // ix = 5 starts at byte 8 and reads bytes 10 and 12.
        const int a = ix % 2 ? s.ord[1] : s.ord[0], b = ix % 2 ? 4 + s.ord[0] : s.ord[1];
        const long top = rowOff(0, iy, g, false);
        int value = S(0, top + a);
        if (!v.nearest) {
          const long lo = rowOff(0, iy + 1, g, true);
          value = bilinear(S(0, top + a), S(0, top + b), S(0, lo + a), S(0, lo + b), fx, fy);
        }
        put(row0 + 4 * (size_t)(x >> 1) + s.ord[x & 1], value, w, q, 0);
      } else {
        const long t = (long)iy * p0 + ix;
        put(row0 + x, v.nearest ? S(0, t) : bilinear(S(0, t), S(0, t + 1), S(0, t + p0), S(0, t + p0 + 1), fx, fy), w,
            q, 0);
      }
      // Shared chroma.
      if (pairs) {
        // The even pixel draws the pair's chroma. An odd pixel does so only when the one to its
        // left was clipped away, and then takes the next source sample, blended vertically alone.
        if (x % 2 == 0)
          chroma(x, y, ix, iy, fx, fy, w, q, 0, 0, Pick::Full);
        else if (v.clipped && owed)
          chroma(x, y, ix, iy, fx, fy, w, q, 1, 0, Pick::Vertical);
        owed = false;
      } else if (blocks) {
        Rule r;
        if (!v.clipped) {
          r = x % 2 == 0 && y % 2 == 0 ? Rule{Pick::Full, 0, 0, 0, false} : Rule{Pick::None, 0, 0, 0, true};
        } else {
          // rx1 - 2 and ry1 - 2 are the last column and row that pass the clip test above.
          r = chromaRule(x, y, ix, iy, rx1 - 2, ry1 - 2, owed, scratch[x - s.valid[0]] != 0);
          if (r.pick != Pick::None || !r.keepOwed) owed = r.keepOwed && owed;
          if (r.pick != Pick::None) {
            scratch[x - s.valid[0]] = 1;
            if (r.marks == 2) scratch[x - s.valid[0] + 1] = 1;
          }
        }
        // A block that starts left of or above the valid rectangle gets no chroma: with valid[0] =
        // 3, the pixel at x = 3 belongs to the block at 2. Its scratch mark is set all the same.
        if (r.pick != Pick::None && (x & ~1) >= s.valid[0] && (y & ~1) >= s.valid[1])
          chroma(x, y, ix, iy, fx, fy, w, q, r.dj, r.dr, r.pick);
      }
    }
  }
  coveredOut = s.covered + (v.clipped ? added : 0);
}

// s.v must be set beforehand and the scene be fresh, as the cell allocated here is freed once, by
// the destructor. The sequence of random draws decides what a seed produces, so reordering them
// changes the drawing behind a reported seed.
void makeScene(Scene& s, std::mt19937& rng) {
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const std::vector<int> codes = codesOf(s.v.fam);
  s.code = codes[(size_t)uni(0, (int)codes.size() - 1)];
  orderOf(s.code, s.ord);
  s.n = randomSide(rng, s.v.clipped);
  s.L = log2Side(s.n);
  s.W = uni(12, 90);
  s.H = uni(12, 70);
  const int planes = planeCount(s.v.fam);
  int rb[3], rows[3];
  planeShape(s.v.fam, s.W, s.H, rb, rows);
  // Exact pitches now and then, so that the lower-row limit meets the planes' ends.
  const int pad = uni(0, 2) == 0 ? 0 : uni(1, 9);
  for (int p = 0; p < planes; p++) {
    // Chroma planes get half the padding, so pad = 5 widens luma rows by 5 bytes and chroma rows
    // by 2, and a kernel using the wrong pitch is noticed.
    s.srcPitch[p] = rb[p] + (p ? pad / 2 : pad);
    s.src[p].resize((size_t)s.srcPitch[p] * rows[p]);
    for (auto& b : s.src[p]) b = (uint8_t)rng();
    s.ri.srcPlanes[p] = s.src[p].data();
    s.ri.srcPitches[p] = s.srcPitch[p];
  }
  planeShape(s.v.fam, s.n, s.n, rb, rows);
  s.cell = new Planes(planes, rb, rows, rng, uni(0, 5));
  randomDrawing(s.ri, s.valid, s.cov, s.covered, s.n, s.W, s.H, s.v.clipped, rng);
  if (!s.v.clipped && uni(0, 1)) s.ri.srcRect[0] = s.ri.srcRect[1] = 0;
  if (s.v.clipped && uni(0, 2) == 0) {  // the whole frame: the lower-row limit at the last rows
    s.ri.srcRect[0] = s.ri.srcRect[1] = 0;
    s.ri.srcRect[2] = s.W, s.ri.srcRect[3] = s.H;
  }
  switch (uni(0, 4)) {
    case 0: break;  // no offsets
    case 1:
      for (int32_t& o : s.ri.colorOffsets) o = q15(rng, -6, 6);
      break;
    case 2:
      for (int32_t& o : s.ri.colorOffsets) o = q15(rng, -300, 300);  // the clamp acts
      break;
    case 3:
      for (int32_t& o : s.ri.colorOffsets) o = (int32_t)rng();  // any 32-bit corners: offsets wrap
      break;
    default:
      for (int32_t& o : s.ri.colorOffsets) o = uni(-2, 1);  // a few 32768ths: flooring
  }
  s.ri.colorFlag = 1;
  s.canvas.cellSide = s.n;
  s.canvas.shift = s.L;
  s.canvas.cellPixels = s.n * s.n;
  s.canvas.format = (uint32_t)s.code;
  s.canvas.heap = arena();
  for (int i = 0; i < 4; i++) s.cellRec.validRect[i] = s.valid[i];
  for (int p = 0; p < planeCount(s.v.fam); p++) {
    s.cellRec.planes[p] = s.cell->plane(p);
    s.cellRec.pitches[p] = s.cell->pitch[p];
  }
  // The record points into the scene's own vectors, so they must not be resized while kernels use
  // it.
  s.cellRec.coverage = s.cov.data();
  s.cellRec.coveredCount = s.covered;
}

Expected expected(const Scene& s) {
  Expected e;
  e.cell = s.cell->mem;
  e.cov = s.cov;
  model(s, e.cell, e.cov, e.covered);
  return e;
}

// The whole block is compared, bytes between and around the planes included, so a stray write
// counts as a difference.
std::string differs(const Scene& s, const Expected& e) {
  const std::string cell = firstDiff(s.cell->mem, e.cell);
  if (!cell.empty()) return "cell " + cell;
  const std::string cov = firstDiff(s.cov, e.cov);
  if (!cov.empty()) return "coverage " + cov;
  if (s.cellRec.coveredCount != e.covered)
    return "covered count " + std::to_string(s.cellRec.coveredCount) + " want " + std::to_string(e.covered);
  return "";
}

}  // namespace tck
