#!/usr/bin/env bash
# ARM64 instructions per 640x480 frame of motion engine version 1, counted
# under qemu-user: the engine runs over the first 32 and the first 64 frames
# of the benchmark sweep; the difference over 32 is the cost of one frame
# (tracking, keyframes, loop-closure search), start-up and rendering excluded.
# Usage: bash bench/arm64/engine_count.sh [BUILD_TYPE] (default Release).
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
TYPE=${1:-Release}
# The counting tools (count, peer-arm64: a qemu-user plugin and the peers'
# ARM64 builds) are not part of the repository: TAV_ARM64_INSN names their
# folder, by default ../shared/tools/arm64-insn beside the checkout.
TOOLS=${TAV_ARM64_INSN:-$ROOT/../shared/tools/arm64-insn}
[ -x "$TOOLS/count" ] || { echo "ARM64 counting tools not found in $TOOLS: set TAV_ARM64_INSN to their folder" >&2; exit 2; }
OUT=$ROOT/build/arm64-engine-$TYPE
mkdir -p "$OUT"
cmake -S "$ROOT" -B "$OUT/lib" -G Ninja -DCMAKE_BUILD_TYPE="$TYPE" -DTAV_BUILD_TESTS=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/aarch64-linux-gnu.cmake" > "$OUT/configure.log"
cmake --build "$OUT/lib" --target tav_velti_scope -j 6 > "$OUT/build.log"
LIBS=()
for l in velti_scope velti_scope_output velti_scope_engine velti_scope_stitch velti_scope_canvas velti_scope_projection \
         canvas_kernels softgyro motion image foundation platform; do
  f=$(find "$OUT/lib" -name "libtav_$l.a" | head -1)
  [ -n "$f" ] && LIBS+=("$f")
done
OPT=-O2; [ "$TYPE" = Release ] && OPT=-O3
aarch64-linux-gnu-g++ -std=c++20 $OPT -ffp-contract=off -static -pthread -I"$ROOT/src" -I"$ROOT/bench" \
  bench/arm64/engine_frames.cpp -Wl,--start-group "${LIBS[@]}" -Wl,--end-group -o "$OUT/engine_frames"
count() { "$TOOLS/count" "$OUT/engine_frames" "$1" 2>&1 | tee /dev/stderr | sed -n 's/^guest instructions: //p'; }
a=$(count 32)
b=$(count 64)
python3 -c "import sys; a,b=int(sys.argv[1]),int(sys.argv[2]); print('engine version 1: %.2f million ARM64 instructions per 640x480 frame' % ((b-a)/32/1e6))" "$a" "$b"
