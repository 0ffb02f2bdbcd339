// Shared by the output image tests on the photographed scene: shots of a
// virtual camera with known rotations, a panorama object that holds them
// through the image callbacks with their motions loaded as alignment data,
// the ground-truth cylindrical panorama of the scene, and the measures
// (luma PSNR, block phase correlation, brightness steps).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/photo_scene.h"
#include "velti_scope/panorama_testutil.h"
#include "velti_scope/tav_panorama4.h"

namespace otest {

constexpr int32_t kW = 640, kH = 480;
constexpr double kAov = 60.0;
constexpr uint32_t kFormat = 28;  // the scene's frames come with Cr first

struct Shot {
  tav_test::Mat3 r;
  tav_test::Frame frame;
  tav_Image image;
};

// A panorama object whose shots are frames of the scene at the given yaws
// (degrees), with gains, their true motions loaded as alignment data.
struct PhotoPano {
  PhotoPano(ptest::Arena& a, const std::vector<double>& yaws, const std::vector<double>& gains, bool colour);
  ~PhotoPano();
  // outputImage2 into an image of the rectangle's size; rect becomes the
  // clipping rectangle relative to its top-left.
  uint32_t output(int32_t rect[4]);
  ptest::Arena& arena;
  std::vector<Shot> shots;
  tav_Panorama4 obj;
  tav_Image out;
  std::vector<int32_t> progress;
};

// The luma of the true cylindrical panorama at the output pixels of a
// rectangle (canvas left, top, width, height) of an object placed by base,
// for frames of the given size.
std::vector<double> truthLuma(const tav_Mvec8Real& base, int32_t left, int32_t top, int32_t w, int32_t h,
                              int32_t frameWidth = kW, int32_t frameHeight = kH);

struct Compare {
  double psnr;
  double worstShift;  // largest block offset found by phase correlation, pixels
  int32_t blocks;
};
// Inside rect (output pixels) of the luma plane against the truth.
Compare compare(const tav_Image& out, const std::vector<double>& truth, const int32_t rect[4]);
// Brightness steps across the seams between shots k and k + 1 (in list
// order): per row, the mean luma change relative to the reference (the same
// shots at gain 1) from a strip left of the seam to one right of it, where
// the seam is found in the plain output (each pixel's ratio to the
// reference tells its shot's gain). Per seam: the step of plain, that of
// corrected, and the number of rows measured.
std::vector<double> seamSteps(const tav_Image& plain, const tav_Image& corrected, const std::vector<double>& reference,
                              const std::vector<double>& gains, const int32_t rect[4]);

void writePpm(const std::string& path, const tav_Image& yvu420);
uint64_t fnv1a(const uint8_t* p, size_t n, uint64_t h = 1469598103934665603ull);

}  // namespace otest
