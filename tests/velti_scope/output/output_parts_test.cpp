// The parts of the output image maker on small synthetic shots: the
// correspondence register, seams and blend masks, the colour corrector's
// maps, mesh stitching and the maker's choices of sizes, refusals and
// progress.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/tav_status.h"
#include "velti_scope/output/tav_panorama4_image_maker2.h"
#include "velti_scope/stitch/tav_panorama4_stitcher_mesh.h"
#include "velti_scope/panorama_testutil.h"

namespace {

using ptest::Arena;

// Builds a pure translation: m is a row-major 3x3 matrix, so m[2] moves x and m[5] moves y.
// Composing two of these adds their offsets and inverting one flips the signs, which lets the
// tests work out expected motions by hand.
tav_Mvec8Real shift(double dx, double dy) {
  tav_Mvec8Real m;
  tav_Mvec8Real_setIdentity(&m);
  m.m[2] = dx;
  m.m[5] = dy;
  return m;
}

// Divides both matrices by their own m[8] first, so two motions that differ only by a common scale
// count as equal. This needs a non-zero m[8] on both sides.
bool near(const tav_Mvec8Real& a, const tav_Mvec8Real& b, double eps = 1e-9) {
  for (int i = 0; i < 9; ++i)
    if (std::fabs(a.m[i] / a.m[8] - b.m[i] / b.m[8]) > eps) return false;
  return true;
}

// A packed 4:4:4 image in test memory.
struct Yuv444 {
  // The image is laid over the vector's memory and takes no pixel buffer from the arena. The
  // vector must therefore keep its size and outlive whatever still refers to the image; a copy of
  // this struct would hold an image pointing at the first one's pixels.
  Yuv444(Arena& a, int32_t w, int32_t h) : pixels((size_t)w * h * 3) {
    tav_construct_Image(&image, &a.env);
    tav_Image_init(&image, w, h, pixels.data(), 29);
  }
  // Addresses pixels with a row length of exactly width * 3 bytes, the packed layout the
  // constructor allocates.
  uint8_t* at(int32_t x, int32_t y) { return pixels.data() + ((size_t)y * image.width + x) * 3; }
  void fill(uint8_t y, uint8_t u, uint8_t v) {
    for (size_t k = 0; k < pixels.size(); k += 3) pixels[k] = y, pixels[k + 1] = u, pixels[k + 2] = v;
  }
  std::vector<uint8_t> pixels;
  tav_Image image;
};

// Rows are stepped in bytes through pitch0 and only then read as 32-bit values, so x counts
// elements and not bytes.
int32_t q15At(const tav_Image& im, int32_t x, int32_t y) {
  return reinterpret_cast<const int32_t*>(im.plane0 + (size_t)y * im.pitch0)[x];
}

// Owns the register that the mask maker, colour corrector and image maker are given by address.
// Tests declare it after the arena and before those users, so that it is destroyed after them and
// before the arena.
struct Manager {
  explicit Manager(Arena& a, int32_t w = 64, int32_t h = 48) {
    tav_construct_Panorama4CorrespondenceManager(&m, &a.env);
    tav_Panorama4CorrespondenceManager_init(&m, w, h, 4, 60.0);
  }
  ~Manager() { tav_destruct_Panorama4CorrespondenceManager(&m); }
  tav_Panorama4CorrespondenceManager m;
};

TEST(CorrespondenceManager, PairsOverrideGlobalsNewestFirst) {
  Arena a;
  Manager g(a);
  const tav_Mvec8Real ga = shift(10, 0), gb = shift(30, 5);
  ASSERT_EQ(tav_Panorama4CorrespondenceManager_add(&g.m, 1, &ga), 0u);
  ASSERT_EQ(tav_Panorama4CorrespondenceManager_add(&g.m, 2, &gb), 0u);
  tav_Mvec8Real out, id;
  tav_Mvec8Real_setIdentity(&id);
  // A shot's motion to itself is the identity, whatever its global motion is.
  EXPECT_EQ(tav_Panorama4CorrespondenceManager_getMvec(&g.m, &out, 1, 1), 0u);
  EXPECT_TRUE(near(out, id));
  // With no pair stored yet, the motion is derived from the two globals: (30, 5) after the inverse
  // of (10, 0) gives (20, 5).
  EXPECT_EQ(tav_Panorama4CorrespondenceManager_getMvec(&g.m, &out, 1, 2), 0u);
  EXPECT_TRUE(near(out, shift(20, 5)));  // T2 x T1^-1
  const tav_Mvec8Real M = shift(7, -3), N = shift(-2, 1);
  // Stored for 1 to 2 but asked for as 2 to 1 next, so the register has to answer with the
  // inverse, (-7, 3), and no longer with the globals.
  tav_Panorama4CorrespondenceManager_addCorrespondence(&g.m, 1, 2, &M);
  tav_Panorama4CorrespondenceManager_getMvec(&g.m, &out, 2, 1);
  EXPECT_TRUE(near(out, shift(-7, 3)));
  tav_Panorama4CorrespondenceManager_getMvec(&g.m, &out, 1, 2);
  EXPECT_TRUE(near(out, M));
  // The newer entry has the opposite direction. Asking for 1 to 2 now gives the inverse of N, (2,
  // -1), although M was stored for exactly that direction: age decides, not direction.
  tav_Panorama4CorrespondenceManager_addCorrespondence(&g.m, 2, 1, &N);
  tav_Panorama4CorrespondenceManager_getMvec(&g.m, &out, 1, 2);
  EXPECT_TRUE(near(out, shift(2, -1)));
  // Unknown ids: the bare error bit, out unchanged; the ratio call still succeeds.
  tav_Mvec8Real keep = shift(1, 1);
  EXPECT_EQ(tav_Panorama4CorrespondenceManager_getMvec(&g.m, &keep, 1, 9), TAV_ERROR);
  EXPECT_TRUE(near(keep, shift(1, 1)));
  double r = -1;
  EXPECT_EQ(tav_Panorama4CorrespondenceManager_calcOverlapRatio(&g.m, &r, 9, 1), 0u);
  tav_Mvec8Real c0, c1;
  // The last argument makes no difference to the global motion of shot 2, which has only one
  // entry.
  tav_Panorama4CorrespondenceManager_getGlobalMvec(&g.m, &c0, 2, 0);
  tav_Panorama4CorrespondenceManager_getGlobalMvec(&g.m, &c1, 2, 1);
  EXPECT_TRUE(near(c0, c1));
  EXPECT_EQ(tav_Panorama4CorrespondenceManager_getGlobalMvec(&g.m, &c0, 5, 0), TAV_ERROR);
  EXPECT_TRUE(a.guardIntact());
}

TEST(BlendMask, BoxBlurAndSmoothMaskValues) {
  Arena a;
  tav_Image src, dst, work;
  for (tav_Image* im : {&src, &dst, &work}) tav_construct_Image(im, &a.env);
  ASSERT_EQ(tav_Image_init(&src, 40, 33, nullptr, 56), 0u);
  tav_ImageUint8_clear(&src, 100);
  // dst has only been constructed, so the blur has to give it its size and memory. A constant 100
  // comes out as 98, the same at the borders as in the middle, so the window's edge handling adds
  // no further loss.
  ASSERT_EQ(tav_Panorama4BlendMaskMaker_boxBlur(&dst, &src, 5), 0u);
  for (int32_t y = 0; y < 33; ++y)
    for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(dst.plane0[(size_t)y * dst.pitch0 + x], 98) << x << "," << y;
  // One bright pixel raises its eight neighbours only.
  std::vector<uint8_t> m(7 * 6, 0);
  m[3 * 7 + 3] = 255;
  ASSERT_EQ(tav_Image_init(&work, 7, 6, nullptr, 57), 0u);
  // The same buffer is passed as input and output, so this also checks that smoothing in place
  // does not read values it has already changed. The work image has the mask's size but 32-bit
  // elements.
  ASSERT_EQ(tav_Panorama4BlendMaskMaker_smoothMask(m.data(), 7, 6, m.data(), &work), 0u);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 7; ++x) {
      const int32_t dx = std::abs(x - 3), dy = std::abs(y - 3);
      // Side neighbours get 255 / 8 = 31.9, rounded to 32, and diagonal ones 255 / 16 = 15.9,
      // rounded to 16. The bright pixel itself keeps 255, since smoothing may raise a value here
      // but not lower it.
      const int want = dx == 0 && dy == 0 ? 255 : (dx > 1 || dy > 1 ? 0 : (dx + dy == 1 ? 32 : 16));
      EXPECT_EQ(m[(size_t)y * 7 + x], want) << x << "," << y;
    }
  for (tav_Image* im : {&src, &dst, &work}) tav_Image_init(im, 0, 0, nullptr, 255);
}

