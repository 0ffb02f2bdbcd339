// Call admission over every state the engine shows between calls, in every
// mode: each script brings a fresh context to one state, each column is one
// call made there, and every cell holds that call's status and the state it
// leaves. The table pins the whole state machine, so a change to one state's
// admission or one mode's transitions shows as the cells it moves.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine_testutil.h"
#include "jpeg/codec/jpeg_testutil.h"
#include "jpeg/interface/tav_qjx_engine_write.h"

namespace {

using tavtest::Bytes;
using tavtest::Engine;

// Short names let kScripts name its modes in one word. kDecodeMap has a second use: it is the mode
// the setFunction column asks for, whatever mode the script chose.
constexpr uint32_t kDecode = TAVREL_JPEG_ENGINE_FUNCTION_DECODE, kEncode = TAVREL_JPEG_ENGINE_FUNCTION_ENCODE,
                   kDecodeMap = TAVREL_JPEG_ENGINE_FUNCTION_DECODE_WITH_MAP,
                   kEncodeMap = TAVREL_JPEG_ENGINE_FUNCTION_ENCODE_WITH_MAP,
                   kReencode = TAVREL_JPEG_ENGINE_FUNCTION_REENCODE,
                   kReencodeMap = TAVREL_JPEG_ENGINE_FUNCTION_REENCODE_WITH_MAP,
                   kDecodeExif = TAVREL_JPEG_ENGINE_FUNCTION_DECODE_EXIF,
                   kEncodeExif = TAVREL_JPEG_ENGINE_FUNCTION_ENCODE_EXIF,
                   kDecodeExifMap = TAVREL_JPEG_ENGINE_FUNCTION_DECODE_EXIF_WITH_MAP,
                   kEncodeExifMap = TAVREL_JPEG_ENGINE_FUNCTION_ENCODE_EXIF_WITH_MAP,
                   kTransform = TAVREL_JPEG_ENGINE_FUNCTION_TRANSFORM,
                   kHeaderOnly = TAVREL_JPEG_ENGINE_FUNCTION_HEADER_ONLY,
                   kThumbnailOnly = TAVREL_JPEG_ENGINE_FUNCTION_THUMBNAIL_ONLY;

// jpegOf compares widths with kW to pick its cached picture. Scripted sizes its pixel buffer from
// both values, 48 * 64 * 3 = 9216 bytes, so one buffer fits the picture as input and as output.
constexpr int kW = 48, kH = 64;  // four MCU rows of 16

// Builds each test JPEG once and returns a reference to static storage, so the pointers handed to
// an engine stay valid after the call. The cache is keyed by width alone: 48 selects one slot and
// any other width the second, whose contents come from the first size asked for. That fits the two
// sizes used here, 48 x 64 and 8 x 8; a third size needs a slot of its own.
const Bytes &jpegOf(int w, int h) {
  static Bytes small, tiny;
  Bytes &b = w == kW ? small : tiny;
  if (b.empty()) {
    tavtest::TestFrame f;
    f.width = w;
    f.height = h;
    tavtest::TestCoefficients c;
    b = tavtest::makeBaselineJpeg(f, &c);
  }
  return b;
}

// How far a script takes its mode.
enum Reach {
  kInitialized,  // initialize only
  kChosen,       // setFunction
  // The order matters. Input, and for the modes that write a JPEG also the output, are set before
  // start; a decoding mode's output image and the division number follow it.
  kStarted,      // inputs, outputs and division number 9 set, start
  kOneStep,      // one process (two in a transform)
  kFinished,     // process until it returns 0
  // Runs the same steps as kStarted but feeds the 8 x 8 picture, which leaves the engine in state
  // 12. In that row stop is the one call that changes the state, back to 1.
  kFailedStart,  // a transform start on a picture smaller than one MCU
};

// One row of the table. Both strings need exactly one character per entry of kColumns, 41 in all,
// in the same order. The mode of a kInitialized script is not used, because the constructor
// returns before setFunction.
struct Script {
  const char *name;
  uint32_t mode;
  Reach reach;
  const char *statuses;  // one code per call below (see code())
  const char *states;    // the state each call leaves, as a digit of base 36
};

// A context brought to one state, with the buffers its calls point at.
struct Scripted {
  Engine e;
  // Declared before raw and rawEx because members are initialized in declaration order and both
  // take pixels.data().
  std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(kW) * kH * 3, 128);
  RawImage raw{kW, kH, pixels.data(), nullptr, nullptr};
  // The same pixels as raw, with kW * 3 = 144, the bytes of one packed row of three-byte pixels,
  // given explicitly.
  RawImageEx rawEx{kW, kH, pixels.data(), nullptr, nullptr, kW * 3, 0, 0};
  Bytes out = Bytes(1 << 16);
  Bytes outMap = Bytes(1 << 12);
  // Walks the engine forward and returns as soon as the script's reach is met, so each reach
  // repeats the steps of the ones before it. The checks are EXPECT because gtest's ASSERT macros
  // cannot be used in a constructor; a failed step is reported and the walk goes on.
  explicit Scripted(const Script &s) {
    if (s.reach == kInitialized) return;
    EXPECT_EQ(tavrel_JpegEngine_setFunction(&e.h, s.mode), 0u) << s.name;
    if (s.reach == kChosen) return;
    // True for the modes fed with raw pixels, thumbnail only among them. Re-encode and transform
    // write a JPEG too, but they read one, so they take the other branch.
    const bool encodes = s.mode == kEncode || s.mode == kEncodeMap || s.mode == kEncodeExif ||
                         s.mode == kEncodeExifMap || s.mode == kThumbnailOnly;
    const Bytes &in = s.reach == kFailedStart ? jpegOf(8, 8) : jpegOf(kW, kH);
    if (encodes) {
      EXPECT_EQ(tavrel_JpegEngine_setInputImage(&e.h, &raw), 0u) << s.name;
      EXPECT_EQ(tavrel_JpegEngine_setOutputData(&e.h, out.data(), int32_t(out.size())), 0u) << s.name;
      if (s.mode == kEncodeMap || s.mode == kEncodeExifMap) {
        EXPECT_EQ(tavrel_JpegEngine_setOutputMapData(&e.h, outMap.data(), int32_t(outMap.size())), 0u) << s.name;
      }
    } else {
      // The modes with an input map get only the JPEG here, no map. Their rows still show start
      // succeeding: "decode exif+map started" is in state 3 and "reencode+map started" in state 9.
      EXPECT_EQ(tavrel_JpegEngine_setInputData(&e.h, in.data(), int32_t(in.size())), 0u) << s.name;
      // These modes must have their output before start, since states 9 and 18 answer S to
      // setOutputData. The encoding modes above are bound the same way by state 6.
      if (s.mode == kReencode || s.mode == kReencodeMap || s.mode == kTransform) {
        EXPECT_EQ(tavrel_JpegEngine_setOutputData(&e.h, out.data(), int32_t(out.size())), 0u) << s.name;
      }
    }
    // The status is not checked because a kFailedStart script needs this call to fail. A start
    // that goes wrong in another script shows up as a wrong state in its row.
    tavrel_JpegEngine_start(&e.h);
    // The decoding modes take their output image in state 2 and in state 3 but no longer in state
    // 4, so this has to come before the first process.
    if (!encodes && s.mode != kReencode && s.mode != kReencodeMap && s.mode != kTransform) {
      EXPECT_EQ(tavrel_JpegEngine_setOutputImage(&e.h, &raw), 0u) << s.name;
    }
    // Has to precede the first process: every started state admits the call, while states 4, 7, 10
    // and 19 refuse it.
    tavrel_JpegEngine_setDivisionNum(&e.h, 9);
    if (s.reach == kStarted || s.reach == kFailedStart) return;
    int32_t progress = 0;
    // Status 1 means that work is left. A picture finished in a single step would fail here, and
    // the kOneStep rows could not show the state between start and finish.
    EXPECT_EQ(tavrel_JpegEngine_process(&e.h, &progress), 1u) << s.name;
    // A transform's first step only weighs its sub-steps; the second reads.
    if (s.mode == kTransform) {
      // The "transform started" row shows the same thing: process there returns 1 and leaves state
      // i, which is 18. Only after this second call is the state 19, the j of the "transforming"
      // row.
      EXPECT_EQ(tavrel_JpegEngine_process(&e.h, &progress), 1u) << s.name;
    }
    if (s.reach == kOneStep) return;
    // Stops at the first status other than 1, success or error, or after 1000 more calls. The
    // final status is not checked here; the states row shows whether the end was reached, as 5, 8,
    // 11 or 20.
    for (int i = 0; i < 1000 && tavrel_JpegEngine_process(&e.h, &progress) == 1; ++i) {
    }
  }
};

