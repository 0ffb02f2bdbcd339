// The engine context: creation and release, the function mode, the pixel
// format, and start, process and stop with the reset they end in.
#include "jpeg/interface/tav_qjx_engine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "jpeg/base/tav_qjx_format_class.h"
#include "jpeg/interface/tav_qjx_engine_internal.h"
#include "jpeg/interface/tav_qjx_engine_write.h"

using namespace tav_qjx_engine;

namespace {

// Runs the life of an engine context: a mode is chosen, start prepares it, process advances it
// step by step, and stop closes it and resets the context for the next mode. What start, process
// and stop do is taken from one table row per mode, so the exported calls mainly check the state
// and dispatch. Streams live inside the context, with flags telling which are constructed, so the
// closing helpers can run even when nothing was opened. Failures of separate steps are merged with
// OR, which lets cleanup carry on after an error.
const char kVersion[] = "Tavrel Jpeg Engine Ver2.0.1.QRB-ANDROID3 2012/10/05";

// Bytes per pixel that the work-buffer estimate counts; 0 for a format it
// does not know.
uint32_t bytesPerPixel(uint32_t code) {
  const tav_qjx_FormatClass &fc = *tav_qjx_FormatClass_of(code);
  if (fc.family == TAV_QJX_FAMILY_NONE) return 0;
  if (fc.family == TAV_QJX_FAMILY_RGB565) return 3;  // counted as its RGB888 working form
  return fc.planes > 1 ? 2 : fc.bytesPerPixel;       // subsampled planes count as two bytes
}

// Destroys only the streams whose flag is set and clears the flag, so a second call, such as
// finalize after stop, finds nothing left to do. current points into one of these streams and is
// dropped with them.
void destroyInput(tav_qjx_EngineInput *in) {
  if (in->constructedFile) {
    tav_qjx_destruct_IStreamFile(&in->file);  // closes the host file first
    in->constructedFile = 0;
  }
  if (in->constructedMemory) {
    tav_qjx_IStreamMemory_close(&in->memory);
    tav_qjx_destruct_IStreamMemory(&in->memory);
    in->constructedMemory = 0;
  }
  in->current = nullptr;
}

// Mirrors destroyInput, except that the file stream is closed explicitly before its destructor
// runs.
void destroyOutput(tav_qjx_EngineOutput *out) {
  if (out->constructedFile) {
    tav_qjx_OStreamFile_close(&out->file);
    tav_qjx_destruct_OStreamFile(&out->file);
    out->constructedFile = 0;
  }
  if (out->constructedMemory) {
    tav_qjx_OStreamMemory_close(&out->memory);
    tav_qjx_destruct_OStreamMemory(&out->memory);
    out->constructedMemory = 0;
  }
  out->current = nullptr;
}

// Constructs and opens the stream of one input kind.
tav_qjx_Status openOne(JpegEngineContext *c, tav_qjx_EngineInput *in, uint32_t kind, const char *name,
                       const tav_qjx_EngineRange &range) {
  if (kind == TAV_QJX_IO_FILE) {
    tav_qjx_construct_IStreamFile(&in->file, &c->env);
    // The flag is set before the open is tried, so a stream whose open fails is still destroyed by
    // closeInput.
    in->constructedFile = 1;
    in->current = &in->file.head;
    return tav_qjx_IStreamFile_open(&in->file, name);
  }
  // Any kind other than a file is taken as memory here, so callers have to rule out images and
  // none beforehand, as startDecode does.
  tav_qjx_construct_IStreamMemory(&in->memory, &c->env);
  in->constructedMemory = 1;
  in->current = &in->memory.head;
  const uint8_t *p = static_cast<const uint8_t *>(range.pointer);
  // The stream takes the block as a begin and an end pointer, the end being one past the last
  // byte.
  const tav_qjx_Status st = tav_qjx_IStreamMemory_setMemory(&in->memory, p, p + range.size);
  return st != 0 ? st : tav_qjx_IStreamMemory_open(&in->memory, "dummy");
}

void releaseImage(tav_qjx_Image *image) { tav_qjx_Image_init(image, 0, 0, nullptr, TAV_QJX_NONE); }

// ---- what start, process and stop do per mode ----

// Decode and header only: the input is opened and its header read.
tav_qjx_Status startDecode(JpegEngineContext *c) {
  // The input kind may stem from another mode chosen before this one: a
  // decode reads a file or a memory block, never an image.
  if (c->inputKind != TAV_QJX_IO_FILE && c->inputKind != TAV_QJX_IO_MEMORY) return TAV_QJX_E_STATE;
  if (!hasTrait(c->mode, kReadsExif)) c->decoder.exif[0] = nullptr;  // no EXIF is parsed
  const tav_qjx_Status st = openInput(c);
  // The state moves on even when opening failed: the caller gets the status, and whatever
  // openInput constructed stays in the context for closeInput to destroy.
  enter(c, State::kDecodeStarted);
  return st;
}

tav_qjx_Status startEncode(JpegEngineContext *c) {
  // Clearing entry 0 lasts for one run only, because reset points it back at its container.
  if (!hasTrait(c->mode, kWritesExif)) c->encoder.exif[0] = nullptr;  // no EXIF segment
  return encodeStart(c);
}

// Both re-encode modes run without EXIF on either side, so no trait is tested here.
tav_qjx_Status startReencode(JpegEngineContext *c) {
  c->decoder.exif[0] = nullptr;
  c->encoder.exif[0] = nullptr;
  return reencodeStart(c);
}

tav_qjx_Status stopEncode(JpegEngineContext *c) { return closeOutput(c); }

tav_qjx_Status stopReencode(JpegEngineContext *c) {
  // The bitwise OR evaluates both operands, so the output is closed even when closing the input
  // reports an error; a logical OR would skip it. The order of the two calls is not fixed.
  const tav_qjx_Status st = closeInput(c) | closeOutput(c);
  releaseImage(&c->reencodeStrip);
  // The drawer outlives this run and is used by later modes too, so the setting is put back to 0
  // here.
  tav_qjx_JpegDrawer_keepRowStates(&c->drawer, 0);
  return st;
}

// Empties the transform's images at stop rather than holding them until finalize, which repeats
// this for a run that was never stopped.
tav_qjx_Status stopTransform(JpegEngineContext *c) {
  const tav_qjx_Status st = closeInput(c) | closeOutput(c);
  releaseImage(&c->inputImage);
  releaseImage(&c->outputImage);
  for (auto &im : c->coefficients) releaseImage(&im);
  return st;
}

// Each set pairs the state after start with the one while work is under way. Process steps in
// either, so its first call needs no separate path.
constexpr StateSet kDecodeSteps = {State::kDecodeStarted, State::kDecoding};
constexpr StateSet kEncodeSteps = {State::kEncodeStarted, State::kEncoding};
constexpr StateSet kReencodeSteps = {State::kReencodeStarted, State::kReencoding};
constexpr StateSet kTransformSteps = {State::kTransformStarted, State::kTransforming};

// The mode table, in the order of kModes.
constexpr ModeEntry kModeTable[] = {
    {Mode::kDecode, Work::kDecode, 0, startDecode, kDecodeSteps, decodeStep, closeInput},
    {Mode::kEncode, Work::kEncode, 0, startEncode, kEncodeSteps, encodeStep, stopEncode},
    {Mode::kDecodeWithMap, Work::kDecode, kInputMap, startDecode, kDecodeSteps, decodeStep, closeInput},
    {Mode::kEncodeWithMap, Work::kEncode, kOutputMap, startEncode, kEncodeSteps, encodeStep, stopEncode},
    {Mode::kReencode, Work::kReencode, 0, startReencode, kReencodeSteps, reencodeStep, stopReencode},
    {Mode::kReencodeWithMap, Work::kReencode, kInputMap | kOutputMap, startReencode, kReencodeSteps, reencodeStep,
     stopReencode},
    {Mode::kDecodeExif, Work::kDecode, kReadsExif, startDecode, kDecodeSteps, decodeStep, closeInput},
    {Mode::kEncodeExif, Work::kEncode, kWritesExif, startEncode, kEncodeSteps, encodeStep, stopEncode},
    {Mode::kDecodeExifWithMap, Work::kDecode, kReadsExif | kInputMap, startDecode, kDecodeSteps, decodeStep,
     closeInput},
    {Mode::kEncodeExifWithMap, Work::kEncode, kWritesExif | kOutputMap, startEncode, kEncodeSteps, encodeStep,
     stopEncode},
    {Mode::kTransform, Work::kTransform, 0, transformStart, kTransformSteps, transformStep, stopTransform},
    {Mode::kHeaderOnly, Work::kHeader, 0, startDecode, {}, nullptr, closeInput},
    {Mode::kThumbnailOnly, Work::kThumbnail, 0, startEncode, kEncodeSteps, thumbnailOnlyStep, stopEncode},
};
static_assert(sizeof kModeTable / sizeof kModeTable[0] == kModeCount);

// modeEntry indexes the table directly with the position found in kModes, so a misplaced row would
// run another mode's functions. Checking the order at compile time turns that mistake into a build
// error.
constexpr bool tableInOrder() {
  for (int32_t i = 0; i < kModeCount; ++i)
    if (kModeTable[i].mode != kModes[i]) return false;
  return true;
}
static_assert(tableInOrder());

}  // namespace

