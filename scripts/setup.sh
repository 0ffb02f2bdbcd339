#!/usr/bin/env bash
# The one set-up of this project: installs with apt-get whatever of the named
# groups' Debian packages is missing. Both README commands run it first.
#   bash scripts/setup.sh build demo        what scripts/demo.sh needs
#   bash scripts/setup.sh build demo test   what scripts/test.sh needs
set -euo pipefail

# build: the library itself (SIMDe carries the NEON code on x86-64), with the
# platform's own <android/bitmap.h> and <android/log.h> and the JDK's jni.h.
BUILD_PACKAGES="cmake ninja-build g++ libsimde-dev android-platform-frameworks-native-headers android-liblog-dev
  openjdk-17-jdk-headless"
# demo: the Java program and its JVM, the headless EGL/GLES2 preview (Mesa),
# the photograph it sweeps, djpeg to decode it, exiftool for the summary.
DEMO_PACKAGES="openjdk-17-jdk-headless libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  plasma-workspace-wallpapers libjpeg-turbo-progs libimage-exiftool-perl"
# test: GoogleTest and Google Benchmark, clang with its sanitizer and fuzzer
# runtime, the ARM64 cross compiler and qemu-user, and the oracles and peers
# the tests compare against (libjpeg-turbo, OpenSSL, zlib, xmllint, libyuv).
TEST_PACKAGES="libgtest-dev libbenchmark-dev clang libclang-rt-14-dev g++-aarch64-linux-gnu qemu-user
  libjpeg62-turbo-dev libssl-dev zlib1g-dev libxml2-utils libyuv-dev"

wanted=""
for group in "$@"; do
  case $group in
    build) wanted="$wanted $BUILD_PACKAGES" ;;
    demo)  wanted="$wanted $DEMO_PACKAGES" ;;
    test)  wanted="$wanted $TEST_PACKAGES" ;;
    *) echo "setup.sh: unknown group $group (build, demo, test)" >&2; exit 2 ;;
  esac
done

missing=""
for p in $wanted; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "== installing:$missing"
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
fi