// Holds a mask maker working on the given register, which must outlive it.
struct MaskMaker {
  MaskMaker(Arena& a, Manager& g) {
    tav_construct_Panorama4BlendMaskMaker(&b, &a.env);
    tav_Panorama4BlendMaskMaker_init(&b, &g.m, 1.0);
  }
  ~MaskMaker() { tav_destruct_Panorama4BlendMaskMaker(&b); }
  // An unknown id is not an error: the call still returns 0 and the pointer stays null, so callers
  // have to test the pointer. The image returned belongs to the mask maker, and a later calc
  // updates it in place.
  const tav_Image* mask(uint32_t id) {
    tav_Image* m = nullptr;
    EXPECT_EQ(tav_Panorama4BlendMaskMaker_getMask(&b, &m, id), 0u);
    return m;
  }
  tav_Panorama4BlendMaskMaker b;
};

// Shot 2's pixel (x, y) shows shot 1's (x + 30, 0.8 y + 4.5): the overlap is
// shot 2's left part from its top to its bottom edge (entering on the
// bottom, leaving on the top). Shot 2 stays visible right of the seam, on
// the side of the seed, and falls to 0 left of it; the masks only fall, so a
// second calc changes nothing.
TEST(BlendMask, SeamThroughAnOverlapAndMasksOnlyFall) {
  Arena a;
  Manager g(a);
  Yuv444 s1(a, 64, 48), s2(a, 64, 48);
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      // Luma rises by 3 per column, at most 63 * 3 = 189. Shot 2 repeats shot 1's values at x + 30
      // for its columns 0 to 33, so the shots agree wherever they overlap; its other columns hold
      // a flat 40.
      s1.at(x, y)[0] = (uint8_t)(x * 3), s1.at(x, y)[1] = s1.at(x, y)[2] = 128;
      s2.at(x, y)[0] = (uint8_t)(x + 30 < 64 ? (x + 30) * 3 : 40), s2.at(x, y)[1] = s2.at(x, y)[2] = 128;
    }
  tav_Mvec8Real g1 = shift(0, 0), a21 = shift(30, 4.5), g2;
  a21.m[4] = 0.8;
  // With G1 the identity, G1 x G2^-1 equals a21 only if G2 is the inverse of a21. Rows 0 to 47 of
  // shot 2 then land on rows 4.5 to 42.1 of shot 1, inside its height, so the overlap reaches both
  // the top and the bottom edge.
  tav_Mvec8Real_inv(&g2, &a21);  // getMvec(2, 1) = G1 x G2^-1
  tav_Panorama4CorrespondenceManager_add(&g.m, 1, &g1);
  tav_Panorama4CorrespondenceManager_add(&g.m, 2, &g2);
  MaskMaker mm(a, g);
  ASSERT_EQ(tav_Panorama4BlendMaskMaker_addImage(&mm.b, 1, &s1.image), 0u);
  ASSERT_EQ(tav_Panorama4BlendMaskMaker_addImage(&mm.b, 2, &s2.image), 0u);
  EXPECT_EQ(mm.mask(7), nullptr);
  ASSERT_EQ(tav_Panorama4BlendMaskMaker_calc(&mm.b), 0u);
  const tav_Image* m1 = mm.mask(1);
  const tav_Image* m2 = mm.mask(2);
  ASSERT_TRUE(m1 && m2);
  // The seam is cut into the later shot alone; the first shot's mask keeps its full value of 128.
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) ASSERT_EQ(m1->plane0[(size_t)y * m1->pitch0 + x], 128);
  int64_t low = 0, high = 0;
  for (int32_t y = 0; y < 48; ++y) {
    EXPECT_EQ(m2->plane0[(size_t)y * m2->pitch0 + 2], 0) << y;     // deep in the overlap
    EXPECT_EQ(m2->plane0[(size_t)y * m2->pitch0 + 63], 128) << y;  // shot 2 alone
    for (int32_t x = 0; x < 64; ++x) (m2->plane0[(size_t)y * m2->pitch0 + x] == 0 ? low : high) += 1;
  }
  // The overlap is 34 columns wide and shot 2 is alone in the other 30. More than 10 columns'
  // worth of pixels must be cut away, and more than 30 must stay visible, so the seam has to run
  // inside the overlap and not along its edge.
  EXPECT_GT(low, 48 * 10);
  EXPECT_GT(high, 48 * 30);
  // Copies the mask as one block of 64 * 48 bytes, which relies on its rows being stored without
  // padding.
  std::vector<uint8_t> before(m2->plane0, m2->plane0 + 64 * 48);
  ASSERT_EQ(tav_Panorama4BlendMaskMaker_calc(&mm.b), 0u);
  EXPECT_EQ(0, std::memcmp(before.data(), m2->plane0, before.size()));
  EXPECT_TRUE(a.guardIntact());
}

