// Cells, row iterators, the block allocator and the tiled canvas: lookups
// with clip and extent, clearing, and laying the canvas over an output image.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "canvas_kernels/tav_panorama4_image_func.h"
#include "velti_scope/canvas/canvas_testutil.h"
#include "velti_scope/canvas/tav_panorama4_image.h"

namespace {

// Runs the tiled canvas and the parts under it on one thread against hand-worked values. A cell is
// asked for by canvas pixel, and lookup tells how that went: 0 found or created, 1 absent, 2
// outside the clip, 3 beyond the allowed extent. Such misses still return status 0. Each cell
// carries a queue of render infos, where an entry without source planes is a request to clear the
// cell. A canvas set up as external owns no pixels; its cells point into an output image laid
// under them.
int queueLength(const tav_Panorama4ImageCell* c) {
  int k = 0;
  for (auto* r = c->renderInfos; r; r = r->next) k++;
  return k;
}

// Owns one initialised canvas for the length of a test. It uses EXPECT rather than ASSERT because
// gtest's fatal checks return from the function, which constructors, destructors and
// value-returning functions do not allow.
struct Canvas {
  explicit Canvas(int n = 32, uint32_t format = TAV_FMT_YUV420_SEMIPLANAR, uint32_t external = 0) {
    EXPECT_EQ(tav_construct_Panorama4Image(&c, tcv::arena()), 0u);
    EXPECT_EQ(tav_Panorama4Image_init(&c, n, format, external), 0u);
  }
  ~Canvas() { EXPECT_EQ(tav_destruct_Panorama4Image(&c), 0u); }
  // Takes pixels, not cell indices, and rounds down: at side 32, pixel (40, 70) is cell (1, 2) and
  // pixel -1 is in cell -1. The result is null on a miss, with the reason in lookup.
  tav_Panorama4ImageCell* get(int x, int y, uint32_t create, uint32_t* lookup) {
    tav_Panorama4ImageCell* cell = nullptr;
    EXPECT_EQ(tav_Panorama4Image_getCell(&c, &cell, lookup, x, y, create), 0u);
    return cell;
  }
  tav_Panorama4Image c;
};

TEST(BlockAllocator, ReusesFreedBlocksAndHonoursTheChunkLimit) {
  tav_Panorama4BlockAllocator a;
  ASSERT_EQ(tav_construct_Panorama4BlockAllocator(&a, tcv::arena()), 0u);
  // Elements of 3 bytes, 128 to a chunk, and at most one chunk. The element size is rounded up to
  // 8.
  ASSERT_EQ(tav_Panorama4BlockAllocator_init(&a, 3, 128, 1), 0u);
  EXPECT_EQ(a.elementSize, 8u);
  std::set<void*> seen;
  void* first = nullptr;
  for (int i = 0; i < 128; i++) {
    void* e = tav_Panorama4BlockAllocator_alloc(&a);
    ASSERT_NE(e, nullptr) << i;
    EXPECT_TRUE(seen.insert(e).second);
    if (i == 5) first = e;
  }
  EXPECT_EQ(tav_Panorama4BlockAllocator_alloc(&a), nullptr);  // the 129th
  // State 2 marks the chunk limit as the reason for the failure; running out of arena memory gives
  // 3 in the next test.
  EXPECT_EQ(a.state, 2u);
  EXPECT_EQ(tav_Panorama4BlockAllocator_free(&a, first), 0u);
  EXPECT_EQ(tav_Panorama4BlockAllocator_alloc(&a), first);
  EXPECT_EQ(tav_Panorama4BlockAllocator_freeAll(&a), 0u);
  EXPECT_EQ(a.chunkCount, 0u);
  // freeAll gives the chunk back, so the limit of one allows a new chunk here.
  EXPECT_NE(tav_Panorama4BlockAllocator_alloc(&a), nullptr);
  // Chunks that could not exist are refused.
  EXPECT_EQ(tav_Panorama4BlockAllocator_init(&a, 64, 0, -1), 0x80000001u);
  // 2^20 bytes times 2^13 elements is 2^33 bytes, past what 32 bits can count.
  EXPECT_EQ(tav_Panorama4BlockAllocator_init(&a, 1u << 20, 1u << 13, -1), 0x80000001u);
  EXPECT_EQ(tav_destruct_Panorama4BlockAllocator(&a), 0u);
}

TEST(BlockAllocator, AnExhaustedArenaKeepsTheChunksItHas) {
  std::vector<uint8_t> buf(4096);
  tav_Environment env;
  ASSERT_EQ(tav_construct_Environment(&env, buf.data(), (uint32_t)buf.size()), 0u);
  tav_Panorama4BlockAllocator a;
  tav_construct_Panorama4BlockAllocator(&a, &env);
  // Chunks of two 64-byte blocks with no chunk limit, so only the 4096 bytes of the arena stop the
  // growth.
  ASSERT_EQ(tav_Panorama4BlockAllocator_init(&a, 64, 2, -1), 0u);
  int got = 0;
  while (tav_Panorama4BlockAllocator_alloc(&a)) got++;
  // More than four blocks at two per chunk means at least three chunks were made before the
  // failure.
  EXPECT_GT(got, 4);
  EXPECT_EQ(a.state, 3u);
  // The chunk that could not be had must not be counted or listed.
  EXPECT_EQ((uint32_t)a.chunks.size, a.chunkCount);
  EXPECT_EQ(tav_destruct_Panorama4BlockAllocator(&a), 0u);
  EXPECT_EQ(env.usedBytes, 0u);  // every chunk went back
}

TEST(Cell, FreshCellsAndTheirQueues) {
  Canvas cv;
  tav_Panorama4ImageCell bare;
  tav_Panorama4ImageCell_init(&bare, 3, -2);
  EXPECT_EQ(bare.renderInfos, nullptr);
  // Without a canvas the valid rectangle is still unset; getCell below yields the whole cell, 0,
  // 0, 32, 32.
  EXPECT_EQ(bare.validRect[2], -1);
  EXPECT_EQ(bare.cornerMetric[7], 0xC0000000u);
  // 9 is none of the lookup results, so the 0 checked below must have been written by the call.
  uint32_t lookup = 9;
  tav_Panorama4ImageCell* cell = cv.get(40, 70, 1, &lookup);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(lookup, 0u);
  EXPECT_EQ(cell->x, 1);
  EXPECT_EQ(cell->y, 2);
  // A cell made by the canvas starts with its clear request queued, which gives its pixels a
  // defined value before any drawing.
  EXPECT_EQ(queueLength(cell), 1);
  EXPECT_EQ(cell->renderInfos->srcPlanes[0], nullptr);
  const int32_t whole[4] = {0, 0, 32, 32};
  EXPECT_EQ(std::memcmp(cell->validRect, whole, sizeof whole), 0);
  // Luma takes 32 * 32 = 1024 bytes and chroma follows directly. Its pitch is also 32, since 16
  // pairs of two bytes make a row.
  EXPECT_EQ(cell->planes[1], cell->planes[0] + 1024);
  EXPECT_EQ(cell->pitches[1], 32);

  tcv::Frame f(64, 64, 1);
  tav_Panorama4ImageCellRenderInfo a = tcv::squareInfo(f, 32, 1, 1, 64), b = a;
  b.weights[0] = 7;
  ASSERT_EQ(tav_Panorama4ImageCell_pushRenderInfo(cell, &cv.c, &a), 0u);
  // The front push goes ahead even of the clear request, so the order is b, clear, a, recognisable
  // by the weights 7 and 64.
  ASSERT_EQ(tav_Panorama4ImageCell_pushFrontRenderInfo(cell, &cv.c, &b), 0u);
  a.weights[0] = 99;  // the queue holds copies
  ASSERT_EQ(queueLength(cell), 3);
  EXPECT_EQ(cell->renderInfos->weights[0], 7);
  EXPECT_EQ(cell->renderInfos->next->srcPlanes[0], nullptr);
  EXPECT_EQ(cell->renderInfos->next->next->weights[0], 64);
  EXPECT_EQ(tav_Panorama4ImageCell_clearRenderInfo(cell, &cv.c), 0u);
  EXPECT_EQ(cell->renderInfos, nullptr);
}

TEST(CellIterator, SeekAndNextAlongARow) {
  Canvas cv;
  uint32_t lookup = 0;
  // Created out of order on purpose: the row must still come out as 3, 7, 12.
  for (int x : {12, 3, 7}) ASSERT_NE(cv.get(x * 32, 0, 1, &lookup), nullptr);
  tav_Panorama4ImageCellIterator* it = nullptr;
  ASSERT_EQ(tav_Panorama4Image_getCellIterator(&cv.c, &it, &lookup, 0, 0, 0), 0u);
  ASSERT_NE(it, nullptr);
  // Pairs of sought x and the x of the cell expected. Seek stops at the first cell at or after the
  // target, so 8 gives 12, and past the end it stays on the last cell, so 13 gives 12 too. The
  // list jumps both ways because each seek starts from where the last one stopped.
  const int kSeeks[][2] = {{7, 7}, {8, 12}, {13, 12}, {(int)0xC0000000, 3}, {3, 3}, {0, 3}, {12, 12}, {7, 7}};
  for (auto& s : kSeeks) {
    tav_Panorama4ImageCellIterator_seek(it, s[0]);
    // currentX keeps the sought position even where no cell exists.
    EXPECT_EQ(it->currentX, s[0]);
    EXPECT_EQ(it->cell->x, s[1]) << s[0];
  }
  tav_Panorama4ImageCellIterator_next(it);
  // The last seek was to 7. next advances by one position, not by one cell, so currentX is 8 while
  // the cell is already the one at 12.
  EXPECT_EQ(it->currentX, 8);
  EXPECT_EQ(it->cell->x, 12);
  // The row is sorted and linked both ways.
  tav_Panorama4ImageCellIterator_seek(it, (int)0xC0000000);
  EXPECT_EQ(it->cell->next->x, 7);
  EXPECT_EQ(it->cell->next->next->x, 12);
  EXPECT_EQ(it->cell->next->next->prev->x, 7);
  tav_Panorama4ImageCellIterator copy;
  tav_Panorama4ImageCellIterator_copy(&copy, it);
  EXPECT_EQ(copy.cell, it->cell);
  tav_Panorama4ImageCellIterator_unlock(it);

  tav_Panorama4ImageCellIterator empty;
  tav_Panorama4ImageCellIterator_init(&empty, 4);
  tav_Panorama4ImageCellIterator_seek(&empty, 5);
  tav_Panorama4ImageCellIterator_next(&empty);
  // On a row without cells the position still moves, from 5 to 6, and the cell stays null.
  EXPECT_EQ(empty.currentX, 6);
  EXPECT_EQ(empty.cell, nullptr);
}

TEST(Canvas, InitRefusesBadSidesAndFormats) {
  tav_Panorama4Image c;
  tav_construct_Panorama4Image(&c, tcv::arena());
  // Sides that are not a power of two, are below 8, or are as large as 65536 are refused.
  for (int n : {12, 24, 0, -8, 4, 65536}) EXPECT_EQ(tav_Panorama4Image_init(&c, n, 26, 0), 0x80000001u) << n;
  uint32_t lookup = 0;
  tav_Panorama4ImageCell* cell = nullptr;
  EXPECT_EQ(tav_Panorama4Image_getCell(&c, &cell, &lookup, 0, 0, 1), 0x80000002u);  // unusable until a good init
  EXPECT_EQ(tav_Panorama4Image_init(&c, 32, 0, 0), 0x80000010u);
  // The same canvas takes init again and again, after failures as well as successes.
  for (int n : {8, 16, 32, 64}) {
    EXPECT_EQ(tav_Panorama4Image_init(&c, n, 26, 0), 0u) << n;
    EXPECT_EQ(c.cellBytes, (uint32_t)(3 * n * n));
    EXPECT_EQ(c.funcs->format, 26);
  }
  EXPECT_EQ(tav_destruct_Panorama4Image(&c), 0u);
}

TEST(Canvas, LookupsWithClipAndExtent) {
  Canvas cv;
  uint32_t lookup = 9;
  EXPECT_EQ(cv.get(5, 5, 0, &lookup), nullptr);
  EXPECT_EQ(lookup, 1u);
  ASSERT_NE(cv.get(70, 40, 1, &lookup), nullptr);
  // Bounds are in cells with exclusive right and bottom ends: pixel (70, 40) lies in cell (2, 1),
  // which gives 2, 1, 3, 2.
  const int32_t one[4] = {2, 1, 3, 2};
  EXPECT_EQ(std::memcmp(cv.c.bounds, one, sizeof one), 0);
  // Cell (2, 1) spans pixels 64 to 95 by 32 to 63, so this is its last pixel.
  EXPECT_NE(cv.get(95, 63, 0, &lookup), nullptr);  // the same cell
  EXPECT_EQ(lookup, 0u);

  Canvas clip;
  // The clip is in pixels and its right and bottom ends are exclusive, so 64 is already outside.
  const int32_t r[4] = {0, 0, 64, 64};
  std::memcpy(clip.c.clip, r, sizeof r);
  EXPECT_EQ(clip.get(64, 0, 1, &lookup), nullptr);
  EXPECT_EQ(lookup, 2u);
  EXPECT_EQ(clip.get(0, 64, 1, &lookup), nullptr);  // the row lies outside
  EXPECT_EQ(lookup, 2u);
  EXPECT_NE(clip.get(32, 32, 1, &lookup), nullptr);

  Canvas wide;
  // The limits hold for the span of all cells together, not for positions. Two cells fill the 64
  // pixels, so a third on either side, at 64 or at -1, would make 96.
  wide.c.maxWidth = 64;
  wide.c.maxHeight = 32;
  EXPECT_NE(wide.get(0, 0, 1, &lookup), nullptr);
  EXPECT_NE(wide.get(32, 0, 1, &lookup), nullptr);
  EXPECT_EQ(wide.get(64, 0, 1, &lookup), nullptr);
  EXPECT_EQ(lookup, 3u);
  EXPECT_EQ(wide.get(-1, 0, 1, &lookup), nullptr);
  EXPECT_EQ(lookup, 3u);
  EXPECT_EQ(wide.get(0, 32, 1, &lookup), nullptr);  // a second row is too high
  EXPECT_EQ(lookup, 3u);
}

TEST(Canvas, ClearResetsCellsAndQueuesOneClearRequest) {
  Canvas cv;
  uint32_t lookup = 0;
  // These land in cells (3, 0) and (-2, -3) besides (0, 0), so clear has to visit more than one
  // row and negative indices.
  tav_Panorama4ImageCell* cells[3] = {cv.get(0, 0, 1, &lookup), cv.get(100, 0, 1, &lookup),
                                      cv.get(-40, -70, 1, &lookup)};
  tcv::Frame f(64, 64, 2);
  for (auto* c : cells) {
    // Makes the cell look drawn, so that each reset below has something to undo.
    c->state = 2;
    c->coveredCount = 17;
    c->flags = 15;
    c->cornerMetric[3] = 5;
    tav_Panorama4ImageCellRenderInfo ri = tcv::squareInfo(f, 32, 0, 0, 64);
    tav_Panorama4ImageCell_pushRenderInfo(c, &cv.c, &ri);
  }
  ASSERT_EQ(tav_Panorama4Image_clear(&cv.c), 0u);
  for (auto* c : cells) {
    EXPECT_EQ(c->coveredCount, 0);
    EXPECT_EQ(c->coverage, nullptr);
    EXPECT_EQ(c->flags, 0u);
    EXPECT_EQ(c->cornerMetric[3], 0xC0000000u);
    // Clear leaves the state alone; only the coverage, flags, metrics and queue start afresh.
    EXPECT_EQ(c->state, 2);
    // Two entries were waiting, the clear request from creation and the drawing. Both are replaced
    // by a single clear request.
    ASSERT_EQ(queueLength(c), 1);
    EXPECT_EQ(c->renderInfos->srcPlanes[0], nullptr);
  }
}

// An image of one format in a block of random bytes with guards around every plane.
struct GuardedImage {
  GuardedImage(uint32_t f, int w, int h) {
    tav_Image probe;
    tav_construct_Image(&probe, tcv::arena());
    // Initialised without memory of its own choosing, the probe only serves to learn the plane
    // count and pitches the library uses for this format.
    tav_Image_init(&probe, w, h, nullptr, f);
    const int count = probe.plane2 ? 3 : probe.plane1 ? 2 : 1;
    const int pitches[3] = {probe.pitch0, probe.pitch1, probe.pitch2};
    int rows[3] = {h, 0, 0};
    for (int p = 1; p < count; p++) {
      // With two planes, the second holds all the chroma; with three, each plane has its own size.
      const uint32_t q = p == 1 ? (count == 2 ? TAV_IMAGE_SIZE_CHROMA_PLANE : TAV_IMAGE_SIZE_PLANE1) : TAV_IMAGE_SIZE_PLANE2;
      rows[p] = (int)(tav_Image_getSize((uint32_t)w, (uint32_t)h, f, q) / (uint32_t)pitches[p]);
    }
    // Initialising to an empty image gives the probe's block back to the arena.
    tav_Image_init(&probe, 0, 0, nullptr, 255);
    std::mt19937 rng(f * 31 + w);
    size_t at = 64;
    // Each plane is followed by 64 guard bytes, which also sit before the next one. A first plane
    // of 5000 bytes starts at 64, so the second starts at 64 + 5000 + 64 = 5128.
    for (int p = 0; p < count; p++) off[p] = at, at += (size_t)pitches[p] * rows[p] + 64, bytes[p] = pitches[p] * rows[p];
    mem.resize(at);
    for (auto& b : mem) b = (uint8_t)rng();
    uint8_t* planes[3] = {mem.data() + off[0], mem.data() + off[1], mem.data() + off[2]};
    tav_construct_Image(&img, tcv::arena());
    // One-plane formats take the pixel pointer itself, the others an array of plane pointers.
    EXPECT_EQ(tav_Image_init(&img, w, h, count == 1 ? (void*)planes[0] : (void*)planes, f), 0u);
    this->count = count;
  }
  // "" when equal, else where the first difference lies.
  std::string diff(const std::vector<uint8_t>& want) const {
    for (size_t i = 0; i < mem.size(); i++) {
      if (mem[i] == want[i]) continue;
      // The guard in front of a plane counts as part of that plane, so a stray write ten bytes
      // before it reads as offset -10.
      int p = 0;
      while (p + 1 < count && i >= off[p + 1] - 64) p++;
      return "plane " + std::to_string(p) + " offset " + std::to_string((long)i - (long)off[p]) + ": got " +
             std::to_string(mem[i]) + " want " + std::to_string(want[i]);
    }
    return "";
  }
  // img points into this block, so it must not be resized after construction.
  std::vector<uint8_t> mem;
  size_t off[3] = {0, 0, 0};
  int bytes[3] = {0, 0, 0};
  int count = 1;
  tav_Image img{};
};

TEST(Canvas, OutputImageAtTheNegativeOrigin) {
  Canvas cv(32, TAV_FMT_YUV420_SEMIPLANAR, 1);
  GuardedImage g(TAV_FMT_YUV420_SEMIPLANAR, 100, 50);
  ASSERT_EQ(tav_Panorama4Image_setOutputImage(&cv.c, &g.img, -10, 5, 0), 0u);
  int cells = 0;
  for (int cy = -1; cy <= 2; cy++)
    for (int cx = -2; cx <= 3; cx++) {
      uint32_t lookup = 0;
      tav_Panorama4ImageCell* cell = cv.get(cx * 32, cy * 32, 0, &lookup);
      // The image covers x from -10 to 89 and y from 5 to 54, hence columns -1 to 2 and rows 0 to
      // 1. The loops look one cell further on every side.
      const bool laid = cx >= -1 && cx <= 2 && cy >= 0 && cy <= 1;
      EXPECT_EQ(cell != nullptr, laid) << cx << "," << cy;
      cells += cell != nullptr;
    }
  EXPECT_EQ(cells, 8);
  uint32_t lookup = 0;
  tav_Panorama4ImageCell* c = cv.get(-32, 0, 0, &lookup);
  // Cell -1 starts at x = -32, so the image begins at its column 22 and row 5.
  const int32_t want[4] = {22, 5, 32, 32};
  EXPECT_EQ(std::memcmp(c->validRect, want, sizeof want), 0);
  // The plane pointer is moved back so that pixel (22, 5) of the cell is the image's first byte.
  // It points before the image, so only pixels inside validRect may be touched.
  EXPECT_EQ(c->planes[0], g.img.plane0 - 5 * g.img.pitch0 - 22);
  EXPECT_EQ(c->coverage, nullptr);
  EXPECT_EQ(cv.get(64, 32, 0, &lookup)->validRect[2], 100 + -10 - 64);
  // A canvas with pixels of its own cannot be laid over an image; other formats are refused.
  Canvas own;
  EXPECT_EQ(tav_Panorama4Image_setOutputImage(&own.c, &g.img, 0, 0, 0), 0x80000002u);
  GuardedImage other(TAV_FMT_YUV420_PLANAR, 20, 20);
  EXPECT_EQ(tav_Panorama4Image_setOutputImage(&cv.c, &other.img, 0, 0, 0), 0x80000001u);
  // A shallow copy: it shares g's pixels and only lacks the chroma pointer.
  tav_Image noChroma = g.img;
  noChroma.plane1 = nullptr;
  EXPECT_EQ(tav_Panorama4Image_setOutputImage(&cv.c, &noChroma, 0, 0, 1), 0x80000001u);
  EXPECT_EQ(tav_Panorama4Image_setOutputImage(&cv.c, nullptr, 0, 0, 1), 0x80000001u);
}

TEST(Canvas, BlackeningAnOutputImageStaysInItsPlanes) {
  // Odd and even origins, negative and positive. From even origins every
  // pixel of the image is blackened. From odd ones chroma pairs and blocks
  // straddle cell edges: luma (and every pixel of the unsubsampled formats) is
  // still blackened, chroma bytes are blackened or kept, and no byte around or
  // between the planes changes.
  const int kOrigins[][2] = {{-10, 5}, {-11, 5}, {-11, -7}, {3, 9}, {0, 0}, {-32, -30}, {-33, -31}};
  for (uint32_t f : {26u, 28u, 25u, 24u, 23u, 29u, 8u, 15u})
    for (auto& o : kOrigins)
      for (int size : {0, 1}) {
        const int w = size ? 100 : 36, h = size ? 50 : 21;
        Canvas cv(size ? 32 : 16, f, 1);
        GuardedImage g(f, w, h);
        const std::vector<uint8_t> before = g.mem;
        std::vector<uint8_t> want = g.mem;
        const bool subsampled = f >= 15 && f <= 28;
        // Of the origins above, only (0, 0) and (-32, -30) have both coordinates even.
        const bool exact = !subsampled || !((o[0] | o[1]) & 1);
        for (int p = 0; p < g.count; p++) {
          const int pitch = p == 0 ? g.img.pitch0 : p == 1 ? g.img.pitch1 : g.img.pitch2;
          // Bytes of a row that hold pixels; anything from here to the pitch must keep its old
          // value.
          const int rowBytes = f == 8 ? 4 * w : f == 29 ? 3 * w : f == 15 ? 4 * ((w + 1) / 2) : pitch;
          for (int i = 0; i < g.bytes[p]; i++) {
            const int x = i % pitch;
            // Black is 0 for luma and 128 for chroma; the packed formats below mix both, or an
            // opaque fourth byte, in one plane.
            uint8_t v = p == 0 ? 0 : 128;
            if (f == 29) v = x % 3 ? 128 : 0;
            if (f == 8) v = x % 4 == 3 ? 255 : 0;
            if (f == 15) v = x % 2 ? 128 : 0;
            if (x < rowBytes) want[g.off[p] + i] = v;
          }
        }
        ASSERT_EQ(tav_Panorama4Image_setOutputImage(&cv.c, &g.img, o[0], o[1], 1), 0u);
        if (exact) {
          EXPECT_EQ(g.diff(want), "") << f << " origin " << o[0] << "," << o[1] << " size " << w;
          continue;
        }
        for (size_t i = 0; i < g.mem.size(); i++) {
          int p = 0;
          while (p + 1 < g.count && i >= g.off[p + 1] - 64) p++;
          const bool inPlane = i >= g.off[p] && i < g.off[p] + (size_t)g.bytes[p];
          // Format 15 keeps luma and chroma together in plane 0, so it gets the looser check
          // throughout.
          const bool luma = p == 0 && f != 15;
          if (!inPlane || luma)
            ASSERT_EQ(g.mem[i], want[i]) << f << " origin " << o[0] << "," << o[1] << " byte " << i;
          else
            ASSERT_TRUE(g.mem[i] == want[i] || g.mem[i] == before[i]) << f << " byte " << i;
        }
      }
}

}  // namespace