namespace tav_qjx_engine {

// Gives null for a value that modeIndex does not know. setFunction uses that to refuse a mode, and
// start, process and stop test for it before they dispatch.
const ModeEntry *modeEntry(uint32_t mode) {
  const int32_t i = modeIndex(mode);
  return i < 0 ? nullptr : &kModeTable[i];
}

// Runs at the end of both initialize and stop. It clears what belongs to a single run; the pixel
// format, the decode and encode parameters, the re-encode size and the memory budget are left
// alone and carry over to the next mode.
void reset(JpegEngineContext *c) {
  enter(c, State::kReady);
  c->mode = 0;
  c->inputKind = c->outputKind = c->inputMapKind = c->outputMapKind = TAV_QJX_IO_NONE;
  c->inputData = c->outputData = c->inputMapData = c->outputMapData = tav_qjx_EngineRange{nullptr, 0};
  c->steps = tav_qjx_EngineSteps{};
  c->progress = 0;
  c->divisionNumber = 0;
  c->progressStep = TAV_QJX_ENGINE_PROGRESS_DONE;
  c->targetRect = tav_qjx_Rect{0, 0, 0, 0};
  // Decoder and encoder share the same five containers. Setting the pointers again also undoes the
  // null that a start without EXIF put in entry 0.
  for (uint32_t k = 0; k < 5; ++k) {
    tav_qjx_Exif_init(&c->ifds[k], k, TAV_QJX_EXIF_CAPACITY);
    c->ifdSet[k] = &c->ifds[k];
    c->decoder.exif[k] = &c->ifds[k];
    c->encoder.exif[k] = &c->ifds[k];
  }
  c->tiffByteOrder = 0;
  c->encoder.tiffByteOrder = 0;
  c->makerNote = 0;
  c->thumbnailState = 0;
  c->thumbnailBytes = 0;
  c->thumbnailQuality = TAV_QJX_ENGINE_THUMBNAIL_QUALITY;
  c->appSegmentCount = 0;
  // Tables that a lossless rotation handed to the encoder must not outlive
  // it: a later encode derives its tables from its own quality.
  c->encoder.tablesSupplied = 0;
  c->openStatus = 0;
  c->drawerBegun = 0;
}

// Keeps two statuses: open holds what prevents decoding, namely a failure of the input, the
// decoder setup or the header, while st also gathers map failures. Only open is stored in
// openStatus, so a bad map is reported by start and the picture can still be decoded.
tav_qjx_Status openInput(JpegEngineContext *c) {
  tav_qjx_Status st = openOne(c, &c->input, c->inputKind, c->inputName, c->inputData);
  const bool inputOpen = st == 0;
  // The map serves the map modes only; a map that cannot be had leaves a
  // plain decode, with its failure reported.
  if (!hasTrait(c->mode, kInputMap)) {
    c->inputMapKind = TAV_QJX_IO_NONE;
  } else if (c->inputMapKind != TAV_QJX_IO_NONE) {
    const tav_qjx_Status ms = openOne(c, &c->inputMapStream, c->inputMapKind, c->inputMapName, c->inputMapData);
    // Clearing the kind keeps the map from being read below. The map stream itself stays
    // constructed until closeInput.
    if (ms != 0 || !inputOpen) c->inputMapKind = TAV_QJX_IO_NONE;
    st |= ms;
  }
  // With the input open, st can only hold a map error at this point, and that must not block the
  // decode.
  tav_qjx_Status open = inputOpen ? 0 : st;
  // The decoder is initialised before the map is read, because using the map means setting a mode
  // on it.
  const tav_qjx_Status is = tav_qjx_JpegDec_init(&c->decoder, 16, 16);
  open |= is;
  if (is == 0 && c->inputMapKind != TAV_QJX_IO_NONE) {
    tav_qjx_Status ms = tav_qjx_JpegMap_read(&c->inputMap, c->inputMapStream.current);
    if (ms == 0) ms = tav_qjx_JpegDec_setMode(&c->decoder, TAV_QJX_DEC_MODE_OUTPUT | TAV_QJX_DEC_MODE_USE_MAP,
                                              &c->inputMap, 0);
    if (ms != 0) {
      c->inputMapKind = TAV_QJX_IO_NONE;
      // Setting the mode again with a null map takes the decoder back to plain output, whether
      // reading the map or applying it was what failed.
      tav_qjx_JpegDec_setMode(&c->decoder, TAV_QJX_DEC_MODE_OUTPUT, nullptr, 0);
    }
    st |= ms;
  }
  if (open == 0) {
    // Parsing the header during start lets the caller ask for the picture size before supplying an
    // output image.
    open = tav_qjx_JpegDec_header(&c->decoder, c->input.current);
    if (open == 0) open = tav_qjx_JpegDec_moveToScanHead(&c->decoder);
  }
  c->openStatus = open;
  return st | open;
}

tav_qjx_Status closeInput(JpegEngineContext *c) {
  tav_qjx_Status st = 0;
  // The drawer is ended only if it was begun and the decoder was not writing the output itself.
  // Clearing drawerBegun afterwards keeps a second closeInput from ending it twice.
  if (c->drawerBegun && !c->steps.direct) st |= tav_qjx_JpegDrawer_end(&c->drawer);
  c->drawerBegun = 0;
  // The decoder was handed the input stream and the map, so it is ended before the streams are
  // destroyed.
  st |= tav_qjx_JpegDec_end(&c->decoder);
  destroyInput(&c->input);
  destroyInput(&c->inputMapStream);
  return st;
}

// Returns a status so that it can be merged with that of closeInput and passed on by stopEncode.
tav_qjx_Status closeOutput(JpegEngineContext *c) {
  destroyOutput(&c->output);
  destroyOutput(&c->outputMapStream);
  return 0;
}

}  // namespace tav_qjx_engine