// Both shots have the same motion, so shot 2 lies wholly inside the overlap and has no part of its
// own for a seam to set apart. Its mask must then stay at 128 instead of being cut away.
TEST(BlendMask, CoveringOverlapLeavesTheMask) {
  Arena a;
  Manager g(a);
  Yuv444 s1(a, 64, 48), s2(a, 64, 48);
  s1.fill(90, 128, 128);
  s2.fill(90, 128, 128);
  const tav_Mvec8Real id = shift(0, 0);
  tav_Panorama4CorrespondenceManager_add(&g.m, 1, &id);
  tav_Panorama4CorrespondenceManager_add(&g.m, 2, &id);
  MaskMaker mm(a, g);
  tav_Panorama4BlendMaskMaker_addImage(&mm.b, 1, &s1.image);
  tav_Panorama4BlendMaskMaker_addImage(&mm.b, 2, &s2.image);
  ASSERT_EQ(tav_Panorama4BlendMaskMaker_calc(&mm.b), 0u);
  const tav_Image* m2 = mm.mask(2);
  for (int32_t k = 0; k < 64 * 48; ++k) ASSERT_EQ(m2->plane0[k], 128);
}

// Failing work images are reported and leave the mask as it was.
TEST(BlendMask, SeamWithoutWorkMemoryFailsWithTheStatus) {
  Arena a(3u << 20);
  Manager g(a, 400, 300);
  Yuv444 s1(a, 400, 300), s2(a, 400, 300);
  s1.fill(80, 128, 128);
  s2.fill(120, 128, 128);
  // Shot 2's column x shows shot 1's column x + 150, so they share 250 of the 400 columns and calc
  // has a real seam to work out.
  const tav_Mvec8Real g1 = shift(0, 0), g2 = shift(-150, 0);
  tav_Panorama4CorrespondenceManager_add(&g.m, 1, &g1);
  tav_Panorama4CorrespondenceManager_add(&g.m, 2, &g2);
  MaskMaker mm(a, g);
  tav_Panorama4BlendMaskMaker_addImage(&mm.b, 1, &s1.image);
  ASSERT_EQ(tav_Panorama4BlendMaskMaker_addImage(&mm.b, 2, &s2.image), 0u);
  std::vector<void*> hog;
  while (void* b = tav_Heap2_malloc(&a.env, 64 << 10)) hog.push_back(b);
  EXPECT_EQ(tav_Panorama4BlendMaskMaker_calc(&mm.b), TAV_E_NO_MEMORY);
  const tav_Image* m2 = mm.mask(2);
  for (int32_t k = 0; k < 400 * 300; ++k) ASSERT_EQ(m2->plane0[k], 128);
  // The blocks go back before the fixtures are destroyed and the arena's guard is checked.
  for (void* b : hog) tav_Heap2_free(&a.env, b);
  EXPECT_TRUE(a.guardIntact());
}

