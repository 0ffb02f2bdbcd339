// The JPEG engine's environment: the host callback table through which the
// engine reaches files, the maker note and application segments, the state of
// the dither noise generator shared by every dithered writer, and the
// decode-wide sharpness and tone tables.
//
// One environment belongs to one JPEG interface handle; every object created
// for that handle keeps a pointer to it. No locking: one thread at a time.
#pragma once
#include <cstdint>
#include "jpeg/base/tav_qjx_types.h"

extern "C" {

// Host callbacks. Every function gets the table's hostContext first. File
// handles are opaque 64-bit values created by the host.
typedef uint64_t (*tav_qjx_CbCreate)(void *ctx);
typedef int32_t (*tav_qjx_CbDestroy)(void *ctx, uint64_t handle);
// Returns 0 when the file was opened. mode is "rb" or "wb".
typedef int32_t (*tav_qjx_CbOpen)(void *ctx, const char *name, const char *mode, uint64_t handle,
                                  uint64_t extra);
typedef int32_t (*tav_qjx_CbClose)(void *ctx, uint64_t handle);
// Returns the number of bytes actually read.
typedef int32_t (*tav_qjx_CbRead)(void *ctx, void *buffer, int32_t count, uint64_t handle);
typedef int32_t (*tav_qjx_CbWrite)(void *ctx, const void *buffer, int32_t count, uint64_t handle);
typedef int32_t (*tav_qjx_CbSeek)(void *ctx, uint64_t handle, int32_t position);
typedef int32_t (*tav_qjx_CbTell)(void *ctx, uint64_t handle);
// Fills buffer (65535 bytes) with the maker note; *size comes in as 65535.
typedef uint32_t (*tav_qjx_CbGetMakerNote)(void *ctx, uint32_t offset, uint8_t *buffer,
                                           uint32_t *size);
// Fills buffer (0x10001 bytes) with one whole application segment; *size comes
// in as 0x10001 and goes out as the bytes stored. Returns a status.
typedef uint32_t (*tav_qjx_CbGetAppSegment)(void *ctx, uint8_t *buffer, uint32_t *size,
                                            int32_t index);

enum { TAV_QJX_CALLBACK_SLOTS = 48 };

// The 48 pointer-sized slots the host fills; NULL means absent.
typedef struct JpegEngineCallbacks {
  void *hostContext;                    // slot 0
  tav_qjx_CbCreate create;              // 1
  tav_qjx_CbDestroy destroy;            // 2
  tav_qjx_CbOpen open;                  // 3
  tav_qjx_CbClose close;                // 4
  tav_qjx_CbRead read;                  // 5
  tav_qjx_CbWrite write;                // 6
  tav_qjx_CbSeek seek;                  // 7
  tav_qjx_CbTell tell;                  // 8
  void *unused[36];                     // 9-44, never called
  tav_qjx_CbGetMakerNote getMakerNote;  // 45
  tav_qjx_CbGetAppSegment getAppSegment;  // 46
  tav_qjx_CbOpen openTemp;              // 47
} JpegEngineCallbacks;

static_assert(sizeof(JpegEngineCallbacks) == TAV_QJX_CALLBACK_SLOTS * sizeof(void *),
              "host callback table is 48 pointer-sized slots");

enum : uint32_t { TAV_QJX_DITHER_SEED = 0xdeadbeefu };

typedef struct tav_qjx_Environment {
  JpegEngineCallbacks callbacks;
  int32_t ditherAmplitude;   // 0 = no dither
  uint32_t ditherState;      // generator state, state * 69069 + 1 per pixel
  uint32_t seeds[3];         // further generator states
  uint32_t directDecode;
  int32_t sharpness;
  uint32_t sharpnessGain[64];  // Q8 per-coefficient IDCT gains, entry 8u + v
  int32_t toneParam;
  uint32_t toneTable[256];     // tone curve, built by the decoder
  // Which identity the decoder last built into toneTable: 1 for v << 15 (the
  // RGB curve of tone 0), 2 for v (the YUV curve), 0 for any other curve. The
  // output kernels then add luma directly instead of looking it up.
  uint32_t toneIdentity;
} tav_qjx_Environment;

enum : uint32_t { TAV_QJX_TONE_CURVE = 0, TAV_QJX_TONE_IDENTITY_Q15 = 1, TAV_QJX_TONE_IDENTITY = 2 };

tav_qjx_Status tav_qjx_construct_Environment(tav_qjx_Environment *env, void *buffer, uint32_t size);
tav_qjx_Status tav_qjx_destruct_Environment(tav_qjx_Environment *env);
// Exchanges the whole contents of two environments.
void tav_qjx_swap_Environment(tav_qjx_Environment *a, tav_qjx_Environment *b);
// Copies all 48 slots of table into env. NULL argument: 0x80000001.
tav_qjx_Status tav_qjx_IF_setCallback(tav_qjx_Environment *env, const JpegEngineCallbacks *table);

// One step of the dither noise generator.
static inline uint32_t tav_qjx_ditherNext(uint32_t state) { return state * 69069u + 1u; }

}  // extern "C"
