#include "jpeg/codec/encoder_testutil.h"

#include <cmath>
#include <cstring>

#include "jpeg/codec/entropy/tav_qjx_jpeg_huffman_enc.h"

namespace tavtest {

namespace {

thread_local std::vector<Block> *g_blocks = nullptr;

tav_qjx_Status recordingCoder(tav_qjx_JpegBitOStream *w, int16_t *dc, const tav_qjx_JpegHuffmanEnc *dcTable,
                              const tav_qjx_JpegHuffmanEnc *acTable, const int16_t *block, const uint8_t *zigzag) {
  if (g_blocks != nullptr) g_blocks->emplace_back(block, block + 64);
  return tav_qjx_JpegEncFunc_huffmanEncBaseline(w, dc, dcTable, acTable, block, zigzag);
}

}  // namespace

MemEncoder::MemEncoder(size_t capacity) : memory(capacity) {
  tav_qjx_construct_Environment(&env, nullptr, 0);
  tav_qjx_construct_OStreamMemory(&out, &env);
  tav_qjx_OStreamMemory_setMemory(&out, memory.data(), memory.data() + memory.size());
  tav_qjx_construct_JpegEnc(&enc, &env);
  tav_qjx_JpegEnc_init(&enc);
}

MemEncoder::~MemEncoder() {
  tav_qjx_destruct_JpegEnc(&enc);
  tav_qjx_destruct_OStreamMemory(&out);
}

tav_qjx_Status MemEncoder::begin(const EncodeSpec &s) {
  tav_qjx_OStreamMemory_close(&out);
  tav_qjx_OStreamMemory_open(&out, "dummy.tmp");
  tav_qjx_OStreamMemory_seek(&out, 0);
  const tav_qjx_Status st = tav_qjx_JpegEnc_begin(&enc, s.format, uint32_t(s.width), uint32_t(s.height), s.mcuWidth,
                                                  s.mcuHeight, s.components, s.quality, 0);
  if (g_blocks != nullptr) enc.entropy = recordingCoder;
  return st;
}

std::vector<uint8_t> MemEncoder::bytes() const {
  return std::vector<uint8_t>(memory.data(), memory.data() + tav_qjx_OStreamMemory_tell(const_cast<tav_qjx_OStreamMemory *>(&out)));
}

void MemEncoder::record(std::vector<Block> *blocks) {
  g_blocks = blocks;
  enc.entropy = blocks != nullptr ? recordingCoder : tav_qjx_JpegEncFunc_huffmanEncBaseline;
}

std::vector<uint8_t> MemEncoder::encode(const tav_qjx_Image &image, const EncodeSpec &s, std::vector<Block> *blocks) {
  record(blocks);
  if (begin(s) != 0) return {};
  tav_qjx_JpegEnc_header(&enc, &out.head, nullptr);
  const int cols = (s.width - 1) / s.mcuWidth + 1, rows = (s.height - 1) / s.mcuHeight + 1;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) tav_qjx_JpegEnc_writeMCU(&enc, &image, c * s.mcuWidth, r * s.mcuHeight);
  tav_qjx_JpegEnc_end(&enc);
  record(nullptr);
  return bytes();
}

void fillImage(tav_qjx_Image *image, int width, int height, uint32_t format, uint32_t seed) {
  tav_qjx_construct_Image(image, nullptr);
  tav_qjx_Image_init(image, width, height, nullptr, format);
  const uint32_t total = tav_qjx_Image_getSize(width, height, format, TAV_QJX_SIZE_TOTAL);
  uint32_t noise = seed * 2654435761u + 1u;
  for (uint32_t i = 0; i < total; ++i) {
    noise = noise * 1664525u + 1013904223u;
    // Integer triangle waves, so the picture is the same on every platform.
    const uint32_t t = (i * 3 + seed) % 360, u = (i / 97) % 200;
    image->plane0[i] = uint8_t(20 + (t < 180 ? t : 360 - t) / 2 + (u < 100 ? u : 200 - u) / 2 + (noise >> 28));
  }
}

std::vector<uint8_t> photoRgb(int w, int h) {
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  uint32_t noise = 1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const float v = 40.f * std::sin(x * 0.031f) + 30.f * std::cos(y * 0.043f) + ((((x >> 6) + (y >> 5)) & 1) ? 25.f : -25.f);
      uint8_t *p = &rgb[(size_t(y) * w + x) * 3];
      p[0] = uint8_t(std::fmin(255.f, std::fmax(0.f, 128.f + v + float(noise >> 29))));
      p[1] = uint8_t(std::fmin(255.f, std::fmax(0.f, 120.f - 0.6f * v + float(noise >> 30))));
      p[2] = uint8_t(std::fmin(255.f, std::fmax(0.f, 110.f + 0.8f * v)));
    }
  return rgb;
}

}  // namespace tavtest
