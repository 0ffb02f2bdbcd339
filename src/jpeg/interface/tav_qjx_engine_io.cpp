// Inputs, outputs, maps, parameters and size queries of the engine context.
// These calls only record values; start opens the streams.
#include <cstring>
#include <type_traits>

#include "jpeg/interface/tav_qjx_engine_internal.h"

using namespace tav_qjx_engine;

namespace {

// Records where an engine context reads and writes and with which settings, and answers size
// questions about it. A setter turns the handle into a context, checks its arguments, asks admits
// whether the present state allows the call, and then stores. Files, memory ranges and images go
// through shared helpers, and the input, the output and the two maps have one kind field apiece,
// so the last accepted call decides which source or target counts. The getters for parameters,
// division number and budget skip the state check; the size queries do not.
enum class Dir { In, Out };

// The name must be exactly `length` bytes before its terminator and leave
// room for the terminator in the 512-byte field. Only length + 1 bytes of
// the caller's text are ever looked at.
tav_qjx_Status checkName(const char *name, int32_t length) {
  // The length is tested first, so a name that is too long gives the FAIL status even when the
  // pointer is null. With the 512-byte field, 511 is the longest length that passes. The bound
  // also keeps length + 1 below from overflowing.
  if (length >= static_cast<int32_t>(TAV_QJX_ENGINE_NAME_SIZE)) return TAV_QJX_E_FAIL;
  if (name == nullptr || length < 0) return TAV_QJX_E_ARG;
  // Scanning one byte past the length tells a longer text from an exact one. For "a.jpg" a length
  // of 5 scans 6 bytes and finds 5, which passes; a length of 4 scans 5 bytes, finds 5 and is
  // refused.
  if (strnlen(name, static_cast<size_t>(length) + 1) != static_cast<size_t>(length)) return TAV_QJX_E_ARG;
  return TAV_QJX_OK;
}

// Host files are reached only through the callbacks: without them a file
// stream could neither be read nor written.
bool hasFileCallbacks(const JpegEngineContext *c, Dir dir) {
  const JpegEngineCallbacks &cb = c->env.callbacks;
  // These five are needed in both directions; only the read or write callback depends on the
  // direction asked for.
  if (cb.create == nullptr || cb.destroy == nullptr || cb.open == nullptr || cb.close == nullptr ||
      cb.seek == nullptr)
    return false;
  return dir == Dir::In ? cb.read != nullptr : cb.write != nullptr;
}

// Copies the name into the context, so the caller's text is not needed after the call. The name
// must have passed checkName first, since the copy relies on its length limit. A refusal leaves
// both the old name and the old kind in place.
tav_qjx_Status setName(JpegEngineContext *c, char *field, uint32_t *kind, const char *name, int32_t length,
                       Call call, Dir dir) {
  if (!admits(c, call)) return TAV_QJX_E_STATE;
  if (!hasFileCallbacks(c, dir)) return TAV_QJX_E_STATE;
  std::memcpy(field, name, static_cast<size_t>(length));
  // The copy above takes no terminator along, so it is added here; a length of at most 511 keeps
  // this index inside the field.
  field[length] = '\0';
  *kind = TAV_QJX_IO_FILE;
  return TAV_QJX_OK;
}

// Keeps only the address and the size, not the bytes. The caller's memory must therefore stay
// valid for as long as the context may use it.
tav_qjx_Status setRange(JpegEngineContext *c, tav_qjx_EngineRange *range, uint32_t *kind, const void *data,
                        int32_t size, Call call) {
  if (data == nullptr || size < 1) return TAV_QJX_E_ARG;
  if (!admits(c, call)) return TAV_QJX_E_STATE;
  // One range type serves inputs and outputs, so the const of an input buffer is cast away to
  // store it.
  range->pointer = const_cast<void *>(data);
  range->size = size;
  *kind = TAV_QJX_IO_MEMORY;
  return TAV_QJX_OK;
}

// Shared by the plain and the extended image calls. The image is set up with the format the
// context holds at the time of this call.
template <typename Raw>
tav_qjx_Status setImage(JpegEngineContext *c, tav_qjx_Image *image, uint32_t *kind, const Raw *raw,
                        Call call) {
  // The image lies over the caller's memory: without it there is nothing to use.
  if (raw == nullptr || raw->plane0 == nullptr) return TAV_QJX_E_ARG;
  if (!admits(c, call)) return TAV_QJX_E_STATE;
  tav_qjx_Status st;
  // Decided at compile time, because each init function takes its own raw type and the other
  // branch would not compile for it.
  if constexpr (std::is_same_v<Raw, RawImageEx>)
    st = tav_qjx_IF_initImageEx(image, raw, c->format);
  else
    st = tav_qjx_IF_initImage(image, raw, c->format);
  // The kind changes only after a successful init; otherwise the status goes to the caller and the
  // earlier kind stays.
  if (st == 0) *kind = TAV_QJX_IO_IMAGE;
  return st;
}

// Takes the stream's present position as the number of bytes written. Without a current stream the
// size is 0 and the call still succeeds.
tav_qjx_Status streamPosition(const tav_qjx_EngineOutput &out, int32_t *size) {
  *size = out.current != nullptr ? static_cast<int32_t>(out.current->tell(out.current->self)) : 0;
  return TAV_QJX_OK;
}

}  // namespace

