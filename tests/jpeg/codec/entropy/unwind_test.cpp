// A backtrace taken while the entropy decoders refill their bit readers (the
// stream's read slot, called from the byte-by-byte fill, on ARM64 through
// its register-keeping stub) passes through every frame of the decoder up to
// the caller's, as a crash report's unwinder needs.
#include <gtest/gtest.h>

#include <unwind.h>

#include <cstdint>
#include <vector>

#include "jpeg/codec/decoder_testutil.h"
#include "jpeg/codec/jpeg_testutil.h"

namespace {

struct Trace {
  uint32_t (*read)(void *, void *, uint32_t) = nullptr;  // the memory stream's own slot
  bool armed = false;
  int reads = 0, reachedCaller = 0;
};
Trace gTrace;

__attribute__((noinline)) void decodeAll(tavtest::MemDecoder &md);

_Unwind_Reason_Code onFrame(struct _Unwind_Context *context, void *arg) {
  bool *reached = static_cast<bool *>(arg);
  if (_Unwind_FindEnclosingFunction(reinterpret_cast<void *>(_Unwind_GetIP(context))) ==
      reinterpret_cast<void *>(&decodeAll))
    *reached = true;
  return _URC_NO_REASON;
}

uint32_t tracedRead(void *self, void *dst, uint32_t count) {
  if (gTrace.armed) {
    bool reached = false;
    _Unwind_Backtrace(onFrame, &reached);
    ++gTrace.reads;
    gTrace.reachedCaller += reached ? 1 : 0;
  }
  return gTrace.read(self, dst, count);
}

__attribute__((noinline)) void decodeAll(tavtest::MemDecoder &md) {
  gTrace.armed = true;
  md.eachMcu([](int, int) {});
  gTrace.armed = false;
  asm volatile("" ::: "memory");  // keeps the call above from being a tail call
}

TEST(EntropyUnwind, BacktraceFromTheFillReachesTheCaller) {
  tavtest::TestFrame f;
  f.width = 256;
  f.height = 256;  // scan data of many reader windows
  tavtest::TestCoefficients c;
  const std::vector<uint8_t> jpeg = tavtest::makeBaselineJpeg(f, &c);
  ASSERT_GT(jpeg.size(), 3u * 4096u);
  tavtest::MemDecoder md(jpeg, 1);
  gTrace.read = md.mem.head.read;
  md.mem.head.read = tracedRead;
  ASSERT_TRUE(md.open(0));
  decodeAll(md);
  EXPECT_GE(gTrace.reads, 2);
  EXPECT_EQ(gTrace.reachedCaller, gTrace.reads);
}

}  // namespace
