#!/usr/bin/env bash
# Builds the app project of this folder, which embeds the library from
# SOURCE_DIR, in BUILD_DIR, and runs its program with the platform's
# stand-ins on the library path.   run.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1 build=$2
cmake -S "$src/tests/embed" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVREL_SOURCE_DIR="$src" \
  > "$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" --target app -j "${JOBS:-4}" > "$build.build.log" 2>&1 || { tail -n 40 "$build.build.log"; exit 1; }
LD_LIBRARY_PATH="$build/tavrel/platform" "$build/app"
