// NEON intrinsics for the codec's vector kernels: native on ARM64, through
// SIMDe elsewhere, so that x86-64 builds run the very same vector code. What
// SIMDe lacks is supplied here, only for the SIMDe build.
#pragma once
#if defined(__ARM_NEON) || defined(__aarch64__)
#include <arm_neon.h>
#else
#ifndef SIMDE_ENABLE_NATIVE_ALIASES
#define SIMDE_ENABLE_NATIVE_ALIASES
#endif
#include <simde/arm/neon.h>

// Shift left and insert: (b << n) | (a & ((1 << n) - 1)) per lane.
#ifndef vsliq_n_u16
#define vsliq_n_u16(a, b, n)                                                                  \
  vorrq_u16(vandq_u16((a), vdupq_n_u16(static_cast<uint16_t>((1u << (n)) - 1u))), \
            vshlq_n_u16((b), (n)))
#endif
#endif