// Holds a colour corrector working on the given register, which must outlive it.
struct Corrector {
  Corrector(Arena& a, Manager& g) {
    tav_construct_Panorama4ColorCorrector(&c, &a.env);
    tav_Panorama4ColorCorrector_init(&c, &g.m, 1.0);
  }
  ~Corrector() { tav_destruct_Panorama4ColorCorrector(&c); }
  // The pointer leads to three consecutive images, one offset map per channel in the order Y, U,
  // V, with values in Q15. As with the masks, an unknown id gives status 0 and a null pointer.
  const tav_Image* map(int32_t id) {
    tav_Image* m = nullptr;
    EXPECT_EQ(tav_Panorama4ColorCorrector_getColorCorrectMap(&c, &m, id), 0u);
    return m;
  }
  tav_Panorama4ColorCorrector c;
};

// Two fully overlapping shots, B ten levels brighter: both new, each takes
// half (+-5 levels, 163840 in Q15); with B done first, A takes all of it.
// Identical shots keep maps of 0.
TEST(ColorCorrector, UniformDifferenceSplitsOrGoesWhole) {
  Arena a;
  Manager g(a);
  const tav_Mvec8Real id = shift(0, 0);
  tav_Panorama4CorrespondenceManager_add(&g.m, 1, &id);
  tav_Panorama4CorrespondenceManager_add(&g.m, 2, &id);
  struct Case {
    uint8_t ya, yb;
    bool bFirst;
    int32_t wantA, wantB;
  } cases[] = {{100, 110, false, 163840, -163840}, {100, 110, true, 327680, 0}, {77, 77, false, 0, 0}};
  for (const Case& k : cases) {
    // Fresh shots are needed for each case, because calc writes the correction into their pixels.
    // They are declared before the corrector so that their memory outlives it.
    Yuv444 A(a, 64, 48), B(a, 64, 48);
    A.fill(k.ya, 120, 130);
    B.fill(k.yb, 120, 130);
    Corrector cc(a, g);
    if (k.bFirst) {
      tav_Panorama4ColorCorrector_addImage(&cc.c, 2, &B.image);
      // This calc settles B while it is the only shot. The calc after the branch then has only A
      // left to adjust, which is why B's map is expected to stay 0.
      ASSERT_EQ(tav_Panorama4ColorCorrector_calc(&cc.c, nullptr), 0u);
      tav_Panorama4ColorCorrector_addImage(&cc.c, 1, &A.image);
    } else {
      tav_Panorama4ColorCorrector_addImage(&cc.c, 1, &A.image);
      tav_Panorama4ColorCorrector_addImage(&cc.c, 2, &B.image);
    }
    ASSERT_EQ(tav_Panorama4ColorCorrector_calc(&cc.c, nullptr), 0u);
    const tav_Image* ma = cc.map(1);
    const tav_Image* mb = cc.map(2);
    ASSERT_TRUE(ma && mb);
    EXPECT_EQ(cc.map(5), nullptr);
    for (int32_t y = 0; y < 48; y += 7)
      for (int32_t x = 0; x < 64; x += 9) {
        ASSERT_EQ(q15At(ma[0], x, y), k.wantA) << x << "," << y;
        ASSERT_EQ(q15At(mb[0], x, y), k.wantB);
        ASSERT_EQ(q15At(ma[1], x, y), 0);
        ASSERT_EQ(q15At(ma[2], x, y), 0);
      }
    // The shots' pixels now carry the correction.
    EXPECT_EQ(A.at(5, 5)[0], k.ya + (k.wantA + 16384) / 32768);
  }
  EXPECT_TRUE(a.guardIntact());
}