using Call = uint32_t (*)(Scripted &);
// The call is a plain function pointer, so the lambdas in kColumns cannot capture. Whatever
// buffers a call needs must be a member of Scripted, a constant or a local of the lambda.
struct Column {
  const char *name;
  Call call;
};

const int32_t kRect[4] = {0, 0, 16, 16};
// Just four bytes, which is enough for setInputMapData to return 0 in the modes with an input map.
// No start follows in that cell, so these bytes never serve as a real index.
const Bytes kMap = {'J', 'P', 'M', '1'};

// The position of an entry is the position of its character in every row of kScripts. Inserting,
// removing or moving one shifts the strings of all rows, the numbered list and the digit ruler
// above them.
const Column kColumns[] = {
    {"setFunction", [](Scripted &x) { return tavrel_JpegEngine_setFunction(&x.e.h, kDecodeMap); }},
    {"setImageFormat", [](Scripted &x) { return tavrel_JpegEngine_setImageFormat(&x.e.h, "RGB888"); }},
    {"setInputImage", [](Scripted &x) { return tavrel_JpegEngine_setInputImage(&x.e.h, &x.raw); }},
    {"setInputImageEx", [](Scripted &x) { return tavrel_JpegEngine_setInputImageEx(&x.e.h, &x.rawEx); }},
    {"setInputFile", [](Scripted &x) { return tavrel_JpegEngine_setInputFile(&x.e.h, "a.jpg", 5); }},
    {"setInputData",
     [](Scripted &x) {
       return tavrel_JpegEngine_setInputData(&x.e.h, jpegOf(kW, kH).data(), int32_t(jpegOf(kW, kH).size()));
     }},
    {"setInputMapFile", [](Scripted &x) { return tavrel_JpegEngine_setInputMapFile(&x.e.h, "a.map", 5); }},
    {"setInputMapData", [](Scripted &x) { return tavrel_JpegEngine_setInputMapData(&x.e.h, kMap.data(), 4); }},
    {"setOutputImage", [](Scripted &x) { return tavrel_JpegEngine_setOutputImage(&x.e.h, &x.raw); }},
    {"setOutputImageEx", [](Scripted &x) { return tavrel_JpegEngine_setOutputImageEx(&x.e.h, &x.rawEx); }},
    {"setOutputFile", [](Scripted &x) { return tavrel_JpegEngine_setOutputFile(&x.e.h, "b.jpg", 5); }},
    {"setOutputData",
     [](Scripted &x) { return tavrel_JpegEngine_setOutputData(&x.e.h, x.out.data(), int32_t(x.out.size())); }},
    {"setOutputMapFile", [](Scripted &x) { return tavrel_JpegEngine_setOutputMapFile(&x.e.h, "b.map", 5); }},
    {"setOutputMapData",
     [](Scripted &x) {
       return tavrel_JpegEngine_setOutputMapData(&x.e.h, x.outMap.data(), int32_t(x.outMap.size()));
     }},
    {"setTargetRect", [](Scripted &x) { return tavrel_JpegEngine_setTargetRect(&x.e.h, kRect); }},
    {"setDecodeParam",
     [](Scripted &x) {
       const JpegEngineDecodeParam p{1, 0, 0, 0, 0, 0};
       return tavrel_JpegEngine_setDecodeParam(&x.e.h, &p);
     }},
    {"setEncodeParam",
     [](Scripted &x) {
       const JpegEngineEncodeParam p{8, 8, 3, 90, 0};
       return tavrel_JpegEngine_setEncodeParam(&x.e.h, &p);
     }},
    {"setDivisionNum", [](Scripted &x) { return tavrel_JpegEngine_setDivisionNum(&x.e.h, 3); }},
    {"setReencodeOutputSize", [](Scripted &x) { return tavrel_JpegEngine_setReencodeOutputSize(&x.e.h, 16, 16); }},
    {"start", [](Scripted &x) { return tavrel_JpegEngine_start(&x.e.h); }},
    {"process",
     [](Scripted &x) {
       // Only the status enters the table. The value written here, like those of the getters
       // below, is dropped.
       int32_t p;
       return tavrel_JpegEngine_process(&x.e.h, &p);
     }},
    {"stop", [](Scripted &x) { return tavrel_JpegEngine_stop(&x.e.h); }},
    {"getImageSize",
     [](Scripted &x) {
       int32_t w, h;
       return tavrel_JpegEngine_getImageSize(&x.e.h, &w, &h);
     }},
    {"getFitSize",
     [](Scripted &x) {
       // 24 x 32 is exactly half of 48 x 64, so the requested box has the picture's own
       // proportions.
       int32_t a, b, c, d;
       return tavrel_JpegEngine_getFitSize(&x.e.h, 24, 32, &a, &b, &c, &d);
     }},
    {"getOutputSize",
     [](Scripted &x) {
       // Admitted only once a JPEG has been written, in states 8, 11 and 20; the decoding modes
       // answer S even when finished.
       int32_t n;
       return tavrel_JpegEngine_getOutputSize(&x.e.h, &n);
     }},
    {"getOutputMapSize",
     [](Scripted &x) {
       // Follows the state, not the mode: "encode finished" returns 0 here although that mode has
       // no map, while the finished re-encode and transform answer S.
       int32_t n;
       return tavrel_JpegEngine_getOutputMapSize(&x.e.h, &n);
     }},
    {"setTiffEndian", [](Scripted &x) { return tavrel_JpegEngine_setTiffEndian(&x.e.h, 1); }},
    {"getTiffEndian",
     [](Scripted &x) {
       // Reading the byte order belongs to the decode EXIF modes from start onwards. Setting it
       // belongs to the encode EXIF modes before start, so no row admits both.
       uint32_t o;
       return tavrel_JpegEngine_getTiffEndian(&x.e.h, &o);
     }},
    {"setExifTagUint16",
     [](Scripted &x) {
       const uint16_t v = 1;
       return tavrel_JpegEngine_setExifTagUint16(&x.e.h, 0, 0x0112, &v, 1);
     }},
    {"getExifTagUint16",
     [](Scripted &x) {
       // X and S tell two cases apart. In the decode EXIF rows the call is admitted and then finds
       // no tag, giving X; elsewhere it is refused with S.
       const uint16_t *v;
       uint32_t n;
       return tavrel_JpegEngine_getExifTagUint16(&x.e.h, 0, 0x0112, &v, &n);  // the file has no EXIF
     }},
    {"setDcfThumbnail", [](Scripted &x) { return tavrel_JpegEngine_setDcfThumbnail(&x.e.h); }},
    {"setExifThumbnail", [](Scripted &x) { return tavrel_JpegEngine_setExifThumbnail(&x.e.h, 160, 120); }},
    {"setExifMakernote", [](Scripted &x) { return tavrel_JpegEngine_setExifMakernote(&x.e.h); }},
    {"setAppSegment", [](Scripted &x) { return tavrel_JpegEngine_setAppSegment(&x.e.h, 1); }},
    {"getAppSegmentInfo",
     [](Scripted &x) {
       int32_t counts[16];
       return tavrel_JpegEngine_getAppSegmentInfo(&x.e.h, counts);
     }},
    {"getAppSegmentPartial",
     [](Scripted &x) {
       // This column is S in every row, including "decode started", where getAppSegmentInfo
       // returns 0.
       uint8_t b[8];
       int32_t n = 8;
       return tavrel_JpegEngine_getAppSegmentPartial(&x.e.h, 0, 0, b, &n, 0);  // the file has no APP0
     }},
    {"getImageFormat",
     [](Scripted &x) {
       // This getter and the three after it return 0 in every row, from state 1 to a failed
       // transform start.
       char b[16];
       return tavrel_JpegEngine_getImageFormat(&x.e.h, b, 16);
     }},
    {"getDecodeParam",
     [](Scripted &x) {
       JpegEngineDecodeParam p;
       return tavrel_JpegEngine_getDecodeParam(&x.e.h, &p);
     }},
    {"getEncodeParam",
     [](Scripted &x) {
       JpegEngineEncodeParam p;
       return tavrel_JpegEngine_getEncodeParam(&x.e.h, &p);
     }},
    {"getDivisionNum",
     [](Scripted &x) {
       int32_t n;
       return tavrel_JpegEngine_getDivisionNum(&x.e.h, &n);
     }},
    {"getExpectedOutputSize",
     [](Scripted &x) {
       // Gives 0 in states 6 and 8 and S in the rows of states 7, 10 and 19. The remaining rows
       // give A, so this getter tells a wrong moment from a wrong argument.
       int32_t n;
       return tavrel_JpegEngine_getExpectedOutputSize(&x.e.h, &n);
     }},
};