extern "C" {

tav_qjx_Status tavrel_JpegEngine_setInputImage(tavrel_JpegEngineHandle *handle, const RawImage *image) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr) return TAV_QJX_E_ARG;
  return setImage(c, &c->inputImage, &c->inputKind, image, Call::kSetInputImage);
}

// Fills the same image field under the same state rule as the plain call, so the later of the two
// replaces the earlier.
tav_qjx_Status tavrel_JpegEngine_setInputImageEx(tavrel_JpegEngineHandle *handle, const RawImageEx *image) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr) return TAV_QJX_E_ARG;
  return setImage(c, &c->inputImage, &c->inputKind, image, Call::kSetInputImage);
}

tav_qjx_Status tavrel_JpegEngine_setOutputImage(tavrel_JpegEngineHandle *handle, const RawImage *image) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr) return TAV_QJX_E_ARG;
  return setImage(c, &c->outputImage, &c->outputKind, image, Call::kSetOutputImage);
}

tav_qjx_Status tavrel_JpegEngine_setOutputImageEx(tavrel_JpegEngineHandle *handle, const RawImageEx *image) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr) return TAV_QJX_E_ARG;
  return setImage(c, &c->outputImage, &c->outputKind, image, Call::kSetOutputImage);
}

tav_qjx_Status tavrel_JpegEngine_setInputFile(tavrel_JpegEngineHandle *handle, const char *name, int32_t length) {
  JpegEngineContext *c = contextOf(handle);
  const tav_qjx_Status st = checkName(name, length);
  // An overlong name is reported ahead of a null handle; every other name error is merged into the
  // argument status below.
  if (st == TAV_QJX_E_FAIL) return st;
  if (c == nullptr || st != 0) return TAV_QJX_E_ARG;
  return setName(c, c->inputName, &c->inputKind, name, length, Call::kSetInputFile, Dir::In);
}

tav_qjx_Status tavrel_JpegEngine_setOutputFile(tavrel_JpegEngineHandle *handle, const char *name, int32_t length) {
  JpegEngineContext *c = contextOf(handle);
  const tav_qjx_Status st = checkName(name, length);
  if (st == TAV_QJX_E_FAIL) return st;
  if (c == nullptr || st != 0) return TAV_QJX_E_ARG;
  return setName(c, c->outputName, &c->outputKind, name, length, Call::kSetOutputFile, Dir::Out);
}