TEST(ColorCorrector, RefusesOtherMethodsAndCalcsWithoutShots) {
  Arena a;
  Manager g(a);
  Corrector cc(a, g);
  EXPECT_EQ(tav_Panorama4ColorCorrector_calc(&cc.c, nullptr), 0u);
  // There are still no shots, yet the status changes from success to a refusal: the method is
  // checked even when there is nothing to correct.
  cc.c.method = 1;
  EXPECT_EQ(tav_Panorama4ColorCorrector_calc(&cc.c, nullptr), TAV_E_UNSUPPORTED);
}

// A canvas of 4:4:4 cells and a stitcher over it.
struct Canvas {
  // The stitcher is set to queue its work, so its draw requests stay listed on the canvas cells,
  // where infoAt can inspect them. It keeps the canvas's address and is therefore destroyed first.
  explicit Canvas(Arena& a, int32_t w = 64, int32_t h = 48) {
    tav_construct_Panorama4Image(&canvas, &a.env);
    EXPECT_EQ(tav_Panorama4Image_init(&canvas, 16, 29, 0), 0u);
    tav_construct_Panorama4Stitcher(&st, &a.env);
    EXPECT_EQ(tav_Panorama4Stitcher_init(&st, 5, &canvas, w, h, TAV_STITCH_QUEUE_DEFER, 0, 0, 60.0), 0u);
  }
  ~Canvas() {
    tav_destruct_Panorama4Stitcher(&st);
    tav_destruct_Panorama4Image(&canvas);
  }
  // Finds the first request that draws from a frame in the cell holding canvas pixel (x, y). Null
  // means that nothing was queued there, whether the cell is absent or only has its clear request.
  const tav_Panorama4ImageCellRenderInfo* infoAt(int32_t x, int32_t y) {
    tav_Panorama4ImageCell* cell = nullptr;
    uint32_t lookup = 0;
    tav_Panorama4Image_getCell(&canvas, &cell, &lookup, x, y, 0);
    const tav_Panorama4ImageCellRenderInfo* ri = cell ? cell->renderInfos : nullptr;
    while (ri && !ri->srcPlanes[0]) ri = ri->next;  // past the clear request of a new cell
    return ri;
  }
  tav_Panorama4Image canvas;
  tav_Panorama4Stitcher st;
};

// A mesh that shows frame pixel (x, y) at canvas pixel (x, y), in 1/64
// pixel, with NaN nodes from canvas x = nanFrom on.
struct IdentityMesh {
  // The default nanFrom lies far beyond the 64-pixel mesh, so every node is valid. The callback
  // gets the address of this constructor's parameter, which is good only while set is running.
  explicit IdentityMesh(Arena& a, int32_t nanFrom = 1 << 20) {
    tav_construct_Panorama4WarpMesh(&m, &a.env);
    const int32_t r[4] = {0, 0, 64, 48};
    tav_Panorama4WarpMesh_init(&m, r, 8);
    tav_Panorama4WarpMesh_set(&m, &nanFrom, [](void* c, int32_t* valid, int32_t* x, int32_t* y, int32_t px,
                                               int32_t py) -> uint32_t {
      *valid = px < *static_cast<int32_t*>(c);
      *x = px * 64;
      *y = py * 64;
      return 0;
    });
  }
  ~IdentityMesh() { tav_destruct_Panorama4WarpMesh(&m); }
  tav_Panorama4WarpMesh m;
};

