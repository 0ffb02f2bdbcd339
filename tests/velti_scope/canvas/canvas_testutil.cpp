/*
 * Gives the canvas tests one memory arena for the whole process, and repeatable random frames with
 * render infos that sample squares of them.
 */
#include "velti_scope/canvas/canvas_testutil.h"

#include <cstring>

namespace tcv {

tav_Environment* arena() {
  static std::vector<uint8_t> buf(64u << 20);
  static tav_Environment env;
  // Runs the construction once, on the first call; buf and env come first because statics
  // initialise in order.
  static bool made = (tav_construct_Environment(&env, buf.data(), (uint32_t)buf.size()), true);
  (void)made;
  return &env;
}

Frame::Frame(int w, int h, uint32_t seed, uint32_t format) {
  tav_construct_Image(&img, arena());
  tav_Image_init(&img, w, h, nullptr, format);
  std::mt19937 rng(seed);
  const uint32_t bytes = tav_Image_getSize((uint32_t)w, (uint32_t)h, format, TAV_IMAGE_SIZE_TOTAL);
  // Writes through plane0 alone, relying on the other planes following it in the same block.
  for (uint32_t i = 0; i < bytes; i++) img.plane0[i] = (uint8_t)rng();
}

Frame::~Frame() { tav_Image_init(&img, 0, 0, nullptr, 255); }

tav_Panorama4ImageCellRenderInfo squareInfo(const Frame& f, int n, int x, int y, int weight) {
  tav_Panorama4ImageCellRenderInfo ri;
  std::memset(&ri, 0, sizeof ri);
  tav_Panorama4ImageCellRenderInfo_initImage(&ri, &f.img);
  // Corners count 1/32768 of a pixel, so x = 10 becomes 327680.
  const int32_t q = 32768;
  const int32_t c[8] = {x * q, y * q, (x + n) * q, y * q, x * q, (y + n) * q, (x + n) * q, (y + n) * q};
  std::memcpy(ri.corners, c, sizeof c);
  for (int32_t& w : ri.weights) w = weight;
  return ri;
}

}  // namespace tcv