tav_qjx_Status tavrel_JpegEngine_setInputMapFile(tavrel_JpegEngineHandle *handle, const char *name,
                                                 int32_t length) {
  JpegEngineContext *c = contextOf(handle);
  // Unlike the input and output file calls, this one refuses an empty name, and a null handle is
  // reported before an overlong name.
  if (c == nullptr || name == nullptr || length < 1) return TAV_QJX_E_ARG;
  const tav_qjx_Status st = checkName(name, length);
  if (st != 0) return st;
  return setName(c, c->inputMapName, &c->inputMapKind, name, length, Call::kSetInputMap, Dir::In);
}

tav_qjx_Status tavrel_JpegEngine_setOutputMapFile(tavrel_JpegEngineHandle *handle, const char *name,
                                                  int32_t length) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr || name == nullptr || length < 1) return TAV_QJX_E_ARG;
  const tav_qjx_Status st = checkName(name, length);
  if (st != 0) return st;
  return setName(c, c->outputMapName, &c->outputMapKind, name, length, Call::kSetOutputMap, Dir::Out);
}

// Asks admits the same question as setInputFile, so a memory input is allowed in exactly the
// states where a file input is.
tav_qjx_Status tavrel_JpegEngine_setInputData(tavrel_JpegEngineHandle *handle, const void *data, int32_t size) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr) return TAV_QJX_E_ARG;
  return setRange(c, &c->inputData, &c->inputKind, data, size, Call::kSetInputFile);
}

// The engine's output goes to the caller's buffer, and size is the room it offers. The state rule
// is that of setOutputFile.
tav_qjx_Status tavrel_JpegEngine_setOutputData(tavrel_JpegEngineHandle *handle, void *data, int32_t size) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr) return TAV_QJX_E_ARG;
  return setRange(c, &c->outputData, &c->outputKind, data, size, Call::kSetOutputFile);
}

tav_qjx_Status tavrel_JpegEngine_setInputMapData(tavrel_JpegEngineHandle *handle, const void *data, int32_t size) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr) return TAV_QJX_E_ARG;
  return setRange(c, &c->inputMapData, &c->inputMapKind, data, size, Call::kSetInputMap);
}

tav_qjx_Status tavrel_JpegEngine_setOutputMapData(tavrel_JpegEngineHandle *handle, void *data, int32_t size) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr) return TAV_QJX_E_ARG;
  return setRange(c, &c->outputMapData, &c->outputMapKind, data, size, Call::kSetOutputMap);
}

// Fields are taken one by one: a value out of range is skipped without an error and the field
// keeps what it had. A caller can thus pass -1 for whatever should stay unchanged.
tav_qjx_Status tavrel_JpegEngine_setDecodeParam(tavrel_JpegEngineHandle *handle, const JpegEngineDecodeParam *p) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr || p == nullptr) return TAV_QJX_E_ARG;
  if (!admits(c, Call::kSetDecodeParam)) return TAV_QJX_E_STATE;
  JpegEngineDecodeParam &d = c->decodeParam;
  // Accepts 0 to hi inclusive. A rotation of 3 is stored, while 4 or -1 leaves the former
  // rotation.
  auto take = [](int32_t v, int32_t hi, int32_t *field) {
    if (v >= 0 && v <= hi) *field = v;
  };
  take(p->scaling, 2, &d.scaling);
  take(p->rotation, 3, &d.rotation);
  take(p->expansion, 1, &d.expansion);
  take(p->dither, 255, &d.dither);
  take(p->sharpness, 255, &d.sharpness);
  take(p->tone, 255, &d.tone);
  return TAV_QJX_OK;
}

tav_qjx_Status tavrel_JpegEngine_getDecodeParam(tavrel_JpegEngineHandle *handle, JpegEngineDecodeParam *p) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr || p == nullptr) return TAV_QJX_E_ARG;
  *p = c->decodeParam;
  return TAV_QJX_OK;
}