TEST(Stitch2, WeightsOffsetsAndInvalidNodes) {
  Arena a;
  Yuv444 frame(a, 64, 48);
  frame.fill(50, 128, 128);
  {
    Canvas c(a);
    // Nodes from x = 48 on are invalid. Cells are 16 wide, so the cell from 48 to 64 loses its
    // corners and the one from 32 to 48 its right-hand pair; one bad corner is enough to leave a
    // cell out.
    IdentityMesh mesh(a, 48);
    ASSERT_EQ(tav_Panorama4Stitcher_stitch2(&c.st, &mesh.m, &frame.image, nullptr, nullptr, 1, nullptr), 0u);
    const tav_Panorama4ImageCellRenderInfo* ri = c.infoAt(8, 8);
    ASSERT_NE(ri, nullptr);
    // Without a mask each corner gets the weight 32, and without colour maps colorFlag stays 0.
    for (int j = 0; j < 4; ++j) EXPECT_EQ(ri->weights[j], 32);
    EXPECT_EQ(ri->colorFlag, 0u);
    EXPECT_EQ(ri->corners[2], 16 << 15);  // top-right corner: frame x 16 in Q15
    EXPECT_NE(c.infoAt(24, 8), nullptr);  // the cell 16..32 has all corners valid
    EXPECT_EQ(c.infoAt(40, 8), nullptr);  // its right corners at x = 48 touch NaN nodes
    EXPECT_EQ(c.infoAt(56, 8), nullptr);
  }
  {
    Canvas c(a);
    IdentityMesh mesh(a);
    tav_Image mask, maps[3];
    tav_construct_Image(&mask, &a.env);
    tav_Image_init(&mask, 1, 1, nullptr, 56);
    // A mask of a single pixel is sampled in proportion to the frame, so all four corners of the
    // cell must read this 77.
    mask.plane0[0] = 77;
    for (int ch = 0; ch < 3; ++ch) {
      tav_construct_Image(&maps[ch], &a.env);
      tav_Image_init(&maps[ch], 4, 3, nullptr, 57);
      for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
          reinterpret_cast<int32_t*>(maps[ch].plane0 + y * maps[ch].pitch0)[x] = 1000 * ch + 10 * y + x;
    }
    ASSERT_EQ(tav_Panorama4Stitcher_stitch2(&c.st, &mesh.m, &frame.image, &mask, maps, 1, nullptr), 0u);
    const tav_Panorama4ImageCellRenderInfo* ri = c.infoAt(16, 16);  // corners at x 16, 32, y 16, 32
    ASSERT_NE(ri, nullptr);
    EXPECT_EQ(ri->colorFlag, 1u);
    // Map position ((x >> 15) * 4) / 64, ((y >> 15) * 3) / 48.
    const int32_t want[4][2] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(ri->weights[j], 77);
      for (int ch = 0; ch < 3; ++ch)
        EXPECT_EQ(ri->colorOffsets[3 * j + ch], 1000 * ch + 10 * want[j][1] + want[j][0]) << j << " " << ch;
    }
    tav_Image_init(&mask, 0, 0, nullptr, 255);
    for (tav_Image& m : maps) tav_Image_init(&m, 0, 0, nullptr, 255);
  }
  EXPECT_TRUE(a.guardIntact());
}

// Only constructs the two objects. A test first initialises the register and then the maker, which
// receives its address; the maker is destroyed first for the same reason.
struct Maker {
  explicit Maker(Arena& a) {
    tav_construct_Panorama4ImageMaker2(&mk, &a.env);
    tav_construct_Panorama4CorrespondenceManager(&cm, &a.env);
  }
  ~Maker() {
    tav_destruct_Panorama4ImageMaker2(&mk);
    tav_destruct_Panorama4CorrespondenceManager(&cm);
  }
  tav_Panorama4ImageMaker2 mk;
  tav_Panorama4CorrespondenceManager cm;
};

TEST(ImageMaker, CellSideAndReductionByFrameSize) {
  struct Case {
    int32_t w, h, side;
    double ratio;
  } cases[] = {{1920, 1080, 32, 9.0}, {1280, 720, 32, 6.0}, {4000, 3000, 64, 25.0},
               {320, 240, 32, 2.0},   {160, 120, 16, 1.0},  {100, 80, 8, 1.0}};
  Arena a;
  for (const Case& k : cases) {
    Maker m(a);
    tav_Panorama4CorrespondenceManager_init(&m.cm, k.w, k.h, 4, 60.0);
    EXPECT_EQ(tav_Panorama4ImageMaker2_init(&m.mk, &m.cm, k.w, k.h, 26, 5, 60.0), 0u) << k.w;
    EXPECT_EQ(m.mk.cellSide, k.side) << k.w;
    EXPECT_EQ(m.mk.reductionRatio, k.ratio) << k.w;
  }
}

