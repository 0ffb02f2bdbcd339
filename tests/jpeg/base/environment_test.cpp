/*
 * Checks the life cycle of the environment record: construction over dirty memory, installing a
 * callback table, and exchanging two records. Records live on the stack and are constructed before
 * use, since the later checks compare against the constructed defaults.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "jpeg/base/tav_qjx_environment.h"

namespace {

TEST(QjxEnvironment, Construct) {
  tav_qjx_Environment env;
  // The fill makes stale memory visible: a checked field that construction skipped would read back
  // as 0xab bytes instead of its default.
  std::memset(&env, 0xab, sizeof(env));
  ASSERT_EQ(tav_qjx_construct_Environment(&env, nullptr, 0), 0u);
  const void *const *slots = reinterpret_cast<const void *const *>(&env.callbacks);
  for (int i = 0; i < 48; i++) EXPECT_EQ(slots[i], nullptr) << i;
  EXPECT_EQ(env.callbacks.getAppSegment, nullptr);
  EXPECT_EQ(env.ditherAmplitude, 0);
  EXPECT_EQ(env.ditherState, 0xdeadbeefu);
  EXPECT_EQ(env.seeds[0], 0xfee1baadu);
  EXPECT_EQ(env.seeds[1], 0xbaadf00du);
  EXPECT_EQ(env.seeds[2], 0xbaddcafeu);
  EXPECT_EQ(env.directDecode, 0u);
  EXPECT_EQ(env.sharpness, 0);
  EXPECT_EQ(env.toneParam, 0);
  EXPECT_EQ(tav_qjx_destruct_Environment(&env), 0u);
  EXPECT_EQ(sizeof(JpegEngineCallbacks), 48 * sizeof(void *));
  EXPECT_EQ(offsetof(JpegEngineCallbacks, getMakerNote), 45 * sizeof(void *));
  EXPECT_EQ(offsetof(JpegEngineCallbacks, openTemp), 47 * sizeof(void *));
}

int32_t fakeOpen(void *, const char *, const char *, uint64_t, uint64_t) { return 0; }

TEST(QjxEnvironment, SetCallbackCopiesAllSlots) {
  tav_qjx_Environment env;
  tav_qjx_construct_Environment(&env, nullptr, 0);
  JpegEngineCallbacks table;
  void **slots = reinterpret_cast<void **>(&table);
  // Slot i holds 0x1000 + i, so a copy that shifts or swaps slots fails the memcmp. The values are
  // never called or dereferenced.
  for (int i = 0; i < 48; i++) slots[i] = reinterpret_cast<void *>(uintptr_t(0x1000 + i));
  table.open = fakeOpen;
  ASSERT_EQ(tav_qjx_IF_setCallback(&env, &table), 0u);
  EXPECT_EQ(std::memcmp(&env.callbacks, &table, sizeof(table)), 0);
  EXPECT_EQ(env.callbacks.hostContext, reinterpret_cast<void *>(uintptr_t(0x1000)));
  EXPECT_EQ(env.callbacks.open, fakeOpen);
  EXPECT_EQ(env.ditherState, 0xdeadbeefu);
  EXPECT_EQ(tav_qjx_IF_setCallback(nullptr, &table), 0x80000001u);
  EXPECT_EQ(tav_qjx_IF_setCallback(&env, nullptr), 0x80000001u);
}

TEST(QjxEnvironment, Swap) {
  tav_qjx_Environment a, b;
  tav_qjx_construct_Environment(&a, nullptr, 0);
  tav_qjx_construct_Environment(&b, nullptr, 0);
  a.ditherAmplitude = 7;
  a.toneTable[255] = 99;
  b.ditherState = 5;
  b.sharpnessGain[63] = 3;
  // Each record carries marks the other lacks, so the checks see movement both ways; b.ditherState
  // reading 0xdeadbeef shows that a's default moved too.
  tav_qjx_swap_Environment(&a, &b);
  EXPECT_EQ(a.ditherState, 5u);
  EXPECT_EQ(a.sharpnessGain[63], 3u);
  EXPECT_EQ(b.ditherAmplitude, 7);
  EXPECT_EQ(b.toneTable[255], 99u);
  EXPECT_EQ(b.ditherState, 0xdeadbeefu);
  // The step is seed * 69069 + 1 in unsigned 32-bit arithmetic, so the product wraps modulo 2^32.
  EXPECT_EQ(tav_qjx_ditherNext(0xdeadbeefu), 0xdeadbeefu * 69069u + 1u);
}

}  // namespace