// Treats bad values in two ways: block size and component count keep their old value, while
// quality and target size are clamped to the nearest allowed one. The call returns OK in both
// cases, so getEncodeParam is the way to see what was stored.
tav_qjx_Status tavrel_JpegEngine_setEncodeParam(tavrel_JpegEngineHandle *handle, const JpegEngineEncodeParam *p) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr || p == nullptr) return TAV_QJX_E_ARG;
  if (!admits(c, Call::kSetEncodeParam)) return TAV_QJX_E_STATE;
  JpegEngineEncodeParam &e = c->encodeParam;
  if (p->mcuWidth == 8 || p->mcuWidth == 16) e.mcuWidth = p->mcuWidth;
  if (p->mcuHeight == 8 || p->mcuHeight == 16) e.mcuHeight = p->mcuHeight;
  if (p->components == 1 || p->components == 3) e.components = p->components;
  // Quality runs from 1 to 256, so 0 becomes 1 and 300 becomes 256.
  e.quality = p->quality < 1 ? 1 : (p->quality > 256 ? 256 : p->quality);
  e.targetSize = p->targetSize < 0 ? 0 : p->targetSize;
  return TAV_QJX_OK;
}

tav_qjx_Status tavrel_JpegEngine_getEncodeParam(tavrel_JpegEngineHandle *handle, JpegEngineEncodeParam *p) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr || p == nullptr) return TAV_QJX_E_ARG;
  *p = c->encodeParam;
  return TAV_QJX_OK;
}

// The four numbers are left, top, right and bottom, with right and bottom exclusive. A null
// pointer or four zeros clears the rectangle. The far edges are not compared with the frame here;
// getFitSize clips them.
tav_qjx_Status tavrel_JpegEngine_setTargetRect(tavrel_JpegEngineHandle *handle, const int32_t *rect) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr) return TAV_QJX_E_ARG;
  const bool none = rect == nullptr || (rect[0] == 0 && rect[1] == 0 && rect[2] == 0 && rect[3] == 0);
  // An empty or inverted rectangle has no size to scale to; one that begins
  // before the frame cannot lie inside it.
  if (!none && (rect[0] < 0 || rect[1] < 0 || rect[0] >= rect[2] || rect[1] >= rect[3])) return TAV_QJX_E_ARG;
  if (!admits(c, Call::kSetTargetRect)) return TAV_QJX_E_STATE;
  c->targetRect = none ? tav_qjx_Rect{0, 0, 0, 0} : tav_qjx_Rect{rect[0], rect[1], rect[2], rect[3]};
  return TAV_QJX_OK;
}

tav_qjx_Status tavrel_JpegEngine_setDivisionNum(tavrel_JpegEngineHandle *handle, int32_t n) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr) return TAV_QJX_E_ARG;
  if (!admits(c, Call::kSetDivisionNum)) return TAV_QJX_E_STATE;
  // The clamp keeps the divisor on the next line between 1 and 32768, so it can neither be zero
  // nor overflow.
  c->divisionNumber = n < 0 ? 0 : (n > 32767 ? 32767 : n);
  // n divisions make n + 1 parts: 3 gives a quarter of the full progress per step. The division
  // rounds down, so the steps together may come to slightly less than the full value.
  c->progressStep = static_cast<int32_t>(TAV_QJX_ENGINE_PROGRESS_DONE) / (c->divisionNumber + 1);
  return TAV_QJX_OK;
}

tav_qjx_Status tavrel_JpegEngine_getDivisionNum(tavrel_JpegEngineHandle *handle, int32_t *n) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr || n == nullptr) return TAV_QJX_E_ARG;
  *n = c->divisionNumber;
  return TAV_QJX_OK;
}

// The budget is the limit that withinBudget compares buffer sizes with; it must be at least 1
// byte.
tav_qjx_Status tavrel_JpegEngine_setMemoryBudget(tavrel_JpegEngineHandle *handle, int64_t bytes) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr || bytes < 1) return TAV_QJX_E_ARG;
  if (!admits(c, Call::kSetMemoryBudget)) return TAV_QJX_E_STATE;
  c->memoryBudget = bytes;
  return TAV_QJX_OK;
}

