// The encode modes: output streams, the thumbnail inside the EXIF segment,
// the maker note from the host, the size prediction, the quality search for
// a target size and the retries when the result is still too large.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "jpeg/base/tav_qjx_image_helpers.h"
#include "jpeg/base/tav_qjx_util.h"
#include "jpeg/interface/tav_qjx_engine_internal.h"
#include "jpeg/interface/tav_qjx_engine_write.h"

using namespace tav_qjx_engine;

namespace {

constexpr int32_t kDone = TAV_QJX_ENGINE_PROGRESS_DONE;
constexpr int32_t kSearchFactor = 252;  // retry factor after a search, in 1/256
// Taken off the retry factor after each retry, so successive retries aim at 252/256, 239/256,
// 226/256 of the target and so on.
constexpr int32_t kRetryStep = 13;
constexpr int32_t kThumbnailQualityStep = 26;
constexpr int32_t kMakerNoteBuffer = 65535;
constexpr int32_t kEstimateBlock = 65536;
constexpr int32_t kThumbnailLimit = 65536;  // the APP1 holding it must stay below this
const char kMemoryName[] = "dummy.tmp";

// Right shift with rounding; halves go up, so sr(384, 8) is 2 and sr(-384, 8) is -1. n must be at
// least 1, because the rounding term shifts by n - 1.
int64_t sr(int64_t a, int n) { return (a + (int64_t(1) << (n - 1))) >> n; }

// Builds the stream object inside out and points out->current at its head; all later writing goes
// through that pointer. The constructed flag is set before the open, and rewindStream uses it to
// tell which of the two streams to restart.
tav_qjx_Status openStream(JpegEngineContext *c, tav_qjx_EngineOutput *out, uint32_t kind, const char *name,
                          const tav_qjx_EngineRange &range) {
  if (kind == TAV_QJX_IO_FILE) {
    tav_qjx_construct_OStreamFile(&out->file, &c->env);
    out->constructedFile = 1;
    out->current = &out->file.head;
    return tav_qjx_OStreamFile_open(&out->file, name);
  }
  if (kind != TAV_QJX_IO_MEMORY) return TAV_QJX_E_STATE;
  tav_qjx_construct_OStreamMemory(&out->memory, &c->env);
  out->constructedMemory = 1;
  out->current = &out->memory.head;
  uint8_t *p = static_cast<uint8_t *>(range.pointer);
  tav_qjx_Status st = tav_qjx_OStreamMemory_setMemory(&out->memory, p, p + range.size);
  return st != 0 ? st : tav_qjx_OStreamMemory_open(&out->memory, kMemoryName);
}

// Closes and reopens the stream that openStream built, without constructing it again, so
// out->current stays valid. A memory stream is not given its range a second time; it goes on with
// the one from openStream.
tav_qjx_Status rewindStream(tav_qjx_EngineOutput *out, const char *name) {
  if (out->constructedFile) {
    tav_qjx_OStreamFile_close(&out->file);
    return tav_qjx_OStreamFile_open(&out->file, name);
  }
  if (out->constructedMemory) {
    tav_qjx_OStreamMemory_close(&out->memory);
    return tav_qjx_OStreamMemory_open(&out->memory, kMemoryName);
  }
  return TAV_QJX_E_STATE;
}

// One encoder serves the thumbnail, the predictions and the main picture in turn, so whatever ran
// before is ended first. Sizes of the previous run must be read before this call.
tav_qjx_Status beginEncoder(JpegEngineContext *c, uint32_t format, int32_t width, int32_t height, int32_t quality,
                            int32_t segments) {
  const JpegEngineEncodeParam &p = c->encodeParam;
  tav_qjx_JpegEnc_end(&c->encoder);
  tav_qjx_Status st = tav_qjx_JpegEnc_init(&c->encoder);
  if (st == 0)
    st = tav_qjx_JpegEnc_begin(&c->encoder, format, uint32_t(width), uint32_t(height), p.mcuWidth, p.mcuHeight,
                               uint32_t(p.components), uint32_t(quality), uint32_t(segments));
  return st;
}

// ---- MCU grid and steps ----

void setGrid(JpegEngineContext *c, const tav_qjx_Image *image, bool halveStep) {
  tav_qjx_EngineSteps &s = c->steps;
  // Rounds up so that a partial MCU at the edge counts: width 100 with 16-pixel MCUs gives 99 / 16
  // + 1 = 7 columns. The image must be at least 1 x 1.
  s.mcuColumns = (image->width - 1) / c->encodeParam.mcuWidth + 1;
  s.mcuRows = (image->height - 1) / c->encodeParam.mcuHeight + 1;
  s.mcuColumn = s.mcuRow = 0;
  s.totalUnits = s.mcuColumns * s.mcuRows;
  // Never more steps than MCUs. With 35 MCUs and divisionNumber 3, n is 4 and a step writes (35 +
  // 3) / 4 = 9 MCUs, so the four steps take 9, 9, 9 and 8.
  const int32_t n = std::min(c->divisionNumber + 1, s.totalUnits);
  s.unitsPerStep = (s.totalUnits + n - 1) / n;
  c->progressStep = kDone / n;
  // Leaves part of the progress range for a further pass: the main picture after a thumbnail, or a
  // retry for a target size.
  if (halveStep) c->progressStep /= 2;
}

// Writes MCUs in raster order: 1 when this step's share is written and more
// remain, 0 after the last MCU, else the write error.
tav_qjx_Status writeMcus(JpegEngineContext *c, const tav_qjx_Image *image) {
  tav_qjx_EngineSteps &s = c->steps;
  for (int32_t count = 1;; ++count) {
    if (s.mcuRow >= s.mcuRows) return 0;
    const tav_qjx_Status st = tav_qjx_JpegEnc_writeMCU(&c->encoder, image, s.mcuColumn * c->encodeParam.mcuWidth,
                                                       s.mcuRow * c->encodeParam.mcuHeight);
    if (st != 0) return st;
    if (++s.mcuColumn == s.mcuColumns) s.mcuColumn = 0, ++s.mcuRow;
    // Tested before the step's share, so the last MCU gives 0 even when it also fills the share,
    // and the caller can finish in the same step.
    if (s.mcuRow >= s.mcuRows) return 0;
    if (count >= s.unitsPerStep) {
      // Capped one below kDone, because only finish may report completion; retries can add more
      // steps than the range was divided for.
      c->progress = std::min(c->progress + c->progressStep, kDone - 1);
      return 1;
    }
  }
}

// ---- thumbnail ----

void releaseThumbnail(JpegEngineContext *c) {
  // Run after every thumbnail pass and again through releaseWriting, so it must tolerate a second
  // call with nothing prepared in between.
  tav_qjx_destruct_ImageSizeReducer(&c->thumbnailReducer);
  tav_qjx_destruct_ImageSizeExpander(&c->thumbnailExpander);
  tav_qjx_Image_init(&c->thumbnailImage, 0, 0, nullptr, TAV_QJX_NONE);
}

// Black in the working format: Y 0, U and V 128.
void makeBlack(tav_qjx_Image *im) {
  const uint32_t f = im->format;
  const uint32_t total = tav_qjx_Image_getSize(im->width, im->height, f, TAV_QJX_SIZE_TOTAL);
  uint32_t y0, y1, u, v;
  // For interleaved 4:2:2 the call yields the byte positions of both lumas, U and V within each
  // group of 4 bytes, so one loop serves every byte order.
  if (tav_qjx_ImageYuv422Interleaved_getYuvIndex(&y0, &y1, &u, &v, f)) {
    for (uint32_t i = 0; i + 4 <= total; i += 4) {
      im->plane0[i + y0] = im->plane0[i + y1] = 0;
      im->plane0[i + u] = im->plane0[i + v] = 128;
    }
    return;
  }
  // Clears everything first, and the branches below then set the chroma to 128; the other way
  // round the chroma would be wiped. Formats without a branch stay all zero.
  std::memset(im->plane0, 0, total);
  const int32_t w = im->width, h = im->height;
  if (tav_qjx_Image_isYuvSemiplanar(f) || tav_qjx_Image_isYvuSemiplanar(f)) {
    std::memset(im->plane1, 128, tav_qjx_Image_getSize(w, h, f, TAV_QJX_SIZE_UV_BYTES));
  } else if (tav_qjx_Image_isYuvPlanar(f)) {
    std::memset(im->plane1, 128, tav_qjx_Image_getSize(w, h, f, TAV_QJX_SIZE_U_BYTES));
    std::memset(im->plane2, 128, tav_qjx_Image_getSize(w, h, f, TAV_QJX_SIZE_V_BYTES));
  } else if (f == TAV_QJX_YUV444_YUV) {
    for (uint32_t i = 0; i + 3 <= total; i += 3) im->plane0[i + 1] = im->plane0[i + 2] = 128;
  }
}

// The thumbnail image of the input: a view of it when it has the box's size,
// else the input reduced (or enlarged) into a black image, centred in the
// default box or keeping its own aspect inside a given one.
tav_qjx_Status prepareThumbnail(JpegEngineContext *c) {
  const tav_qjx_Image &in = c->inputImage;
  // Sizes first: nothing below divides by a side of 0.
  if (in.width < 1 || in.height < 1) return TAV_QJX_E_ARG;
  tav_qjx_construct_ImageSizeReducer(&c->thumbnailReducer, &c->env);
  tav_qjx_construct_ImageSizeExpander(&c->thumbnailExpander, &c->env);
  // A stored width of 0 selects the 160 x 120 box; thumbnailOnlyStep relies on this.
  const bool defaultBox = c->thumbnailWidth == 0;
  const int32_t bw = defaultBox ? 160 : c->thumbnailWidth, bh = defaultBox ? 120 : c->thumbnailHeight;
  if (bw < 1 || bh < 1) return TAV_QJX_E_ARG;
  if (in.width == bw && in.height == bh) {
    c->thumbnailImage = in;
    c->thumbnailImage.external = 1;  // the caller's memory: never freed
    return TAV_QJX_OK;
  }
  // Q15 scale, the smaller of the two ratios so that the whole picture fits. For 640 x 320 in the
  // default box the ratios are 8192 and 12288, so s is 8192, a quarter.
  const int32_t s = int32_t(std::min(divRound(int64_t(bw) * 32768, in.width), divRound(int64_t(bh) * 32768, in.height)));
  int32_t tw = bw, th = bh;
  int64_t ox = 0, oy = 0;
  // The default box keeps its full size and centres the picture: 640 x 320 becomes 160 x 80 and oy
  // is 20 rows in Q15, with black above and below. A given box of 100 x 100 instead shrinks the
  // image itself to 100 x 50, with no border.
  if (defaultBox) {
    ox = ((bw - ((int64_t(in.width) * s) >> 15)) / 2) << 15;
    oy = ((bh - ((int64_t(in.height) * s) >> 15)) / 2) << 15;
  } else {
    tw = int32_t((int64_t(in.width) * s + 16384) >> 15);
    th = int32_t((int64_t(in.height) * s + 16384) >> 15);
  }
  // A picture far thinner than the box would give a side of 0.
  if (tw < 1 || th < 1 || s < 1) return TAV_QJX_E_ARG;
  tav_qjx_Status st = tav_qjx_Image_init(&c->thumbnailImage, tw, th, nullptr, c->format);
  if (st != 0) return st;
  makeBlack(&c->thumbnailImage);
  const int32_t rect[4] = {0, 0, in.width, in.height};
  // One box side shorter than the input is enough to reduce: s is the smaller ratio and so at most
  // 1. Otherwise both ratios are at least 1 and the expander takes over.
  if (bw < in.width || bh < in.height) {
    // Moves the picture back by 4095/32768, about an eighth of a pixel, but never past the left or
    // top edge: 20 rows, 655360, become 651265.
    ox = std::max<int64_t>(ox - 4095, 0);
    oy = std::max<int64_t>(oy - 4095, 0);
    st = tav_qjx_ImageSizeReducer_init(&c->thumbnailReducer, c->format, in.width, 0);
    c->thumbnailReducer.srcWidth = in.width;
    c->thumbnailReducer.srcHeight = in.height;
    if (st == 0)
      st = tav_qjx_ImageSizeReducer_reduce2(&c->thumbnailReducer, &c->thumbnailImage, &in, rect, s, s, int32_t(ox),
                                            int32_t(oy), 0);
  } else {
    st = tav_qjx_ImageSizeExpander_init(&c->thumbnailExpander, c->format, 0, 0);
    c->thumbnailExpander.srcWidth = in.width;
    c->thumbnailExpander.srcHeight = in.height;
    if (st == 0)
      st = tav_qjx_ImageSizeExpander_expand2(&c->thumbnailExpander, &c->thumbnailImage, &in, rect, s, s, ox, oy, 0);
  }
  return st;
}

bool thumbnailOnly(const JpegEngineContext *c) { return c->mode == static_cast<uint32_t>(Mode::kThumbnailOnly); }

// The thumbnail prepared and its header written: SOI, the open EXIF segment
// and the thumbnail's own SOI and tables (no leading SOI in the
// thumbnail-only mode, which writes no EXIF).
tav_qjx_Status beginThumbnail(JpegEngineContext *c) {
  tav_qjx_Status st = prepareThumbnail(c);
  // Passes 0 application segments; those are counted and written with the main picture.
  if (st == 0)
    st = beginEncoder(c, c->format, c->thumbnailImage.width, c->thumbnailImage.height, c->thumbnailQuality, 0);
  if (st != 0) return st;
  st = thumbnailOnly(c) ? tav_qjx_JpegEnc_headerWithThumb2(&c->encoder, c->output.current, outputMapOf(c))
                        : tav_qjx_JpegEnc_headerWithThumb(&c->encoder, c->output.current, outputMapOf(c));
  if (st != 0) return st;
  setGrid(c, &c->thumbnailImage, true);
  return TAV_QJX_OK;
}

// ---- size prediction and quality search ----

// Header bytes h and bytes w after sampled MCUs of image, for the encoder as
// begun: the prediction h + (w - h) x n / k.
tav_qjx_Status sampledSize(JpegEngineContext *c, tav_qjx_OStream *out, const tav_qjx_Image *image, bool thumb,
                           int64_t *size) {
  tav_qjx_JpegEnc *enc = &c->encoder;
  tav_qjx_Status st = 0;
  // The position is restored at the end, so the thumbnail and the main prediction can use the same
  // small block one after the other.
  const uint32_t before = out->tell(out->self);
  if (thumb) {
    st |= tav_qjx_JpegEnc_headerWithThumb(enc, out, nullptr);
  } else {
    enc->writeAppSegments = 0;  // fetched and counted only
    st |= tav_qjx_JpegEnc_header(enc, out, nullptr);
    enc->writeAppSegments = 1;
  }
  const int64_t h = tav_qjx_JpegEnc_getWriteSize(enc);
  const int32_t columns = (image->width - 1) / c->encodeParam.mcuWidth + 1;
  const int32_t rows = (image->height - 1) / c->encodeParam.mcuHeight + 1;
  const int32_t k = sampleMcus(columns, rows, [&](int32_t col, int32_t row) {
    return tav_qjx_JpegEnc_writeMCU(enc, image, col * c->encodeParam.mcuWidth, row * c->encodeParam.mcuHeight);
  });
  if (k < 0) st |= TAV_QJX_E_DATA;
  tav_qjx_JpegEnc_end(enc);
  // Read after the encoder has ended, as encodeStep does for the real size. With h 600, w 1100 and
  // 50 of 1000 MCUs sampled, the prediction is 600 + 500 x 1000 / 50 = 10600. If no MCU was
  // sampled, only the header counts.
  const int64_t w = tav_qjx_JpegEnc_getWriteSize(enc);
  *size = k > 0 ? h + (w - h) * (int64_t(columns) * rows) / k : h;
  out->seek(out->self, before);
  return st;
}

// The predicted output size for the current parameters; leaves the encoder
// begun again for them.
tav_qjx_Status expectedSize(JpegEngineContext *c, int32_t *result) {
  const tav_qjx_Image &in = c->inputImage;
  if (in.width < 1 || in.height < 1) return TAV_QJX_E_ARG;
  void *block = std::malloc(kEstimateBlock);
  if (block == nullptr) return TAV_QJX_E_NOMEM;
  tav_qjx_OStreamMemory mem;
  tav_qjx_construct_OStreamMemory(&mem, &c->env);
  tav_qjx_Status st = tav_qjx_OStreamMemory_setMemory(&mem, block, static_cast<uint8_t *>(block) + kEstimateBlock);
  if (st == 0) st = tav_qjx_OStreamMemory_open(&mem, kMemoryName);
  int64_t total = 0, part = 0;
  // Any thumbnail state but 0 means the output carries a thumbnail, so its predicted bytes join
  // the total.
  if (st == 0 && c->thumbnailState != 0) {
    tav_qjx_Status ts = prepareThumbnail(c);
    if (ts == 0)
      ts = beginEncoder(c, c->format, c->thumbnailImage.width, c->thumbnailImage.height, c->thumbnailQuality, 0);
    if (ts == 0) ts = sampledSize(c, &mem.head, &c->thumbnailImage, true, &part);
    // Released on success and failure alike; the real thumbnail pass prepares its own again.
    releaseThumbnail(c);
    total += part;
    st |= ts;
  }
  if (st == 0) {
    st = beginEncoder(c, c->format, in.width, in.height, c->encodeParam.quality, c->appSegmentCount);
    if (st == 0) {
      // Matches beginMain, so the prediction does not count a second SOI when a thumbnail comes
      // first.
      if (c->thumbnailState != 0) c->encoder.headerBegun = 1;
      st = sampledSize(c, &mem.head, &in, false, &part);
      // sampledSize held the application segments back from the stream, so their bytes are added
      // here.
      total += part + c->encoder.appSegmentBytes;
    }
  }
  tav_qjx_OStreamMemory_close(&mem);
  tav_qjx_destruct_OStreamMemory(&mem);
  std::free(block);
  // Runs even after an error, because the sampling used up the encoder that the caller had begun.
  st |= beginEncoder(c, c->format, in.width, in.height, c->encodeParam.quality, c->appSegmentCount);
  *result = saturate32(total);
  return st;
}

// Sets the encode quality from the predictions at 40, 170, 220 and 252.
tav_qjx_Status searchQuality(JpegEngineContext *c) {
  int32_t s[4];
  const int32_t qs[4] = {40, 170, 220, 252};
  tav_qjx_Status st = 0;
  for (int i = 0; i < 4; ++i) {
    // expectedSize reads the quality from encodeParam, so each trial value has to be stored there.
    // The user's quality is lost; the result of the search replaces it.
    c->encodeParam.quality = qs[i];
    st |= expectedSize(c, &s[i]);
  }
  // The encoder is still begun for quality 252 at this point, so every caller has to begin it
  // again before writing.
  c->encodeParam.quality = buildSizeTable(c->sizeTable, s[0], s[1], s[2], s[3], c->encodeParam.targetSize);
  c->retryFactor = kSearchFactor;
  return st;
}

// A range that is exactly full already counts as overflow: 65536 bytes of memory accept at most
// 65535 of output. File output is not limited here.
bool memoryOverflow(const JpegEngineContext *c, int64_t size) {
  return c->outputKind == TAV_QJX_IO_MEMORY && size >= c->outputData.size;
}

// Every encode ends here, good or bad: progress goes to kDone even on an error, and the status
// passes through unchanged.
tav_qjx_Status finish(JpegEngineContext *c, tav_qjx_Status st) {
  c->progress = kDone;
  enter(c, State::kEncodeFinished);
  return st;
}

// ---- thumbnail steps ----

// 1 while thumbnail MCUs remain, 0 once the thumbnail is written, else error.
tav_qjx_Status thumbnailSteps(JpegEngineContext *c) {
  tav_qjx_Status st;
  // First call only. The search runs before the thumbnail because beginMain does not search once a
  // thumbnail has been written; the quality found here is what it uses.
  if (c->progress == 0) {
    if (c->encodeParam.targetSize > 0 && !thumbnailOnly(c)) {
      st = searchQuality(c);
      if (st != 0) return st;
    }
    st = beginThumbnail(c);
    if (st != 0) return st;
    enter(c, State::kEncoding);
    c->progress = 1;
  }
  st = writeMcus(c, &c->thumbnailImage);
  if (st == 1) return 1;
  // The encoder must end before its size is read, and the size decides below whether the thumbnail
  // is kept.
  tav_qjx_JpegEnc_end(&c->encoder);
  c->thumbnailBytes = int32_t(tav_qjx_JpegEnc_getWriteSize(&c->encoder));
  releaseThumbnail(c);
  if (st != 0) return st;
  // Below quality 2 there is nothing left to lower, so a thumbnail that is still too large ends
  // the encode with a data error.
  if (c->thumbnailQuality < 2 || c->thumbnailBytes < kThumbnailLimit) {
    c->thumbnailState = 2;
    return c->thumbnailBytes >= kThumbnailLimit ? TAV_QJX_E_DATA : TAV_QJX_OK;
  }
  // Too large for the EXIF segment: the whole output again, smaller.
  c->thumbnailQuality = std::max(c->thumbnailQuality - kThumbnailQualityStep, 1);
  st = reopenOutput(c);
  // The thumbnail is part of the predicted total, so a smaller one leaves more bytes for the main
  // picture and the quality is searched anew.
  if (st == 0 && c->encodeParam.targetSize > 0 && !thumbnailOnly(c)) st = searchQuality(c);
  if (st == 0) st = beginThumbnail(c);
  if (st != 0) return st;
  return 1;
}

// Main set-up after the thumbnail or on the first call: header, grid.
tav_qjx_Status beginMain(JpegEngineContext *c) {
  const tav_qjx_Image &in = c->inputImage;
  tav_qjx_Status st = 0;
  const bool afterThumbnail = c->thumbnailState == 2;
  if (afterThumbnail) {
    // Must be read before beginEncoder reuses the same encoder for the main picture; encodeStep
    // adds it to the main size.
    c->thumbnailBytes = int32_t(tav_qjx_JpegEnc_getWriteSize(&c->encoder));
    st = beginEncoder(c, c->format, in.width, in.height, c->encodeParam.quality, c->appSegmentCount);
    c->encoder.headerBegun = 1;  // no second SOI, no second EXIF segment
  } else if (c->encodeParam.targetSize > 0) {
    st = searchQuality(c);
    st |= beginEncoder(c, c->format, in.width, in.height, c->encodeParam.quality, c->appSegmentCount);
    c->retryFactor = kSearchFactor;
  }
  if (st != 0) return st;
  st = tav_qjx_JpegEnc_header(&c->encoder, c->output.current, outputMapOf(c));
  if (st != 0) return st;
  if (afterThumbnail) {
    // The thumbnail's length is known only now, after its EXIF segment was opened, so the size is
    // updated through the output stream.
    st = tav_qjx_Exif_updateSize(c->ifdSet, c->output.current, uint32_t(c->thumbnailBytes - 4), c->tiffByteOrder);
    if (st != 0) return st;
  }
  setGrid(c, &in, c->encodeParam.targetSize > 0);
  // After a thumbnail, state and progress are already running and must not restart. State 3 keeps
  // encodeStep from coming back here and tells retry that the thumbnail has to be written again.
  if (afterThumbnail) {
    c->thumbnailState = 3;
  } else {
    enter(c, State::kEncoding);
    c->progress = 1;
  }
  return TAV_QJX_OK;
}

// Lowers the quality along the table and starts the output over.
tav_qjx_Status retry(JpegEngineContext *c, int64_t size) {
  // p is a reference, so p.quality further down is already the lowered value.
  const JpegEngineEncodeParam &p = c->encodeParam;
  c->encodeParam.quality = retryQuality(c->sizeTable, p.targetSize, c->retryFactor, p.quality, size);
  tav_qjx_Status st = reopenOutput(c);
  if (st != 0) return st;
  if (c->thumbnailState == 3) {
    // The output was rewound, so the thumbnail goes first again; the next steps pass through
    // thumbnailSteps and beginMain, which takes the new quality.
    c->thumbnailState = 1;
    st = beginThumbnail(c);
  } else {
    st = beginEncoder(c, c->format, c->inputImage.width, c->inputImage.height, p.quality, c->appSegmentCount);
    if (st == 0) st = tav_qjx_JpegEnc_header(&c->encoder, c->output.current, outputMapOf(c));
    c->steps.mcuColumn = c->steps.mcuRow = 0;
  }
  // Aims lower each time: for a target of 100000 the first retry accepts a predicted 98438, the
  // second 93359.
  c->retryFactor -= kRetryStep;
  c->progressStep /= 2;
  return st;
}

}  // namespace

