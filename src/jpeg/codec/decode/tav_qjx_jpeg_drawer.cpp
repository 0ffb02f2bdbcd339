// The decode-to-output drawer: a 40-row strip filled by the decoder, drawn
// into the output by the size expander.
#include "jpeg/codec/decode/tav_qjx_jpeg_drawer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "jpeg/base/tav_qjx_format_class.h"
#include "jpeg/base/tav_qjx_image_helpers.h"

namespace {

constexpr int32_t kRows = TAV_QJX_DRAWER_STRIP_ROWS, kKept = TAV_QJX_DRAWER_KEPT_ROWS;

// RGB565 with dither is decoded to RGB888 and dithered by the expander.
uint32_t stripFormatOf(const tav_qjx_JpegDrawer *d) {
  return d->format == TAV_QJX_RGB565 && d->ditherAmplitude > 0 ? TAV_QJX_RGB888 : d->format;
}

void releaseStrip(tav_qjx_JpegDrawer *d) {
  tav_qjx_Image_init(&d->strip, 0, 0, nullptr, TAV_QJX_NONE);
  tav_qjx_JpegDec_alignedFree(d->env, d->stripBuffer);
  d->stripBuffer = nullptr;
}

tav_qjx_Status makeStrip(tav_qjx_JpegDrawer *d, uint32_t format, int32_t width) {
  const uint32_t bytes = tav_qjx_Image_getSize(width, kRows, format, TAV_QJX_SIZE_TOTAL);
  uint8_t *buf = static_cast<uint8_t *>(tav_qjx_JpegDec_alignedMalloc(d->env, bytes, 16));
  const tav_qjx_FormatClass &fc = *tav_qjx_FormatClass_of(format);
  const bool planar = fc.planes == 3, semi = fc.planes == 2;
  if (buf == nullptr) {
    // A packed strip can live in a block of the image's own; without any
    // strip nothing is drawn.
    if (planar || semi) return TAV_QJX_E_NOMEM;
    return tav_qjx_Image_init(&d->strip, width, kRows, nullptr, format);
  }
  d->stripBuffer = buf;
  std::memset(buf, 0, bytes);  // rows a failed decode leaves are black, never stale heap
  const uint32_t luma = tav_qjx_Image_getSize(width, kRows, format, TAV_QJX_SIZE_Y_BYTES);
  if (planar) {
    const uint32_t u = tav_qjx_Image_getSize(width, kRows, format, TAV_QJX_SIZE_U_BYTES);
    uint8_t *planes[3] = {buf, buf + luma, buf + luma + u};
    return tav_qjx_Image_init(&d->strip, width, kRows, planes, format);
  }
  if (semi) {
    uint8_t *planes[2] = {buf, buf + luma};
    const tav_qjx_Status st = tav_qjx_Image_init(&d->strip, width, kRows, planes, format);
    if (st != 0) return st;
    if (fc.chroma == TAV_QJX_CHROMA_422)
      return tav_qjx_ImageYuv422Semiplanar_clear(&d->strip, 0, 128, 128);
    return tav_qjx_ImageYuv420Semiplanar_clear(&d->strip, 0, 128, 128);
  }
  return tav_qjx_Image_init(&d->strip, width, kRows, buf, format);
}

bool hasStrip(const tav_qjx_JpegDrawer *d) {
  return d->strip.plane0 != nullptr && d->strip.format != TAV_QJX_NONE && d->strip.width > 0 && d->strip.height > 0;
}

// Moves rows (from - keep + i) to rows i, i < keep, of one plane (of rows
// paired into one when step is 2): n bytes per row.
void moveRows(uint8_t *plane, uint32_t pitch, int32_t planeRows, int32_t from, int32_t keep, int32_t step, size_t n) {
  if (plane == nullptr) return;
  n = std::min<size_t>(n, pitch);
  for (int32_t i = 0; i < keep; i += step) {
    const int32_t src = (from - keep + i) / step, dst = i / step;
    if (src >= planeRows || src == dst) continue;
    std::memcpy(plane + static_cast<size_t>(dst) * pitch, plane + static_cast<size_t>(src) * pitch, n);
  }
}

bool pairsRows(uint32_t format) {
  return tav_qjx_FormatClass_of(format)->chroma == TAV_QJX_CHROMA_420;
}

int64_t floorShift(int64_t v, int s) { return v >> s; }  // arithmetic: rounds towards minus infinity

int32_t clampI32(__int128 v) {
  return v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v));
}

