#!/usr/bin/env bash
# ARM64 decoding speed against libjpeg-turbo's NEON build, as instruction
# counts under qemu-user: both decoders are built statically for aarch64 and
# run on the same files from memory; one decode's count is the count of a run
# with two decodes minus that of a run with one, so start-up and file reading
# drop out. libjpeg-turbo runs twice: with the settings matching ours (fast
# integer inverse DCT, no fancy upsampling), which gives the ratio, and with its
# own defaults (accurate inverse DCT, fancy upsampling), for reference.
# Two sets of files: large photographs (12 and 24 MP), and small pictures of
# 160x120 to 2048x1024 (thumbnails, preview and frame sizes) in 4:2:0, 4:2:2,
# 4:4:4, grayscale and progressive 4:2:0 and 4:4:4. Prints one table per set
# of every file, output (RGB, or YUV in the file's own layout: 4:2:0 and 4:2:2
# planar, 4:4:4 interleaved, planar 4:2:0 for grayscale) and scale, ratio =
# libjpeg-turbo's instructions / ours (higher is better), and the geometric
# means.
# Usage: bash bench/arm64/decode_compare.sh [BUILD_TYPE] (default Release);
# JOBS=N runs N cells at once (default 4); CELLS=REGEX counts only the cells
# whose "file output scale" line matches (e.g. CELLS='path_24mp_q95_444.jpg rgb [03]',
# CELLS='^s' the small pictures only, CELLS='^s160x120_gray' one of them).
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
TYPE=${1:-Release}
# The counting tools (count, peer-arm64: a qemu-user plugin and the peers'
# ARM64 builds) are not part of the repository: TAV_ARM64_INSN names their
# folder, by default ../shared/tools/arm64-insn beside the checkout.
TOOLS=${TAV_ARM64_INSN:-$ROOT/../shared/tools/arm64-insn}
[ -x "$TOOLS/count" ] || { echo "ARM64 counting tools not found in $TOOLS: set TAV_ARM64_INSN to their folder" >&2; exit 2; }
OUT=$ROOT/build/arm64-compare-$TYPE
mkdir -p "$OUT/files"

