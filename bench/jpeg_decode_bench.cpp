// Whole-picture decode from memory, one thread: this decoder against
// libjpeg-turbo (fast integer inverse DCT, no fancy upsampling) on the same
// photographs, to RGB888 and to YUV planes, at 1/1 and 1/8. The "items"
// counter is output pixels: compare the items_per_second of a Tav and a Turbo
// run with equal arguments for the speed ratio.
//
// Arguments: megapixels (8 or 24), quality (75 or 95), sampling (420 or 444),
// output (0 RGB888, 1 YUV), scale (0 = 1/1, 3 = 1/8).
#include <benchmark/benchmark.h>

#include <jpeglib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "jpeg/base/tav_qjx_image.h"
#include "jpeg/codec/io/tav_qjx_istream_memory.h"
#include "jpeg/codec/decode/tav_qjx_jpeg_dec.h"
#include "jpeg/codec/decode/tav_qjx_jpeg_dec_block_out.h"
#include "jpeg/codec/dct/tav_qjx_jpeg_idct.h"
#include "jpeg_photo.h"

namespace {

// Compares two JPEG decoders on whole pictures, then the vector and portable forms of single
// kernels. Tav and Turbo take the same encoded bytes from the photo() cache and the same argument
// grid from Args, and both add up output pixels, so their rates can be set side by side. Their
// decoder set-up differs: Tav keeps one decoder object for all iterations, while Turbo creates and
// destroys its own in each one. Idct and BlockRgb888 receive the form to run when they are
// registered and feed both forms equal input.
void Tav(benchmark::State &state) {
  const std::vector<uint8_t> &jpeg = photo(int(state.range(0)), int(state.range(1)), int(state.range(2)));
  const bool yuv = state.range(3) != 0;
  const uint32_t scale = uint32_t(state.range(4));
  const uint32_t format = !yuv ? TAV_QJX_RGB888 : (state.range(2) == 420 ? TAV_QJX_YUV420_PLANAR : TAV_QJX_YUV444_YUV);
  tav_qjx_Environment env;
  tav_qjx_construct_Environment(&env, nullptr, 0);
  tav_qjx_IStreamMemory mem;
  tav_qjx_construct_IStreamMemory(&mem, &env);
  tav_qjx_JpegDec dec;
  tav_qjx_construct_JpegDec(&dec, &env);
  tav_qjx_JpegDec_init(&dec, 16, 16);
  tav_qjx_Image img;
  tav_qjx_construct_Image(&img, &env);
  int64_t pixels = 0;
  for (auto _ : state) {
    // Each decode starts by setting the stream to the full range again; the end pointer is one
    // past the last byte.
    tav_qjx_IStreamMemory_setMemory(&mem, jpeg.data(), jpeg.data() + jpeg.size());
    tav_qjx_JpegDec_header(&dec, &mem.head);
    tav_qjx_JpegDec_moveToScanHead(&dec);
    tav_qjx_JpegDec_begin(&dec, format, scale, 0);
    // The output size is read after begin, which is given the scale. It stays the same within a
    // run, so later iterations reuse the image and its set-up is not timed again.
    if (img.width != dec.outputWidth || img.height != dec.outputHeight)
      tav_qjx_Image_init(&img, dec.outputWidth, dec.outputHeight, nullptr, format);
    tav_qjx_JpegDec_read(&dec, &img, 0, 0);
    tav_qjx_JpegDec_end(&dec);
    benchmark::DoNotOptimize(img.plane0[0]);
    // Counts scaled pixels: 3264x2448 at 1/8 adds 408 x 306 = 124848 per iteration.
    pixels += int64_t(dec.outputWidth) * dec.outputHeight;
  }
  state.SetItemsProcessed(pixels);
  tav_qjx_Image_init(&img, 0, 0, nullptr, 255);
  tav_qjx_destruct_JpegDec(&dec);
}

void Turbo(benchmark::State &state) {
  const std::vector<uint8_t> &jpeg = photo(int(state.range(0)), int(state.range(1)), int(state.range(2)));
  const bool yuv = state.range(3) != 0;
  // The argument is an exponent: 0 gives 1/1 and 3 gives 1/8.
  const unsigned denom = 1u << state.range(4);
  std::vector<uint8_t> out, planes[3];
  int64_t pixels = 0;
  for (auto _ : state) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    // The standard error manager ends the process on a fatal error, so the calls below go without
    // checks. It must be set before the decompressor is created.
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), jpeg.size());
    jpeg_read_header(&d, TRUE);
    // These settings belong between jpeg_read_header, which fills in defaults, and
    // jpeg_start_decompress, which fixes them and computes the output size.
    d.dct_method = JDCT_IFAST;
    d.do_fancy_upsampling = FALSE;
    d.scale_num = 1;
    d.scale_denom = denom;
    if (yuv) {
      // Raw output skips upsampling and colour conversion, and has to be read with
      // jpeg_read_raw_data instead of scanlines.
      d.raw_data_out = TRUE;
      d.out_color_space = JCS_YCbCr;
    } else {
      d.out_color_space = JCS_RGB;
    }
    jpeg_start_decompress(&d);
    if (!yuv) {
      out.resize(size_t(d.output_width) * d.output_height * 3);
      while (d.output_scanline < d.output_height) {
        JSAMPROW row = &out[size_t(d.output_scanline) * d.output_width * 3];
        jpeg_read_scanlines(&d, &row, 1);
      }
    } else {
      // One MCU row of raw planes per call.
      const int rowsPerMcu = d.max_v_samp_factor * d.min_DCT_scaled_size;
      std::vector<JSAMPROW> rows[3];
      JSAMPARRAY arrays[3];
      for (int c = 0; c < 3; ++c) {
        const jpeg_component_info &ci = d.comp_info[c];
        // Raw rows are whole blocks wide, and the block size is per component. For 4:2:0 at 1/1
        // and 6000 pixels width, chroma has 375 blocks of 8, a stride of 3000 and 8 rows, against
        // 16 luma rows. At 1/8 a luma block gives 1 sample and a chroma block 2, so all three
        // planes get 2 rows.
        const size_t stride = size_t(ci.width_in_blocks) * ci.DCT_scaled_size;
        const int n = ci.v_samp_factor * ci.DCT_scaled_size;
        planes[c].resize(stride * size_t(n));
        rows[c].resize(size_t(n));
        // The row pointers are taken after both resizes, which could move the storage. Each read
        // call fills the same rows again, so the planes hold one MCU row and not the picture.
        for (int r = 0; r < n; ++r) rows[c][size_t(r)] = &planes[c][size_t(r) * stride];
        arrays[c] = rows[c].data();
      }
      while (d.output_scanline < d.output_height) jpeg_read_raw_data(&d, arrays, JDIMENSION(rowsPerMcu));
    }
    pixels += int64_t(d.output_width) * d.output_height;
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(pixels);
}

