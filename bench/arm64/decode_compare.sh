#!/usr/bin/env bash
# ARM64 decoding speed against libjpeg-turbo's NEON build, as instruction
# counts under qemu-user: both decoders are built statically for aarch64 and
# run on the same files from memory (fast integer inverse DCT, no fancy
# upsampling); one decode's count is the count of a run with two decodes minus
# that of a run with one, so start-up and file reading drop out.
# Prints: file, output, scale, libjpeg-turbo's instructions / ours (higher is
# better). Usage: bash bench/arm64/decode_compare.sh [BUILD_TYPE] (default Release).
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
TYPE=${1:-Release}
TOOLS=${TAV_ARM64_TOOLS:-$ROOT/../shared/tools/arm64-insn}
# From a linked work tree, the tools sit beside the main checkout.
[ -d "$TOOLS" ] || TOOLS=$(dirname "$(git rev-parse --path-format=absolute --git-common-dir)")/../shared/tools/arm64-insn
OUT=$ROOT/build/arm64-compare-$TYPE
mkdir -p "$OUT/files"

echo "== building the decoder for aarch64 ($TYPE)"
cmake -S "$ROOT" -B "$OUT/lib" -G Ninja -DCMAKE_BUILD_TYPE="$TYPE" -DTAV_BUILD_TESTS=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/aarch64-linux-gnu.cmake" > "$OUT/configure.log"
cmake --build "$OUT/lib" --target tav_jpeg_codec > "$OUT/build.log"
LIBS=()
for l in jpeg/codec/libtav_jpeg_codec.a jpeg/convert/libtav_jpeg_convert.a jpeg/resize/libtav_jpeg_resize.a \
         jpeg/base/libtav_jpeg_base.a; do
  f=$(find "$OUT/lib" -name "$(basename "$l")" | head -1)
  [ -n "$f" ] && LIBS+=("$f")
done
OPT=-O2; [ "$TYPE" = Release ] && OPT=-O3
aarch64-linux-gnu-g++ -std=c++20 $OPT -static -I"$ROOT/src" bench/arm64/tav_decode_once.cpp \
  -Wl,--start-group "${LIBS[@]}" -Wl,--end-group -o "$OUT/tav_decode_once"
PEER=$("$TOOLS/peer-arm64" libjpeg62-turbo-dev)
aarch64-linux-gnu-gcc -O2 -static -I"$PEER/usr/include" -I"$PEER/usr/include/aarch64-linux-gnu" \
  bench/arm64/turbo_decode_once.c "$PEER/usr/lib/aarch64-linux-gnu/libjpeg.a" -o "$OUT/turbo_decode_once"

echo "== making the pictures"
# Real photographs (the Path wallpaper) mirror-tiled to 12 and 24 megapixels,
# encoded by the host's cjpeg.
PHOTO=/usr/share/wallpapers/Path/contents/images/2560x1600.jpg
tile() {  # width height out.ppm
  python3 - "$PHOTO" "$1" "$2" "$3" <<'PY'
import subprocess, sys
src, w, h, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
d = subprocess.run(["djpeg", src], check=True, capture_output=True).stdout
parts = d.split(maxsplit=4); sw, sh = int(parts[1]), int(parts[2]); px = parts[4]
rows = [px[y * sw * 3:(y + 1) * sw * 3] for y in range(sh)]
def mirror(i, n):
    i %= 2 * n
    return i if i < n else 2 * n - 1 - i
colmap = [mirror(x, sw) for x in range(w)]
lines = []
for y in range(h):
    r = rows[mirror(y, sh)]
    line = bytearray(w * 3)
    for x, c in enumerate(colmap): line[x * 3:x * 3 + 3] = r[c * 3:c * 3 + 3]
    lines.append(bytes(line))
with open(out, "wb") as f:
    f.write(b"P6\n%d %d\n255\n" % (w, h)); f.write(b"".join(lines))
PY
}
F=$OUT/files
[ -f "$F/12mp.ppm" ] || tile 4000 3000 "$F/12mp.ppm"
[ -f "$F/24mp.ppm" ] || tile 6000 4000 "$F/24mp.ppm"
[ -f "$F/12mp_q75_420.jpg" ] || cjpeg -quality 75 -sample 2x2 -outfile "$F/12mp_q75_420.jpg" "$F/12mp.ppm"
[ -f "$F/24mp_q95_444.jpg" ] || cjpeg -quality 95 -sample 1x1 -outfile "$F/24mp_q95_444.jpg" "$F/24mp.ppm"
[ -f "$F/24mp_q95_420_prog.jpg" ] || cjpeg -quality 95 -sample 2x2 -progressive -outfile "$F/24mp_q95_420_prog.jpg" "$F/24mp.ppm"

count() {  # program file output scale n -> instructions
  "$TOOLS/count" "$@" 2>&1 >/dev/null | sed -n 's/^guest instructions: //p'
}
one_decode() {  # program file output scale
  local a b
  a=$(count "$1" "$2" "$3" "$4" 1)
  b=$(count "$1" "$2" "$3" "$4" 2)
  echo $((b - a))
}
printf "\n| file | output | scale | libjpeg-turbo (M) | ours (M) | ratio |\n|---|---|---|---|---|---|\n"
while read -r file output scale; do
  t=$(one_decode "$OUT/turbo_decode_once" "$F/$file" "$output" "$scale")
  o=$(one_decode "$OUT/tav_decode_once" "$F/$file" "$output" "$scale")
  python3 -c "import sys; t,o=int(sys.argv[1]),int(sys.argv[2]); print('| %s | %s | 1/%d | %.1f | %.1f | %.2f |' % (sys.argv[3], sys.argv[4], 1<<int(sys.argv[5]), t/1e6, o/1e6, t/o))" \
    "$t" "$o" "$file" "$output" "$scale"
done <<'LIST'
12mp_q75_420.jpg rgb 0
24mp_q95_444.jpg rgb 0
12mp_q75_420.jpg yuv 0
12mp_q75_420.jpg rgb 3
24mp_q95_420_prog.jpg rgb 0
LIST