extern "C" {

uint32_t tavrel_JpegEngine_getBufferSize(const char *format, int32_t width, int32_t height, int32_t outputWidth,
                                         int32_t outputHeight, uint32_t mode) {
  // 0xFFFFFFFF is the error result, used for a null name and for a format with no known pixel
  // size.
  if (format == nullptr) return 0xFFFFFFFFu;
  const uint32_t bpp = bytesPerPixel(tav_qjx_IF_getImageFormat(format));
  if (bpp == 0) return 0xFFFFFFFFu;
  // 32-bit arithmetic throughout, wrapping as the estimate always has.
  const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  const uint32_t ow = static_cast<uint32_t>(outputWidth), oh = static_cast<uint32_t>(outputHeight);
  // d is the decoding share, e the encoding share and t the extra for a transform.
  uint32_t d = 0, e = 0, t = 0;
  // The estimate tests single bits of the mode value.
  constexpr uint32_t decodeExif =
      TAVREL_JPEG_ENGINE_FUNCTION_DECODE_EXIF | TAVREL_JPEG_ENGINE_FUNCTION_DECODE_EXIF_WITH_MAP;
  constexpr uint32_t encodeExif =
      TAVREL_JPEG_ENGINE_FUNCTION_ENCODE_EXIF | TAVREL_JPEG_ENGINE_FUNCTION_ENCODE_EXIF_WITH_MAP;
  constexpr uint32_t reencode = TAVREL_JPEG_ENGINE_FUNCTION_REENCODE | TAVREL_JPEG_ENGINE_FUNCTION_REENCODE_WITH_MAP;
  constexpr uint32_t decodes =
      TAVREL_JPEG_ENGINE_FUNCTION_DECODE | TAVREL_JPEG_ENGINE_FUNCTION_DECODE_WITH_MAP | reencode | kTransformBit;
  constexpr uint32_t encodes =
      TAVREL_JPEG_ENGINE_FUNCTION_ENCODE | TAVREL_JPEG_ENGINE_FUNCTION_ENCODE_WITH_MAP | reencode | kTransformBit;
  constexpr uint32_t maps = TAVREL_JPEG_ENGINE_FUNCTION_DECODE_WITH_MAP | TAVREL_JPEG_ENGINE_FUNCTION_ENCODE_WITH_MAP |
                            TAVREL_JPEG_ENGINE_FUNCTION_REENCODE_WITH_MAP |
                            TAVREL_JPEG_ENGINE_FUNCTION_DECODE_EXIF_WITH_MAP |
                            TAVREL_JPEG_ENGINE_FUNCTION_ENCODE_EXIF_WITH_MAP;
  // Because bits are tested, header-only (0x80000001) shares bit 1 with decode and gets its
  // estimate. Decoding to RGB565, counted as 3 bytes, at width 640 gives 640 * 44 * 3 + 262144 =
  // 346624.
  if (mode & decodeExif)
    d = w * 44u * bpp + 0x9B000u;
  else if (mode & decodes)
    d = w * 44u * bpp + 0x40000u;
  if (mode & encodeExif)
    e = 0x9B000u;
  else if (mode & encodes)
    e = 0x40000u;
  // Compares the whole value instead of a bit, since the transform mode also contains the
  // re-encode bit 16.
  if (mode == TAVREL_JPEG_ENGINE_FUNCTION_TRANSFORM) t = w * h * 12u;
  // A mode that works in one direction leaves the other share at 0, so the larger value is simply
  // its own.
  uint32_t size = static_cast<int32_t>(d) > static_cast<int32_t>(e) ? d : e;
  // Re-encoding decodes and encodes in the same run, so the shares add up, along with 16 rows of
  // output pixels. The transform value 0x40000010 lands here through bit 16, bringing its t; for a
  // plain re-encode t is 0.
  if (mode & reencode) size = d + e + t + ow * 16u * bpp;
  if (mode & maps) {
    // Counts groups of sixteen 8 x 8 output blocks, dropping partial ones. An output of 640 x 480
    // has 80 * 60 = 4800 blocks, so g = 300 and the map adds 112 + 9600 + 2400 = 12112 bytes.
    const uint32_t g = ((ow / 8u) * (oh / 8u)) / 16u;
    size += 112u + 32u * g + 8u * g;
  }
  return size;
}

const char *tavrel_JpegEngine_getVersion(void) { return kVersion; }

tav_qjx_Status tavrel_JpegEngine_initialize(tavrel_JpegEngineHandle *handle, void *buffer, uint32_t size,
                                            const JpegEngineCallbacks *callbacks) {
  if (handle == nullptr) return TAV_QJX_E_ARG;
  // The zeroed memory matters: the stream flags start at 0, so a finalize without any start finds
  // no stream to destroy.
  auto *c = static_cast<JpegEngineContext *>(std::calloc(1, sizeof(JpegEngineContext)));
  if (c == nullptr) return TAV_QJX_E_NOMEM;
  *handle = c;
  tav_qjx_Environment *env = &c->env;
  // The components are constructed over this environment, so it has to be set up before them.
  tav_qjx_construct_Environment(env, buffer, size);
  tav_qjx_Status st = 0;
  // A failure here does not stop the setup: the context is still built and the handle set, so the
  // caller has to finalize it even when initialize returns an error.
  if (callbacks != nullptr) st = tav_qjx_IF_setCallback(env, callbacks);
  tav_qjx_construct_JpegDec(&c->decoder, env);
  tav_qjx_construct_JpegEnc(&c->encoder, env);
  tav_qjx_construct_JpegMap(&c->inputMap, env);
  tav_qjx_construct_JpegMap(&c->outputMap, env);
  for (auto &ifd : c->ifds) tav_qjx_construct_Exif(&ifd, env);
  tav_qjx_construct_JpegDrawer(&c->drawer, env);
  for (auto &im : c->coefficients) tav_qjx_construct_Image(&im, env);
  tav_qjx_construct_Image(&c->inputImage, env);
  tav_qjx_construct_Image(&c->outputImage, env);
  tav_qjx_construct_Image(&c->thumbnailImage, env);
  tav_qjx_construct_Image(&c->reencodeStrip, env);
  tav_qjx_construct_ImageSizeReducer(&c->thumbnailReducer, env);
  tav_qjx_construct_ImageSizeExpander(&c->thumbnailExpander, env);
  c->format = TAV_QJX_RGB888;
  // The defaults stretch to the output without rotation, using nearest expansion, and encode with
  // 8 x 8 MCUs, three components, the top quality of 256 and no target size.
  c->decodeParam = JpegEngineDecodeParam{2, 0, 0, 0, 0, 0};
  c->encodeParam = JpegEngineEncodeParam{8, 8, 3, 256, 0};
  env->sharpness = 0;
  env->toneParam = 0;
  c->reencodeWidth = c->reencodeHeight = 0;
  c->memoryBudget = TAV_QJX_ENGINE_DEFAULT_MEMORY_BUDGET;
  c->transformBase = c->transformSubProgress = c->transformSubStep = 0;
  // Reset comes last because it initialises the EXIF containers and links them to the decoder and
  // encoder, which must all be constructed by then.
  reset(c);
  return st;
}

tav_qjx_Status tavrel_JpegEngine_finalize(tavrel_JpegEngineHandle *handle) {
  if (handle == nullptr) return TAV_QJX_E_ARG;
  JpegEngineContext *c = *handle;
  if (c == nullptr) return TAV_QJX_E_ARG;
  // A mode left running still holds its streams: close them here rather
  // than leak the host's files.
  closeInput(c);
  closeOutput(c);
  tav_qjx_destruct_JpegDec(&c->decoder);
  tav_qjx_destruct_JpegEnc(&c->encoder);
  tav_qjx_destruct_JpegMap(&c->inputMap);
  tav_qjx_destruct_JpegMap(&c->outputMap);
  tav_qjx_destruct_JpegDrawer(&c->drawer);
  for (auto &ifd : c->ifds) tav_qjx_destruct_Exif(&ifd);
  releaseImage(&c->inputImage);
  releaseImage(&c->outputImage);
  releaseImage(&c->thumbnailImage);
  releaseImage(&c->reencodeStrip);
  for (auto &im : c->coefficients) releaseImage(&im);
  tav_qjx_destruct_ImageSizeReducer(&c->thumbnailReducer);
  tav_qjx_destruct_ImageSizeExpander(&c->thumbnailExpander);
  // The environment is swapped out into a local before the context that contains it is freed.
  // Destroying the local afterwards therefore does not touch the freed block.
  tav_qjx_Environment env;
  tav_qjx_construct_Environment(&env, nullptr, 0);
  tav_qjx_swap_Environment(&env, &c->env);
  std::free(c);
  tav_qjx_destruct_Environment(&env);
  return TAV_QJX_OK;
}

tav_qjx_Status tavrel_JpegEngine_setFunction(tavrel_JpegEngineHandle *handle, uint32_t mode) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr) return TAV_QJX_E_ARG;
  if (!admits(c, Call::kSetFunction)) return TAV_QJX_E_STATE;
  if (modeEntry(mode) == nullptr) return TAV_QJX_E_UNSUPPORTED;
  // The mode value is stored, not its table row; start, process and stop each look the row up
  // again.
  c->mode = mode;
  enter(c, State::kModeChosen);
  return TAV_QJX_OK;
}

