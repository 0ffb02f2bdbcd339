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

// SIMDe multiplies 32-bit unsigned lanes through signed arithmetic, whose
// overflow is undefined; these wrap as the instruction does.
#include <cstdint>
static inline simde_uint32x4_t tav_qjx_simde_vmulq_u32(simde_uint32x4_t a, simde_uint32x4_t b) {
  uint32_t x[4], y[4];
  simde_vst1q_u32(x, a);
  simde_vst1q_u32(y, b);
  for (int i = 0; i < 4; ++i) x[i] *= y[i];
  return simde_vld1q_u32(x);
}
#undef vmulq_u32
#define vmulq_u32(a, b) tav_qjx_simde_vmulq_u32((a), (b))
#undef vmulq_n_u32
#define vmulq_n_u32(a, b) tav_qjx_simde_vmulq_u32((a), simde_vdupq_n_u32(b))
#endif
