#!/usr/bin/env bash
# The demo's sweeps under sensor logs as phones deliver them, as a table: for
# each photograph, engine and sweep (level, pitched 10 degrees down) the exact
# log, white noise of 0.1, 0.3 and 1 degree, a log one frame late, a sensor
# that reads every second and every third frame, and a drifting heading with
# a gravity error; and engine 1 from the images alone. Each row: shots,
# output size, tilt, PSNR, horizon spread (with the strips it stands on),
# attach and worker per frame, and
# how it stands against the targets for its group's exact log (width within
# 3 %, PSNR at most 2 dB lower (5 at noise 1), spread at most 6 px (12 at
# noise 1), tilt below 0.3 degrees (1 at noise 1 or with a gravity bias);
# engine 1 no more than 1 dB below its image-only run).
#   JOBS=4 bash tools/demo/sensor_table.sh [OUT]
# TAV_DEMO_LIB as for scripts/demo.sh; FRAMES and STEP set the sweep (40, 2.5);
# SCENES and ENGINES narrow the table.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
OUT=${1:-$ROOT/out/sensor_table}
JOBS=${JOBS:-4}
FRAMES=${FRAMES:-40}
STEP=${STEP:-2.5}
SCENES=${SCENES:-"Path BytheWater summer_1am"}
ENGINES=${ENGINES:-"1 2"}
BUILD=${TAV_DEMO_BUILD:-$ROOT/build/demo}
mkdir -p "$OUT" "$BUILD"

LOGS=("exact|" "noise 0.1|--sensor-noise 0.1" "noise 0.3|--sensor-noise 0.3" "noise 1.0|--sensor-noise 1.0"
      "lag 1|--sensor-lag 1" "every 2|--sensor-every 2" "every 3|--sensor-every 3"
      "drift+bias|--sensor-drift 0.05 --sensor-bias 0.5,-0.5")

# The library, the demo's classes and the Path photograph, once.
bash "$ROOT/scripts/demo.sh" --frames-count 4 --out "$OUT/warm" > "$OUT/warm.log" 2>&1 || true
LIB=${TAV_DEMO_LIB:-$BUILD/libtavrel.so}

scene() {
  local ppm=$BUILD/scene_$1.ppm
  [ "$1" = Path ] && ppm=$BUILD/scene_path.ppm
  [ -f "$ppm" ] || djpeg -scale 3/4 -outfile "$ppm" "/usr/share/wallpapers/$1/contents/images/2560x1600.jpg"
  echo "$ppm"
}

# One line per run: key TAB arguments.
runs=()
for s in $SCENES; do
  ppm=$(scene "$s")
  for pitch in 0 10; do
    for e in $ENGINES; do
      for l in "${LOGS[@]}"; do
        runs+=("${#runs[@]}|$s|$e|$pitch|${l%%|*}|--engine $e --pitch $pitch --scene $ppm ${l#*|}")
      done
    done
    runs+=("${#runs[@]}|$s|1|$pitch|image only|--engine 1 --pitch $pitch --scene $ppm --image-only")
  done
done

one() {
  IFS='|' read -r n s e pitch log args <<< "$1"
  local dir="$OUT/$s-e$e-p$pitch-${log// /_}"
  # shellcheck disable=SC2086
  TAV_DEMO_LIB=$LIB bash "$ROOT/scripts/demo.sh" --frames-count "$FRAMES" --step "$STEP" $args --out "$dir" \
    > "$dir.log" 2>&1 || true
  local r a w
  r=$(sed -n 's/.*result *shots \([0-9]*\), output \([0-9x]*\), tilt \([0-9.]*\) degrees, PSNR \([0-9.]*\) dB, horizon spread \([0-9]*\) px (\([0-9]*\) of \([0-9]*\) strips.*/\1 \2 \3 \4 \5 \6 \7/p' "$dir.log")
  a=$(sed -n 's/.*attach *\([0-9.]*\) ms per frame.*/\1/p' "$dir.log")
  w=$(sed -n 's/.*worker *\([0-9.]*\) ms per frame.*/\1/p' "$dir.log")
  echo "$n|$s|$e|$pitch|$log|${r:-- - - - - - -}|${a:--}|${w:--}"
}
export -f one
export OUT LIB ROOT FRAMES STEP

printf '%s\n' "${runs[@]}" | xargs -d '\n' -P "$JOBS" -I{} bash -c 'one "$@"' _ {} | sort -n | cut -d'|' -f2- > "$OUT/rows.txt"

# The table, each row against its group's exact log (and engine 1's image-only run).
awk -F'|' '
  { split($5, v, " "); k = $1 "|" $2 "|" $3; key[NR] = k; line[NR] = $0
    shots[NR] = v[1]; size[NR] = v[2]; tilt[NR] = v[3]; psnr[NR] = v[4]; spread[NR] = v[5]
    counted[NR] = v[6]; strips[NR] = v[7]
    split(v[2], wh, "x"); width[NR] = wh[1]
    if ($4 == "exact") { ew[k] = wh[1]; ep[k] = v[4] }
    if ($4 == "image only") io[$1 "|" $3] = v[4] }
  END {
    printf "| photo | engine | pitch | sensor log | shots | output | tilt | PSNR | spread | attach ms | worker ms | targets |\n"
    printf "|---|---|---|---|---|---|---|---|---|---|---|---|\n"
    for (i = 1; i <= NR; i++) {
      split(line[i], f, "|"); k = key[i]; log_ = f[4]; bad = ""
      if (shots[i] == "-") bad = "no result"
      else if (log_ != "image only") {
        loose = log_ == "noise 1.0"
        if (log_ != "exact") {
          if (width[i] < ew[k] * 0.97 || width[i] > ew[k] * 1.03) bad = bad " width"
          if (psnr[i] < ep[k] - (loose ? 5 : 2)) bad = bad " PSNR"
        }
        if (spread[i] > (loose ? 12 : 6)) bad = bad " spread"
        if (2 * counted[i] < strips[i]) bad = bad " few-strips"
        if (tilt[i] >= (loose || log_ == "drift+bias" ? 1.0 : 0.3)) bad = bad " tilt"
        if (f[2] == 1 && ((f[1] "|" f[3]) in io) && psnr[i] < io[f[1] "|" f[3]] - 1) bad = bad " below-image-only"
      }
      printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", f[1], f[2], f[3], log_, shots[i],
             size[i], tilt[i], psnr[i], spread[i] (shots[i] == "-" ? "" : " (" counted[i] "/" strips[i] ")"), f[6], f[7], bad == "" ? "ok" : bad
    }
  }' "$OUT/rows.txt" | tee "$OUT/table.md"