namespace tav_qjx_engine {

tav_qjx_Status writeMap(JpegEngineContext *c) {
  if (c->outputMapKind == TAV_QJX_IO_NONE) return 0;
  return tav_qjx_JpegMap_write(&c->outputMap, c->outputMapStream.current);
}

tav_qjx_JpegMap *outputMapOf(JpegEngineContext *c) {
  return c->outputMapKind != TAV_QJX_IO_NONE ? &c->outputMap : nullptr;
}

tav_qjx_Status openOutputStreams(JpegEngineContext *c) {
  tav_qjx_Status st = openStream(c, &c->output, c->outputKind, c->outputName, c->outputData);
  // outputMapKind is what the other functions test, so a mode without a map sets it to none
  // whatever the caller asked for.
  if (!hasTrait(c->mode, kOutputMap)) {
    c->outputMapKind = TAV_QJX_IO_NONE;
  } else if (c->outputMapKind != TAV_QJX_IO_NONE) {
    const tav_qjx_Status ms =
        openStream(c, &c->outputMapStream, c->outputMapKind, c->outputMapName, c->outputMapData);
    // If either stream failed, the map is switched off, so outputMapOf and writeMap leave it
    // alone.
    if (ms != 0 || st != 0) c->outputMapKind = TAV_QJX_IO_NONE;
    st |= ms;
  }
  return st;
}

tav_qjx_Status openOutput(JpegEngineContext *c, uint32_t format, int32_t width, int32_t height) {
  // The | runs both calls whatever they return, so the encoder is begun even if a stream fails,
  // and the two statuses are merged.
  return openOutputStreams(c) | beginEncoder(c, format, width, height, c->encodeParam.quality, c->appSegmentCount);
}

// Restarts the streams only; the caller must begin the encoder again and rewrite the header.
tav_qjx_Status reopenOutput(JpegEngineContext *c) {
  tav_qjx_Status st = rewindStream(&c->output, c->outputName);
  if (c->outputMapKind != TAV_QJX_IO_NONE) st |= rewindStream(&c->outputMapStream, c->outputMapName);
  return st;
}

int32_t buildSizeTable(int32_t table[256], int32_t s40, int32_t s170, int32_t s220, int32_t s252, int32_t target) {
  // table[q - 1] holds the predicted size at quality q. Low qualities follow the straight line
  // through the predictions at 40 and 170; with 10000 and 36000 it rises by 200 per quality and
  // gives 22000 at 100.
  auto line = [&](int64_t q) { return divRound((int64_t(s170) - s40) * (q - 40), 130) + s40; };
  // The high side is a hyperbola through the predictions at 220 and 252. With 100000 and 200000, a
  // is 32, so hyper(220) is 200000 x 32 / 64 = 100000 and hyper(236) is 133333.
  const int64_t a = divRound(32 * int64_t(s220), int64_t(s252) - s220);
  auto hyper = [&](int64_t q) { return divRound(int64_t(s252) * a, a + 252 - q); };
  int32_t b = 1;
  // Walks down from the top until the hyperbola drops below the line; b is that seam. If they
  // never cross, b stays 1 and the whole table is hyperbola.
  for (int32_t q = 256; q >= 1; --q) {
    table[q - 1] = saturate32(hyper(q));
    if (hyper(q) < line(q)) {
      b = q;
      break;
    }
  }
  for (int32_t q = 1; q < b; ++q) table[q - 1] = saturate32(line(q));
  table[254] = table[253];
  table[255] = table[254];
  // The seam: a cubic Bezier curve through two points of each side.
  auto clampQ = [](int32_t p) { return std::clamp(p, 1, 256); };
  const int32_t px[4] = {clampQ(b - 10), clampQ(b + 5), clampQ(b + 10), clampQ(b + 15)};
  const int64_t py[4] = {line(px[0]), line(px[1]), hyper(px[2]), hyper(px[3])};
  // Evaluates the curve at 65 points by repeated interpolation, with x in 1/256 of a quality. x
  // moves at most about 45/64 of a quality per point, so no entry between the ends is skipped.
  for (int64_t t = 0; t <= 64; ++t) {
    int64_t x[4], y[4];
    for (int i = 0; i < 4; ++i) x[i] = int64_t(px[i]) * 256, y[i] = py[i];
    for (int n = 3; n > 0; --n)
      for (int i = 0; i < n; ++i) {
        x[i] = x[i] + sr((x[i + 1] - x[i]) * t, 6);
        y[i] = y[i] + sr((y[i + 1] - y[i]) * t, 6);
      }
    const int64_t q = sr(x[0], 8);
    if (q >= 1 && q <= 256) table[q - 1] = saturate32(y[0]);
  }
  int32_t lo = 1, hi = 256;
  // table[mid] is the size at quality mid + 1, so the result stays below the target: on the line
  // above, target 22000 ends with lo 98, predicted at 21600, although 100 would match exactly. A
  // target above the whole table ends at lo 255 and returns 256.
  while (hi - lo > 1) {
    const int32_t mid = (lo + hi) >> 1;
    if (target <= table[mid])
      hi = mid;
    else
      lo = mid;
  }
  return lo > 254 ? 256 : lo;
}

int32_t retryQuality(const int32_t table[256], int32_t target, int32_t k, int32_t quality, int64_t size) {
  const int64_t t = target < 0x800000 ? sr(int64_t(target) * k, 8) : sr(target, 8) * k;
  int32_t q = std::clamp(quality, 1, 256);
  // Corrects the measured size by the table's differences instead of trusting its absolute values.
  // With 200 per quality, size 23000 at 100, target 22000 and k 252, t is 21656 and seven steps
  // give 21600 at quality 93. As t is below the target, a size above the target always loses at
  // least one quality, so retries come to an end.
  while (q > 1 && size > t) {
    size = size - table[q - 1] + table[q - 2];
    --q;
  }
  return q;
}

tav_qjx_Status encodeStart(JpegEngineContext *c) {
  if (c->inputKind != TAV_QJX_IO_IMAGE || (c->outputKind != TAV_QJX_IO_FILE && c->outputKind != TAV_QJX_IO_MEMORY))
    return TAV_QJX_E_STATE;
  // Sizes first: the thumbnail, the grid and the prediction divide by them,
  // and a frame header holds 16-bit sides.
  const tav_qjx_Image &in = c->inputImage;
  if (in.width < 1 || in.height < 1 || in.width > 65535 || in.height > 65535) return TAV_QJX_E_ARG;
  // Coefficient images are no pixels: the encoder has no input function for them.
  if (c->format == TAV_QJX_INT32) return TAV_QJX_E_UNSUPPORTED;
  if (c->makerNote) {
    const auto fill = c->env.callbacks.getMakerNote;
    // Without the host's supplier the note cannot be had.
    if (fill == nullptr) return TAV_QJX_E_ARG;
    uint8_t *buffer = static_cast<uint8_t *>(std::malloc(kMakerNoteBuffer));
    if (buffer != nullptr) {
      uint32_t offset = 0, size = kMakerNoteBuffer;
      tav_qjx_Exif_getMakerNoteOffset(c->ifdSet, &offset);
      // size carries the buffer's capacity in and the note's length out; offset tells the host
      // where the note will lie.
      fill(c->env.callbacks.hostContext, offset, buffer, &size);
      // A size beyond the buffer would copy bytes that were never the note.
      tav_qjx_Status st = size > uint32_t(kMakerNoteBuffer) ? TAV_QJX_E_ARG : TAV_QJX_OK;
      if (st == 0)
        st = tav_qjx_Exif_setReEntry(c->ifdSet, TAV_QJX_EXIF_IFD_EXIF, TAV_QJX_EXIF_UNDEFINED,
                                     TAV_QJX_EXIF_TAG_MAKER_NOTE, buffer, size);
      std::free(buffer);
      if (st != 0) return st;
    }
  }
  const tav_qjx_Status st = openOutput(c, c->format, in.width, in.height);
  enter(c, State::kEncodeStarted);
  return st;
}

tav_qjx_Status encodeStep(JpegEngineContext *c) {
  tav_qjx_Status st;
  // thumbnailState: 0 no thumbnail, 1 being written, 2 written with the main picture still to
  // begin, 3 main picture under way. When the last thumbnail MCU is done, the same step goes on to
  // the main picture.
  if (c->thumbnailState == 1) {
    st = thumbnailSteps(c);
    if (st == 1) return 1;
    if (st != 0) return finish(c, st);
  }
  if (c->progress == 0 || c->thumbnailState == 2) {
    st = beginMain(c);
    if (st != 0) return finish(c, st);
  }
  st = writeMcus(c, &c->inputImage);
  if (st == 1) return 1;
  if (st != 0) return finish(c, st);
  // Written after each full pass, before the size is judged; a retry rewinds the map stream
  // together with the output.
  st = writeMap(c);
  tav_qjx_JpegEnc_end(&c->encoder);
  const int64_t size = int64_t(tav_qjx_JpegEnc_getWriteSize(&c->encoder)) + c->thumbnailBytes;
  const int32_t target = c->encodeParam.targetSize;
  // At quality 1 no retry is possible, so the size test below turns the result into a data error.
  if (st == 0 && target > 0 && c->encodeParam.quality >= 2 && size > target) {
    st = retry(c, size);
    if (st != 0) return finish(c, st);
    return 1;
  }
  if ((target > 0 && size > target) || memoryOverflow(c, size)) st |= TAV_QJX_E_DATA;
  return finish(c, st);
}

tav_qjx_Status thumbnailOnlyStep(JpegEngineContext *c) {
  // First step only: the mode always makes a thumbnail, in the default 160 x 120 box.
  if (c->progress == 0) {
    c->thumbnailState = 1;
    c->thumbnailWidth = c->thumbnailHeight = 0;
  }
  tav_qjx_Status st = thumbnailSteps(c);
  if (st == 1) return 1;
  if (st != 0) return finish(c, st);
  st = writeMap(c);
  const int64_t size = c->thumbnailBytes;
  // The target is only checked here; this mode neither searches for a quality nor retries to reach
  // it.
  const int32_t target = c->encodeParam.targetSize;
  if ((target > 0 && size > target) || memoryOverflow(c, size)) st |= TAV_QJX_E_DATA;
  return finish(c, st);
}

}  // namespace tav_qjx_engine

extern "C" {

tav_qjx_Status tavrel_JpegEngine_getExpectedOutputSize(tavrel_JpegEngineHandle *handle, int32_t *size) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr || size == nullptr) return TAV_QJX_E_ARG;
  // The prediction runs the encoder; in the middle of a write it would
  // throw away the stream being written.
  if (!admits(c, Call::kGetExpectedOutputSize)) return TAV_QJX_E_STATE;
  return expectedSize(c, size);
}

}  // extern "C"

namespace tav_qjx_engine {

// Needed when an encode is dropped between beginThumbnail and the last thumbnail MCU, while the
// resizers and the thumbnail image are still held.
void releaseWriting(JpegEngineContext *c) { releaseThumbnail(c); }

}  // namespace tav_qjx_engine
