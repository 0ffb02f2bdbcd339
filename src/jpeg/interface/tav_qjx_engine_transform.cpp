// The lossless quarter-turn transform: the input's quantised coefficients
// are read into three coefficient images in the turned arrangement, the
// quantisation tables are taken over (transposed for odd turns) and the
// coefficients are written again, with the input's EXIF.
#include <algorithm>

#include "jpeg/interface/tav_qjx_engine_internal.h"
#include "jpeg/interface/tav_qjx_engine_write.h"

namespace tav_qjx_engine {
namespace {

constexpr int32_t kDone = TAV_QJX_ENGINE_PROGRESS_DONE;
// Share of the overall progress for each value of transformSubStep (start, read, write, finish).
// The last entry is the remainder, so the four add up to kDone.
constexpr int32_t kWeights[4] = {1024, 15360, 15360, kDone - 1024 - 2 * 15360};
// Just outside the 0 to 3 that transformStep accepts, so the call after a failure returns
// TAV_QJX_E_STATE.
constexpr int32_t kFailed = 4;  // sub-step after a failure

bool fileOrMemory(uint32_t kind) { return kind == TAV_QJX_IO_FILE || kind == TAV_QJX_IO_MEMORY; }

// The k-th component counted from the lowest id in the input: with lowestId 1, k = 0 to 2 gives
// slots 1 to 3. The clamp keeps the index inside the four slots for any other id.
const tav_qjx_JpegDecComponent &component(const tav_qjx_JpegDec &d, int32_t k) {
  return d.components[std::clamp(d.lowestId + k, 0, 3)];
}

// The encoder writes one component (one block per MCU) or three with luma
// 1x1, 2x1, 1x2 or 2x2 and chroma 1x1, all with 8-bit tables; anything else
// would come out as a different, corrupt picture.
bool reproducible(const tav_qjx_JpegDec &d) {
  const int32_t n = d.componentCount;
  if (n != 1 && n != 3) return false;
  for (int32_t k = 0; k < n; ++k) {
    const tav_qjx_JpegDecComponent &cp = component(d, k);
    // takeTables later reads these tables without checking the pointer again, so a missing one has
    // to be refused here.
    if (cp.tq < 0 || cp.tq > 3 || d.quant[cp.tq] == nullptr) return false;
    for (int i = 0; i < 64; ++i)
      if (d.quant[cp.tq][i] > 255 || d.quant[cp.tq][i] == 0) return false;
  }
  // A single component is accepted whatever its H and V; only three-component input has its
  // sampling checked.
  if (n == 1) return true;
  const tav_qjx_JpegDecComponent &y = component(d, 0);
  if (y.H < 1 || y.H > 2 || y.V < 1 || y.V > 2) return false;
  for (int32_t k = 1; k < 3; ++k)
    if (component(d, k).H != 1 || component(d, k).V != 1) return false;
  return true;
}

// Rotation counts quarter turns; 1 and 3 exchange width and height, and with them MCU size,
// subsampling direction and table orientation.
bool oddTurn(const JpegEngineContext *c) { return (c->decodeParam.rotation & 1) != 0; }

// Coefficient images of the turned picture's area of whole MCUs.
tav_qjx_Status makeCoefficientImages(JpegEngineContext *c, int32_t *outW, int32_t *outH) {
  const tav_qjx_JpegDec &d = c->decoder;
  // Rounds down to whole MCUs, dropping partial ones at the right and bottom: 100 x 50 with 16 x 8
  // MCUs becomes 96 x 48, and an odd turn then makes it 48 x 96.
  int32_t w = d.width / d.mcuWidth * d.mcuWidth, h = d.height / d.mcuHeight * d.mcuHeight;
  // Smaller than one MCU: nothing remains to turn.
  if (w < 1 || h < 1) return TAV_QJX_E_ARG;
  if (oddTurn(c)) std::swap(w, h);
  *outW = w;
  *outH = h;
  // 64 coefficients of 4 bytes per block of each component: the budget
  // decides before anything is allocated.
  int64_t bytes = int64_t(w) * h * 4;
  // Each chroma image adds its share of the luma size: for 96 x 48 with 2x2 luma, 18432 bytes plus
  // twice 4608 gives 27648.
  if (d.componentCount > 1)
    for (int k = 1; k < 3; ++k)
      bytes += int64_t(w) * h * 4 * component(d, k).H * component(d, k).V / (component(d, 0).H * component(d, 0).V);
  if (!withinBudget(c, bytes)) return TAV_QJX_E_NOMEM;
  // One image row holds one row of blocks, 64 values per block, hence w / 8 * 64 = w * 8 across
  // and h / 8 down: 96 x 48 pixels become 768 x 6. writeStep undoes this to recover the picture
  // size.
  tav_qjx_Status st = tav_qjx_Image_init(&c->coefficients[0], w * 8, h / 8, nullptr, TAV_QJX_INT32);
  if (d.componentCount == 1) {
    for (int k = 1; k < 3; ++k) tav_qjx_Image_init(&c->coefficients[k], 0, 0, nullptr, TAV_QJX_NONE);
  } else {
    int32_t maxH = 1, maxV = 1;
    for (int k = 0; k < 3; ++k) maxH = std::max(maxH, component(d, k).H), maxV = std::max(maxV, component(d, k).V);
    for (int k = 1; k < 3 && st == 0; ++k) {
      // The divisor 3 - H maps factor 1 to 2 and factor 2 to 1, which holds only because
      // reproducible admits no other factors. w and h are already turned, so the divisors must
      // turn too: 2x1 luma halves the chroma width upright, but its height after an odd turn.
      int32_t dx = maxH > 1 ? 3 - component(d, k).H : 1, dy = maxV > 1 ? 3 - component(d, k).V : 1;
      if (oddTurn(c)) std::swap(dx, dy);
      st = tav_qjx_Image_init(&c->coefficients[k], w / dx * 8, h / dy / 8, nullptr, TAV_QJX_INT32);
    }
  }
  if (st != 0)
    for (auto &im : c->coefficients) tav_qjx_Image_init(&im, 0, 0, nullptr, TAV_QJX_NONE);
  return st;
}

void takeTables(JpegEngineContext *c) {
  const tav_qjx_JpegDec &d = c->decoder;
  const bool odd = oddTurn(c);
  for (int t = 0; t < 2; ++t) {
    const bool have = t == 0 || d.componentCount > 1;
    const uint16_t *q = have ? d.quant[component(d, t).tq] : nullptr;
    // An odd turn swaps horizontal and vertical frequencies within a block, so each divisor must
    // follow its coefficient: entry 1 then comes from q[8]. Without a second component, table 1 is
    // filled with ones.
    for (int r = 0; r < 8; ++r)
      for (int col = 0; col < 8; ++col)
        c->encoder.quant[t][r * 8 + col] = q == nullptr ? 1 : q[odd ? col * 8 + r : r * 8 + col];
  }
  c->encoder.tablesSupplied = 1;
}

// The EXIF read from the input, made whole for writing: the pointer tags
// the reader consumed link the sub-IFDs again, and the thumbnail tags go,
// since no thumbnail data is carried over.
tav_qjx_Status prepareExif(JpegEngineContext *c) {
  tav_qjx_Exif *ifd1 = &c->ifds[TAV_QJX_EXIF_IFD1];
  // Searches again after each deletion, since the entries have shifted; this also removes repeated
  // tags. A result of used or more means the tag is absent.
  for (uint32_t tag : {uint32_t(TAV_QJX_EXIF_TAG_THUMBNAIL_OFFSET), uint32_t(TAV_QJX_EXIF_TAG_THUMBNAIL_LENGTH),
                       uint32_t(TAV_QJX_EXIF_TAG_STRIP_OFFSETS), uint32_t(TAV_QJX_EXIF_TAG_STRIP_BYTE_COUNTS)})
    for (int32_t at = tav_qjx_Exif_find(ifd1, tag); at < ifd1->used; at = tav_qjx_Exif_find(ifd1, tag))
      tav_qjx_Exif_del(ifd1, at, at + 1);
  return tav_qjx_ExifList_addPointerTags(c->ifdSet);
}

// One sub-step's work; sets the sub-progress.
tav_qjx_Status readStep(JpegEngineContext *c, bool *done) {
  tav_qjx_JpegDec &d = c->decoder;
  enter(c, State::kCoefficientReading);
  const int32_t n = d.componentCount == 1 ? 1 : 3;
  for (int32_t k = 0; k < n; ++k)
    if (c->coefficients[k].format != TAV_QJX_INT32 || c->coefficients[k].width % 64 != 0) return TAV_QJX_E_ARG;
  tav_qjx_EngineSteps &s = c->steps;
  // Zero sub-progress marks the first call of this sub-step, the only one that begins the decoder
  // and fixes the chunk size.
  if (c->transformSubProgress == 0) {
    const tav_qjx_Status st =
        tav_qjx_JpegDec_begin(&d, TAV_QJX_FORMAT_COEFFICIENTS, 0, uint32_t(c->decodeParam.rotation));
    if (st != 0) return st;
    // Splits the rows into at most divisionNumber + 1 calls, rounding the chunk up: 10 rows with
    // divisionNumber 3 give 4 steps of 3, 3, 3 and 1 rows.
    const int32_t steps = std::max(1, std::min(c->divisionNumber + 1, d.mcuRows));
    s.unitsPerStep = (d.mcuRows + steps - 1) / steps;
  }
  for (int32_t i = 0; i < s.unitsPerStep && d.mcuRow < d.mcuRows; ++i) {
    const tav_qjx_Status st = tav_qjx_JpegDec_readDCTCoeffMCUScanline(&d, c->coefficients, 0, 0);
    if (st != 0) return st;
  }
  c->transformSubProgress = int32_t(int64_t(d.mcuRow) * kDone / std::max(d.mcuRows, 1));
  *done = d.mcuRow >= d.mcuRows;
  return TAV_QJX_OK;
}

tav_qjx_Status writeStep(JpegEngineContext *c, bool *done) {
  tav_qjx_JpegEnc &e = c->encoder;
  tav_qjx_EngineSteps &s = c->steps;
  if (c->transformSubProgress == 0) {
    enter(c, State::kCoefficientWriteStarted);
    const tav_qjx_JpegDec &d = c->decoder;
    const int32_t w = c->coefficients[0].width / 8, h = c->coefficients[0].height * 8;
    if (w < 1 || h < 1) return TAV_QJX_E_ARG;
    int32_t mw = d.mcuWidth, mh = d.mcuHeight;
    if (oddTurn(c)) std::swap(mw, mh);
    // Each stage runs only if the one before succeeded, and the first error is returned. The
    // header goes last, once the EXIF is complete and the encoder has begun.
    tav_qjx_Status st = openOutputStreams(c);
    if (st == 0) st = prepareExif(c);
    if (st == 0) st = tav_qjx_JpegEnc_init(&e);
    if (st == 0)
      st = tav_qjx_JpegEnc_begin(&e, TAV_QJX_INT32, uint32_t(w), uint32_t(h), mw, mh, uint32_t(d.componentCount),
                                 uint32_t(c->encodeParam.quality), 0);
    if (st == 0) st = tav_qjx_JpegEnc_header(&e, c->output.current, nullptr);
    if (st != 0) return st;
    s.mcuColumns = int32_t(e.mcuColumns);
    s.mcuRows = int32_t(e.mcuRows);
    s.mcuColumn = s.mcuRow = 0;
    // Writing is divided by single MCUs, not by rows as in readStep, so a call may stop in
    // mid-row; mcuColumn and mcuRow keep the place.
    s.totalUnits = s.mcuColumns * s.mcuRows;
    const int32_t steps = std::max(1, std::min(c->divisionNumber + 1, s.totalUnits));
    s.unitsPerStep = (s.totalUnits + steps - 1) / steps;
  }
  enter(c, State::kCoefficientWriting);
  for (int32_t i = 0; i < s.unitsPerStep && s.mcuRow < s.mcuRows; ++i) {
    const tav_qjx_Status st =
        tav_qjx_JpegEnc_writeMCUDCTCoeff(&e, c->coefficients, uint32_t(s.mcuColumn), uint32_t(s.mcuRow));
    if (st != 0) return st;
    if (++s.mcuColumn == s.mcuColumns) s.mcuColumn = 0, ++s.mcuRow;
  }
  const int64_t written = int64_t(s.mcuRow) * s.mcuColumns + s.mcuColumn;
  // Kept at 1 or more: a quotient rounded down to 0 would make the next call open the output and
  // begin the encoder again.
  c->transformSubProgress = int32_t(std::max<int64_t>(written * kDone / std::max(s.totalUnits, 1), 1));
  *done = s.mcuRow >= s.mcuRows;
  if (!*done) return TAV_QJX_OK;
  c->transformSubProgress = kDone;
  tav_qjx_JpegEnc_end(&e);
  const int64_t size = tav_qjx_JpegEnc_getWriteSize(&e);
  const int32_t target = c->encodeParam.targetSize;
  // A target of 0 or less sets no limit, and a size equal to the target passes. A memory block
  // must stay larger than the output: 1000 bytes accept at most 999.
  if ((target > 0 && size > target) || (c->outputKind == TAV_QJX_IO_MEMORY && size >= c->outputData.size))
    return TAV_QJX_E_DATA;
  return TAV_QJX_OK;
}

}  // namespace

tav_qjx_Status transformStart(JpegEngineContext *c) {
  if (!fileOrMemory(c->inputKind) || !fileOrMemory(c->outputKind)) return TAV_QJX_E_STATE;
  c->decoder.coefficientMode = 1;
  tav_qjx_Status st = openInput(c);
  if (st != 0) return st;
  enter(c, State::kCoefficientReadStarted);
  // Must follow openInput, which supplies the decoder's fields, and precede the two calls below,
  // which rely on the sampling factors and tables checked here.
  if (!reproducible(c->decoder)) return TAV_QJX_E_UNSUPPORTED;
  int32_t w = 0, h = 0;
  st = makeCoefficientImages(c, &w, &h);
  if (st != 0) return st;
  takeTables(c);
  c->transformBase = c->transformSubProgress = c->transformSubStep = 0;
  enter(c, State::kTransformStarted);
  return TAV_QJX_OK;
}

// Runs one chunk of the current sub-step and returns 1 while another call is needed, 0 once
// finished. A failing chunk also returns 1; the error shows on the following call.
tav_qjx_Status transformStep(JpegEngineContext *c) {
  const int32_t sub = c->transformSubStep;
  if (sub < 0 || sub > 3) return TAV_QJX_E_STATE;
  tav_qjx_Status st = 0;
  bool done = true;
  int32_t next = sub + 1;
  if (sub == 0) {
    c->transformSubProgress = kDone;
  } else if (sub == 1 || sub == 2) {
    st = sub == 1 ? readStep(c, &done) : writeStep(c, &done);
    enter(c, State::kTransforming);
    if (st != 0)
      next = kFailed;  // reported on the next call
    else if (!done)
      next = sub;
  } else {
    c->progress = kDone;
    enter(c, State::kTransformFinished);
    return 0;
  }
  c->transformSubStep = next;
  // Finished shares plus the current one in proportion: reading half done gives 1024 + 7680 =
  // 8704. The product is taken in 64 bits so that it cannot overflow.
  c->progress = c->transformBase + int32_t(int64_t(kWeights[sub]) * c->transformSubProgress / kDone);
  // Banks the whole share and clears the sub-progress, which is also what lets writeStep recognise
  // its first call after reading ends.
  if (c->transformSubProgress >= kDone || next == kFailed) {
    c->transformBase += kWeights[sub];
    c->transformSubProgress = 0;
  }
  return 1;
}

}  // namespace tav_qjx_engine