TEST(ImageMaker, RefusalsAndStatuses) {
  Arena a;
  Maker m(a);
  tav_Panorama4CorrespondenceManager_init(&m.cm, 160, 120, 4, 60.0);
  int32_t r[4];
  ASSERT_EQ(tav_Panorama4ImageMaker2_init(&m.mk, &m.cm, 160, 120, 26, 5, 60.0), 0u);
  EXPECT_EQ(tav_Panorama4ImageMaker2_getBoundingRect(&m.mk, r), TAV_E_UNSUPPORTED);
  EXPECT_EQ(tav_Panorama4ImageMaker2_getClippingRect(&m.mk, r), TAV_E_UNSUPPORTED);
  // An RGB565 frame has no reduced copy: refused and left out.
  std::vector<uint8_t> px(160 * 120 * 2, 0);
  tav_Image rgb;
  tav_construct_Image(&rgb, &a.env);
  tav_Image_init(&rgb, 160, 120, px.data(), 0);
  const tav_Mvec8Real id = shift(0, 0);
  tav_Panorama4CorrespondenceManager_add(&m.cm, 0, &id);
  // Statuses are combined bit by bit, so the test looks for the bits of this one instead of
  // comparing the whole value.
  EXPECT_EQ(tav_Panorama4ImageMaker2_attach(&m.mk, 0, &rgb) & TAV_E_UNSUPPORTED, TAV_E_UNSUPPORTED);
  EXPECT_EQ(m.mk.reducedImages.size, 0);
  // An empty canvas width shows that the refused frame was not drawn either.
  EXPECT_EQ(m.mk.canvas.bounds[2] - m.mk.canvas.bounds[0], 0);
  // Failures of the parts reach the caller: direct output without an output
  // image, and a canvas format without kernels.
  m.mk.outputMode = 1;
  EXPECT_EQ(tav_Panorama4ImageMaker2_init(&m.mk, &m.cm, 160, 120, 26, 5, 60.0), TAV_E_INVALID_STATE);
  m.mk.outputMode = 0;
  EXPECT_TRUE(tav_failed(tav_Panorama4ImageMaker2_init(&m.mk, &m.cm, 160, 120, 60, 5, 60.0)));
  // After a failed init the maker has to refuse output instead of working with half-built parts.
  EXPECT_EQ(tav_Panorama4ImageMaker2_output(&m.mk), TAV_E_INVALID_STATE);
}

struct Progress {
  std::vector<int32_t> values;
  // Static, so that it fits a plain function pointer; the object arrives through the context
  // argument. Returning 0 reports success.
  static uint32_t record(void* c, int32_t v) {
    static_cast<Progress*>(c)->values.push_back(v);
    return 0;
  }
};

// Deferred direct output of three shots reports the stages exactly; canvas
// output reports nothing.
TEST(ImageMaker, ProgressOfDeferredAndCanvasOutput) {
  Arena a;
  std::vector<ptest::Frame> frames;
  // The frames are complete before the first attach, because the maker keeps pointers to their
  // images and a growing vector would move them.
  for (uint32_t k = 0; k < 3; ++k) frames.emplace_back(a, 40 + k);
  for (int direct = 0; direct < 2; ++direct) {
    Maker m(a);
    tav_Panorama4CorrespondenceManager_init(&m.cm, ptest::kW, ptest::kH, 4, ptest::kAov);
    tav_Image out;
    tav_construct_Image(&out, &a.env);
    tav_Image_init(&out, 640, 240, nullptr, ptest::kFormat);
    const int32_t rect[4] = {-320, -120, 320, 120};
    // Spans 640 x 240 canvas pixels, the size of the output image, centred on the canvas origin.
    if (direct) {
      m.mk.outputMode = 1;
      m.mk.flags |= TAV_P4MAKER_DEFERRED;
      tav_Panorama4ImageMaker2_setOutputImage(&m.mk, &out);
      tav_Panorama4ImageMaker2_setOutputParam(&m.mk, nullptr, rect);
    }
    ASSERT_EQ(tav_Panorama4ImageMaker2_init(&m.mk, &m.cm, ptest::kW, ptest::kH, ptest::kFormat, 5, ptest::kAov), 0u);
    for (int32_t k = 0; k < 3; ++k) {
      const tav_Mvec8Real g = ptest::rotation(0.3 * k);
      tav_Panorama4CorrespondenceManager_add(&m.cm, k, &g);
      ASSERT_EQ(tav_Panorama4ImageMaker2_attach(&m.mk, k, &frames[k].image), 0u);
    }
    Progress p;
    // Set after the attaches, so the list holds only what output itself reports.
    m.mk.progress = {&p, Progress::record};
    if (!direct) {
      const int32_t area[4] = {0, 0, 640, 240};
      tav_Panorama4ImageMaker2_setOutputImage(&m.mk, &out);
      tav_Panorama4ImageMaker2_setOutputParam(&m.mk, area, rect);
    }
    ASSERT_EQ(tav_Panorama4ImageMaker2_output(&m.mk), 0u);
    if (direct)
      EXPECT_EQ(p.values, (std::vector<int32_t>{6552, 13104, 19656, 24024, 28392, 32760}));
    else
      EXPECT_TRUE(p.values.empty());
    tav_Image_init(&out, 0, 0, nullptr, 255);
  }
  EXPECT_TRUE(a.guardIntact());
}

}  // namespace

