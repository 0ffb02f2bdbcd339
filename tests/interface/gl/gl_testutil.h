// Shared support of the GL tests: an arena, a current OpenGL ES 2 context on
// a 256 x 256 RGBA8 pbuffer with depth 16 and stencil 8 (Mesa's EGL on the
// surfaceless platform), pixel read-back, and a capture of the log.
#pragma once
#include <GLES2/gl2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/tav_heap2.h"
#include "interface/gl/tav_preview.h"

namespace tgl {

constexpr int kSide = 256;

// One arena of 64 MiB per test program.
tav_Environment* arena();

// Makes the shared context current; false (with the reason in *why) where no
// EGL display can be opened, as in cross builds.
bool makeCurrent(std::string* why);

// Skips the test where there is no GL context.
#define TGL_REQUIRE_CONTEXT()                           \
  do {                                                  \
    std::string why_;                                   \
    if (!tgl::makeCurrent(&why_)) GTEST_SKIP() << why_; \
  } while (0)

// A preview state constructed in the arena, destroyed with the holder.
struct PreviewState {
  PreviewState() : st(new tav_PreviewState) {
    ok = tav_construct_PreviewState(st.get(), arena()) == 0;
  }
  ~PreviewState() { tav_destruct_PreviewState(st.get()); }
  tav_PreviewState* operator->() { return st.get(); }
  tav_PreviewState* get() { return st.get(); }
  std::unique_ptr<tav_PreviewState> st;
  bool ok = false;
};

struct Rgba {
  int r, g, b, a;
};
// The pixel at window (x, y), origin bottom left.
Rgba pixel(int x, int y);
// Whether the pixel is within tol of (r, g, b) per channel.
bool near(const Rgba& p, int r, int g, int b, int tol = 8);
// Clears colour, depth and stencil to black / 1 / 0 and sets the full viewport.
void clear();

// Collects what the library logs while it lives.
struct LogCapture {
  struct Entry {
    int prio;
    std::string tag, text;
  };
  LogCapture();
  ~LogCapture();
  bool contains(int prio, const std::string& tag, const std::string& part) const;
  std::vector<Entry> entries;
};

}  // namespace tgl
