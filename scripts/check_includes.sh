#!/usr/bin/env bash
# Refuses an include that climbs out of its library's folder: a library sees
# other libraries' headers only through their folders of links, by name
# ("jpeg/base/tav_qjx_image.h"), so a quoted include whose "../" leads out of
# the folders of the including file's library reaches past that rule.
#   bash scripts/check_includes.sh [ROOT]   (default: this checkout)
# The libraries and their folders are read from ROOT/CMakeLists.txt
# (tav_add_library(NAME DIRS folder...)).
set -euo pipefail
ROOT=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$ROOT"

# One line per library: its folders.
mapfile -t libs < <(grep -oE '^tav_add_library\([A-Za-z0-9_]+ +DIRS( +src/[A-Za-z0-9_/]+)+' CMakeLists.txt |
                    sed -E 's/^tav_add_library\([A-Za-z0-9_]+ +DIRS +//')

# The folders of the library that owns a file: the library whose folder is
# the longest prefix of the file's path.
owner() {
  local file=$1 best="" bestlen=0 line d
  for line in "${libs[@]}"; do
    for d in $line; do
      if [[ $file == "$d"/* && ${#d} -gt $bestlen ]]; then
        best=$line
        bestlen=${#d}
      fi
    done
  done
  echo "$best"
}

bad=0
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  lineno=${rest%%:*}
  inc=$(sed -E 's/^[^"]*"([^"]*)".*/\1/' <<< "${rest#*:}")
  target=$(realpath -m --relative-to="$ROOT" "$(dirname "$file")/$inc")
  inside=0
  for d in $(owner "$file"); do
    [[ $target == "$d"/* ]] && inside=1
  done
  if [ $inside = 0 ]; then
    echo "$file:$lineno: include \"$inc\" climbs out of its library's folder (to $target)"
    bad=1
  fi
done < <(grep -rnE --include='*.h' --include='*.cpp' --include='*.c' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*\.\./' src || true)
[ $bad = 0 ] && echo "includes: none climbs out of its library's folder"
exit $bad
