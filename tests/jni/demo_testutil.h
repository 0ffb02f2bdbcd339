// Running the demo (scripts/demo.sh, the README's first command) from a test:
// a command's exit code and output, and the demo's result line.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace demo_test {

#ifdef TAV_DEMO_RUNS
constexpr bool kDemoRuns = true;
#else
constexpr bool kDemoRuns = false;
#endif

#define TAV_NEED_DEMO() \
  if (!demo_test::kDemoRuns) GTEST_SKIP() << "the demo needs a host JVM and an uninstrumented library"

struct Result {
  int code;
  std::string out;
};

// A shell command with its output (stdout and stderr together).
inline Result run(const std::string& command) {
  Result r{-1, ""};
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  char b[512];
  while (std::fgets(b, sizeof b, p) != nullptr) r.out += b;
  const int s = pclose(p);
  r.code = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return r;
}

// Every command at once, at most `parallel` together; their results in order.
inline std::vector<Result> runAll(const std::vector<std::string>& commands, size_t parallel) {
  std::vector<Result> r(commands.size());
  for (size_t from = 0; from < commands.size(); from += parallel) {
    std::vector<std::thread> runs;
    for (size_t i = from; i < commands.size() && i < from + parallel; ++i)
      runs.emplace_back([&, i] { r[i] = run(commands[i]); });
    for (std::thread& t : runs) t.join();
  }
  return r;
}

#ifdef TAV_LIBTAVREL
// The demo against this build's library, its Java classes and GL helper in
// the build folder `dir` of the calling test.
inline std::string demo(const std::string& dir, const std::string& args) {
  return "TAV_DEMO_LIB=" TAV_LIBTAVREL " TAV_DEMO_BUILD=" + dir + " bash " TAV_SOURCE_DIR "/scripts/demo.sh " + args;
}
#endif

// The photograph of a wallpaper as a scene, converted (once, into `dir`) as
// the build converts the Path photograph.
inline std::string scene(const std::string& dir, const std::string& name) {
  if (name == "Path") return TAV_BINARY_DIR "/scene_path.ppm";
  const std::string ppm = dir + "/scene_" + name + ".ppm";
  if (!std::filesystem::exists(ppm)) {
    std::filesystem::create_directories(dir);
    run("djpeg -scale 3/4 -outfile " + ppm + " /usr/share/wallpapers/" + name + "/contents/images/2560x1600.jpg");
  }
  return ppm;
}

// The demo's result line: shots, output size, horizon tilt, PSNR, the
// horizon's spread in pixels and how many of the output's column strips it
// counted (those whose match stands out).
struct Outcome {
  int shots = -1, width = 0, height = 0, spread = 1 << 20, counted = 0, strips = 0;
  double tilt = 1e9, psnr = 0;
};

inline Outcome outcome(const std::string& out) {
  Outcome o;
  const size_t at = out.find("result            shots ");
  if (at != std::string::npos)
    std::sscanf(out.c_str() + at,
                "result shots %d, output %dx%d, tilt %lf degrees, PSNR %lf dB, horizon spread %d px (%d of %d strips",
                &o.shots, &o.width, &o.height, &o.tilt, &o.psnr, &o.spread, &o.counted, &o.strips);
  return o;
}

}  // namespace demo_test