constexpr uint32_t kIndexModes = TAV_QJX_DEC_MODE_BUILD_MAP | TAV_QJX_DEC_MODE_USE_MAP;

uint8_t *rowStateRecord(tav_qjx_JpegDrawer *d, int32_t i) {
  return d->rowStates + static_cast<size_t>(i) * d->rowStateBytes;
}

// Before the decoder reads an MCU row: its state kept when the row is the
// next one to keep (rows are kept in order, from the top, while no scan has
// run out of data).
void noteRowState(tav_qjx_JpegDrawer *d) {
  tav_qjx_JpegDec *dec = d->decoder;
  if (d->rowStateCapacity < 1 || dec->mcuColumn != 0 || (dec->mode & kIndexModes) != 0) return;
  if (d->rowStates == nullptr) {
    d->rowStateCapacity = std::min(d->rowStateCapacity, std::max(dec->mcuRows, 1));
    const uint32_t bytes = tav_qjx_JpegDec_rowStateBytes(dec);
    const int64_t total = int64_t(bytes) * d->rowStateCapacity;
    if (bytes == 0 || total > INT32_MAX) return;
    d->rowStates = static_cast<uint8_t *>(tav_qjx_JpegDec_alignedMalloc(d->env, uint32_t(total), 16));
    if (d->rowStates == nullptr) {
      d->rowStateCapacity = 0;
      return;
    }
    d->rowStateBytes = bytes;
    d->rowStateScale = dec->scale;
    d->rowStateStride = std::max(1, (dec->mcuRows + d->rowStateCapacity - 1) / d->rowStateCapacity);
    d->rowStateCount = 0;
  }
  const int32_t row = dec->mcuRow, stride = d->rowStateStride;
  if (row < stride || row % stride != 0 || row / stride - 1 != d->rowStateCount ||
      d->rowStateCount >= d->rowStateCapacity || dec->scale != d->rowStateScale)
    return;
  if (tav_qjx_JpegDec_saveRowState(dec, rowStateRecord(d, d->rowStateCount), d->rowStateBytes) == 0)
    ++d->rowStateCount;
}

// The MCU row the decoder reads next writes nothing but the samples of
// all-zero blocks, the same bytes in every strip row it covers: the first
// scan has run out of data, the row is not the picture's last (whose MCUs
// are cut and clear what lies below them) and no dither depends on the
// position.
bool greyRowAhead(const tav_qjx_JpegDec *dec) {
  return dec->scanUsed > 0 && dec->scanPool[0].failsToRead != 0 && dec->mcuColumn == 0 &&
         dec->mcuRow < dec->mcuRows - 1 && dec->ditherAmplitude < 1 && (dec->mode & kIndexModes) == 0;
}

// Strip columns the decoder writes (its MCUs from the source area's left to
// the picture's right, clears included), and the first of them a row shift
// moves (it moves those of the source area).
int32_t writtenColumns(const tav_qjx_JpegDrawer *d) {
  const tav_qjx_JpegDec *dec = d->decoder;
  return int32_t(std::clamp<int64_t>(int64_t(dec->mcuColumns) * dec->outputMcuWidth - d->x0, 0, d->strip.width));
}
int32_t movedColumns(const tav_qjx_JpegDrawer *d) {
  return std::clamp(std::min(d->x1 - d->x0, d->strip.width), 0, writtenColumns(d));
}

uint64_t stripRowBits(int32_t first, int32_t n) {
  uint64_t bits = 0;
  for (int32_t i = std::max(first, 0); i < first + n && i < 64; ++i) bits |= uint64_t(1) << i;
  return bits;
}

// The chroma rows of a 4:2:0 strip that a shift of the last `keep` of
// `held` rows moves (as shiftRowsPlanar moves them, a pair at a time), and
// the marks of `bits` they take along, at the rows they move to.
struct ChromaMove {
  uint64_t moved, marks;
};
ChromaMove chromaMove(uint64_t bits, int32_t held, int32_t keep, int32_t chromaRows) {
  ChromaMove m{0, 0};
  for (int32_t i = 0; i < keep; i += 2) {
    const int32_t src = (held - keep + i) / 2, dst = i / 2;
    if (src >= chromaRows || src == dst || src >= 64) continue;
    m.moved |= uint64_t(1) << dst;
    m.marks |= ((bits >> src) & 1) << dst;
  }
  return m;
}
uint64_t moveMarks(uint64_t bits, const ChromaMove &m) { return (bits & ~m.moved) | m.marks; }

}  // namespace

