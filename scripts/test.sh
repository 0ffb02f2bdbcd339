#!/usr/bin/env bash
# The one test command: installs what is missing, then builds and runs every
# test in every configuration: normal, ASan+UBSan, ARM64 under qemu-user,
# ThreadSanitizer (concurrency tests) and bounded fuzzing.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=${JOBS:-$(nproc)}
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
ONLY=${ONLY:-native asan arm64 tsan fuzz}

bash "$ROOT/scripts/setup.sh" build demo test
bash "$ROOT/scripts/check_includes.sh" "$ROOT"

run_config() {  # name, ctest args, cmake args...
  local name=$1 ctest_args=$2; shift 2
  local dir="$ROOT/build/$name"
  echo "== [$name] configure"
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
  echo "== [$name] build"
  cmake --build "$dir" -j "$JOBS" > "$dir.build.log" 2>&1 || { tail -n 80 "$dir.build.log"; return 1; }
  echo "== [$name] test"
  (cd "$dir" && ctest --output-on-failure -j "$JOBS" $ctest_args)
}

mkdir -p build
for c in $ONLY; do
  case $c in
    native) run_config native "" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAV_BUILD_BENCH=ON ;;
    asan)   run_config asan "" -DCMAKE_BUILD_TYPE=Debug -DTAV_SANITIZE=address,undefined \
              -DCMAKE_CXX_FLAGS=-O1 -DCMAKE_C_FLAGS=-O1 ;;
    arm64)  # The JVM tests run too when Debian's ARM64 JVM could be had (else they skip).
            jdk=$(bash "$ROOT/scripts/arm64_jdk.sh" "$ROOT/build/arm64-jdk" 2> "$ROOT/build/arm64-jdk.log" || true)
            [ -n "$jdk" ] || echo "== [arm64] no ARM64 JVM (build/arm64-jdk.log): the JVM tests skip"
            run_config arm64 "" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
              -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/aarch64-linux-gnu.cmake" -DTAV_TARGET_JDK_ROOT="$jdk" ;;
    tsan)   run_config tsan "-L tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAV_SANITIZE=thread ;;
    fuzz)
      run_config fuzz "-L fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
        -DCMAKE_CXX_COMPILER=clang++ -DTAV_BUILD_TESTS=OFF -DTAV_BUILD_FUZZ=ON \
        -DTAV_FUZZ_SECONDS="$FUZZ_SECONDS" -DTAV_SANITIZE=address,undefined ;;
    *) echo "unknown configuration $c"; exit 2 ;;
  esac
done
echo "== all configurations passed: $ONLY"
