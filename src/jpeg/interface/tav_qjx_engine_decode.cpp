// The decode modes: the first step places the crop rectangle in the output
// (scale, centre, rotation) and chooses between the direct path, in which the
// decoder's scaled inverse DCT writes MCU rows straight into the output, and
// the drawer path, which decodes strips and resamples them to any scale and
// quarter turn. Every step then does its share of the rows.
#include "jpeg/interface/tav_qjx_engine_internal.h"

using namespace tav_qjx_engine;

namespace {

enum : int32_t {
  kDirectRatio = 26213,  // about 0.8 in Q15: the share of MCUs worth decoding whole
  kStallLimit = 1024,    // drawer runs without progress before the picture counts as broken
};
constexpr int64_t kMaxScale = 0x3FFFFFFF;

int32_t scaleIndex(int64_t s) {
  for (int32_t k = 0; k < 4; ++k)
    if (s == (32768 >> k)) return k;
  return -1;
}

tav_qjx_Status fail(JpegEngineContext *c, tav_qjx_Status st) {
  c->progress = TAV_QJX_ENGINE_PROGRESS_DONE;
  enter(c, State::kDecodeFinished);
  return st;
}

tav_qjx_Status firstStep(JpegEngineContext *c) {
  tav_qjx_JpegDec &dec = c->decoder;
  const int64_t W = dec.width, H = dec.height;
  const tav_qjx_Rect &tr = c->targetRect;
  int64_t l = 0, t = 0, r = W, b = H;
  if (tr.x1 > 0 && tr.y1 > 0 && int64_t(tr.x1) - tr.x0 <= W && int64_t(tr.y1) - tr.y0 <= H) {
    l = tr.x0, t = tr.y0, r = tr.x1, b = tr.y1;
  }
  // A rectangle of the right size may still reach past the frame.
  if (l < 0 || t < 0 || r > W || b > H || l >= r || t >= b) return TAV_QJX_E_ARG;
  const int64_t cw = r - l, ch = b - t;
  const JpegEngineDecodeParam &p = c->decodeParam;
  const int32_t rotation = p.rotation & 3;
  const bool turned = (rotation & 1) != 0;
  const int64_t OW = c->outputImage.width, OH = c->outputImage.height;
  if (OW < 1 || OH < 1) return TAV_QJX_E_ARG;
  int64_t sx = 32768, sy = 32768;
  if (p.scaling != 0) {
    sx = divRound((turned ? OH : OW) * 32768, cw);
    sy = divRound((turned ? OW : OH) * 32768, ch);
    sx = sx > kMaxScale ? kMaxScale : sx;
    sy = sy > kMaxScale ? kMaxScale : sy;
  }
  const int64_t s = sx < sy ? sx : sy;
  if (p.scaling == 1) sx = sy = s;
  const int64_t cx = mulQ15r(l + r, sx) >> 1, cy = mulQ15r(t + b, sy) >> 1;
  const int64_t rawX = ((turned ? OH : OW) >> 1) - cx, rawY = ((turned ? OW : OH) >> 1) - cy;
  const int64_t X = rawX & ~int64_t(1), Y = rawY & ~int64_t(1);
  // Even offsets move the window up to a pixel left and up. A crop that
  // ends at the picture's right or bottom edge (and starts inside it) then
  // shows a column or row past the picture: it repeats the edge.
  const int32_t edgeRight = l > 0 && r == W ? int32_t(rawX - X) : 0;
  const int32_t edgeBottom = t > 0 && b == H ? int32_t(rawY - Y) : 0;
  const tav_qjx_Rect clip = turned ? tav_qjx_Rect{0, 0, int32_t(OH), int32_t(OW)}
                                   : tav_qjx_Rect{0, 0, int32_t(OW), int32_t(OH)};
  int32_t ratio = 0;
  calcDecodeAreaRatio(int32_t(OW), int32_t(OH), &dec, int32_t(sx), int32_t(sy), X * 32768, Y * 32768,
                      rotation * 90, &clip, &ratio);
  int32_t index = 0;
  // The direct path writes whole MCUs and clears past the picture: the
  // drawer repeats the edge.
  bool direct = rotation == 0 && ratio >= kDirectRatio && edgeRight == 0 && edgeBottom == 0;
  if (direct && p.scaling != 0) {
    index = scaleIndex(s);
    direct = index >= 0 && sx == sy;
  }
  if (!direct) index = 0;

  c->steps.direct = direct ? 1 : 0;
  c->steps.xOffset = saturate32(X);
  c->steps.yOffset = saturate32(Y);
  dec.ditherAmplitude = c->env.ditherAmplitude = p.dither;
  dec.directOutput = c->env.directDecode = direct ? 1u : 0u;
  c->env.sharpness = p.sharpness;
  c->env.toneParam = p.tone;
  tav_qjx_Status st = tav_qjx_JpegDec_begin(&dec, c->format, static_cast<uint32_t>(index), 0);
  if (direct) {
    const int32_t rows = dec.mcuRows;
    const int32_t n = c->divisionNumber + 1 < rows ? c->divisionNumber + 1 : rows;
    c->steps.mcuRows = rows;
    c->steps.unitsPerStep = n > 0 ? (rows + n - 1) / n : rows;
    c->progressStep = n > 0 ? int32_t(TAV_QJX_ENGINE_PROGRESS_DONE) / n : int32_t(TAV_QJX_ENGINE_PROGRESS_DONE);
  } else {
    tav_qjx_JpegDrawer &d = c->drawer;
    // The resizers count their quarter turns anticlockwise; the decode
    // parameter counts them clockwise, as the lossless rotation does.
    const uint32_t turns = static_cast<uint32_t>(4 - rotation) & 3u;
    d.rotation = turns;
    d.expander.rotation = d.reducer.rotation = turns;
    d.ditherAmplitude = p.dither;
    const int32_t width = c->inputKind == TAV_QJX_IO_IMAGE ? c->inputImage.width : dec.width;
    if (!withinBudget(c, drawerStripBytes(width))) return st | TAV_QJX_E_NOMEM;
    st |= tav_qjx_JpegDrawer_init(&d, c->format, width, 0);
    st |= tav_qjx_JpegDrawer_setExpAlgo(&d, static_cast<uint32_t>(p.expansion));
    const tav_qjx_Rect whole = {0, 0, int32_t(OW), int32_t(OH)};
    st |= tav_qjx_JpegDrawer_setOutputSize(&d, int32_t(OW), int32_t(OH), &whole);
    d.edgeRight = edgeRight;
    d.edgeBottom = edgeBottom;
    st |= tav_qjx_JpegDrawer_begin(&d, int32_t(OW), int32_t(OH), &dec, int32_t(sx), int32_t(sy), X * 32768,
                                   Y * 32768, &clip);
    c->drawerBegun = 1;
  }
  c->progress = 1;
  enter(c, State::kDecoding);
  return st;
}

tav_qjx_Status directRows(JpegEngineContext *c) {
  tav_qjx_JpegDec &dec = c->decoder;
  for (int32_t i = 0; i < c->steps.unitsPerStep; ++i) {
    const tav_qjx_Status st = tav_qjx_JpegDec_readMCUScanline(&dec, &c->outputImage, c->steps.xOffset,
                                                              c->steps.yOffset);
    if (st != 0) return fail(c, st);
    if (dec.mcuRow >= dec.mcuRows) {
      c->progress = TAV_QJX_ENGINE_PROGRESS_DONE;
      enter(c, State::kDecodeFinished);
      return 0;
    }
  }
  c->progress = static_cast<int32_t>(int64_t(dec.mcuRow) * 32768 / dec.mcuRows);
  return 1;
}

tav_qjx_Status drawerRows(JpegEngineContext *c) {
  const int64_t target = int64_t(c->progress) + c->progressStep;
  int32_t stalled = 0;
  while (c->progress < target) {
    const int32_t before = c->drawer.progress;
    const tav_qjx_Status st = tav_qjx_JpegDrawer_run(&c->drawer, &c->outputImage);
    if (st != 0) return fail(c, st);
    c->progress = c->drawer.progress;
    if (c->progress >= int32_t(TAV_QJX_ENGINE_PROGRESS_DONE)) {
      c->progress = TAV_QJX_ENGINE_PROGRESS_DONE;
      enter(c, State::kDecodeFinished);
      return 0;
    }
    // A drawer that no longer moves would hold the caller forever.
    stalled = c->drawer.progress == before ? stalled + 1 : 0;
    if (stalled >= kStallLimit) return fail(c, TAV_QJX_E_DATA);
  }
  return 1;
}

}  // namespace