extern "C" {

tav_qjx_Status tav_qjx_construct_JpegDrawer(tav_qjx_JpegDrawer *d, tav_qjx_Environment *env) {
  if (d == nullptr) return TAV_QJX_E_ARG;
  std::memset(d, 0, sizeof(*d));
  d->env = env;
  d->format = TAV_QJX_NONE;
  d->stepMode = 3;
  tav_qjx_construct_Image(&d->strip, env);
  tav_qjx_construct_ImageSizeReducer(&d->reducer, env);
  tav_qjx_construct_ImageSizeExpander(&d->expander, env);
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_destruct_JpegDrawer(tav_qjx_JpegDrawer *d) {
  if (d == nullptr) return TAV_QJX_E_ARG;
  releaseStrip(d);
  tav_qjx_JpegDrawer_keepRowStates(d, 0);
  tav_qjx_destruct_ImageSizeReducer(&d->reducer);
  tav_qjx_destruct_ImageSizeExpander(&d->expander);
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDrawer_init(tav_qjx_JpegDrawer *d, uint32_t format, int32_t width, uint32_t mode) {
  if (d == nullptr || width < 0) return TAV_QJX_E_ARG;
  if (format == d->format && width == d->stripWidth && mode == d->mode && (hasStrip(d) || format == TAV_QJX_NONE))
    return TAV_QJX_OK;
  d->format = format;
  d->mode = mode;
  d->stripWidth = width;
  d->shift = nullptr;
  d->shiftParam = 0;
  d->greyStripRows = d->greyTailRows = d->greyChromaRows = d->greyChromaTail = 0;
  releaseStrip(d);
  if (format == TAV_QJX_NONE) return TAV_QJX_OK;
  const bool dithered = format == TAV_QJX_RGB565 && d->ditherAmplitude > 0;
  // The strip takes RGB and YUV pictures, packed at any pixel size or with
  // subsampled chroma planes; 4:4:4 planes, Bayer, index and coefficient
  // images it cannot shift.
  const tav_qjx_FormatClass &fc = *tav_qjx_FormatClass_of(format);
  const bool pictures = fc.model == TAV_QJX_MODEL_RGB || fc.model == TAV_QJX_MODEL_YUV;
  if (pictures && fc.planes == 1) {
    d->shift = tav_qjx_JpegDrawer_shiftRowsPacked;
    d->shiftParam = dithered ? 3 : fc.bytesPerPixel;  // dithered RGB565 is drawn from RGB888
  } else if (pictures && fc.chroma != TAV_QJX_CHROMA_444) {
    // Plane layouts: 0 4:2:2 planar, 1 4:2:2 semiplanar, 2 4:2:0 planar, 3 4:2:0 semiplanar.
    d->shift = tav_qjx_JpegDrawer_shiftRowsPlanar;
    d->shiftParam = (fc.chroma == TAV_QJX_CHROMA_420 ? 2u : 0u) + (fc.planes == 2 ? 1u : 0u);
  } else {
    return TAV_QJX_E_UNSUPPORTED;
  }
  const uint32_t stripFormat = stripFormatOf(d);
  tav_qjx_Status st = makeStrip(d, stripFormat, width);
  d->reducer.dither = dithered ? d->ditherAmplitude : 0;
  d->expander.dither = dithered ? d->ditherAmplitude : 0;
  st |= tav_qjx_ImageSizeReducer_init(&d->reducer, stripFormat, width, static_cast<int32_t>(mode));
  st |= tav_qjx_ImageSizeExpander_init(&d->expander, stripFormat, static_cast<int32_t>(d->expAlgo),
                                       static_cast<int32_t>(mode));
  return st;
}

tav_qjx_Status tav_qjx_JpegDrawer_setExpAlgo(tav_qjx_JpegDrawer *d, uint32_t algorithm) {
  if (d == nullptr) return TAV_QJX_E_ARG;
  const bool dithered = d->format == TAV_QJX_RGB565 && d->ditherAmplitude > 0;
  d->expander.dither = dithered ? d->ditherAmplitude : 0;
  d->expAlgo = algorithm;
  return tav_qjx_ImageSizeExpander_init(&d->expander, stripFormatOf(d), static_cast<int32_t>(algorithm),
                                        static_cast<int32_t>(d->mode));
}

tav_qjx_Status tav_qjx_JpegDrawer_setOutputSize(tav_qjx_JpegDrawer *d, int32_t, int32_t, const tav_qjx_Rect *rect) {
  if (d == nullptr || rect == nullptr) return TAV_QJX_E_ARG;
  d->outputWidth = rect->x1 - rect->x0;
  d->outputHeight = rect->y1 - rect->y0;
  d->outputX = rect->x0;
  d->outputY = rect->y0;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDrawer_beginForReencode(tav_qjx_JpegDrawer *d, int32_t w, int32_t h,
                                                   tav_qjx_JpegDec *dec, int32_t sx, int32_t sy, int64_t ox,
                                                   int64_t oy, const tav_qjx_Rect *clip) {
  if (d == nullptr || dec == nullptr || clip == nullptr) return TAV_QJX_E_ARG;
  d->decoder = dec;
  d->offsetX = ox;
  d->offsetY = oy;
  // The strongest inverse-DCT reduction that stays at or above the scale.
  int32_t kx = 3, ky = 3;
  while (kx >= 1 && (32768 >> kx) < sx) --kx;
  while (ky >= 1 && (32768 >> ky) < sy) --ky;
  const int32_t k = std::min(kx, ky);
  tav_qjx_JpegDec_clearFailsToRead(dec);
  // The decoder writes the strip's format (RGB888 where the expander dithers).
  tav_qjx_JpegDec_begin(dec, stripFormatOf(d), static_cast<uint32_t>(k), 0);
  const int64_t dw = dec->outputWidth, dh = dec->outputHeight, mw = dec->outputMcuWidth, mh = dec->outputMcuHeight;
  const int64_t rx = static_cast<int64_t>(sx) << k, ry = static_cast<int64_t>(sy) << k;
  d->scaleX = clampI32(rx);
  d->scaleY = clampI32(ry);
  d->recipX = rx > 0 ? static_cast<int32_t>((int64_t(1) << 30) / rx) : 0;
  d->recipY = ry > 0 ? static_cast<int32_t>((int64_t(1) << 30) / ry) : 0;
  const bool odd = (d->rotation & 1) != 0;
  const int64_t extX = odd ? h : w, extY = odd ? w : h;
  int64_t right = floorShift(dw * rx + ox + 32767, 15), bottom = floorShift(dh * ry + oy + 32767, 15);
  if (right < extX) right = floorShift(dw * rx + ox, 15);
  if (bottom < extY) bottom = floorShift(dh * ry + oy, 15);
  const int64_t left0 = std::max<int64_t>(floorShift(ox + 32767, 15), 0);
  const int64_t top0 = std::max<int64_t>(floorShift(oy + 32767, 15), 0);
  right = std::max(right, left0 + 1);
  bottom = std::max(bottom, top0 + 1);
  // Edge columns and rows join the destination where the output has them.
  const int64_t edgeRight = std::clamp<int64_t>(extX - right, 0, std::max(d->edgeRight, 0));
  const int64_t edgeBottom = std::clamp<int64_t>(extY - bottom, 0, std::max(d->edgeBottom, 0));
  right = std::min(right + edgeRight, extX);
  bottom = std::min(bottom + edgeBottom, extY);
  d->edgeRight = int32_t(edgeRight);
  d->edgeBottom = int32_t(edgeBottom);
  d->edgeLeft = int32_t(right - edgeRight);
  d->edgeTop = int32_t(bottom - edgeBottom);
  d->dstLeft = clampI32(std::max<int64_t>(clip->x0, left0));
  d->dstTop = clampI32(std::max<int64_t>(clip->y0, top0));
  d->dstRight = clampI32(std::min<int64_t>(clip->x1, right));
  d->dstBottom = clampI32(std::min<int64_t>(clip->y1, bottom));
  // The decoded pixels the destination needs (128-bit: the products of
  // positions and reciprocals pass 64 bits at extreme scales).
  const auto begin = [](int32_t edge, int64_t off, int32_t recip) {
    return clampI32(((((__int128)edge << 15) - off) * recip + 16384) >> 30);
  };
  const auto end = [](int32_t edge, int64_t off, int32_t recip) {
    return clampI32((((((((__int128)edge << 15) - off) * recip + 16384) >> 15) + 32767) >> 15));
  };
  const int32_t sx0 = std::max(begin(d->dstLeft, ox, d->recipX), 0), sy0 = std::max(begin(d->dstTop, oy, d->recipY), 0);
  const int32_t sx1 = std::max(end(d->dstRight, ox, d->recipX), 0), sy1 = std::max(end(d->dstBottom, oy, d->recipY), 0);
  d->firstColumn = mw > 0 ? static_cast<int32_t>(sx0 / mw) : 0;
  d->firstRow = mh > 0 ? static_cast<int32_t>(sy0 / mh) : 0;
  if ((mh & 1) != 0 && pairsRows(d->format)) d->firstRow &= ~1;  // 4:2:0 strips start on a row pair
  d->endColumn = mw > 0 ? static_cast<int32_t>((sx1 + mw - 1) / mw) : 0;
  d->endRow = mh > 0 ? static_cast<int32_t>((sy1 + mh - 1) / mh) : 0;
  d->x0 = clampI32(d->firstColumn * mw);
  d->y0 = clampI32(d->firstRow * mh);
  d->x1 = clampI32(d->endColumn * mw);
  d->y1 = clampI32(d->endRow * mh);
  d->progress = 0;
  d->currentRow = d->dstTop;
  d->stripTop = d->decodedEnd = d->y0;
  d->nextMcuRow = d->firstRow;
  // The strips of one picture drawn many times over keep their grey rows
  // while the decoder writes the same columns at the same scale.
  const int32_t moved = movedColumns(d);
  if (d->rowStateCapacity < 1 || d->greyLeft != d->x0 || d->greyScale != dec->scale || d->greyMoved != moved)
    d->greyStripRows = d->greyTailRows = d->greyChromaRows = d->greyChromaTail = 0;
  d->greyLeft = d->x0;
  d->greyScale = dec->scale;
  d->greyMoved = moved;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDrawer_keepRowStates(tav_qjx_JpegDrawer *d, int32_t records) {
  if (d == nullptr || records < 0) return TAV_QJX_E_ARG;
  tav_qjx_JpegDec_alignedFree(d->env, d->rowStates);
  d->rowStates = nullptr;
  d->rowStateBytes = 0;
  d->rowStateCapacity = records;
  d->rowStateCount = d->rowStateStride = 0;
  d->rowStateScale = 0;
  d->greyStripRows = d->greyTailRows = d->greyChromaRows = d->greyChromaTail = 0;
  return TAV_QJX_OK;
}

uint32_t tav_qjx_JpegDrawer_resume(tav_qjx_JpegDrawer *d) {
  if (d == nullptr || d->decoder == nullptr || d->rowStates == nullptr || d->rowStateCount < 1) return 0;
  tav_qjx_JpegDec *dec = d->decoder;
  if ((dec->mode & kIndexModes) != 0 || dec->scale != d->rowStateScale ||
      tav_qjx_JpegDec_rowStateBytes(dec) != d->rowStateBytes)
    return 0;
  const int32_t i = std::min(d->rowStateCount, d->nextMcuRow / d->rowStateStride) - 1;
  if (i < 0) return 0;
  return tav_qjx_JpegDec_loadRowState(dec, rowStateRecord(d, i), d->rowStateBytes, (i + 1) * d->rowStateStride) == 0
             ? 1u
             : 0u;
}

tav_qjx_Status tav_qjx_JpegDrawer_begin(tav_qjx_JpegDrawer *d, int32_t w, int32_t h, tav_qjx_JpegDec *dec,
                                        int32_t sx, int32_t sy, int64_t ox, int64_t oy, const tav_qjx_Rect *clip) {
  if (d == nullptr) return TAV_QJX_E_ARG;
  d->stepMode = 3;
  return tav_qjx_JpegDrawer_beginForReencode(d, w, h, dec, sx, sy, ox, oy, clip);
}

tav_qjx_Status tav_qjx_JpegDrawer_begin_mpf(tav_qjx_JpegDrawer *d, int32_t w, int32_t h, tav_qjx_JpegDec *dec,
                                            int32_t sx, int32_t sy, int64_t ox, int64_t oy, const tav_qjx_Rect *clip,
                                            uint32_t stepMode) {
  const tav_qjx_Status st = tav_qjx_JpegDrawer_begin(d, w, h, dec, sx, sy, ox, oy, clip);
  if (d != nullptr) d->stepMode = stepMode;
  return st;
}

tav_qjx_Status tav_qjx_JpegDrawer_fillStrip(tav_qjx_JpegDrawer *d) {
  tav_qjx_JpegDec *dec = d->decoder;
  const int32_t mh = dec->outputMcuHeight;
  const auto room = [&] {
    const int32_t held = d->decodedEnd - d->stripTop;
    return held < kRows && held + mh <= kRows;
  };
  if (dec->mode == (TAV_QJX_DEC_MODE_OUTPUT | TAV_QJX_DEC_MODE_USE_MAP)) {
    while (room()) {
      for (int32_t c = d->firstColumn; c < d->endColumn; ++c)
        tav_qjx_JpegDec_readMCU(dec, &d->strip, -d->x0, -d->stripTop, c, d->nextMcuRow);
      ++d->nextMcuRow;
      d->decodedEnd += mh;
    }
    return TAV_QJX_OK;
  }
  // Rows above the source area are decoded without output.
  while (dec->mcuRow < dec->mcuRows && dec->mcuRow < d->nextMcuRow) {
    noteRowState(d);
    if (tav_qjx_JpegDec_readMCUScanline(dec, nullptr, 0, 0) != 0) break;
  }
  // A grey row changes nothing in strip rows that hold a grey row's bytes:
  // the decoder passes it without output.
  const bool shifts = d->shift == tav_qjx_JpegDrawer_shiftRowsPacked || d->shift == tav_qjx_JpegDrawer_shiftRowsPlanar;
  // A 4:2:0 strip's chroma row holds grey chroma once one grey row has
  // written both picture rows it pairs; a grey row writes nothing but grey
  // chroma (128) into the chroma rows it reaches, so a half-reached one
  // keeps its mark, and any other row clears the marks of those it reaches.
  // Written columns of an odd count leave a half pair that some writers
  // fill and others do not: those chroma rows are never marked.
  const bool pairs = pairsRows(d->format), evenPairs = !pairs || (writtenColumns(d) & 1) == 0;
  while (room()) {
    noteRowState(d);
    const bool grey = shifts && greyRowAhead(dec);
    const int32_t first = d->decodedEnd - d->stripTop;
    const uint64_t rows = stripRowBits(first, mh);
    // Chroma rows the MCU row reaches, and those whose both rows it writes.
    const uint64_t reached = pairs ? stripRowBits(first >> 1, ((first + mh - 1) >> 1) - (first >> 1) + 1) : 0;
    const int32_t firstWhole = (first + 1) >> 1;
    const uint64_t whole = pairs && evenPairs ? stripRowBits(firstWhole, ((first + mh) >> 1) - firstWhole) : 0;
    if (grey && (d->greyStripRows & d->greyTailRows & rows) == rows &&
        (d->greyChromaRows & d->greyChromaTail & reached) == reached) {
      tav_qjx_JpegDec_readMCUScanline(dec, nullptr, 0, 0);
    } else {
      // Rows past the picture's last one are no failure; what the output
      // functions could not write is.
      const tav_qjx_Status st = tav_qjx_JpegDec_readMCUScanline(dec, &d->strip, -d->x0, -d->stripTop);
      if (st != 0 && st != TAV_QJX_E_STATE) return st;
      d->greyStripRows = grey ? d->greyStripRows | rows : d->greyStripRows & ~rows;
      d->greyTailRows = grey ? d->greyTailRows | rows : d->greyTailRows & ~rows;
      d->greyChromaRows = grey ? d->greyChromaRows | whole : d->greyChromaRows & ~reached;
      d->greyChromaTail = grey ? d->greyChromaTail | whole : d->greyChromaTail & ~reached;
    }
    ++d->nextMcuRow;
    d->decodedEnd += mh;
  }
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDrawer_run(tav_qjx_JpegDrawer *d, tav_qjx_Image *output) {
  if (d == nullptr) return TAV_QJX_E_ARG;
  if (d->progress == 32768) return TAV_QJX_OK;
  tav_qjx_JpegDec *dec = d->decoder;
  // Nothing to draw, nothing to draw with, or drawn to the bottom: done.
  if (d->dstTop >= d->dstBottom || d->dstLeft >= d->dstRight || d->currentRow >= d->dstBottom || dec == nullptr ||
      output == nullptr || !hasStrip(d) || d->shift == nullptr || dec->outputMcuHeight <= 0) {
    d->progress = 32768;
    return TAV_QJX_OK;
  }
  d->expander.rotation = d->rotation;
  d->reducer.rotation = d->rotation;
  const int64_t ry = d->scaleY, oy = d->offsetY;
  const bool pairs = pairsRows(d->format);
  const int32_t mh = dec->outputMcuHeight;
  int64_t last;
  for (;;) {
    const int64_t reach = std::min<int64_t>(floorShift((int64_t(d->decodedEnd) - 1) * ry + oy, 15), d->dstBottom);
    last = reach;
    // The 4:2:0 writers pair rows from the first row they are given: every
    // run but the last draws whole pairs, so that the pairs stay those of
    // the destination's top.
    if (pairs && last < d->dstBottom) last -= (last - d->dstTop) & 1;
    const bool covers = floorShift(int64_t(d->stripTop) * ry + oy, 15) <= d->currentRow;
    if (covers && d->currentRow < last) break;
    // Past the source area with nothing left to cover the rows (a scale too
    // small to reach them): finish rather than decode on for ever.
    // The whole picture decoded, its last row at or above the current one
    // (a picture less than a row high at this scale): the rows left take
    // its rows, held at its last one, from the strip as it is.
    if (covers && d->decodedEnd >= dec->outputHeight && d->currentRow < d->dstBottom &&
        floorShift((int64_t(dec->outputHeight) - 1) * ry + oy, 15) <= d->currentRow) {
      last = d->dstBottom;
      break;
    }
    if (d->decodedEnd > d->y1 + kRows + mh) {
      d->currentRow = d->dstBottom;
      d->progress = 32768;
      return TAV_QJX_OK;
    }
    // The last 8 rows stay, and more where the current output row needs
    // them (a residual scale far below 1 along y), as long as an MCU row
    // still fits; 4:2:0 strips start on a row pair of the picture.
    const int64_t need = ry > 0 ? (int64_t(d->currentRow) * 32768 - oy) / ry - 1 : d->decodedEnd;
    const int32_t lowest = d->decodedEnd - (kRows - mh);
    // A strip too short for what the rows ahead need (two rows of a 4:2:0
    // pair, or one row, at a residual scale far below one half along y):
    // moving on would drop the rows the current one needs and leave it
    // undrawn, so the rows the strip covers are drawn one at a time.
    if (covers && d->currentRow < reach && need < lowest) {
      last = std::min<int64_t>(reach, int64_t(d->currentRow) + 1);
      break;
    }
    int32_t top = static_cast<int32_t>(std::clamp<int64_t>(need, lowest, d->decodedEnd - kKept));
    if (pairs) top &= ~1;
    if (top < lowest) top += 2;  // room for an MCU row comes first
    top = std::max(top, d->y0);
    // Only the columns the strip holds move, however wide the source area.
    const int32_t w = std::min(d->x1 - d->x0, d->strip.width);
    const int32_t held = std::min(d->decodedEnd - d->stripTop, kRows);
    const int32_t keep = std::max(0, std::min(d->decodedEnd - top, held));
    // A row moved up takes the grey mark of the row it comes from in the
    // columns the shift moves; past them (the decoder writes more columns
    // than the source area has) it keeps its own. Grey rows moved onto grey
    // rows change no byte: a shift that moves only those is left out.
    if (held > keep && keep > 0 && w > 0) {
      const uint64_t kept = stripRowBits(0, keep);
      const uint64_t head = (d->greyStripRows >> (held - keep)) & kept;
      const int32_t chromaRows = pairs ? (d->strip.height + 1) / 2 : 0;
      const ChromaMove chroma = chromaMove(d->greyChromaRows, held, keep, chromaRows);
      if ((head & d->greyStripRows & kept) != kept || (chroma.marks & d->greyChromaRows) != chroma.moved)
        d->shift(&d->strip, w, held, keep, d->shiftParam);
      d->greyStripRows = (d->greyStripRows & ~kept) | head;
      d->greyChromaRows = moveMarks(d->greyChromaRows, chroma);
      if (movedColumns(d) >= writtenColumns(d)) {
        d->greyTailRows = (d->greyTailRows & ~kept) | ((d->greyTailRows >> (held - keep)) & kept);
        d->greyChromaTail = moveMarks(d->greyChromaTail, chromaMove(d->greyChromaTail, held, keep, chromaRows));
      }
    }
    d->stripTop = std::max(top, d->decodedEnd - held);
    const tav_qjx_Status st = tav_qjx_JpegDrawer_fillStrip(d);
    if (st != 0) return st;
  }
  d->expander.srcWidth = dec->outputWidth - d->x0;
  d->expander.srcHeight = dec->outputHeight - d->stripTop;
  // A view of the strip as high and wide as the picture still reaches: the
  // kernels that hold rows at the source image's last row then hold them at
  // the picture's, not at stale strip rows below it.
  tav_qjx_Image view = d->strip;
  view.width = std::max(1, std::min(view.width, d->expander.srcWidth));
  view.height = std::max(1, std::min(view.height, d->expander.srcHeight));
  d->expander.alignWidth = static_cast<int32_t>((d->dstRight - d->dstLeft) / (d->scaleX / 32768.0) + 0.5);
  d->expander.alignHeight = static_cast<int32_t>((d->dstBottom - d->dstTop) / (d->scaleY / 32768.0) + 0.5);
  const int32_t rect[4] = {d->dstLeft, d->currentRow, d->dstRight, static_cast<int32_t>(last)};
  const bool odd = (d->rotation & 1) != 0;
  const int64_t ox = int64_t(d->x0) * d->scaleX + d->offsetX, oy2 = int64_t(d->stripTop) * d->scaleY + d->offsetY;
  const auto draw = [&](const int32_t r[4], int64_t dx, int64_t dy) {
    if (r[0] < r[2] && r[1] < r[3])
      tav_qjx_ImageSizeExpander_expand2(&d->expander, output, &view, r, odd ? d->scaleY : d->scaleX,
                                        odd ? d->scaleX : d->scaleY, ox + (dx << 15), oy2 + (dy << 15), d->stepMode);
  };
  draw(rect, 0, 0);
  // Columns and rows past the picture's edge take its last column and row:
  // drawn again with the picture moved onto them.
  const int32_t top = std::max<int32_t>(d->currentRow, d->edgeTop), end = int32_t(last);
  if (d->edgeRight > 0) {
    const int32_t columns[4] = {d->edgeLeft, d->currentRow, d->dstRight, std::min(end, d->edgeTop)};
    draw(columns, d->edgeRight, 0);
  }
  if (d->edgeBottom > 0) {
    const int32_t rows[4] = {d->dstLeft, top, d->edgeLeft, end};
    draw(rows, 0, d->edgeBottom);
    const int32_t corner[4] = {d->edgeLeft, top, d->dstRight, end};
    draw(corner, d->edgeRight, d->edgeBottom);
  }
  d->currentRow = static_cast<int32_t>(last);
  // 64-bit: outputs of 65536 rows and more.
  d->progress = d->currentRow >= d->dstBottom
                    ? 32768
                    : static_cast<int32_t>(int64_t(d->currentRow - d->dstTop) * 32768 / (d->dstBottom - d->dstTop));
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDrawer_end(tav_qjx_JpegDrawer *) { return TAV_QJX_OK; }

tav_qjx_Status tav_qjx_JpegDrawer_shiftRowsPacked(tav_qjx_Image *strip, int32_t w, int32_t rows, int32_t keep,
                                                 uint32_t bpp) {
  if (rows <= keep || keep <= 0 || w <= 0) return TAV_QJX_OK;
  moveRows(strip->plane0, strip->pitch0, strip->height, rows, keep, 1, static_cast<size_t>(w) * bpp);
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDrawer_shiftRowsPlanar(tav_qjx_Image *strip, int32_t w, int32_t rows, int32_t keep,
                                                 uint32_t layout) {
  if (rows <= keep || keep <= 0 || w <= 0) return TAV_QJX_OK;
  const int32_t h = strip->height;
  moveRows(strip->plane0, strip->pitch0, h, rows, keep, 1, static_cast<size_t>(w));
  const size_t half = static_cast<size_t>(w + 1) / 2, pairs = static_cast<size_t>(w + 1) & ~size_t(1);
  switch (layout) {
    case 0:  // 4:2:2 planar
      moveRows(strip->plane1, strip->pitch1, h, rows, keep, 1, half);
      moveRows(strip->plane2, strip->pitch2, h, rows, keep, 1, half);
      break;
    case 1:  // 4:2:2 semi-planar
      moveRows(strip->plane1, strip->pitch1, h, rows, keep, 1, pairs);
      break;
    case 2:  // 4:2:0 planar: one chroma row per two rows
      moveRows(strip->plane1, strip->pitch1, (h + 1) / 2, rows, keep, 2, half);
      moveRows(strip->plane2, strip->pitch2, (h + 1) / 2, rows, keep, 2, half);
      break;
    case 3:  // 4:2:0 semi-planar
      moveRows(strip->plane1, strip->pitch1, (h + 1) / 2, rows, keep, 2, pairs);
      break;
    default:
      break;
  }
  return TAV_QJX_OK;
}

}  // extern "C"