tav_qjx_Status tavrel_JpegEngine_setImageFormat(tavrel_JpegEngineHandle *handle, const char *format) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr || format == nullptr) return TAV_QJX_E_ARG;
  if (!admits(c, Call::kSetImageFormat)) return TAV_QJX_E_STATE;
  const uint32_t code = tav_qjx_IF_getImageFormat(format);
  // The formats some stage has pixel functions for.
  if (tav_qjx_FormatClass_of(code)->family == TAV_QJX_FAMILY_NONE) return TAV_QJX_E_UNSUPPORTED;
  // The format is replaced only after the checks, so a refused name leaves the previous one in
  // force.
  c->format = code;
  return TAV_QJX_OK;
}

tav_qjx_Status tavrel_JpegEngine_getImageFormat(tavrel_JpegEngineHandle *handle, char *buffer, int32_t size) {
  JpegEngineContext *c = contextOf(handle);
  // No room for even the terminator: nothing can be written.
  if (c == nullptr || buffer == nullptr || size < 1) return TAV_QJX_E_ARG;
  const char *name = tav_qjx_IF_getImageFormatStr(static_cast<int32_t>(c->format));
  // A code without a name reads as an empty string, which keeps strlen below valid.
  if (name == nullptr) name = "";
  // A name that does not fit is cut short without an error: with size 4, a name of six characters
  // yields its first three and the terminator.
  const size_t n = std::min(std::strlen(name), static_cast<size_t>(size - 1));
  std::memcpy(buffer, name, n);
  buffer[n] = '\0';
  return TAV_QJX_OK;
}

