// The output panorama: four 640 x 480 NV21 shots 25 degrees apart of a
// synthetic spherical scene made into the cylindrical output image by the
// output image maker (direct output, colour correction and seams, the
// colour corrector's tasks on the maker's pool of four), and the colour
// correction alone on one thread and on the pool. Rates: output megapixels
// per second (seconds per megapixel = 1 / rate).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench_scene.h"
#include "velti_scope/output/tav_panorama4_image_maker2.h"

namespace {

// Renders four overlapping views of one scene and times two stages on them. Shots holds the frames
// and their matching rotations, and shots() builds them once for both benchmarks. In each pass
// BM_OutputImage creates a correspondence manager and an image maker, gives them motion and frame
// k in turn, and writes the output; BM_ColourCorrection does the same with reduced frames and the
// colour corrector. Their set-up and destruction are part of the measured time.
constexpr int32_t kW = 640, kH = 480, kShots = 4;
constexpr uint32_t kFormat = 28;
constexpr double kAov = 60.0, kPi = 3.14159265358979323846;
// Left, top, right, bottom: 1280 + 384 = 1664 pixels wide and 640 high, with the origin inside the
// rectangle.
constexpr int32_t kRect[4] = {-384, -320, 1280, 320};

struct Shots {
  Shots() : arena(256u << 20) {
    tav_construct_Environment(&env, arena.data(), (uint32_t)arena.size());
    // The focal length in pixels, from the angle across the diagonal: the diagonal is 800, half of
    // 60 degrees is 30, and 400 / tan(30) is about 692.8.
    const double f = std::sqrt((double)kW * kW + (double)kH * kH) / (2.0 * std::tan(kAov * kPi / 360.0));
    for (int32_t k = 0; k < kShots; ++k) {
      const double yaw = 25.0 * k * kPi / 180.0;
      std::vector<uint8_t>& p = pixels[k];
      // 307200 luma bytes and 153600 chroma bytes. The loop below writes only the luma, so the
      // chroma keeps 128, a neutral grey.
      p.assign((size_t)kW * kH * 3 / 2, 128);
      for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
          const double cx = x - kW / 2.0, cy = y - kH / 2.0;
          // Turns the pixel's ray by the yaw about the vertical axis. At the image centre cx is 0,
          // so the longitude equals the yaw: for shot 1, 25 degrees or 0.4363 rad, scene column
          // 0.4363 * 400 + 1000 = 1174.5. Overlapping shots thus sample the same scene point.
          const double wx = std::cos(yaw) * cx + std::sin(yaw) * f, wz = -std::sin(yaw) * cx + std::cos(yaw) * f;
          const double lon = std::atan2(wx, wz), lat = std::atan2(cy, std::sqrt(wx * wx + wz * wz));
          p[(size_t)y * kW + x] = (uint8_t)bench_scene::scene(lon * 400.0 + 1000.0, lat * 400.0 + 1000.0, 24, 5);
        }
      // The frame is set up over these planes, so pixels[k] must not be resized or moved
      // afterwards.
      uint8_t* planes[2] = {p.data(), p.data() + kW * kH};
      tav_construct_Image(&frames[k], &env);
      tav_Image_init(&frames[k], kW, kH, planes, kFormat);
      // Row by row, the transpose of the rotation used for wx and wz: it takes a scene direction
      // back to the camera.
      const double r[9] = {std::cos(yaw), 0, -std::sin(yaw), 0, 1, 0, std::sin(yaw), 0, std::cos(yaw)};
      tav_Mvec8Real_setRotationMatrix(&motions[k], r, kW, kH, 0, kAov);
    }
  }
  std::vector<uint8_t> arena;
  tav_Environment env;
  std::vector<uint8_t> pixels[kShots];
  tav_Image frames[kShots];
  tav_Mvec8Real motions[kShots];
};

Shots& shots() {
  static Shots s;
  return s;
}

