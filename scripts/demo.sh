#!/usr/bin/env bash
# The main job end to end: installs what is missing, builds libtavrel.so
# (Release) into build/demo, compiles the Java demo and runs it through the
# real TavrelImageStitcher class. A capture becomes out/panorama.jpg with its
# EXIF, APP9 postview and XMP GPano packet; the live preview and the viewer
# are drawn headless (EGL) into out/preview.png and out/viewer.png.
#   bash scripts/demo.sh --help            the options
# TAV_DEMO_LIB=path/libtavrel.so uses that library instead of building one
# (the build folder is then TAV_DEMO_BUILD, default build/demo). The library
# finds the phone's platform libraries (libjnigraphics.so, liblog.so) through
# the library path: here the host stand-ins built beside it, in the folder
# platform/ next to the library (TAV_DEMO_PLATFORM names another).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${TAV_DEMO_BUILD:-$ROOT/build/demo}
SCENE_JPEG=/usr/share/wallpapers/Path/contents/images/2560x1600.jpg

for a in "$@"; do
  if [ "$a" = --help ] || [ "$a" = -h ]; then
    HELP_ONLY=1
  fi
done

bash "$ROOT/scripts/setup.sh" build demo
JDK=/usr/lib/jvm/java-17-openjdk-amd64
[ -d "$JDK" ] || JDK=$(ls -d /usr/lib/jvm/java-17-openjdk-* | head -n 1)

mkdir -p "$BUILD"
LIB=${TAV_DEMO_LIB:-}
if [ -z "$LIB" ] && [ -z "${HELP_ONLY:-}" ]; then
  echo "== building libtavrel.so (Release) in $BUILD"
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAV_BUILD_TESTS=OFF > "$BUILD/configure.log" 2>&1 \
    || { cat "$BUILD/configure.log"; exit 1; }
  cmake --build "$BUILD" --target tavrel -j "${JOBS:-$(nproc)}" > "$BUILD/build.log" 2>&1 \
    || { tail -n 60 "$BUILD/build.log"; exit 1; }
  LIB=$BUILD/libtavrel.so
fi

# The Java side: the bridge's class with its parameter objects and the bitmap
# stand-in (shared with the JVM tests), and the demo itself.
CLASSES=$BUILD/demo_classes
if [ ! -f "$CLASSES/Demo.class" ] || [ -n "$(find "$ROOT/tools/demo" "$ROOT/java" "$ROOT/tests/jni/java" -name '*.java' -newer "$CLASSES/Demo.class")" ]; then
  mkdir -p "$CLASSES"
  "$JDK/bin/javac" -nowarn -d "$CLASSES" "$ROOT/tools/demo/Demo.java" \
    $(find "$ROOT/java" "$ROOT/tests/jni/java" -name '*.java')
fi
[ -n "${HELP_ONLY:-}" ] && exec "$JDK/bin/java" -cp "$CLASSES" Demo --help

GL=$BUILD/libtavdemo_gl.so
if [ ! -f "$GL" ] || [ "$ROOT/tools/demo/demo_gl.cpp" -nt "$GL" ]; then
  g++ -std=c++17 -O2 -shared -fPIC -I"$JDK/include" -I"$JDK/include/linux" "$ROOT/tools/demo/demo_gl.cpp" \
    -o "$GL" -lEGL -lGLESv2
fi
SCENE=$BUILD/scene_path.ppm
[ -f "$SCENE" ] || djpeg -scale 3/4 -outfile "$SCENE" "$SCENE_JPEG"

PLATFORM=${TAV_DEMO_PLATFORM:-$(dirname "$LIB")/platform}
export LD_LIBRARY_PATH="$PLATFORM${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
exec "$JDK/bin/java" -Djava.awt.headless=true -cp "$CLASSES" Demo --lib "$LIB" --gl-lib "$GL" --scene "$SCENE" \
  --out "$ROOT/out" "$@"
