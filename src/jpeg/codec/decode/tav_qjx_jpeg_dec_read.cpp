// Reading MCU rows, single MCUs, regions and DCT coefficients.
#include <algorithm>
#include <cstring>

#include "jpeg/codec/decode/tav_qjx_jpeg_dec.h"
#include "jpeg/codec/index/tav_qjx_jpeg_map.h"

namespace {

inline int16_t low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

tav_qjx_Status readyToRead(const tav_qjx_JpegDec *dec) {
  if (dec == nullptr) return TAV_QJX_E_ARG;
  if (dec->stream == nullptr || dec->headerFlag == 0) return TAV_QJX_E_STATE;
  if (dec->outputMcuWidth <= 0 || dec->outputMcuHeight <= 0) return TAV_QJX_E_STATE;  // begin() first
  return TAV_QJX_OK;
}

bool usingIndex(const tav_qjx_JpegDec *dec) {
  return dec->mode == (TAV_QJX_DEC_MODE_OUTPUT | TAV_QJX_DEC_MODE_USE_MAP) && dec->index != nullptr;
}

int32_t clampTo(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool inGrid(const tav_qjx_JpegDec *dec, int32_t mx, int32_t my) {
  return mx >= 0 && mx < dec->mcuColumns && my >= 0 && my < dec->mcuRows;
}

int32_t coefficientImageCount(const tav_qjx_JpegDec *dec) { return dec->componentCount == 1 ? 1 : 3; }

// Where block `block` of frame component k in an MCU cell goes in its
// coefficient image, at the decoder's rotation.
struct BlockSlot {
  int32_t x, y, block;
};

int32_t blockSlots(const tav_qjx_JpegDec *dec, int32_t k, const tav_qjx_Rect *cell, BlockSlot slots[4]) {
  const int32_t nc = dec->outputWidth / dec->outputMcuWidth, nr = dec->outputHeight / dec->outputMcuHeight;
  const tav_qjx_JpegDecComponent &c = dec->components[dec->lowestId + k];
  int32_t bx = 0, by = 0, n = 0;
  tav_qjx_JpegDec_rotateBlockPos(nc, nr, cell, c.H, c.V, dec->rotation, &bx, &by);
  for (int32_t r = 0; r < c.V; ++r) {
    for (int32_t col = 0; col < c.H; ++col) {
      int32_t dx = 0, dy = 0;
      tav_qjx_JpegDec_rotateBlockStep(col, r, dec->rotation, &dx, &dy);
      slots[n++] = {bx + dx, by + dy, c.H * r + col};
    }
  }
  return n;
}

// The output rectangle of MCU (mx, my) and the part of the image it clears
// (inline here: the row loop runs it per MCU).
inline void mcuRect(const tav_qjx_JpegDec *dec, tav_qjx_Rect *rect, tav_qjx_Rect *clear, const tav_qjx_Image *image,
                    int32_t xOffset, int32_t yOffset, int32_t mx, int32_t my) {
  *rect = {0, 0, 0, 0};
  *clear = {0, 0, 0, 0};
  const int32_t w = dec->outputMcuWidth, h = dec->outputMcuHeight;
  const bool grid = inGrid(dec, mx, my);
  const bool lastColumn = mx == dec->mcuColumns - 1, lastRow = my == dec->mcuRows - 1;
  const int32_t x0 = w * mx + xOffset, y0 = h * my + yOffset;
  if (grid) {
    const int32_t cw = lastColumn ? ((dec->outputWidth - 1) & (w - 1)) + 1 : w;
    const int32_t ch = lastRow ? ((dec->outputHeight - 1) & (h - 1)) + 1 : h;
    *rect = {x0, y0, x0 + cw, y0 + ch};
  }
  if (image != nullptr && (lastColumn || lastRow || !grid)) {
    *clear = {clampTo(x0, 0, image->width), clampTo(y0, 0, image->height), clampTo(x0 + w, 0, image->width),
              clampTo(y0 + h, 0, image->height)};
  }
}

// An MCU row with a row writer: the MCUs whose scan can read and that lie
// whole inside the image (no clearing) are gathered, each run of them written
// a pixel row at a time; the others go MCU by MCU, after the run before them
// is written, so that every byte is written in the same order relative to the
// clears.
tav_qjx_Status readGatheredRow(tav_qjx_JpegDec *dec, tav_qjx_Image *image, int32_t xOffset, int32_t yOffset) {
  const int32_t w = dec->outputMcuWidth, h = dec->outputMcuHeight, my = dec->mcuRow;
  const int32_t stride = dec->rowSamplesWidth, v = dec->mcuPlan.hv[0][1], n = 8 >> dec->scale;
  const tav_qjx_JpegScanDec &scan = dec->scanPool[0];
  tav_qjx_Status status = TAV_QJX_OK;
  int32_t start = 0, end = 0;  // the gathered MCU columns not yet written
  auto flush = [&]() {
    const int32_t x = w * start, count = w * (end - start);
    const uint8_t *const cb = dec->rowSamples + v * n * stride + x, *const cr = cb + n * stride;
    for (int32_t j = 0; j < h && count > 0; ++j)
      status |= dec->toImageRow(image, xOffset + x, yOffset + h * my + j, count, dec->rowSamples + j * stride + x,
                                cb + (j / v) * stride, cr + (j / v) * stride, dec->clamp + 512);
    start = end;
  };
  tav_qjx_JpegDec_nextMCULine(dec, 0);
  int32_t (*const gather)(tav_qjx_JpegDec *, int32_t, int32_t, int32_t) =
      dec->componentCount == 3 ? tav_qjx_JpegDec_gatherMCURun : tav_qjx_JpegDec_gatherGrayMCURun;
  // Whole MCUs: not in the last column or row (those clear the image around
  // them first), and inside the image and its allocation.
  const int32_t y0 = h * my + yOffset;
  const int32_t width = std::min(image->width, static_cast<int32_t>(image->allocWidth));
  const int32_t height = std::min(image->height, static_cast<int32_t>(image->allocHeight));
  const bool rowInside = my != dec->mcuRows - 1 && y0 >= 0 && y0 <= height - h;
  for (int32_t mx = 0; mx < dec->mcuColumns; ++mx) {
    const int32_t x0 = w * mx + xOffset;
    const bool whole = rowInside && mx != dec->mcuColumns - 1 && x0 >= 0 && x0 <= width - w &&
                       scan.failsToRead == 0;
    if (whole) {
      // The whole MCUs from here on in one run: up to the row's last but one,
      // and while they end inside the image.
      if (end != mx) start = end = mx;
      const int32_t run = std::min(dec->mcuColumns - 1 - mx, (width - w - x0) / w + 1);
      end = mx + gather(dec, w * mx, w, run);
      mx = end - 1;
      continue;
    }
    flush();
    tav_qjx_Rect rect, clear;
    mcuRect(dec, &rect, &clear, image, xOffset, yOffset, mx, my);
    if (dec->clearImage != nullptr && clear.x0 < clear.x1 && clear.y0 < clear.y1)
      status |= dec->clearImage(image, &clear);
    if (rect.x0 < rect.x1 && rect.y0 < rect.y1) status |= tav_qjx_JpegDec_decodeMCU(dec, image, &rect);
  }
  flush();
  return status;
}

// The current MCU, clearing the image around it where it is not whole.
inline tav_qjx_Status readOneMcu(tav_qjx_JpegDec *dec, tav_qjx_Image *image, int32_t xOffset, int32_t yOffset) {
  tav_qjx_Status status = TAV_QJX_OK;
  tav_qjx_Rect rect, clear;
  mcuRect(dec, &rect, &clear, image, xOffset, yOffset, dec->mcuColumn, dec->mcuRow);
  if (image != nullptr && dec->clearImage != nullptr && clear.x0 < clear.x1 && clear.y0 < clear.y1)
    status |= dec->clearImage(image, &clear);
  if (rect.x0 < rect.x1 && rect.y0 < rect.y1) status |= tav_qjx_JpegDec_decodeMCU(dec, image, &rect);
  return status;
}

// The `count` MCUs of a row from its current one on, where the row lies whole
// inside the image and the decode is one the lean path serves: the MCUs lying
// whole inside the image go in runs through it; those at the picture's last
// column (which clear around them) and any the scan can no longer read, one
// by one.
[[gnu::noinline]] tav_qjx_Status readRunRow(tav_qjx_JpegDec *dec, tav_qjx_Image *image, int32_t xOffset,
                                            int32_t yOffset, int32_t count) {
  const int32_t w = dec->outputMcuWidth, h = dec->outputMcuHeight, y0 = h * dec->mcuRow + yOffset;
  const int32_t right = std::min(image->width, static_cast<int32_t>(image->allocWidth));
  tav_qjx_Status status = TAV_QJX_OK;
  for (int32_t i = 0; i < count; ++i) {
    if (dec->mcuColumn == 0) tav_qjx_JpegDec_nextMCULine(dec, 0);
    // The MCUs from the current one on that lie whole inside the image (never
    // the row's last one, so the loop goes on after them).
    const int32_t x0 = w * dec->mcuColumn + xOffset;
    const int32_t whole = x0 >= 0 && x0 + w <= right
                              ? std::min({dec->mcuColumns - 1 - dec->mcuColumn, count - 1 - i, (right - x0) / w})
                              : 0;
    if (whole > 0) {
      const tav_qjx_Rect first = {x0, y0, x0 + w, y0 + h};
      i += tav_qjx_JpegDec_decodeMCURun(dec, image, &first, whole, &status);
    }
    status |= readOneMcu(dec, image, xOffset, yOffset);
  }
  return status;
}

}  // namespace

extern "C" {

tav_qjx_Status tav_qjx_JpegDec_calcMCURect(tav_qjx_JpegDec *dec, tav_qjx_Rect *rect, tav_qjx_Rect *clear,
                                           const tav_qjx_Image *image, int32_t xOffset, int32_t yOffset,
                                           int32_t mx, int32_t my) {
  mcuRect(dec, rect, clear, image, xOffset, yOffset, mx, my);
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDec_calcMCUCoeffRect(tav_qjx_JpegDec *dec, tav_qjx_Rect *rect, int32_t xOffset,
                                                int32_t yOffset, int32_t mx, int32_t my) {
  *rect = {0, 0, 0, 0};
  if (inGrid(dec, mx, my)) *rect = {xOffset + mx, yOffset + my, xOffset + mx + 1, yOffset + my + 1};
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDec_readMCUScanline(tav_qjx_JpegDec *dec, tav_qjx_Image *image, int32_t xOffset,
                                               int32_t yOffset) {
  const tav_qjx_Status st = readyToRead(dec);
  if (st != 0) return st;
  if (dec->mcuRow >= dec->mcuRows) return TAV_QJX_E_STATE;
  const int32_t count = dec->mcuColumns - dec->mcuColumn;
  const bool building = (dec->mode & TAV_QJX_DEC_MODE_BUILD_MAP) != 0 && dec->index != nullptr;
  // Once the first scan has run out of data every later MCU decodes to
  // nothing (grey), whatever the other scans hold: a row without output is
  // passed over whole, so that a stream cut far above its declared picture
  // costs no work per MCU for the rows nobody sees.
  if (image == nullptr && !building && dec->scanUsed > 0 && dec->scanPool[0].failsToRead != 0) {
    dec->keptRowInUse = 0;
    dec->mcuColumn = 0;
    ++dec->mcuRow;
    return TAV_QJX_OK;
  }
  if (dec->rowSamples != nullptr && image != nullptr && !building && dec->mcuColumn == 0 &&
      (dec->mode & TAV_QJX_DEC_MODE_OUTPUT) != 0 && dec->toImage != nullptr && dec->toImageRow != nullptr)
    return readGatheredRow(dec, image, xOffset, yOffset);
  // A row whose MCUs lying whole inside the image can go in runs.
  const int32_t h = dec->outputMcuHeight, y0 = h * dec->mcuRow + yOffset;
  if (dec->scanUsed == 1 && image != nullptr && !building && dec->mcuRow != dec->mcuRows - 1 && y0 >= 0 &&
      y0 + h <= std::min(image->height, static_cast<int32_t>(image->allocHeight)) &&
      tav_qjx_JpegDec_mcuRunsServed(dec) != 0)
    return readRunRow(dec, image, xOffset, yOffset, count);
  tav_qjx_Status status = TAV_QJX_OK;
  for (int32_t i = 0; i < count; ++i) {
    // A group that begins at column 0 is recorded before its row is prepared.
    if (building) tav_qjx_JpegDec_saveMapState(dec);
    if (dec->mcuColumn == 0) tav_qjx_JpegDec_nextMCULine(dec, 0);
    status |= readOneMcu(dec, image, xOffset, yOffset);
  }
  // What the output functions could not write fails the row.
  return status;
}

tav_qjx_Status tav_qjx_JpegDec_read(tav_qjx_JpegDec *dec, tav_qjx_Image *image, int32_t xOffset, int32_t yOffset) {
  const tav_qjx_Status st = readyToRead(dec);
  if (st != 0) return st;
  for (int32_t i = 0; i < dec->mcuRows; ++i) tav_qjx_JpegDec_readMCUScanline(dec, image, xOffset, yOffset);
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDec_readMCU(tav_qjx_JpegDec *dec, tav_qjx_Image *image, int32_t xOffset,
                                       int32_t yOffset, int32_t mcuX, int32_t mcuY) {
  const tav_qjx_Status st = readyToRead(dec);
  if (st != 0) return st;
  if (!usingIndex(dec)) return TAV_QJX_E_STATE;
  tav_qjx_Rect rect, clear;
  tav_qjx_JpegDec_calcMCURect(dec, &rect, &clear, image, xOffset, yOffset, mcuX, mcuY);
  if (image != nullptr && dec->clearImage != nullptr && clear.x0 < clear.x1 && clear.y0 < clear.y1)
    dec->clearImage(image, &clear);
  if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1) return TAV_QJX_OK;
  const tav_qjx_Status ls = tav_qjx_JpegDec_loadMapState(dec, mcuX, mcuY);
  if (ls != 0) return ls;
  if (dec->mcuColumn == 0 && dec->mcuRow != 0) tav_qjx_JpegDec_nextMCULine(dec, 0);
  return tav_qjx_JpegDec_decodeMCU(dec, image, &rect);
}

tav_qjx_Status tav_qjx_JpegDec_readMCUs(tav_qjx_JpegDec *dec, tav_qjx_Image *image, int32_t xOffset,
                                        int32_t yOffset, const tav_qjx_Rect *region) {
  const tav_qjx_Status st = readyToRead(dec);
  if (st != 0) return st;
  if (region == nullptr) return TAV_QJX_E_ARG;
  // Every MCU goes through readMCU: without the index nothing could be decoded.
  if (!usingIndex(dec)) return TAV_QJX_E_STATE;
  const int32_t w = dec->outputMcuWidth, h = dec->outputMcuHeight;
  // 64-bit: offsets and region come from the caller.
  const int64_t l = region->x0, t = region->y0, r = region->x1, b = region->y1, xo = xOffset, yo = yOffset;
  int64_t mx0, my0, mx1, my1;
  switch (dec->rotation) {
    case 0: mx0 = (l - xo) / w; my0 = (t - yo) / h; mx1 = (r - xo) / w + 1; my1 = (b - yo) / h + 1; break;
    case 1: mx0 = (t - yo) / w; my0 = (xo - r) / h; mx1 = (b - yo) / w + 1; my1 = (xo - l) / h + 1; break;
    case 2: mx0 = (xo - r) / w; my0 = (yo - b) / h; mx1 = (xo - l) / w + 1; my1 = (yo - t) / h + 1; break;
    case 3: mx0 = (yo - b) / w; my0 = (l - xo) / h; mx1 = (yo - t) / w + 1; my1 = (r - xo) / h + 1; break;
    default: return TAV_QJX_E_STATE;
  }
  mx0 = mx0 < 0 ? 0 : mx0;
  my0 = my0 < 0 ? 0 : my0;
  mx1 = mx1 > dec->mcuColumns ? dec->mcuColumns : mx1;
  my1 = my1 > dec->mcuRows ? dec->mcuRows : my1;
  tav_qjx_JpegDec_clearFailsToRead(dec);
  for (int64_t my = my0; my < my1; ++my)
    for (int64_t mx = mx0; mx < mx1; ++mx)
      tav_qjx_JpegDec_readMCU(dec, image, xOffset, yOffset, static_cast<int32_t>(mx), static_cast<int32_t>(my));
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDec_readDCTCoeffMCUScanline(tav_qjx_JpegDec *dec, tav_qjx_Image *images,
                                                       int32_t xOffset, int32_t yOffset) {
  const tav_qjx_Status st = readyToRead(dec);
  if (st != 0) return st;
  if (images == nullptr || images[0].format != TAV_QJX_INT32) return TAV_QJX_E_ARG;
  if (dec->mcuRow >= dec->mcuRows) return TAV_QJX_E_STATE;
  const int32_t count = dec->mcuColumns - dec->mcuColumn;
  for (int32_t i = 0; i < count; ++i) {
    if (dec->mcuColumn == 0) tav_qjx_JpegDec_nextMCULine(dec, 0);
    tav_qjx_Rect cell;
    tav_qjx_JpegDec_calcMCUCoeffRect(dec, &cell, xOffset, yOffset, dec->mcuColumn, dec->mcuRow);
    if (cell.x0 < cell.x1 && cell.y0 < cell.y1) tav_qjx_JpegDec_decodeMCUDCTCoeff(dec, images, &cell);
  }
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDec_readDCTCoeff(tav_qjx_JpegDec *dec, tav_qjx_Image *images, int32_t xOffset,
                                            int32_t yOffset) {
  const tav_qjx_Status st = readyToRead(dec);
  if (st != 0) return st;
  if (images == nullptr) return TAV_QJX_E_ARG;
  for (int32_t k = 0; k < coefficientImageCount(dec); ++k)
    if (images[k].format != TAV_QJX_INT32 || images[k].width % 64 != 0) return TAV_QJX_E_ARG;
  for (int32_t i = 0; i < dec->mcuRows; ++i) tav_qjx_JpegDec_readDCTCoeffMCUScanline(dec, images, xOffset, yOffset);
  return TAV_QJX_OK;
}

void tav_qjx_JpegDec_rotateBlockPos(int32_t nc, int32_t nr, const tav_qjx_Rect *cell, int32_t h, int32_t v,
                                    uint32_t rotation, int32_t *bx, int32_t *by) {
  const int32_t x = cell->x0, y = cell->y0;
  switch (rotation) {
    case 0: *bx = h * x; *by = v * y; break;
    case 1: *bx = v * (nr - y) - 1; *by = h * x; break;
    case 2: *bx = h * (nc - x) - 1; *by = v * (nr - y) - 1; break;
    case 3: *bx = v * y; *by = h * (nc - x) - 1; break;
    default: break;  // positions untouched
  }
}

void tav_qjx_JpegDec_rotateBlockStep(int32_t c, int32_t r, uint32_t rotation, int32_t *dx, int32_t *dy) {
  switch (rotation) {
    case 0: *dx = c; *dy = r; break;
    case 1: *dx = -r; *dy = c; break;
    case 2: *dx = -c; *dy = -r; break;
    case 3: *dx = r; *dy = -c; break;
    default: break;
  }
}

void tav_qjx_JpegDec_copyCoeffBlock(int16_t *slot, const int16_t *block) {
  std::memcpy(slot, block, 64 * sizeof(int16_t));
}

void tav_qjx_JpegDec_rotateCoeffBlock90(int16_t *slot, const int16_t *block) {
  for (int u = 0; u < 8; ++u)
    for (int v = 0; v < 8; ++v) slot[8 * u + v] = low16((u & 1) ? -block[8 * v + u] : block[8 * v + u]);
}

void tav_qjx_JpegDec_rotateCoeffBlock180(int16_t *slot, const int16_t *block) {
  for (int u = 0; u < 8; ++u)
    for (int v = 0; v < 8; ++v) slot[8 * u + v] = low16(((u + v) & 1) ? -block[8 * u + v] : block[8 * u + v]);
}

void tav_qjx_JpegDec_rotateCoeffBlock270(int16_t *slot, const int16_t *block) {
  for (int u = 0; u < 8; ++u)
    for (int v = 0; v < 8; ++v) slot[8 * u + v] = low16((v & 1) ? -block[8 * v + u] : block[8 * v + u]);
}

void tav_qjx_JpegDec_rotateCoeffBlock(int16_t *slot, const int16_t *block, uint32_t rotation) {
  switch (rotation) {
    case 0: tav_qjx_JpegDec_copyCoeffBlock(slot, block); break;
    case 1: tav_qjx_JpegDec_rotateCoeffBlock90(slot, block); break;
    case 2: tav_qjx_JpegDec_rotateCoeffBlock180(slot, block); break;
    case 3: tav_qjx_JpegDec_rotateCoeffBlock270(slot, block); break;
    default: break;
  }
}

uint32_t tav_qjx_JpegDec_isMCUInCoeffImages(tav_qjx_JpegDec *dec, const tav_qjx_Image *images,
                                            const tav_qjx_Rect *cell) {
  if (images == nullptr || cell == nullptr || !(dec->mode & TAV_QJX_DEC_MODE_OUTPUT)) return 0;
  if (cell->x1 <= 0 || cell->y1 <= 0 || dec->outputMcuWidth <= 0 || dec->outputMcuHeight <= 0) return 0;
  if (dec->rotation > 3) return 0;
  // Every block of the MCU must have its slot inside its image, not only the
  // first: the images come from the caller.
  for (int32_t k = 0; k < coefficientImageCount(dec); ++k) {
    const tav_qjx_Image &img = images[k];
    if (img.plane0 == nullptr) return 0;
    BlockSlot slots[4];
    const int32_t n = blockSlots(dec, k, cell, slots);
    for (int32_t i = 0; i < n; ++i) {
      const int64_t x = slots[i].x, y = slots[i].y;
      if (x < 0 || 64 * x > static_cast<int64_t>(img.width) - 64 || y < 0 || y >= img.height) return 0;
    }
  }
  return 1;
}

tav_qjx_Status tav_qjx_JpegDec_decodeMCUDCTCoeff(tav_qjx_JpegDec *dec, tav_qjx_Image *images,
                                                 const tav_qjx_Rect *cell) {
  // The scans fill the coefficient blocks exactly as for pixel output.
  tav_qjx_JpegDec_decodeMCU(dec, nullptr, nullptr);  // also moves on to the next MCU
  if (tav_qjx_JpegDec_isMCUInCoeffImages(dec, images, cell)) {
    for (int32_t k = 0; k < coefficientImageCount(dec); ++k) {
      tav_qjx_Image &img = images[k];
      BlockSlot slots[4];
      const int32_t n = blockSlots(dec, k, cell, slots);
      for (int32_t i = 0; i < n; ++i) {
        int16_t *slot = reinterpret_cast<int16_t *>(img.plane0 + static_cast<size_t>(slots[i].y) * img.pitch0 +
                                                    static_cast<size_t>(slots[i].x) * 256);
        tav_qjx_JpegDec_rotateCoeffBlock(slot, dec->coefficients[k][slots[i].block], dec->rotation);
      }
    }
  }
  return TAV_QJX_OK;
}

}  // extern "C"