// One character per status: 0 and 1 as they are, S wrong state or mode,
// A invalid argument, U unsupported, D data, X tag absent, G general failure,
// M allocation; anything else ?.
char code(uint32_t status) {
  // The expected strings contain no '?', so a status without a letter here makes its row fail
  // instead of passing unnoticed.
  switch (status) {
    case 0: return '0';
    case 1: return '1';
    case 0x80000000u: return 'G';
    case 0x80000001u: return 'A';
    case 0x80000002u: return 'S';
    case 0x80000004u: return 'M';
    case 0x80000008u: return 'D';
    case 0x80000010u: return 'U';
    case 0x80000020u: return 'X';
    default: return '?';
  }
}

// One character per state keeps the states string aligned with the statuses: 9 stays '9', 10
// becomes 'a', 12 'c' and 18 'i'. The range check keeps the index inside the literal.
char stateCode(int32_t state) { return state >= 0 && state < 36 ? "0123456789abcdefghijklmnopqrstuvwxyz"[state] : '?'; }

// The calls by column: 0 setFunction, 1 setImageFormat, 2-7 the inputs and
// input maps, 8-13 the outputs and output maps, 14 setTargetRect,
// 15 setDecodeParam, 16 setEncodeParam, 17 setDivisionNum,
// 18 setReencodeOutputSize, 19 start, 20 process, 21 stop, 22 getImageSize,
// 23 getFitSize, 24 getOutputSize, 25 getOutputMapSize, 26 setTiffEndian,
// 27 getTiffEndian, 28 setExifTag, 29 getExifTag, 30 setDcfThumbnail,
// 31 setExifThumbnail, 32 setExifMakernote, 33 setAppSegment,
// 34 getAppSegmentInfo, 35 getAppSegmentPartial, 36 getImageFormat,
// 37 getDecodeParam, 38 getEncodeParam, 39 getDivisionNum,
// 40 getExpectedOutputSize.
const Script kScripts[] = {
    // name, mode, reach, statuses, states after the call; the call of each
    // character by its number in kColumns:
    //0         1         2         3         4
    //01234567890123456789012345678901234567890
    {"initialized", 0, kInitialized,
     "00SSSSSSSSSSSSS000SSSSSSSSSSSSSSSSSS0000A",
     "21111111111111111111111111111111111111111"},
    {"decode chosen", kDecode, kChosen,
     "00SS00SS00SSSS0000SSSSSSSSSSSSSSSSSS0000A",
     "22222222222222222222222222222222222222222"},
    {"encode chosen", kEncode, kChosen,
     "0000SSSSSS00SSS000SSSSSSSSSSSSSSS0SS0000A",
     "22222222222222222222222222222222222222222"},
    {"decode+map chosen", kDecodeMap, kChosen,
     "00SS000000SSSS0000SSSSSSSSSSSSSSSSSS0000A",
     "22222222222222222222222222222222222222222"},
    {"encode+map chosen", kEncodeMap, kChosen,
     "0000SSSSSS0000S000SSSSSSSSSSSSSSS0SS0000A",
     "22222222222222222222222222222222222222222"},
    {"reencode chosen", kReencode, kChosen,
     "00SS00SSSS00SS00000SSSSSSSSSSSSSSSSS0000A",
     "22222222222222222222222222222222222222222"},
    {"reencode+map chosen", kReencodeMap, kChosen,
     "00SS0000SS000000000SSSSSSSSSSSSSSSSS0000A",
     "22222222222222222222222222222222222222222"},
    {"decode exif chosen", kDecodeExif, kChosen,
     "00SS00SS00SSSS0000SSSSSSSSSSSSSSSSSS0000A",
     "22222222222222222222222222222222222222222"},
    {"encode exif chosen", kEncodeExif, kChosen,
     "0000SSSSSS00SSS000SSSSSSSS0S0S0000SS0000A",
     "22222222222222222222222222222222222222222"},
    {"decode exif+map chosen", kDecodeExifMap, kChosen,
     "00SS000000SSSS0000SSSSSSSSSSSSSSSSSS0000A",
     "22222222222222222222222222222222222222222"},
    {"encode exif+map chosen", kEncodeExifMap, kChosen,
     "0000SSSSSS0000S000SSSSSSSS0S0S000SSS0000A",
     "22222222222222222222222222222222222222222"},
    {"transform chosen", kTransform, kChosen,
     "00SS00SS0000SSS000SSSSSSSSSSSSSSSSSS0000A",
     "22222222222222222222222222222222222222222"},
    {"header only chosen", kHeaderOnly, kChosen,
     "00SS00SS00SSSSS000SSSSSSSSSSSSSSSSSS0000A",
     "22222222222222222222222222222222222222222"},
    {"thumbnail only chosen", kThumbnailOnly, kChosen,
     "0000SSSSSS00SSS000SSSSSSSSSSSSSSSSSS0000A",
     "22222222222222222222222222222222222222222"},
    {"decode started", kDecode, kStarted,
     "SSSSSSSS00SSSS0000SS1000SSSSSSSSSS0S0000A",
     "33333333333333333333413333333333333333333"},
    {"decoding", kDecode, kOneStep,
     "SSSSSSSSSSSSSSSSSSSS1000SSSSSSSSSSSS0000A",
     "44444444444444444444414444444444444444444"},
    {"decode finished", kDecode, kFinished,
     "SSSSSSSSSSSSSSSSSSSSS000SSSSSSSSSSSS0000A",
     "55555555555555555555515555555555555555555"},
    {"decode exif started", kDecodeExif, kStarted,
     "SSSSSSSS00SSSS0000SS1000SSS0SXSSSS0S0000A",
     "33333333333333333333413333333333333333333"},
    {"decode exif finished", kDecodeExif, kFinished,
     "SSSSSSSSSSSSSSSSSSSSS000SSS0SXSSSSSS0000A",
     "55555555555555555555515555555555555555555"},
    {"decode exif+map started", kDecodeExifMap, kStarted,
     "SSSSSSSS00SSSS0000SS1000SSS0SXSSSSSS0000A",
     "33333333333333333333413333333333333333333"},
    {"header only started", kHeaderOnly, kStarted,
     "SSSSSSSS00SSSSS000SSS000SSSSSSSSSSSS0000A",
     "33333333333333333333313333333333333333333"},
    {"encode started", kEncode, kStarted,
     "SSSSSSSSSSSSSSS0S0SS10SSSSSSSSSSSSSS00000",
     "66666666666666666666716666666666666666666"},
    {"encoding", kEncode, kOneStep,
     "SSSSSSSSSSSSSSSSSSSS10SSSSSSSSSSSSSS0000S",
     "77777777777777777777717777777777777777777"},
    {"encode finished", kEncode, kFinished,
     "SSSSSSSSSSSSSSSSSSSSS0SS00SSSSSSSSSS00000",
     "88888888888888888888818888888888888888888"},
    {"encode+map finished", kEncodeMap, kFinished,
     "SSSSSSSSSSSSSSSSSSSSS0SS00SSSSSSSSSS00000",
     "88888888888888888888818888888888888888888"},
    {"encode exif started", kEncodeExif, kStarted,
     "SSSSSSSSSSSSSSS0S0SS10SSSSSSSSSSSSSS00000",
     "66666666666666666666716666666666666666666"},
    {"thumbnail only started", kThumbnailOnly, kStarted,
     "SSSSSSSSSSSSSSS0S0SS10SSSSSSSSSSSSSS00000",
     "66666666666666666666716666666666666666666"},
    {"thumbnail only finished", kThumbnailOnly, kFinished,
     "SSSSSSSSSSSSSSSSSSSSS0SS00SSSSSSSSSS00000",
     "88888888888888888888818888888888888888888"},
    {"reencode started", kReencode, kStarted,
     "SSSSSSSSSSSSSS00S0SS100SSSSSSSSSSSSS0000A",
     "99999999999999999999a19999999999999999999"},
    {"reencoding", kReencode, kOneStep,
     "SSSSSSSSSSSSSSSSSSSS100SSSSSSSSSSSSS0000S",
     "aaaaaaaaaaaaaaaaaaaaa1aaaaaaaaaaaaaaaaaaa"},
    {"reencode finished", kReencode, kFinished,
     "SSSSSSSSSSSSSSSSSSSSS00S0SSSSSSSSSSS0000A",
     "bbbbbbbbbbbbbbbbbbbbb1bbbbbbbbbbbbbbbbbbb"},
    {"reencode+map started", kReencodeMap, kStarted,
     "SSSSSSSSSSSSSS00S0SS100SSSSSSSSSSSSS0000A",
     "99999999999999999999a19999999999999999999"},
    {"transform start failed", kTransform, kFailedStart,
     "SSSSSSSSSSSSSSS0S0SSS0SSSSSSSSSSSSSS0000A",
     "ccccccccccccccccccccc1ccccccccccccccccccc"},
    {"transform started", kTransform, kStarted,
     "SSSSSSSSSSSSSSS0S0SS10SSSSSSSSSSSSSS0000A",
     "iiiiiiiiiiiiiiiiiiiii1iiiiiiiiiiiiiiiiiii"},
    {"transforming", kTransform, kOneStep,
     "SSSSSSSSSSSSSSSSSSSS10SSSSSSSSSSSSSS0000S",
     "jjjjjjjjjjjjjjjjjjjjj1jjjjjjjjjjjjjjjjjjj"},
    {"transform finished", kTransform, kFinished,
     "SSSSSSSSSSSSSSSSSSSSS0SS0SSSSSSSSSSS0000A",
     "kkkkkkkkkkkkkkkkkkkkk1kkkkkkkkkkkkkkkkkkk"},
};