tav_qjx_Status tavrel_JpegEngine_start(tavrel_JpegEngineHandle *handle) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr) return TAV_QJX_E_ARG;
  if (!admits(c, Call::kStart)) return TAV_QJX_E_STATE;
  c->progress = 0;
  // Only the input is required at this point. A decode's output image may follow once the size is
  // known, so the output kind is checked in process instead.
  if (c->inputKind == TAV_QJX_IO_NONE) return TAV_QJX_E_STATE;
  const ModeEntry *m = modeEntry(c->mode);
  return m != nullptr ? m->start(c) : TAV_QJX_E_STATE;
}

tav_qjx_Status tavrel_JpegEngine_process(tavrel_JpegEngineHandle *handle, int32_t *progress) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr || progress == nullptr) return TAV_QJX_E_ARG;
  if (c->inputKind == TAV_QJX_IO_NONE || c->outputKind == TAV_QJX_IO_NONE || !kStepping.has(c->state))
    return TAV_QJX_E_STATE;
  const ModeEntry *m = modeEntry(c->mode);
  tav_qjx_Status st = TAV_QJX_E_STATE;
  // A header-only run has a null step and an empty state set, so process answers it with the state
  // error.
  if (m != nullptr && m->step != nullptr && m->steps.has(c->state)) {
    // A decode draws into an image; an output kind left from another mode
    // names nothing it could draw into.
    if (m->work == Work::kDecode && c->outputKind != TAV_QJX_IO_IMAGE) return TAV_QJX_E_STATE;
    // After a step, progress is copied out even if the step failed, whereas the early returns
    // leave *progress untouched.
    st = m->step(c);
  }
  *progress = c->progress;
  return st;
}

tav_qjx_Status tavrel_JpegEngine_stop(tavrel_JpegEngineHandle *handle) {
  JpegEngineContext *c = contextOf(handle);
  if (c == nullptr) return TAV_QJX_E_ARG;
  if (!admits(c, Call::kStop)) return TAV_QJX_E_STATE;
  const ModeEntry *m = modeEntry(c->mode);
  // The mode's own stop has to run before reset, because closeInput still reads drawerBegun and
  // steps.direct, and reset clears both along with the mode.
  const tav_qjx_Status st = m != nullptr ? m->stop(c) : TAV_QJX_E_STATE;
  releaseWriting(c);
  // Runs whatever the closing reported, so the context is ready for a new setFunction even after a
  // failed stop.
  reset(c);
  return st;
}

}  // extern "C"
