#!/usr/bin/env bash
# A JVM for the ARM64 configuration's JVM tests under qemu-user: downloads
# Debian's ARM64 OpenJDK 17 runtime (headless) and the zlib it loads, unpacks
# them into DIR (never installs them: an installed ARM64 C library would
# shadow the cross toolchain's) and prints DIR. Done once per DIR.
#   bash scripts/arm64_jdk.sh DIR
set -euo pipefail
dir=$1
if [ ! -f "$dir/.unpacked" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  opts=(-o APT::Architectures::=amd64 -o APT::Architectures::=arm64)
  apt-get "${opts[@]}" update -qq > /dev/null
  (cd "$work" && apt-get "${opts[@]}" download openjdk-17-jre-headless:arm64 zlib1g:arm64 > /dev/null 2>&1)
  rm -rf "$dir"
  mkdir -p "$dir"
  for deb in "$work"/*.deb; do dpkg-deb -x "$deb" "$dir"; done
  touch "$dir/.unpacked"
fi
echo "$dir"
