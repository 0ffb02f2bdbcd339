// NEON intrinsics: native on ARM64, through SIMDe elsewhere (tests and
// benchmarks on x86-64 run the same vector code).
#pragma once
#if defined(__ARM_NEON) || defined(__aarch64__)
#include <arm_neon.h>
#else
#ifndef SIMDE_ENABLE_NATIVE_ALIASES
#define SIMDE_ENABLE_NATIVE_ALIASES
#endif
#include <simde/arm/neon.h>
#endif