TEST(EngineStates, EveryCallInEveryState) {
  // Collects matching rows as well, so the printed table is complete and in the order of kScripts.
  std::string table;  // the measured rows, printed when a row differs
  bool differs = false;
  for (const Script &s : kScripts) {
    std::string statuses, states;
    for (const Column &col : kColumns) {
      // Each cell gets its own context, 36 rows by 41 columns, because a call such as stop or
      // process would change the state for the next column.
      Scripted x{s};
      statuses += code(col.call(x));
      // Read after the call. For process on "decode started" the cell pair is '1' and '4': work
      // left, and the engine moved on from 3. A refused call leaves the script's own state here.
      states += stateCode(x.e.ctx()->state);
    }
    if (statuses != s.statuses || states != s.states) differs = true;
    // EXPECT rather than ASSERT, so one differing row does not hide the others.
    EXPECT_EQ(statuses, s.statuses) << s.name;
    EXPECT_EQ(states, s.states) << s.name;
    // Laid out like a kScripts entry, with "..." in place of mode and reach, so the two measured
    // strings can be compared with the source or copied into it.
    table += std::string("    {\"") + s.name + "\", ..., \"" + statuses + "\", \"" + states + "\"},\n";
  }
  if (differs) std::printf("%s", table.c_str());
}

