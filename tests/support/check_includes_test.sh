#!/usr/bin/env bash
# scripts/check_includes.sh on a small tree written here: an include that
# climbs within its library passes, one into another library's folder (its
# internal header) is refused, and so is one into another folder of src/
# that no library owns.   check_includes_test.sh SOURCE_DIR
set -euo pipefail
check=$1/scripts/check_includes.sh
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
mkdir -p "$t/src/a/deep" "$t/src/b" "$t/src/c" "$t/src/loose"
printf 'tav_add_library(tav_a DIRS src/a)\ntav_add_library(tav_b DIRS src/b src/c)\n' > "$t/CMakeLists.txt"
touch "$t/src/a/a.h" "$t/src/b/b_internal.h" "$t/src/c/c.h" "$t/src/loose/l.h"
echo '#include "../a.h"' > "$t/src/a/deep/within.cpp"
echo '#include "../c/c.h"' > "$t/src/b/other_folder_same_library.cpp"
bash "$check" "$t" > /dev/null || { echo "an include within its library was refused"; exit 1; }
for bad in '#include "../../b/b_internal.h"' '  #  include "../../loose/l.h"'; do
  echo "$bad" > "$t/src/a/deep/bad.cpp"
  if bash "$check" "$t" > "$t/out"; then
    echo "not refused: $bad"
    exit 1
  fi
  grep -q "src/a/deep/bad.cpp:1:" "$t/out" || { echo "refusal does not name the file: $(cat "$t/out")"; exit 1; }
done
echo "check_includes: 2 refused, 2 accepted"