void BM_OutputImage(benchmark::State& state) {
  Shots& s = shots();
  tav_Image out;
  tav_construct_Image(&out, &s.env);
  tav_Image_init(&out, kRect[2] - kRect[0], kRect[3] - kRect[1], nullptr, kFormat);
  for (auto _ : state) {
    tav_Panorama4CorrespondenceManager cm;
    tav_construct_Panorama4CorrespondenceManager(&cm, &s.env);
    tav_Panorama4CorrespondenceManager_init(&cm, kW, kH, 4, kAov);
    tav_Panorama4ImageMaker2 m;
    tav_construct_Panorama4ImageMaker2(&m, &s.env);
    m.outputMode = 1;
    m.flags |= TAV_P4MAKER_DEFERRED;
    tav_Panorama4ImageMaker2_setOutputImage(&m, &out);
    tav_Panorama4ImageMaker2_setOutputParam(&m, nullptr, kRect);
    tav_Panorama4ImageMaker2_init(&m, &cm, kW, kH, kFormat, 5, kAov);
    for (int32_t k = 0; k < kShots; ++k) {
      tav_Panorama4CorrespondenceManager_add(&cm, k, &s.motions[k]);
      tav_Panorama4ImageMaker2_attach(&m, k, &s.frames[k]);
    }
    if (tav_Panorama4ImageMaker2_output(&m) != 0) state.SkipWithError("output failed");
    // The maker goes before the manager whose address it was given in init.
    tav_destruct_Panorama4ImageMaker2(&m);
    tav_destruct_Panorama4CorrespondenceManager(&cm);
  }
  // 1664 * 640 pixels are 1.065 megapixels per pass; the flag multiplies this by the iterations
  // and divides by the time.
  state.counters["outputMP"] =
      benchmark::Counter((double)out.width * out.height * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
  tav_Image_init(&out, 0, 0, nullptr, 255);
}
// Real time is used because CPU time would count the calling thread but not the pool's.
BENCHMARK(BM_OutputImage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The colour corrector on the reduced copies (213 x 160) of the four shots.
void BM_ColourCorrection(benchmark::State& state) {
  Shots& s = shots();
  const bool pooled = state.range(0) != 0;
  tav_ParallelExecutor pool;
  tav_construct_ParallelExecutor(&pool, &s.env);
  // The pool is started for both arguments, so the two runs differ only in what calc receives.
  tav_ParallelExecutor_init(&pool, 4, 1024);
  Panorama4ImageFuncTable funcs;
  tav_Panorama4ImageFunc_getFuncTable(&funcs, kFormat, -1);
  tav_Image reduced[kShots];
  for (int32_t k = 0; k < kShots; ++k) {
    tav_construct_Image(&reduced[k], &s.env);
    // 160 x 120, a quarter of each side, which must agree with the factor 4 passed to
    // shrinkToYuv444.
    tav_Image_init(&reduced[k], kW / 4, kH / 4, nullptr, 29);
  }
  for (auto _ : state) {
    tav_Panorama4CorrespondenceManager cm;
    tav_construct_Panorama4CorrespondenceManager(&cm, &s.env);
    tav_Panorama4CorrespondenceManager_init(&cm, kW, kH, 4, kAov);
    tav_Panorama4ColorCorrector cc;
    tav_construct_Panorama4ColorCorrector(&cc, &s.env);
    tav_Panorama4ColorCorrector_init(&cc, &cm, 4.0);
    for (int32_t k = 0; k < kShots; ++k) {
      funcs.shrinkToYuv444(&reduced[k], &s.frames[k], 4);
      tav_Panorama4CorrespondenceManager_add(&cm, k, &s.motions[k]);
      tav_Panorama4ColorCorrector_addImage(&cc, k, &reduced[k]);
    }
    tav_Panorama4ColorCorrector_calc(&cc, pooled ? &pool : nullptr);
    tav_destruct_Panorama4ColorCorrector(&cc);
    tav_destruct_Panorama4CorrespondenceManager(&cm);
  }
  for (tav_Image& r : reduced) tav_Image_init(&r, 0, 0, nullptr, 255);
  tav_destruct_ParallelExecutor(&pool);
}
BENCHMARK(BM_ColourCorrection)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