tav_qjx_Status tavrel_JpegEngine_getMemoryBudget(tavrel_JpegEngineHandle *handle, int64_t *bytes) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr || bytes == nullptr) return TAV_QJX_E_ARG;
  *bytes = c->memoryBudget;
  return TAV_QJX_OK;
}

tav_qjx_Status tavrel_JpegEngine_setReencodeOutputSize(tavrel_JpegEngineHandle *handle, int32_t width,
                                                       int32_t height) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr || width < 1 || height < 1) return TAV_QJX_E_ARG;
  if (!admits(c, Call::kSetReencodeOutputSize)) return TAV_QJX_E_STATE;
  c->reencodeWidth = width;
  c->reencodeHeight = height;
  return TAV_QJX_OK;
}

tav_qjx_Status tavrel_JpegEngine_getImageSize(tavrel_JpegEngineHandle *handle, int32_t *width, int32_t *height) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr || width == nullptr || height == nullptr) return TAV_QJX_E_ARG;
  if (!admits(c, Call::kGetImageSize)) return TAV_QJX_E_STATE;
  *width = c->decoder.width;
  *height = c->decoder.height;
  return TAV_QJX_OK;
}

tav_qjx_Status tavrel_JpegEngine_getOutputSize(tavrel_JpegEngineHandle *handle, int32_t *size) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr || size == nullptr) return TAV_QJX_E_ARG;
  if (!admits(c, Call::kGetOutputSize)) return TAV_QJX_E_STATE;
  return streamPosition(c->output, size);
}

tav_qjx_Status tavrel_JpegEngine_getOutputMapSize(tavrel_JpegEngineHandle *handle, int32_t *size) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr || size == nullptr) return TAV_QJX_E_ARG;
  if (!admits(c, Call::kGetOutputMapSize)) return TAV_QJX_E_STATE;
  return streamPosition(c->outputMapStream, size);
}