void Args(benchmark::internal::Benchmark *b) {
  // Five choices of two values make 32 runs for each decoder.
  for (int mp : {8, 24})
    for (int q : {75, 95})
      for (int s : {420, 444})
        for (int yuv : {0, 1})
          for (int scale : {0, 3}) b->Args({mp, q, s, yuv, scale});
  b->ArgNames({"mp", "q", "sampling", "yuv", "scale"})->Unit(benchmark::kMillisecond)->MinTime(0.2);
}

BENCHMARK(Tav)->Apply(Args);
BENCHMARK(Turbo)->Apply(Args);

// The two forms of the hottest kernels, one block at a time: which of them the
// decoder should run where the vector form is emulated.
typedef tav_qjx_Status (*IdctFn)(uint8_t *, int16_t *, const int16_t *, const uint16_t *, int32_t, const int16_t *,
                                 const uint32_t *);
void Idct(benchmark::State &state, IdctFn fn) {
  int16_t coef[64], blocks[16][64], work[64], consts[80];
  uint16_t quant[64];
  uint32_t gains[64];
  uint8_t out[64];
  tav_qjx_JpegDecIDCTFunc8x8_initSharpnessGain(gains, 0);
  for (int i = 0; i < 8; ++i) {
    // Each value fills eight neighbouring entries. 128 * 257 = 32896 does not fit int16_t and is
    // stored as -32640.
    consts[32 + i] = 23170, consts[40 + i] = 30274, consts[48 + i] = 17734, consts[56 + i] = 21407;
    consts[64 + i] = -21407, consts[72 + i] = int16_t(128 * 257);
  }
  uint32_t seed = 3;
  for (auto &b : blocks)
    for (int i = 0; i < 64; ++i) {
      seed = seed * 69069u + 1u;
      // The first 12 coefficients range over -128..127. Later ones are kept only when the top four
      // bits of seed are zero, about one in 16, and then lie in -128..-113; the rest are 0.
      b[i] = int16_t(i < 12 || (seed >> 28) == 0 ? int32_t(seed >> 24) - 128 : 0);
    }
  for (int i = 0; i < 64; ++i) quant[i] = uint16_t(8 + i);
  int n = 0;
  for (auto _ : state) {
    // Cycles through the 16 blocks so that the input varies. The copy is timed too, equally for
    // each form.
    std::memcpy(coef, blocks[n++ & 15], sizeof coef);
    fn(out, work, coef, quant, 1, consts, gains);
    benchmark::DoNotOptimize(out[0]);
  }
  // Counts 64 per call for the 1x1 kernels as well, so the rate compares blocks and not samples
  // written.
  state.SetItemsProcessed(int64_t(state.iterations()) * 64);
}
BENCHMARK_CAPTURE(Idct, 8x8Vector, tav_qjx_JpegDecFunc_inverseDCT8x8NEON);
BENCHMARK_CAPTURE(Idct, 8x8Portable, tav_qjx_JpegDecFunc_inverseDCT8x8Scalar);
BENCHMARK_CAPTURE(Idct, 1x1Vector, tav_qjx_JpegDecFunc_inverseDCT1x1NEON);
BENCHMARK_CAPTURE(Idct, 1x1Portable, tav_qjx_JpegDecFunc_inverseDCT1x1Scalar);

