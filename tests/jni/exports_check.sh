#!/usr/bin/env bash
# The shared library's exported interface, checked from the outside:
#   exports_check.sh NM READELF LIBRARY SOURCE_DIR
# The dynamic symbols libtavrel.so defines must be exactly the JNI entry
# points of the Java classes' native methods (java/) and the C functions
# marked TAV_API in the library's headers (src/): no platform function, no
# internal one. The library must name the platform's libraries
# (libjnigraphics.so, liblog.so) and carry no search path of its own.
set -euo pipefail
nm=$1 readelf=$2 lib=$3 src=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Java_<package>_<class>_<method>, '.' and '/' of the package as '_'
# (the bridge's method names hold no '_' that would need escaping).
for f in $(find "$src/java" -name '*.java'); do
  pkg=$(sed -n 's/^package \([a-z0-9_.]*\);/\1/p' "$f" | tr . _)
  cls=$(basename "$f" .java)
  grep -o 'native [^(]* [A-Za-z0-9]*(' "$f" | sed 's/.* \([A-Za-z0-9]*\)($/\1/' |
    sed "s/^/Java_${pkg}_${cls}_/"
done > "$work/jni"
grep -rhoE --include='*.h' 'TAV_API [^(]*[^A-Za-z0-9_(][A-Za-z_][A-Za-z0-9_]*\(' "$src/src" |
  sed -E 's/.*[^A-Za-z0-9_]([A-Za-z_][A-Za-z0-9_]*)\($/\1/' > "$work/api"
sort -u "$work/jni" "$work/api" > "$work/expected"
"$nm" -D --defined-only "$lib" | awk '{print $NF}' | sed 's/@.*//' | sort -u > "$work/exported"

status=0
echo "exported: $(wc -l < "$work/exported"), expected: $(wc -l < "$work/expected")" \
     "($(wc -l < "$work/jni") JNI entry points)"
if ! diff "$work/expected" "$work/exported" > "$work/diff"; then
  echo "exported symbols differ from the interface ('>' exported but not declared, '<' declared but missing):"
  grep '^[<>]' "$work/diff" | head -n 50
  status=1
fi
dyn=$("$readelf" -d "$lib")
for needed in libjnigraphics.so liblog.so; do
  grep -q "NEEDED.*\[$needed\]" <<< "$dyn" || { echo "$lib does not name $needed"; status=1; }
done
if grep -qE 'RPATH|RUNPATH' <<< "$dyn"; then
  echo "$lib carries a library search path"
  status=1
fi
exit $status
