// Decodes one JPEG file from memory N times with this library's decoder, for
// instruction counting under qemu-user (see decode_compare.sh).
// Usage: tav_decode_once FILE rgb|yuv SCALE(0..3) N
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "jpeg/base/tav_qjx_image.h"
#include "jpeg/codec/io/tav_qjx_istream_memory.h"
#include "jpeg/codec/decode/tav_qjx_jpeg_dec.h"

// Reads the whole file into memory, then decodes it N times through one decoder and one output
// image, both set up once outside the loop. Every pass hands the stream the full byte range again
// and runs header, scan head, begin, read and end in that order. Exit code 2 means bad usage or an
// unopened file, 1 a failed decoding step.
int main(int argc, char **argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s FILE rgb|yuv SCALE N\n", argv[0]);
    return 2;
  }
  FILE *fp = std::fopen(argv[1], "rb");
  if (!fp) return 2;
  std::vector<uint8_t> jpeg;
  uint8_t buf[65536];
  // Only the n bytes just read are appended: 150000 bytes arrive as 65536, 65536 and 18928, then a
  // zero count ends the loop.
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, fp)) > 0;) jpeg.insert(jpeg.end(), buf, buf + n);
  std::fclose(fp);
  // Any word other than "yuv" selects RGB888.
  const bool yuv = std::strcmp(argv[2], "yuv") == 0;
  const uint32_t scale = uint32_t(std::atoi(argv[3]));
  const int count = std::atoi(argv[4]);

  tav_qjx_Environment env;
  tav_qjx_construct_Environment(&env, nullptr, 0);
  tav_qjx_IStreamMemory mem;
  tav_qjx_construct_IStreamMemory(&mem, &env);
  tav_qjx_JpegDec dec;
  tav_qjx_construct_JpegDec(&dec, &env);
  tav_qjx_JpegDec_init(&dec, 16, 16);
  tav_qjx_Image img;
  tav_qjx_construct_Image(&img, &env);
  uint32_t sum = 0;
  for (int i = 0; i < count; ++i) {
    tav_qjx_IStreamMemory_setMemory(&mem, jpeg.data(), jpeg.data() + jpeg.size());
    if (tav_qjx_JpegDec_header(&dec, &mem.head) & 0x80000000u) return 1;
    tav_qjx_JpegDec_moveToScanHead(&dec);
    // YUV output in the picture's own layout: 4:2:0 and 4:2:2 planar, else
    // 4:4:4; a grayscale picture into planar 4:2:0 (its luma plane whole).
    const tav_qjx_JpegDecComponent &c0 = dec.components[dec.lowestId];
    // This has to follow the header call, since it depends on the component count and sampling
    // factors of the picture.
    const uint32_t format = !yuv ? TAV_QJX_RGB888
                          : dec.componentCount == 1       ? TAV_QJX_YUV420_PLANAR
                          : c0.H == 2 && c0.V == 2        ? TAV_QJX_YUV420_PLANAR
                          : c0.H == 2 && c0.V == 1        ? TAV_QJX_YUV422_PLANAR
                                                          : TAV_QJX_YUV444_YUV;
    if (tav_qjx_JpegDec_begin(&dec, format, scale, 0) & 0x80000000u) return 1;
    // The output size is read after begin, which receives the scale. File, scale and format stay
    // the same across passes, so later ones reuse the image.
    if (img.width != dec.outputWidth || img.height != dec.outputHeight)
      tav_qjx_Image_init(&img, dec.outputWidth, dec.outputHeight, nullptr, format);
    if (tav_qjx_JpegDec_read(&dec, &img, 0, 0) & 0x80000000u) return 1;
    tav_qjx_JpegDec_end(&dec);
    sum += img.plane0[0];
  }
  std::printf("%u\n", sum);
  tav_qjx_Image_init(&img, 0, 0, nullptr, 255);
  tav_qjx_destruct_JpegDec(&dec);
  return 0;
}