// Works out, without drawing, how large the frame becomes when scaled into a box of width x
// height, and the offsets that centre it there. A 640x480 frame in a 320x320 box, with an output
// image of that size and no rotation or target rectangle, gives 320x240 at offset 0, 40.
tav_qjx_Status tavrel_JpegEngine_getFitSize(tavrel_JpegEngineHandle *handle, int32_t width, int32_t height,
                                            int32_t *fitWidth, int32_t *fitHeight, int32_t *xOffset,
                                            int32_t *yOffset) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr || fitWidth == nullptr || fitHeight == nullptr || xOffset == nullptr || yOffset == nullptr ||
      width < 1 || height < 1)
    return TAV_QJX_E_ARG;
  if (!admits(c, Call::kGetFitSize)) return TAV_QJX_E_STATE;
  const int64_t W = c->decoder.width, H = c->decoder.height;
  int64_t l = 0, t = 0, r = W, b = H;
  const tav_qjx_Rect &tr = c->targetRect;
  // A cleared rectangle has zero far edges and so selects the whole frame. Otherwise the rectangle
  // is clipped to the frame; one lying wholly outside leaves no positive size and is refused
  // below.
  if (tr.x1 > 0 && tr.y1 > 0) {
    l = tr.x0 > 0 ? tr.x0 : 0;
    t = tr.y0 > 0 ? tr.y0 : 0;
    r = tr.x1 < W ? tr.x1 : W;
    b = tr.y1 < H ? tr.y1 : H;
  }
  const int64_t cw = r - l, ch = b - t;
  if (cw < 1 || ch < 1) return TAV_QJX_E_ARG;  // no part of the frame to fit
  // An odd rotation swaps the axes. The sums below run in the unrotated drawing space, and the
  // result is swapped back at the end.
  const bool turned = (c->decodeParam.rotation & 1) != 0;
  const int64_t along = turned ? height : width, across = turned ? width : height;  // drawing space x, y
  // Scales are in Q15, where 32768 means 1. Fitting 640 into 320 gives 16384 and 480 into 320
  // gives 21845; taking the smaller keeps the proportions and makes both sides fit.
  const int64_t sx = divRound(along * 32768, cw), sy = divRound(across * 32768, ch);
  const int64_t s = sx < sy ? sx : sy;
  // Finds the largest number of halvings, up to 3, that does not go below the wanted scale. For s
  // = 10000, 4096 and 8192 are too small and 16384 is enough, so k ends at 1. An enlargement ends
  // at 0.
  int k = 3;
  while (k > 0 && (32768 >> k) < s) --k;
  // Extents of the output image in the drawing space.
  const int64_t extX = turned ? c->outputImage.height : c->outputImage.width;
  const int64_t extY = turned ? c->outputImage.width : c->outputImage.height;
  auto even = [](int64_t v) { return v & ~int64_t(1); };
  // Puts the middle of the scaled rectangle on the middle of the output image, with the origin
  // rounded down to an even pixel and then turned into Q15. In the 320x320 example the vertical
  // origin is 160 - 120 = 40.
  const int64_t ox = even((extX >> 1) - (mulQ15r(l + r, s) >> 1)) * 32768;
  const int64_t oy = even((extY >> 1) - (mulQ15r(t + b, s) >> 1)) * 32768;
  // Makes the shift in extent round to nearest: at k = 3, a size of 645 becomes (645 + 4) >> 3 =
  // 81. At k = 0 it must be 0, as a shift by -1 is undefined.
  const int64_t half = k > 0 ? (int64_t(1) << (k - 1)) : 0;
  auto extent = [&](int64_t size, int64_t o, int64_t limit) {
    const int64_t span = (s << k) * ((size + half) >> k);
    // The end is first rounded up to see whether it reaches the limit. If it falls short, it is
    // rounded down so that a partly covered last pixel is not counted: an end at 239.5 gives 240
    // for a limit of 240, but 239 for a limit of 320.
    int64_t e = (span + o + 32767) >> 15;
    if (e < limit) e = (span + o) >> 15;
    if (e > limit) e = limit;
    const int64_t fit = e - ((o + 32767) >> 15);
    return fit < 0 ? int64_t(0) : fit;
  };
  int64_t fx = extent(W, ox, extX), fy = extent(H, oy, extY);
  int64_t fw = turned ? fy : fx, fh = turned ? fx : fy;
  // The whole frame was measured, even if a target rectangle set the scale, so the size is capped
  // to the box. Each offset is then half of the space left, rounded up to a whole pixel and down
  // to an even one: 10 spare pixels give 4, and 7 also give 4.
  fw = fw < width ? fw : width;
  fh = fh < height ? fh : height;
  *xOffset = static_cast<int32_t>((((width - fw) * 32768 / 2 + 32767) >> 15) & ~int64_t(1));
  *yOffset = static_cast<int32_t>((((height - fh) * 32768 / 2 + 32767) >> 15) & ~int64_t(1));
  // In 4:2:0 a chroma sample covers 2x2 pixels, so both sides are made even; in 4:2:2 it covers
  // two pixels across, so only the width is. The offsets above come from the size before this
  // rounding.
  const uint32_t f = c->format;
  if (tav_qjx_Image_isYuv420(f) || tav_qjx_Image_isYvu420(f)) {
    fw += fw & 1;
    fh += fh & 1;
  } else if (tav_qjx_Image_isYuv422(f) || tav_qjx_Image_isYvu422(f)) {
    fw += fw & 1;
  }
  *fitWidth = static_cast<int32_t>(fw);
  *fitHeight = static_cast<int32_t>(fh);
  return TAV_QJX_OK;
}

}  // extern "C"