namespace tav_qjx_engine {

tav_qjx_Status decodeStep(JpegEngineContext *c) {
  if (in(c, State::kDecodeStarted)) {
    // A picture whose header or scans could not be read is not decoded.
    if (c->openStatus != 0) return fail(c, c->openStatus);
    const tav_qjx_Status st = firstStep(c);
    if (st != 0) return fail(c, st);
  }
  return c->steps.direct ? directRows(c) : drawerRows(c);
}

}  // namespace tav_qjx_engine

extern "C" {

tav_qjx_Status calcDecodeAreaRatio(int32_t outputWidth, int32_t outputHeight, const tav_qjx_JpegDec *decoder,
                                   int32_t scaleX, int32_t scaleY, int64_t offsetX, int64_t offsetY,
                                   int32_t degrees, const tav_qjx_Rect *clip, int32_t *ratio) {
  if (decoder == nullptr || clip == nullptr || ratio == nullptr) return TAV_QJX_E_ARG;
  int kx = 3, ky = 3;
  while (kx > 0 && (32768 >> kx) < scaleX) --kx;
  while (ky > 0 && (32768 >> ky) < scaleY) --ky;
  const int k = kx < ky ? kx : ky;
  const int64_t sx = int64_t(scaleX) << k, sy = int64_t(scaleY) << k;
  const int64_t ix = sx == 0 ? 0 : (int64_t(1) << 30) / sx, iy = sy == 0 ? 0 : (int64_t(1) << 30) / sy;
  const int64_t W = decoder->width, H = decoder->height;
  int64_t x0 = (offsetX + 32767) >> 15, y0 = (offsetY + 32767) >> 15;
  x0 = x0 > 0 ? x0 : 0;
  y0 = y0 > 0 ? y0 : 0;
  // The extent of the 1/2^k picture at the residual scale, as the drawer
  // places it: the frame's own size at sx' would count MCUs 2^k times over.
  const int64_t half = k > 0 ? (int64_t(1) << (k - 1)) : 0;
  const int64_t wk = (W + half) >> k, hk = (H + half) >> k;
  int64_t x1 = (wk * sx + offsetX + 32767) >> 15, y1 = (hk * sy + offsetY + 32767) >> 15;
  x1 = x1 > x0 + 1 ? x1 : x0 + 1;
  y1 = y1 > y0 + 1 ? y1 : y0 + 1;
  const bool turned = degrees == 90 || degrees == 270;
  const int64_t limX = turned ? outputHeight : outputWidth, limY = turned ? outputWidth : outputHeight;
  x1 = x1 < limX ? x1 : limX;
  y1 = y1 < limY ? y1 : limY;
  x0 = x0 > clip->x0 ? x0 : clip->x0;
  y0 = y0 > clip->y0 ? y0 : clip->y0;
  x1 = x1 < clip->x1 ? x1 : clip->x1;
  y1 = y1 < clip->y1 ? y1 : clip->y1;
  const int64_t mw = decoder->mcuWidth >> k, mh = decoder->mcuHeight >> k;
  auto first = [](int64_t v, int64_t off, int64_t inv, int64_t m) {
    return m == 0 ? int64_t(0) : ((((v << 15) - off) * inv + 16384) >> 30) / m;
  };
  auto end = [](int64_t v, int64_t off, int64_t inv, int64_t m) {
    if (m == 0) return int64_t(0);
    const int64_t scaled = ((((v << 15) - off) * inv + 16384) >> 15);
    return (((scaled + 32767) >> 15) + m - 1) / m;
  };
  const int64_t c0 = first(x0, offsetX, ix, mw), c1 = end(x1, offsetX, ix, mw);
  const int64_t r0 = first(y0, offsetY, iy, mh), r1 = end(y1, offsetY, iy, mh);
  const int64_t mcuW = decoder->mcuWidth, mcuH = decoder->mcuHeight;
  const int64_t total = (mcuW == 0 || mcuH == 0) ? 0 : ((W + mcuW - 1) / mcuW) * ((H + mcuH - 1) / mcuH);
  *ratio = total == 0 ? 0 : saturate32(((c1 - c0) * (r1 - r0) * 32768 + total / 2) / total);
  return TAV_QJX_OK;
}

}  // extern "C"