// The states each script reaches, as the scripts are built to reach them.
TEST(EngineStates, ScriptsReachTheirStates) {
  // States are decimal here and base 36 digits in kScripts. From state 2 each family has its own
  // path: decode 3, 4, 5; encode 6, 7, 8; re-encode 9, 10, 11; transform 18, 19, 20, or 12 when
  // its start fails.
  const struct {
    const char *name;
    int32_t state;
  } reached[] = {
      {"initialized", 1},          {"decode chosen", 2},         {"decode started", 3},
      {"decoding", 4},             {"decode finished", 5},       {"header only started", 3},
      {"encode started", 6},       {"encoding", 7},              {"encode finished", 8},
      {"thumbnail only started", 6}, {"thumbnail only finished", 8}, {"reencode started", 9},
      {"reencoding", 10},          {"reencode finished", 11},    {"transform start failed", 12},
      {"transform started", 18},   {"transforming", 19},         {"transform finished", 20},
  };
  // Rows are matched by name, so a renamed script has to be renamed here too: a name found in no
  // row is compared with nothing.
  for (const auto &r : reached)
    for (const Script &s : kScripts)
      if (std::strcmp(s.name, r.name) == 0) {
        // Makes no column call, so a failure here points at the walk in Scripted and not at the
        // call under test.
        EXPECT_EQ(Scripted(s).e.ctx()->state, r.state) << r.name;
      }
}

}  // namespace