// One 4:2:0 luma block to RGB888, walking over a 2-megapixel image.
void BlockRgb888(benchmark::State &state, bool vector) {
  tav_qjx_Environment env;
  tav_qjx_construct_Environment(&env, nullptr, 0);
  for (int v = 0; v < 256; ++v) env.toneTable[v] = uint32_t(v) * 32768u;
  tav_qjx_Image img;
  tav_qjx_construct_Image(&img, &env);
  tav_qjx_Image_init(&img, 1600, 1200, nullptr, TAV_QJX_RGB888);
  uint8_t luma[64], cb[64], cr[64];
  for (int i = 0; i < 64; ++i) luma[i] = uint8_t(3 * i), cb[i] = uint8_t(100 + i), cr[i] = uint8_t(180 - i);
  // The portable form takes these three numbers as an array, the vector form as its last three
  // arguments; keep them equal.
  const int32_t pos[3] = {0, 1, 2};
  int x = 0, y = 0;
  for (auto _ : state) {
    if (vector)
      tav_qjx_JpegDecFunc_Yuv420toImageRgb888_NEON(&img, luma, cb, cr, x, y, 0, 1, 2);
    else
      tav_qjx_JpegDecFunc_blockToImageScalar(&img, luma, cb, cr, x, y, 2, 2, TAV_QJX_BLOCK_RGB888, pos, 0, nullptr);
    // 200 steps of 8 cross the 1600 pixels, then y moves down 8; after 150 such rows, or 30000
    // blocks, the walk returns to (0, 0).
    if ((x += 8) == 1600) x = 0, y = (y + 8) % 1200;
  }
  benchmark::DoNotOptimize(img.plane0[0]);
  state.SetItemsProcessed(int64_t(state.iterations()) * 64);
  tav_qjx_Image_init(&img, 0, 0, nullptr, 255);
}
BENCHMARK_CAPTURE(BlockRgb888, Vector, true);
BENCHMARK_CAPTURE(BlockRgb888, Portable, false);

}  // namespace
