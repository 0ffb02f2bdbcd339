// Re-encode: the input decoded again for every 16-row strip of the output,
// cropped, scaled and turned by the drawer, black margins around the frame,
// and the strip encoded MCU row by MCU row; a target size is met by retries
// down the size table.
#include <algorithm>
#include <cstring>
#include <vector>

#include "jpeg/base/tav_qjx_util.h"

#include "jpeg/interface/tav_qjx_engine_internal.h"
#include "jpeg/interface/tav_qjx_engine_write.h"

namespace tav_qjx_engine {
namespace {

constexpr int32_t kDone = TAV_QJX_ENGINE_PROGRESS_DONE;
constexpr int32_t kStripRows = 16;
constexpr uint32_t kWorking = 29;  // YUV444_YUV: the strip and the encoder input
constexpr int32_t kRetryStep = 13;
// Decoder states kept at MCU rows spread over the input, from which later
// strips start instead of the stream's start: each strip then decodes a
// bounded number of rows above the ones it needs.
constexpr int32_t kRowStates = 2048;

int64_t rowStateBytes(const JpegEngineContext *c) {
  return int64_t(std::min(c->decoder.mcuRows, kRowStates)) * std::max(c->decoder.scanCapacity, 1) *
         TAV_QJX_DEC_ROW_STATE_SCAN_BYTES;
}

bool fileOrMemory(uint32_t kind) { return kind == TAV_QJX_IO_FILE || kind == TAV_QJX_IO_MEMORY; }
int64_t mulQ15(int64_t a, int64_t b) { return (a * b) >> 15; }
int64_t even(int64_t v) { return v & ~int64_t(1); }

// Geometry slots.
enum { kSx, kSy, kX, kY, kHx, kHy, kScw, kSch };

// The rotation parameter counts quarter turns clockwise, as the lossless
// rotation and the decode do; the drawer, and the placement of the frame in
// its unturned space, count them anticlockwise.
uint32_t drawerTurns(const JpegEngineContext *c) { return uint32_t(4 - (c->decodeParam.rotation & 3)) & 3u; }

int32_t outputWidth(const JpegEngineContext *c) { return c->reencodeStrip.width; }
int32_t outputHeight(const JpegEngineContext *c) {
  return c->reencodeHeight >= 1 ? c->reencodeHeight : c->decoder.height;
}

void computeGeometry(JpegEngineContext *c) {
  const int64_t W = c->decoder.width, H = c->decoder.height;
  const int64_t RW = outputWidth(c), RH = outputHeight(c);
  const tav_qjx_Rect &t = c->targetRect;
  tav_qjx_Rect crop{0, 0, int32_t(W), int32_t(H)};
  if (t.x1 > 0 && t.y1 > 0 && t.x1 - t.x0 <= W && t.y1 - t.y0 <= H && t.x0 >= 0 && t.y0 >= 0 && t.x0 < t.x1 &&
      t.y0 < t.y1 && t.x1 <= W && t.y1 <= H)
    crop = t;
  c->reencodeCrop = crop;
  const int64_t cw = crop.x1 - crop.x0, ch = crop.y1 - crop.y0;
  const int32_t rot = c->decodeParam.rotation & 3;
  const bool odd = rot & 1;
  int64_t sx = 32768, sy = 32768;
  if (c->decodeParam.scaling != 0) {
    sx = divRound((odd ? RH : RW) * 32768, cw);
    sy = divRound((odd ? RW : RH) * 32768, ch);
    if (c->decodeParam.scaling == 1) sx = sy = std::min(sx, sy);
  }
  const int64_t SW = mulQ15r(W, sx), SH = mulQ15r(H, sy);
  const int64_t hx = RW >> 1, hy = RH >> 1, scw = mulQ15r(cw, sx) >> 1, sch = mulQ15r(ch, sy) >> 1;
  int64_t X = 0, Y = 0;
  switch (drawerTurns(c)) {
    case 0:
      X = even(hx - scw) - mulQ15(crop.x0, sx);
      Y = even(hy - sch) - mulQ15(crop.y0, sy);
      break;
    case 1:
      X = even(hx - sch) - mulQ15(crop.y0, sy);
      Y = mulQ15(crop.x1, sx) - SW + even(hy - scw);
      break;
    case 2:
      X = mulQ15(crop.x1, sx) - SW + even(hx - scw);
      Y = mulQ15(crop.y1, sy) - SH + even(hy - sch);
      break;
    default:
      X = mulQ15(crop.y1, sy) - SH + even(hx - sch);
      Y = even(hy - scw) - mulQ15(crop.x0, sx);
      break;
  }
  const int64_t g[8] = {sx, sy, X, Y, hx, hy, scw, sch};
  for (int i = 0; i < 8; ++i) c->reencodeGeometry[i] = saturate32(g[i]);
}

// Rows [T, B) and columns [L, R) of the output that the scaled frame covers.
void frameCover(const JpegEngineContext *c, int64_t *T, int64_t *B, int64_t *L, int64_t *R) {
  const int32_t *g = c->reencodeGeometry;
  const tav_qjx_Rect &k = c->reencodeCrop;
  const int64_t W = c->decoder.width, H = c->decoder.height;
  const int64_t sx = g[kSx], sy = g[kSy], hx = g[kHx], hy = g[kHy], scw = g[kScw], sch = g[kSch];
  auto start = [](int64_t edge, int64_t s, int64_t half, int64_t mid) { return mid - (mulQ15(edge, s) + half); };
  auto end = [](int64_t edge, int64_t s, int64_t half, int64_t mid) { return mulQ15(edge, s) + half + mid; };
  switch (drawerTurns(c)) {
    case 0:
      *T = start(k.y0, sy, sch, hy), *B = end(H - k.y1, sy, sch, hy);
      *L = start(k.x0, sx, scw, hx), *R = end(W - k.x1, sx, scw, hx);
      break;
    case 1:
      *T = start(W - k.x1, sy, scw, hy), *B = end(k.x0, sy, scw, hy);
      *L = start(k.y0, sx, sch, hx), *R = end(H - k.y1, sx, sch, hx);
      break;
    case 2:
      *T = start(H - k.y1, sy, sch, hy), *B = end(k.y0, sy, sch, hy);
      *L = start(W - k.x1, sx, scw, hx), *R = end(k.x0, sx, scw, hx);
      break;
    default:
      *T = start(k.x0, sy, scw, hy), *B = end(W - k.x1, sy, scw, hy);
      *L = start(H - k.y1, sx, sch, hx), *R = end(k.y0, sx, sch, hx);
      break;
  }
  const int64_t RW = outputWidth(c), RH = outputHeight(c);
  *T = std::clamp<int64_t>(*T, 0, RH), *B = std::clamp<int64_t>(*B, 0, RH);
  *L = std::clamp<int64_t>(*L, 0, RW), *R = std::clamp<int64_t>(*R, 0, RW);
}

void blacken(uint8_t *p, int64_t n) {
  for (int64_t i = 0; i < n; ++i) p[3 * i] = 0, p[3 * i + 1] = 128, p[3 * i + 2] = 128;
}

// Black outside the scaled frame, for the strip whose first row is R0.
void paintMargins(JpegEngineContext *c, int32_t R0) {
  int64_t T, B, L, R;
  frameCover(c, &T, &B, &L, &R);
  tav_qjx_Image &s = c->reencodeStrip;
  for (int32_t y = 0; y < s.height; ++y) {
    uint8_t *row = s.plane0 + size_t(s.pitch0) * size_t(y);
    const int64_t r = int64_t(R0) + y;
    if (r < T || r >= B) {
      blacken(row, s.width);
    } else {
      blacken(row, L);
      if (R < s.width) blacken(row + 3 * R, s.width - R);
    }
  }
}

tav_qjx_Status rewindInput(JpegEngineContext *c) {
  tav_qjx_IStream *in = c->input.current;
  tav_qjx_Status st = in->seek(in->self, 0);
  if (st == 0) st = tav_qjx_JpegDec_header(&c->decoder, in);
  if (st == 0) st = tav_qjx_JpegDec_moveToScanHead(&c->decoder);
  return st;
}

tav_qjx_Status beginOutput(JpegEngineContext *c) {
  const JpegEngineEncodeParam &p = c->encodeParam;
  tav_qjx_JpegEnc_end(&c->encoder);
  tav_qjx_Status st = tav_qjx_JpegEnc_init(&c->encoder);
  if (st == 0)
    st = tav_qjx_JpegEnc_begin(&c->encoder, kWorking, uint32_t(outputWidth(c)), uint32_t(outputHeight(c)),
                               p.mcuWidth, p.mcuHeight, uint32_t(p.components), uint32_t(p.quality),
                               uint32_t(c->appSegmentCount));
  if (st == 0) st = tav_qjx_JpegEnc_header(&c->encoder, c->output.current, outputMapOf(c));
  return st;
}

// Decodes the part of the output at the frame offset (ox, oy) relative to
// the image into it: every run of the drawer (one when once is set).
tav_qjx_Status drawInto(JpegEngineContext *c, tav_qjx_Image *image, int64_t ox, int64_t oy, bool once) {
  tav_qjx_JpegDrawer &d = c->drawer;
  tav_qjx_Image &strip = *image;
  const int32_t *g = c->reencodeGeometry;
  const int32_t w = strip.width, h = strip.height;
  const tav_qjx_Rect whole{0, 0, w, h};
  tav_qjx_Status st = tav_qjx_JpegDrawer_setOutputSize(&d, w, h, &whole);
  const int64_t SW = mulQ15r(c->decoder.width, g[kSx]), SH = mulQ15r(c->decoder.height, g[kSy]);
  int64_t x, y, lim1, lim2;
  switch (drawerTurns(c)) {
    case 0: x = ox, y = oy, lim1 = w, lim2 = h; break;
    case 1: x = h - oy - SW, y = ox, lim1 = h, lim2 = w; break;
    case 2: x = w - ox - SW, y = h - oy - SH, lim1 = w, lim2 = h; break;
    default: x = oy, y = w - ox - SH, lim1 = h, lim2 = w; break;
  }
  tav_qjx_Rect dst{int32_t(std::clamp<int64_t>(x, 0, lim1)), int32_t(std::clamp<int64_t>(y, 0, lim2)),
                   int32_t(std::clamp<int64_t>(x + SW, 0, lim1)), int32_t(std::clamp<int64_t>(y + SH, 0, lim2))};
  dst.x1 = std::max(dst.x1, dst.x0 + 1);
  dst.y1 = std::max(dst.y1, dst.y0 + 1);
  // From a kept row state at or above the rows the strip needs, else from
  // the stream's start.
  bool resumed = false;
  if (st == 0 && d.rowStateCount > 0) {
    d.edgeRight = d.edgeBottom = 0;
    st = tav_qjx_JpegDrawer_beginForReencode(&d, w, h, &c->decoder, g[kSx], g[kSy], x << 15, y << 15, &dst);
    resumed = st == 0 && tav_qjx_JpegDrawer_resume(&d) != 0;
  }
  if (st == 0 && !resumed) {
    st = rewindInput(c);
    d.edgeRight = d.edgeBottom = 0;
    if (st == 0) st = tav_qjx_JpegDrawer_beginForReencode(&d, w, h, &c->decoder, g[kSx], g[kSy], x << 15, y << 15, &dst);
  }
  c->drawerBegun = 1;
  for (int runs = 0; st == 0 && d.progress < kDone && runs < (once ? 1 : 1 << 20); ++runs)
    st = tav_qjx_JpegDrawer_run(&d, &strip);
  st |= tav_qjx_JpegDrawer_end(&d);
  c->drawerBegun = 0;
  return st;
}

tav_qjx_Status drawStrip(JpegEngineContext *c, int32_t R0) {
  const int32_t *g = c->reencodeGeometry;
  return drawInto(c, &c->reencodeStrip, g[kX], int64_t(g[kY]) - R0, false);
}

// Header bytes h and bytes w after all MCUs of the mosaic at a quality: the
// prediction h + (w - h) x n / k for n tiles of which the mosaic holds k.
tav_qjx_Status mosaicSize(JpegEngineContext *c, const tav_qjx_Image &mosaic, int32_t quality, int64_t n,
                          int32_t k, int32_t *size) {
  const JpegEngineEncodeParam &p = c->encodeParam;
  const size_t bytes = size_t(mosaic.width) * size_t(mosaic.height) * 3 + 65536;
  std::vector<uint8_t> block(bytes);
  tav_qjx_OStreamMemory mem;
  tav_qjx_construct_OStreamMemory(&mem, &c->env);
  tav_qjx_Status st = tav_qjx_OStreamMemory_setMemory(&mem, block.data(), block.data() + bytes);
  if (st == 0) st = tav_qjx_OStreamMemory_open(&mem, "dummy.tmp");
  tav_qjx_JpegEnc &e = c->encoder;
  tav_qjx_JpegEnc_end(&e);
  if (st == 0) st = tav_qjx_JpegEnc_init(&e);
  if (st == 0)
    st = tav_qjx_JpegEnc_begin(&e, kWorking, uint32_t(mosaic.width), uint32_t(mosaic.height), p.mcuWidth,
                               p.mcuHeight, uint32_t(p.components), uint32_t(quality), uint32_t(c->appSegmentCount));
  if (st == 0) {
    e.writeAppSegments = 0;  // counted, not written
    st = tav_qjx_JpegEnc_header(&e, &mem.head, nullptr);
    e.writeAppSegments = 1;
    const int64_t h = tav_qjx_JpegEnc_getWriteSize(&e);
    for (int32_t i = 0; st == 0 && i < k; ++i) st = tav_qjx_JpegEnc_writeMCU(&e, &mosaic, i * p.mcuWidth, 0);
    tav_qjx_JpegEnc_end(&e);
    const int64_t w = tav_qjx_JpegEnc_getWriteSize(&e);
    *size = saturate32(h + (w - h) * n / std::max(k, 1) + e.appSegmentBytes);
  }
  tav_qjx_OStreamMemory_close(&mem);
  tav_qjx_destruct_OStreamMemory(&mem);
  return st;
}

// Sets the quality for the target from a mosaic of sampled output tiles
// encoded at 40, 170, 220 and 252.
tav_qjx_Status searchQuality(JpegEngineContext *c) {
  const int32_t *g = c->reencodeGeometry;
  const JpegEngineEncodeParam &p = c->encodeParam;
  const tav_qjx_Rect &k0 = c->reencodeCrop;
  const int64_t W = c->decoder.width, H = c->decoder.height;
  const bool odd = (c->decodeParam.rotation & 1) != 0;
  const int64_t sx = std::max(g[kSx], 1), sy = std::max(g[kSy], 1);
  const int64_t halfX = (odd ? outputHeight(c) : outputWidth(c)) / 2, halfY = (odd ? outputWidth(c) : outputHeight(c)) / 2;
  const int64_t cx = (int64_t(k0.x0) + k0.x1) / 2, cy = (int64_t(k0.y0) + k0.y1) / 2;
  const int64_t x0 = std::max(divRound(-halfX * 32768, sx), -cx), x1 = std::min(divRound(halfX * 32768, sx), W - cx);
  const int64_t y0 = std::max(divRound(-halfY * 32768, sy), -cy), y1 = std::min(divRound(halfY * 32768, sy), H - cy);
  const int64_t s1 = odd ? sy : sx, s2 = odd ? sx : sy;
  // Never fewer than one tile, however small the output.
  const int32_t columns = int32_t(std::max<int64_t>(mulQ15r(std::max<int64_t>(x1 - x0, 0), s1) / p.mcuWidth, 1));
  const int32_t rows = int32_t(std::max<int64_t>(mulQ15r(std::max<int64_t>(y1 - y0, 0), s2) / p.mcuHeight, 1));
  const int64_t n = int64_t(columns) * rows;
  int32_t k = int32_t(std::min<int64_t>(n < 55 ? 5 : (n < 1419 ? n / 11 : 128), n));
  tav_qjx_Image mosaic, tile;
  tav_qjx_construct_Image(&mosaic, &c->env);
  tav_qjx_construct_Image(&tile, &c->env);
  tav_qjx_Status st = tav_qjx_Image_init(&mosaic, p.mcuWidth * k, p.mcuHeight, nullptr, kWorking);
  if (st == 0) st = tav_qjx_Image_init(&tile, p.mcuWidth, p.mcuHeight, nullptr, kWorking);
  if (st == 0) {
    const int32_t r = std::max(tav_qjx_isqrt(int32_t(std::min<int64_t>(n * 256 / k, INT32_MAX))), 1);
    int64_t gx = int64_t(columns) * 16 / r, gy = int64_t(rows) * 16 / r;
    if (gx * gy < k) {
      if (gx * (gy + 1) >= k)
        ++gy;
      else if ((gx + 1) * gy >= k)
        ++gx;
      else
        ++gx, ++gy;
    }
    int32_t made = 0;
    for (int64_t j = 0; j < std::max<int64_t>(gy, 1) && made < k && st == 0; ++j)
      for (int64_t i = 0; i < std::max<int64_t>(gx, 1) && made < k && st == 0; ++i) {
        const int64_t tc = std::min<int64_t>(((i * r) >> 4) + (r >> 5), columns - 1);
        const int64_t tr = std::min<int64_t>(((j * r) >> 4) + (r >> 5), rows - 1);
        std::memset(tile.plane0, 0, size_t(tile.pitch0) * size_t(tile.height));
        st = drawInto(c, &tile, std::min<int64_t>(g[kX], 0) - p.mcuWidth * tc,
                      std::min<int64_t>(g[kY], 0) - p.mcuHeight * tr, true);
        for (int32_t y = 0; y < tile.height; ++y)
          std::memcpy(mosaic.plane0 + size_t(mosaic.pitch0) * size_t(y) + size_t(made) * size_t(p.mcuWidth) * 3,
                      tile.plane0 + size_t(tile.pitch0) * size_t(y), size_t(p.mcuWidth) * 3);
        ++made;
      }
    k = std::max(made, 1);
  }
  if (st == 0) st = rewindInput(c);
  int32_t sizes[4] = {};
  const int32_t qs[4] = {40, 170, 220, 252};
  for (int i = 0; i < 4 && st == 0; ++i) st = mosaicSize(c, mosaic, qs[i], n, k, &sizes[i]);
  tav_qjx_Image_init(&mosaic, 0, 0, nullptr, TAV_QJX_NONE);
  tav_qjx_Image_init(&tile, 0, 0, nullptr, TAV_QJX_NONE);
  if (st != 0) return st;
  c->encodeParam.quality = buildSizeTable(c->sizeTable, sizes[0], sizes[1], sizes[2], sizes[3], p.targetSize);
  c->retryFactor = 252;
  return TAV_QJX_OK;
}

// Encodes the strip's MCU rows; at the bottom only the rows the output has.
tav_qjx_Status encodeStrip(JpegEngineContext *c) {
  tav_qjx_JpegEnc &e = c->encoder;
  const int32_t mw = c->encodeParam.mcuWidth, mh = c->encodeParam.mcuHeight;
  const int32_t rowsLeft = int32_t(e.mcuRows) - int32_t(e.mcuRow);
  const int32_t bands = std::min(kStripRows / mh, rowsLeft);
  const tav_qjx_Image &s = c->reencodeStrip;
  for (int32_t b = 0; b < bands; ++b) {
    const int32_t top = int32_t(e.mcuRow) * mh;
    tav_qjx_PlanesPacked view{s.plane0 + size_t(s.pitch0) * size_t(b * mh), s.pitch0};
    tav_qjx_Image band;
    tav_qjx_construct_Image(&band, nullptr);
    tav_qjx_Status st =
        tav_qjx_Image_initWithPitch(&band, s.width, std::min(mh, outputHeight(c) - top), &view, kWorking);
    for (int32_t col = 0; st == 0 && col < int32_t(e.mcuColumns); ++col)
      st = tav_qjx_JpegEnc_writeMCU(&e, &band, col * mw, 0);
    tav_qjx_Image_init(&band, 0, 0, nullptr, TAV_QJX_NONE);
    if (st != 0) return st;
  }
  return TAV_QJX_OK;
}

tav_qjx_Status finish(JpegEngineContext *c, tav_qjx_Status st) {
  c->progress = kDone;
  enter(c, State::kReencodeFinished);
  return st;
}

}  // namespace

tav_qjx_Status reencodeStart(JpegEngineContext *c) {
  if (!fileOrMemory(c->inputKind) || !fileOrMemory(c->outputKind)) return TAV_QJX_E_STATE;
  tav_qjx_Status st = openInput(c);
  if (st != 0) return st;
  const int32_t RW = c->reencodeWidth >= 1 ? c->reencodeWidth : c->decoder.width;
  const int32_t RH = c->reencodeHeight >= 1 ? c->reencodeHeight : c->decoder.height;
  // Sizes first: the scales divide by the frame, the grid by the output.
  if (RW < 1 || RH < 1 || RW > 65535 || RH > 65535) return TAV_QJX_E_ARG;
  // The strip of the output, the drawer's strip of the input and the
  // quality search's tiles (a block per tile and its encoded copy).
  const int64_t bytes = int64_t(RW) * kStripRows * 3 + drawerStripBytes(c->decoder.width) + 128 * 16 * 16 * 3 * 2 +
                        rowStateBytes(c) + 65536;
  if (!withinBudget(c, bytes)) return TAV_QJX_E_NOMEM;
  st = openOutput(c, kWorking, RW, RH);
  if (st != 0) return st;
  st = tav_qjx_Image_init(&c->reencodeStrip, RW, kStripRows, nullptr, kWorking);
  if (st != 0) return st;
  // Pixels that neither the drawer nor the margins reach (the edge of a
  // scaled frame, a stretch turned) are encoded as they are: zero, never
  // what the heap held before.
  std::memset(c->reencodeStrip.plane0, 0, size_t(c->reencodeStrip.pitch0) * size_t(c->reencodeStrip.height));
  tav_qjx_JpegDrawer_keepRowStates(&c->drawer, kRowStates);
  enter(c, State::kReencodeStarted);
  return TAV_QJX_OK;
}

tav_qjx_Status reencodeStep(JpegEngineContext *c) {
  tav_qjx_Status st;
  if (c->progress == 0) {
    computeGeometry(c);
    tav_qjx_JpegDrawer &d = c->drawer;
    const uint32_t turns = drawerTurns(c);
    d.rotation = d.expander.rotation = d.reducer.rotation = turns;
    st = tav_qjx_JpegDrawer_init(&d, kWorking, c->decoder.width, 0);
    if (st == 0) st = tav_qjx_JpegDrawer_setExpAlgo(&d, uint32_t(c->decodeParam.expansion));
    if (st != 0) return finish(c, st);
    if (c->encodeParam.targetSize > 0) {
      st = searchQuality(c);
      if (st != 0) return finish(c, st);
    }
    c->progress = 1;
    enter(c, State::kReencoding);
    st = beginOutput(c);
    if (st != 0) return finish(c, st);
  }
  tav_qjx_JpegEnc &e = c->encoder;
  const int32_t R0 = int32_t(e.mcuRow) * c->encodeParam.mcuHeight;
  st = drawStrip(c, R0);
  if (st != 0) return finish(c, st);
  if (c->decodeParam.scaling != 2) paintMargins(c, R0);
  st = encodeStrip(c);
  if (st != 0) return finish(c, st);
  if (e.mcuRow < e.mcuRows) {
    c->progress = std::max(1, int32_t(int64_t(e.mcuRow) * kDone / e.mcuRows));
    return 1;
  }
  st = writeMap(c);
  tav_qjx_JpegEnc_end(&e);
  const int64_t size = tav_qjx_JpegEnc_getWriteSize(&e);
  const int32_t target = c->encodeParam.targetSize;
  if (st == 0 && target > 0 && c->encodeParam.quality >= 2 && size > target) {
    // Lower along the table and write the whole output again.
    c->encodeParam.quality =
        retryQuality(c->sizeTable, target, c->retryFactor, c->encodeParam.quality, size);
    st = reopenOutput(c);
    if (st == 0) st = beginOutput(c);
    if (st != 0) return finish(c, st);
    c->retryFactor -= kRetryStep;
    c->progress = std::max(c->progress / 2, 1);
    return 1;
  }
  // The same checks as the end of an encode: over the target, or a memory
  // block the output did not fit into.
  if ((target > 0 && size > target) || (c->outputKind == TAV_QJX_IO_MEMORY && size >= c->outputData.size))
    st |= TAV_QJX_E_DATA;
  return finish(c, st);
}

}  // namespace tav_qjx_engine
