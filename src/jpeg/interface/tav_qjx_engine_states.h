// The engine's state machine in one place: the states a context passes
// through (their values are the ones callers read in `state`), the function
// modes with what each one does, and the states and modes in which every
// call is admitted. Each call's admission is admits(c, Call::...); process
// is admitted by the states its mode's row steps in, and start, process and
// stop do what the mode table (tav_qjx_engine.cpp) gives the mode.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "jpeg/interface/tav_qjx_engine.h"

namespace tav_qjx_engine {

enum class State : int32_t {
  kReady = 1,                     // no mode (initialize, every stop)
  kModeChosen = 2,                // setFunction
  kDecodeStarted = 3,             // decode and header-only start
  kDecoding = 4,                  // first decode step
  kDecodeFinished = 5,            // last decode step, or a failed one
  kEncodeStarted = 6,             // encode and thumbnail-only start
  kEncoding = 7,
  kEncodeFinished = 8,
  kReencodeStarted = 9,
  kReencoding = 10,
  kReencodeFinished = 11,
  kCoefficientReadStarted = 12,   // inside a transform start; stays when it fails
  kCoefficientReading = 13,       // inside a transform step only
  kCoefficientWriteStarted = 15,  // inside a transform step only
  kCoefficientWriting = 16,       // inside a transform step only
  kTransformStarted = 18,
  kTransforming = 19,
  kTransformFinished = 20,
};

inline void enter(JpegEngineContext *c, State s) { c->state = static_cast<int32_t>(s); }
inline bool in(const JpegEngineContext *c, State s) { return c->state == static_cast<int32_t>(s); }

// A set of states, one bit per state value.
struct StateSet {
  uint32_t bits = 0;
  constexpr StateSet() = default;
  constexpr StateSet(std::initializer_list<State> states) {
    for (State s : states) bits |= 1u << static_cast<int32_t>(s);
  }
  // Every value from first to last, the values no state has included.
  static constexpr StateSet span(State first, State last) {
    StateSet r;
    for (int32_t s = static_cast<int32_t>(first); s <= static_cast<int32_t>(last); ++s) r.bits |= 1u << s;
    return r;
  }
  constexpr StateSet without(StateSet other) const {
    StateSet r;
    r.bits = bits & ~other.bits;
    return r;
  }
  constexpr bool has(int32_t state) const { return state >= 0 && state < 32 && (bits & (1u << state)) != 0; }
};

// The function modes; the values are the bit masks callers pass.
enum class Mode : uint32_t {
  kDecode = TAVREL_JPEG_ENGINE_FUNCTION_DECODE,
  kEncode = TAVREL_JPEG_ENGINE_FUNCTION_ENCODE,
  kDecodeWithMap = TAVREL_JPEG_ENGINE_FUNCTION_DECODE_WITH_MAP,
  kEncodeWithMap = TAVREL_JPEG_ENGINE_FUNCTION_ENCODE_WITH_MAP,
  kReencode = TAVREL_JPEG_ENGINE_FUNCTION_REENCODE,
  kReencodeWithMap = TAVREL_JPEG_ENGINE_FUNCTION_REENCODE_WITH_MAP,
  kDecodeExif = TAVREL_JPEG_ENGINE_FUNCTION_DECODE_EXIF,
  kEncodeExif = TAVREL_JPEG_ENGINE_FUNCTION_ENCODE_EXIF,
  kDecodeExifWithMap = TAVREL_JPEG_ENGINE_FUNCTION_DECODE_EXIF_WITH_MAP,
  kEncodeExifWithMap = TAVREL_JPEG_ENGINE_FUNCTION_ENCODE_EXIF_WITH_MAP,
  kTransform = TAVREL_JPEG_ENGINE_FUNCTION_TRANSFORM,
  kHeaderOnly = TAVREL_JPEG_ENGINE_FUNCTION_HEADER_ONLY,
  kThumbnailOnly = TAVREL_JPEG_ENGINE_FUNCTION_THUMBNAIL_ONLY,
};

// The bit every transform-like mode value carries, as the work-buffer
// estimate counts it.
constexpr uint32_t kTransformBit = 0x40000000u;

// Every mode, in the order of the mode table.
constexpr Mode kModes[] = {Mode::kDecode,        Mode::kEncode,         Mode::kDecodeWithMap, Mode::kEncodeWithMap,
                           Mode::kReencode,      Mode::kReencodeWithMap, Mode::kDecodeExif,    Mode::kEncodeExif,
                           Mode::kDecodeExifWithMap, Mode::kEncodeExifWithMap, Mode::kTransform,
                           Mode::kHeaderOnly,    Mode::kThumbnailOnly};
constexpr int32_t kModeCount = sizeof kModes / sizeof kModes[0];

// The place of a mode value in kModes; -1 for a value that is no mode.
constexpr int32_t modeIndex(uint32_t mode) {
  for (int32_t i = 0; i < kModeCount; ++i)
    if (static_cast<uint32_t>(kModes[i]) == mode) return i;
  return -1;
}

// A set of modes, one bit per place in kModes; any() also holds "no mode
// yet" (state 1).
struct ModeSet {
  static constexpr uint32_t kAny = ~0u;
  uint32_t bits = 0;
  constexpr ModeSet() = default;
  constexpr ModeSet(std::initializer_list<Mode> modes) {
    for (Mode m : modes) bits |= 1u << modeIndex(static_cast<uint32_t>(m));
  }
  static constexpr ModeSet any() {
    ModeSet r;
    r.bits = kAny;
    return r;
  }
  constexpr bool has(uint32_t mode) const {
    if (bits == kAny) return true;
    const int32_t i = modeIndex(mode);
    return i >= 0 && (bits & (1u << i)) != 0;
  }
};

// What a mode does, and the traits that set modes of one kind apart.
enum class Work : uint8_t { kDecode, kHeader, kEncode, kThumbnail, kReencode, kTransform };
enum : uint8_t {
  kReadsExif = 1,   // the decoder parses EXIF and keeps it for queries
  kWritesExif = 2,  // the encoder writes the EXIF segment
  kInputMap = 4,    // the input is read through a JPM1 index
  kOutputMap = 8,   // a JPM1 index of the output is written
};

using ModeCall = tav_qjx_Status (*)(JpegEngineContext *);

// One row of the mode table: what start does, the states in which process
// takes a step and the step it takes (none: process refuses the mode), and
// what stop closes before the reset.
struct ModeEntry {
  Mode mode;
  Work work;
  uint8_t traits;
  ModeCall start;
  StateSet steps;
  ModeCall step;
  ModeCall stop;
};

// The row of a mode value; null for a value that is no mode.
const ModeEntry *modeEntry(uint32_t mode);
inline bool hasTrait(uint32_t mode, uint8_t trait) {
  const ModeEntry *e = modeEntry(mode);
  return e != nullptr && (e->traits & trait) != 0;
}

// ---- call admission ----

// Before start.
constexpr StateSet kBeforeStart = {State::kReady, State::kModeChosen};
// Every state but the running and finished ones: parameters that a started
// mode still takes before its first step.
constexpr StateSet kNotRunning = StateSet::span(State::kReady, State::kTransformFinished)
                                     .without({State::kDecoding, State::kDecodeFinished, State::kEncoding,
                                               State::kEncodeFinished, State::kReencoding, State::kReencodeFinished,
                                               State::kTransforming, State::kTransformFinished});
// Outputs, maps and encode parameters: an encode, re-encode or transform has
// opened its output and begun its encoder at start, so only a decode start
// (whose output image is set once the size is known) still takes them.
constexpr StateSet kOutputChange = {State::kReady, State::kModeChosen, State::kDecodeStarted};
constexpr StateSet kStarted = StateSet::span(State::kDecodeStarted, State::kTransformFinished);
// Any state in which some mode steps.
constexpr StateSet kStepping = StateSet::span(State::kDecodeStarted, State::kTransforming);
constexpr StateSet kDecodeStates = {State::kDecodeStarted, State::kDecoding, State::kDecodeFinished};
// In the middle of writing a stream.
constexpr StateSet kWriting = {State::kEncoding,           State::kReencoding,          State::kCoefficientReading,
                               State::kCoefficientWriteStarted, State::kCoefficientWriting, State::kTransforming};

// The calls whose admission the table below holds.
enum class Call : uint8_t {
  kSetFunction,
  kSetImageFormat,
  kSetInputImage,
  kSetInputFile,  // and setInputData
  kSetInputMap,   // file and data
  kSetOutputImage,
  kSetOutputFile,  // and setOutputData
  kSetOutputMap,   // file and data
  kSetTargetRect,
  kSetDecodeParam,
  kSetEncodeParam,
  kSetDivisionNum,
  kSetReencodeOutputSize,
  kStart,
  kStop,
  kGetImageSize,
  kGetFitSize,
  kGetOutputSize,
  kGetOutputMapSize,
  kGetExpectedOutputSize,
  kSetExif,  // setTiffEndian, setExifTag*, the thumbnail and maker-note requests
  kGetExif,  // getTiffEndian, getExifTag*
  kSetAppSegment,
  kGetAppSegment,  // getAppSegmentInfo, getAppSegmentPartial
  kSetMemoryBudget,
  kCount,
};

struct Admission {
  StateSet states;
  ModeSet modes;
};

constexpr ModeSet kEncodeModes = {Mode::kEncode, Mode::kEncodeWithMap, Mode::kEncodeExif, Mode::kEncodeExifWithMap,
                                  Mode::kThumbnailOnly};
constexpr ModeSet kDecodeModes = {Mode::kDecode, Mode::kDecodeWithMap, Mode::kDecodeExif, Mode::kDecodeExifWithMap,
                                  Mode::kHeaderOnly};
constexpr ModeSet kReencodeModes = {Mode::kReencode, Mode::kReencodeWithMap};

// By Call, in its order.
constexpr Admission kAdmissions[] = {
    {kBeforeStart, ModeSet::any()},  // setFunction (the mode value itself is checked apart)
    {kBeforeStart, ModeSet::any()},  // setImageFormat
    {kBeforeStart, kEncodeModes},    // setInputImage
    {kBeforeStart,                   // setInputFile
     {Mode::kDecode, Mode::kDecodeWithMap, Mode::kReencode, Mode::kReencodeWithMap, Mode::kDecodeExif,
      Mode::kDecodeExifWithMap, Mode::kTransform, Mode::kHeaderOnly}},
    {kBeforeStart, {Mode::kDecodeWithMap, Mode::kReencodeWithMap, Mode::kDecodeExifWithMap}},  // setInputMap
    {kOutputChange,  // setOutputImage
     {Mode::kDecode, Mode::kDecodeWithMap, Mode::kDecodeExif, Mode::kDecodeExifWithMap, Mode::kTransform,
      Mode::kHeaderOnly}},
    {kOutputChange,  // setOutputFile
     {Mode::kEncode, Mode::kEncodeWithMap, Mode::kReencode, Mode::kReencodeWithMap, Mode::kEncodeExif,
      Mode::kEncodeExifWithMap, Mode::kTransform, Mode::kThumbnailOnly}},
    {kOutputChange, {Mode::kEncodeWithMap, Mode::kReencodeWithMap, Mode::kEncodeExifWithMap}},  // setOutputMap
    {kNotRunning,  // setTargetRect
     {Mode::kDecode, Mode::kDecodeWithMap, Mode::kReencode, Mode::kReencodeWithMap, Mode::kDecodeExif,
      Mode::kDecodeExifWithMap}},
    {kNotRunning, ModeSet::any()},     // setDecodeParam
    {kOutputChange, ModeSet::any()},   // setEncodeParam
    {kNotRunning, ModeSet::any()},     // setDivisionNum
    {kOutputChange, kReencodeModes},   // setReencodeOutputSize
    {{State::kModeChosen}, ModeSet::any()},  // start
    {kStarted, ModeSet::any()},              // stop
    {{State::kDecodeStarted, State::kDecoding, State::kDecodeFinished, State::kReencodeStarted,
      State::kReencoding, State::kReencodeFinished},
     {Mode::kDecode, Mode::kDecodeWithMap, Mode::kReencode, Mode::kReencodeWithMap, Mode::kDecodeExif,
      Mode::kDecodeExifWithMap, Mode::kHeaderOnly}},  // getImageSize
    {kDecodeStates, kDecodeModes},                     // getFitSize
    {{State::kEncodeFinished, State::kReencodeFinished, State::kTransformFinished}, ModeSet::any()},  // getOutputSize
    {{State::kEncodeFinished}, ModeSet::any()},                                   // getOutputMapSize
    {StateSet::span(State{0}, State{31}).without(kWriting), ModeSet::any()},      // getExpectedOutputSize
    {{State::kModeChosen}, {Mode::kEncodeExif, Mode::kEncodeExifWithMap}},        // setExif
    {kDecodeStates, {Mode::kDecodeExif, Mode::kDecodeExifWithMap}},               // getExif
    {{State::kModeChosen}, {Mode::kEncode, Mode::kEncodeWithMap, Mode::kEncodeExif}},         // setAppSegment
    {{State::kDecodeStarted}, {Mode::kDecode, Mode::kDecodeWithMap, Mode::kDecodeExif}},      // getAppSegment
    {kNotRunning, ModeSet::any()},                                                           // setMemoryBudget
};
static_assert(sizeof kAdmissions / sizeof kAdmissions[0] == static_cast<size_t>(Call::kCount));

// Whether the context's state and mode admit the call.
inline bool admits(const JpegEngineContext *c, Call call) {
  const Admission &a = kAdmissions[static_cast<size_t>(call)];
  return a.states.has(c->state) && a.modes.has(c->mode);
}

}  // namespace tav_qjx_engine