echo "== building the decoder for aarch64 ($TYPE)"
cmake -S "$ROOT" -B "$OUT/lib" -G Ninja -DCMAKE_BUILD_TYPE="$TYPE" -DTAV_BUILD_TESTS=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/aarch64-linux-gnu.cmake" > "$OUT/configure.log"
cmake --build "$OUT/lib" -j "${JOBS:-4}" --target tav_jpeg_codec > "$OUT/build.log"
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
# Three photographs of different content (plasma wallpapers), mirror-tiled to
# 12 and 24 megapixels and encoded by the host's cjpeg.
WALL=/usr/share/wallpapers
tile() {  # source.jpg width height out.ppm [djpeg scale]
  python3 - "$@" <<'PY'
import subprocess, sys
src, w, h, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
scale = sys.argv[5] if len(sys.argv) > 5 else "1/1"
d = subprocess.run(["djpeg", "-scale", scale, src], check=True, capture_output=True).stdout
parts = d.split(maxsplit=4); sw, sh = int(parts[1]), int(parts[2]); px = parts[4]
def mirrored_row(r):
    back = b"".join(r[i * 3:i * 3 + 3] for i in range(sw - 1, -1, -1))
    line = (r + back) * (w // (2 * sw) + 1)
    return line[:w * 3]
rows = [mirrored_row(px[y * sw * 3:(y + 1) * sw * 3]) for y in range(sh)]
def mirror(i, n):
    i %= 2 * n
    return i if i < n else 2 * n - 1 - i
with open(out, "wb") as f:
    f.write(b"P6\n%d %d\n255\n" % (w, h))
    f.write(b"".join(rows[mirror(y, sh)] for y in range(h)))
PY
}
F=$OUT/files
make_jpeg() {  # name source 12|24 cjpeg-options...
  local name=$1 src=$2 mp=$3; shift 3
  local ppm=$F/${src%%/*}_$mp.ppm
  [ -f "$F/$name" ] && return
  if [ ! -f "$ppm" ]; then
    if [ "$mp" = 12 ]; then tile "$WALL/$src" 4000 3000 "$ppm"; else tile "$WALL/$src" 6000 4000 "$ppm"; fi
  fi
  cjpeg "$@" -outfile "$F/$name" "$ppm"
}
make_jpeg path_12mp_q75_420.jpg Path/contents/images/2560x1600.jpg 12 -quality 75 -sample 2x2
make_jpeg volna_24mp_q75_420.jpg Volna/contents/images/5120x2880.jpg 24 -quality 75 -sample 2x2
make_jpeg landing_12mp_q95_444.jpg SafeLanding/contents/images/5120x2880.jpg 12 -quality 95 -sample 1x1
make_jpeg path_24mp_q95_444.jpg Path/contents/images/2560x1600.jpg 24 -quality 95 -sample 1x1
make_jpeg volna_12mp_q90_prog.jpg Volna/contents/images/5120x2880.jpg 12 -quality 90 -sample 2x2 -progressive
make_jpeg landing_24mp_q90_prog.jpg SafeLanding/contents/images/5120x2880.jpg 24 -quality 90 -sample 2x2 -progressive
# The small pictures: one photograph scaled down by djpeg (to a little more
# than the picture's width) and cut to size, at quality 90.
SIZES="160x120 320x240 640x480 1000x750 2048x1024"
KINDS="420 422 444 gray prog420 prog444"
SMALL=()
for size in $SIZES; do
  w=${size%x*} h=${size#*x}
  ppm=$F/small_$size.ppm
  case $w in 160) sc=1/8;; 320) sc=1/4;; 640 | 1000) sc=1/2;; *) sc=1/1;; esac
  [ -f "$ppm" ] || tile "$WALL/Path/contents/images/2560x1600.jpg" "$w" "$h" "$ppm" "$sc"
  for kind in $KINDS; do
    name=s${size}_$kind.jpg
    SMALL+=("$name")
    [ -f "$F/$name" ] && continue
    case $kind in
      420) opts="-sample 2x2";; 422) opts="-sample 2x1";; 444) opts="-sample 1x1";; gray) opts="-grayscale";;
      prog420) opts="-sample 2x2 -progressive";; prog444) opts="-sample 1x1 -progressive";;
    esac
    cjpeg -quality 90 $opts -outfile "$F/$name" "$ppm"
  done
done

echo "== counting"
cell() {  # file output scale -> one table row in $OUT/cells
  local file=$1 output=$2 scale=$3 n o t d
  n() {  # program file output scale n [mode] -> instructions
    "$TOOLS/count" "$@" 2>&1 >/dev/null | sed -n 's/^guest instructions: //p'
  }
  one() {  # program [mode] -> instructions of one decode
    local a b
    a=$(n "$1" "$F/$file" "$output" "$scale" 1 ${2:-})
    b=$(n "$1" "$F/$file" "$output" "$scale" 2 ${2:-})
    echo $((b - a))
  }
  o=$(one "$OUT/tav_decode_once")
  t=$(one "$OUT/turbo_decode_once" fast)
  d=$(one "$OUT/turbo_decode_once" default)
  echo "$file $output $scale $o $t $d" > "$OUT/cells/$file.$output.$scale"
}
export -f cell
export OUT F TOOLS
rm -rf "$OUT/cells"; mkdir -p "$OUT/cells"
for file in path_12mp_q75_420.jpg volna_24mp_q75_420.jpg landing_12mp_q95_444.jpg path_24mp_q95_444.jpg \
            volna_12mp_q90_prog.jpg landing_24mp_q90_prog.jpg "${SMALL[@]}"; do
  for output in rgb yuv; do
    for scale in 0 1 2 3; do echo "$file $output $scale"; done
  done
done | grep -E -- "${CELLS:-.}" | xargs -P "${JOBS:-4}" -L 1 bash -c 'cell "$@"' _

python3 - "$OUT/cells" <<'PY'
import math, os, sys
order = ["path_12mp_q75_420.jpg", "volna_24mp_q75_420.jpg", "landing_12mp_q95_444.jpg",
         "path_24mp_q95_444.jpg", "volna_12mp_q90_prog.jpg", "landing_24mp_q90_prog.jpg"]
sizes = ["160x120", "320x240", "640x480", "1000x750", "2048x1024"]
kinds = ["420", "422", "444", "gray", "prog420", "prog444"]
def key(f):
    if f in order: return (0, order.index(f), 0)
    size, kind = f[1:-4].split("_")
    return (1, sizes.index(size), kinds.index(kind))
def layout(f, out):
    if out == "rgb": return "RGB"
    if "444" in f: return "YUV 4:4:4"
    if "422" in f: return "YUV 4:2:2"
    return "YUV 4:2:0"
rows = []
for name in os.listdir(sys.argv[1]):
    f, out, sc, o, t, d = open(os.path.join(sys.argv[1], name)).read().split()
    rows.append((key(f), out, int(sc), f, int(o), int(t), int(d)))
rows.sort()
for part, title in ((0, "large photographs"), (1, "small pictures")):
    sel = [r for r in rows if r[0][0] == part]
    if not sel: continue
    print("\n%s\n\n| file | output | scale | ours (M) | libjpeg-turbo fast (M) | ratio | libjpeg-turbo default (M) | ratio to default |" % title)
    print("|---|---|---|---|---|---|---|---|")
    lf = ld = 0.0
    for _, out, sc, f, o, t, d in sel:
        print("| %s | %s | 1/%d | %.3f | %.3f | %.2f | %.3f | %.2f |" % (f, layout(f, out), 1 << sc, o / 1e6, t / 1e6, t / o, d / 1e6, d / o))
        lf += math.log(t / o); ld += math.log(d / o)
    low = min(sel, key=lambda r: r[5] / r[4])
    print("\ngeometric mean of %d cells: %.3f (fast settings), %.3f (default settings); lowest ratio %.2f (%s %s 1/%d); cells below 1.0: %d"
          % (len(sel), math.exp(lf / len(sel)), math.exp(ld / len(sel)), low[5] / low[4], low[3], low[1], 1 << low[2],
             sum(1 for r in sel if r[5] < r[4])))
PY
