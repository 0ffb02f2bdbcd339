#!/usr/bin/env bash
# ARM64 instructions of this library's encoder and converter against
# libjpeg-turbo and libyuv on 12-megapixel plasma wallpapers, counted under
# qemu-user (one repetition and two, the difference is the cost of one).
# Encode: 4:2:0 and 4:4:4 at two file sizes; this encoder's quality is the
# one whose file is nearest libjpeg-turbo's (accurate DCT, quality 75 or 95),
# within 3 %. Ratio = peer / ours (above 1: ours is faster); the accurate DCT
# column is for reference.
# Conversions: the four at 640x480 (the panorama's frame size), 1280x720,
# 1000x750 and 12 MP (SIZES="WxH ..." picks others).
# Usage: bash bench/arm64/codec_compare.sh [enc|conv|all] (default all).
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
WHAT=${1:-all}
# The counting tools (count, peer-arm64: a qemu-user plugin and the peers'
# ARM64 builds) are not part of the repository: TAV_ARM64_INSN names their
# folder, by default ../shared/tools/arm64-insn beside the checkout.
TOOLS=${TAV_ARM64_INSN:-$ROOT/../shared/tools/arm64-insn}
[ -x "$TOOLS/count" ] || { echo "ARM64 counting tools not found in $TOOLS: set TAV_ARM64_INSN to their folder" >&2; exit 2; }
OUT=$ROOT/build/arm64-codec
mkdir -p "$OUT"
P=$("$TOOLS/peer-arm64" libjpeg62-turbo-dev libyuv-dev | tail -1)
cmake -S "$ROOT" -B "$OUT/lib" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAV_BUILD_TESTS=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/aarch64-linux-gnu.cmake" > "$OUT/configure.log"
cmake --build "$OUT/lib" --target tav_jpeg_codec tav_jpeg_convert tav_jpeg_resize tav_jpeg_base -j 6 > "$OUT/build.log"
aarch64-linux-gnu-g++ -std=c++20 -O2 -ffp-contract=off -static -I"$ROOT/src" -I"$P/usr/include" \
  -I"$ROOT/bench" -I"$P/usr/include/aarch64-linux-gnu" bench/arm64/codec_count.cpp -o "$OUT/codec_count" \
  "$OUT/lib/libtav_jpeg_codec.a" "$OUT/lib/libtav_jpeg_convert.a" "$OUT/lib/libtav_jpeg_resize.a" \
  "$OUT/lib/libtav_jpeg_base.a" "$P/usr/lib/aarch64-linux-gnu/libjpeg.a" "$P/usr/lib/aarch64-linux-gnu/libyuv.a"
BIN=$OUT/codec_count
insns() { "$TOOLS/count" "$BIN" "$@" 2>&1 >/dev/null | sed -n 's/^guest instructions: //p'; }
# Instructions of one repetition: the run with two minus the run with one.
one() { local a b; a=$(insns "$@" 1); b=$(insns "$@" 2); echo $((b - a)); }
mi2() { python3 -c "import sys; print('%.2f' % (int(sys.argv[1]) / 1e6))" "$1"; }
mi() { python3 -c "import sys; print('%.0f' % (int(sys.argv[1]) / 1e6))" "$1"; }
ratio() { python3 -c "import sys; print('%.2f' % (int(sys.argv[1]) / int(sys.argv[2])))" "$1" "$2"; }

if [ "$WHAT" != conv ]; then
  echo "| encode, 12 MP RGB | size ours / turbo | ours M | turbo fast M | ratio | turbo accurate M | ratio |"
  echo "|---|---|---|---|---|---|---|"
  for pl in 0 1; do
    for s in 420 444; do
      for q in 75 95; do
        read -r tq tsize asize fsize < <(qemu-aarch64 "$BIN" match "$pl" "$s" "$q")
        v=$(one enc v "$pl" "$s" "$tq"); f=$(one enc f "$pl" "$s" "$q"); a=$(one enc a "$pl" "$s" "$q")
        pct=$(python3 -c "import sys; print('%+.1f %%' % (100 * (int(sys.argv[1]) / int(sys.argv[2]) - 1)))" "$tsize" "$asize")
        echo "| plasma $pl $s, q$q-sized (ours $tq) | $pct | $(mi "$v") | $(mi "$f") | $(ratio "$f" "$v") | $(mi "$a") | $(ratio "$a" "$v") |"
      done
    done
  done
  echo
fi
if [ "$WHAT" != enc ]; then
  # The panorama's frame size, a preview frame, a small photograph and 12 MP.
  names=("NV21 -> RGBA8888" "NV21 -> RGB565" "RGB888 -> NV21" "NV12 -> NV21")
  sizes=(${SIZES:-640x480 1280x720 1000x750 4000x3000})
  echo "| conversion | size | ours M | libyuv M | ratio |"
  echo "|---|---|---|---|---|"
  for wh in "${sizes[@]}"; do
    w=${wh%x*}; h=${wh#*x}
    for pl in 0 1; do
      for c in 0 1 2 3; do
        v=$(one conv v "$pl" "$c" "$w" "$h"); y=$(one conv y "$pl" "$c" "$w" "$h")
        echo "| plasma $pl ${names[$c]} | ${w}x${h} | $(mi2 "$v") | $(mi2 "$y") | $(ratio "$y" "$v") |"
      done
    done
  done
fi