// Deferred direct output in arenas that run out part-way through the
// attaches: whatever part of a shot fails (its reduced copy, the colour
// corrector, the mask maker, a list), the frames and their ids stay in step,
// and output ends with a status drawing only the frames that were kept.
TEST(ImageMaker, DeferredShotsStayInStepWhenTheArenaRunsOut) {
  constexpr int32_t kShots = 12;
  // The output pixels lie outside the arena, so they do not shift the point where memory runs out.
  // They hold a full luma plane followed by a chroma plane half as large.
  std::vector<uint8_t> outPixels(640 * 240 * 3 / 2, 0);
  // Growing the arena by 192 KB each time moves the point of failure, so that different
  // allocations are the first to fail.
  for (uint32_t kb = 1024; kb <= 4096; kb += 192) {
    Arena a(kb << 10);
    std::vector<ptest::Frame> frames;
    for (uint32_t k = 0; k < kShots; ++k) frames.emplace_back(a, 60 + k);
    Maker m(a);
    tav_Panorama4CorrespondenceManager_init(&m.cm, ptest::kW, ptest::kH, 4, ptest::kAov);
    tav_Image out;
    tav_construct_Image(&out, &a.env);
    uint8_t* planes[2] = {outPixels.data(), outPixels.data() + 640 * 240};
    tav_Image_init(&out, 640, 240, planes, ptest::kFormat);
    const int32_t rect[4] = {-320, -120, 320, 120};
    m.mk.outputMode = 1;
    m.mk.flags |= TAV_P4MAKER_DEFERRED;
    tav_Panorama4ImageMaker2_setOutputImage(&m.mk, &out);
    tav_Panorama4ImageMaker2_setOutputParam(&m.mk, nullptr, rect);
    // A size too small even for init has no attaches to check and is passed over.
    if (tav_failed(
            tav_Panorama4ImageMaker2_init(&m.mk, &m.cm, ptest::kW, ptest::kH, ptest::kFormat, 5, ptest::kAov)))
      continue;
    uint32_t failed = 0;
    for (int32_t k = 0; k < kShots; ++k) {
      const tav_Mvec8Real g = ptest::rotation(0.1 * k);
      tav_Panorama4CorrespondenceManager_add(&m.cm, k, &g);
      const uint32_t st = tav_Panorama4ImageMaker2_attach(&m.mk, k, &frames[k].image);
      // Attaching goes on after a failure, so later shots meet a maker that has already run short
      // and may still succeed.
      if (tav_failed(st)) failed = st;
      ASSERT_EQ(m.mk.frames.size, m.mk.frameIds.size) << kb << " KB, shot " << k;
      ASSERT_LE(m.mk.frames.size, k + 1);
      for (int32_t i = 0; i < m.mk.frames.size; ++i) {
        // Ids equal the shots' index in frames, so each kept pointer can be checked against its id
        // even when shots in between were dropped.
        const int32_t id = static_cast<int32_t*>(m.mk.frameIds.data)[i];
        ASSERT_EQ(static_cast<tav_Image**>(m.mk.frames.data)[i], &frames[id].image) << kb << " KB, entry " << i;
      }
    }
    // The smallest arena must really run out during the attaches, otherwise the test would not
    // exercise any failure.
    if (kb == 1024) {
      EXPECT_EQ(failed & TAV_E_NO_MEMORY, TAV_E_NO_MEMORY);
    }
    const uint32_t st = tav_Panorama4ImageMaker2_output(&m.mk);
    // Output may succeed or report the shortage, possibly with other bits beside it; any other
    // failure counts as an error.
    EXPECT_TRUE(st == 0u || (st & TAV_E_NO_MEMORY) == TAV_E_NO_MEMORY) << kb << " KB: " << std::hex << st;
    tav_Image_init(&out, 0, 0, nullptr, 255);
    EXPECT_TRUE(a.guardIntact());
  }
}
