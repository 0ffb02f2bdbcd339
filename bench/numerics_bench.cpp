// Elementary functions and software doubles against the C library and the
// hardware (ns per call); SHA-1 and CRC-32 throughput against OpenSSL and
// zlib.
#include <benchmark/benchmark.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "foundation/tav_crc32.h"
#include "foundation/tav_crc32_kernels.h"
#include "foundation/tav_double.h"
#include "foundation/tav_hash.h"
#include "foundation/tav_hash_kernels.h"
#include "foundation/tav_raw_double.h"

namespace {

// Runs each routine and its reference over the same pseudo-random data. inputs and bytes make that
// data from fixed seeds before the timing starts; unary, BM_Soft and BM_Hard then make one call or
// operation per element, and the hash benchmarks one call per buffer. Results go through
// DoNotOptimize so that the compiler cannot drop the work. One iteration of the arithmetic
// benchmarks covers kInputs elements, so the time per call is the iteration time divided by 1024,
// or the inverse of the item rate.
constexpr int kInputs = 1024;

std::vector<double> inputs(double lo, double hi) {
  // The generator restarts from the same seed on each call, so two benchmarks with the same range
  // get identical operands.
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> d(lo, hi);
  std::vector<double> v(kInputs);
  for (auto& x : v) x = d(rng);
  return v;
}

// The function is a template argument, not a run-time pointer, so the compiler knows the callee
// and can inline it where its body is visible.
template <double (*F)(double)>
void unary(benchmark::State& state, double lo, double hi) {
  const std::vector<double> v = inputs(lo, hi);
  for (auto _ : state) {
    for (double x : v) benchmark::DoNotOptimize(F(x));
  }
  state.SetItemsProcessed(state.iterations() * kInputs);
}

// The std functions are overloaded; these wrappers give each one a plain double(double) signature
// that fits unary's template parameter.
double libSqrt(double x) { return std::sqrt(x); }
double libExp(double x) { return std::exp(x); }
double libLog(double x) { return std::log(x); }
double libSin(double x) { return std::sin(x); }
double libCos(double x) { return std::cos(x); }
double libTan(double x) { return std::tan(x); }
double libAtan(double x) { return std::atan(x); }
double libAsin(double x) { return std::asin(x); }
// Fixing the second argument at 0.7 makes atan2 a one-argument function. As 0.7 is positive, the
// results stay between -pi/2 and pi/2; rawAtan2 must use the same constant.
double libAtan2(double x) { return std::atan2(x, 0.7); }
double rawAtan2(double x) { return tav_RawDouble_atan2(x, 0.7); }

// Defines and registers two benchmarks from one range, so the raw and library versions cannot
// drift apart in their inputs.
#define UNARY_PAIR(name, raw, lib, lo, hi)                                        \
  void BM_Raw_##name(benchmark::State& s) { unary<raw>(s, lo, hi); }            \
  void BM_Lib_##name(benchmark::State& s) { unary<lib>(s, lo, hi); }            \
  BENCHMARK(BM_Raw_##name);                                                     \
  BENCHMARK(BM_Lib_##name);

// The ranges keep to each function's domain: sqrt starts at 0, log at 1e-6, asin stays within -1
// to 1, and tan stops at 1.5, short of its pole at about 1.5708.
UNARY_PAIR(sqrt, tav_RawDouble_sqrt, libSqrt, 0.0, 1e6)
UNARY_PAIR(exp, tav_RawDouble_exp, libExp, -50.0, 50.0)
UNARY_PAIR(log, tav_RawDouble_log, libLog, 1e-6, 1e6)
UNARY_PAIR(sin, tav_RawDouble_sin, libSin, -10.0, 10.0)
UNARY_PAIR(cos, tav_RawDouble_cos, libCos, -10.0, 10.0)
UNARY_PAIR(tan, tav_RawDouble_tan, libTan, -1.5, 1.5)
UNARY_PAIR(atan, tav_RawDouble_atan, libAtan, -10.0, 10.0)
UNARY_PAIR(asin, tav_RawDouble_asin, libAsin, -1.0, 1.0)
UNARY_PAIR(atan2, rawAtan2, libAtan2, -10.0, 10.0)

// Software doubles: one operation over pairs of operands.
enum Op { kAdd, kSub, kMul, kDiv };

template <Op op>
void BM_Soft(benchmark::State& state) {
  // The second operands start at 0.5, so the division never meets a zero divisor.
  const std::vector<double> a = inputs(-1e3, 1e3), b = inputs(0.5, 2e3);
  for (auto _ : state) {
    for (int i = 0; i < kInputs; ++i) {
      // bit_cast reinterprets the 64 bits without converting the value, and compiles only if both
      // types have the same size.
      tav_Double x = std::bit_cast<tav_Double>(a[i]), y = std::bit_cast<tav_Double>(b[i]);
      tav_Double r = op == kAdd ? tav_Double_add(x, y)
                     : op == kSub ? tav_Double_sub(x, y)
                     : op == kMul ? tav_Double_mul(x, y)
                                  : tav_Double_div(x, y);
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(state.iterations() * kInputs);
}

template <Op op>
void BM_Hard(benchmark::State& state) {
  const std::vector<double> a = inputs(-1e3, 1e3), b = inputs(0.5, 2e3);
  for (auto _ : state) {
    for (int i = 0; i < kInputs; ++i) {
      double x = a[i], y = b[i];
      // Forces each operand through a register or memory, which keeps the compiler from merging
      // the loop into vector operations and so timing several at once.
      benchmark::DoNotOptimize(x);
      double r = op == kAdd ? x + y : op == kSub ? x - y : op == kMul ? x * y : x / y;
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(state.iterations() * kInputs);
}

BENCHMARK(BM_Soft<kAdd>);
BENCHMARK(BM_Hard<kAdd>);
BENCHMARK(BM_Soft<kSub>);
BENCHMARK(BM_Hard<kSub>);
BENCHMARK(BM_Soft<kMul>);
BENCHMARK(BM_Hard<kMul>);
BENCHMARK(BM_Soft<kDiv>);
BENCHMARK(BM_Hard<kDiv>);

void BM_SoftSqrt(benchmark::State& state) {
  const std::vector<double> a = inputs(1e-3, 1e6);
  for (auto _ : state)
    for (double x : a) benchmark::DoNotOptimize(tav_Double_sqrt(std::bit_cast<tav_Double>(x)));
  state.SetItemsProcessed(state.iterations() * kInputs);
}
// Uses the range of the raw and library cos pair, so the three can be compared.
void BM_SoftCos(benchmark::State& state) {
  const std::vector<double> a = inputs(-10.0, 10.0);
  for (auto _ : state)
    for (double x : a) benchmark::DoNotOptimize(tav_Double_cos(std::bit_cast<tav_Double>(x)));
  state.SetItemsProcessed(state.iterations() * kInputs);
}
BENCHMARK(BM_SoftSqrt);
BENCHMARK(BM_SoftCos);

// Hashing throughput over buffers of 64 bytes to 1 MB.
std::vector<uint8_t> bytes(size_t n) {
  std::vector<uint8_t> v(n);
  std::mt19937 rng(2);
  for (auto& b : v) b = uint8_t(rng());
  return v;
}

void BM_Sha1(benchmark::State& state) {
  const std::vector<uint8_t> data = bytes(size_t(state.range(0)));
  uint8_t digest[20];
  for (auto _ : state) {
    tav_hash(digest, data.data(), int32_t(data.size()));
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
void BM_Sha1OpenSsl(benchmark::State& state) {
  const std::vector<uint8_t> data = bytes(size_t(state.range(0)));
  uint8_t digest[20];
  for (auto _ : state) {
    SHA1(data.data(), data.size(), digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
void BM_Crc32(benchmark::State& state) {
  const std::vector<uint8_t> data = bytes(size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(tav_crc32(data.data(), int32_t(data.size())));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
void BM_Crc32Zlib(benchmark::State& state) {
  const std::vector<uint8_t> data = bytes(size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0L, data.data(), uInt(data.size())));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
// The portable kernels alone (tav_hash and tav_crc32 take the fastest one
// that the CPU offers).
void BM_Sha1Portable(benchmark::State& state) {
  const std::vector<uint8_t> data = bytes(size_t(state.range(0)));
  size_t count = 0;
  // kernels also reports how many entries it has through count; only entry 0 is used here.
  const tav_sha1::Blocks blocks = tav_sha1::kernels(&count)[0].blocks;
  uint8_t digest[20];
  for (auto _ : state) {
    tav_sha1::digestWith(blocks, digest, data.data(), int32_t(data.size()));
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
void BM_Crc32Portable(benchmark::State& state) {
  const std::vector<uint8_t> data = bytes(size_t(state.range(0)));
  size_t count = 0;
  const tav_crc::Run run = tav_crc::kernels(&count)[0].run;
  // The kernel takes its starting register from the caller: CRC-32 begins with all ones, which
  // zlib's crc32 applies itself when it is passed 0.
  for (auto _ : state) benchmark::DoNotOptimize(run(0xFFFFFFFFu, data.data(), data.size()));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
// Short buffers show the fixed cost: SHA-1 padding needs at least 9 more bytes, so 64 bytes take
// two 64-byte blocks, while 4096 bytes take 65 instead of 64.
BENCHMARK(BM_Sha1)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Sha1Portable)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Sha1OpenSsl)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Crc32)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Crc32Portable)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Crc32Zlib)->Arg(64)->Arg(4096)->Arg(1 << 20);

}  // namespace
