/* Decodes one JPEG file from memory N times with libjpeg-turbo, for
 * instruction counting under qemu-user (see decode_compare.sh). With "fast"
 * (the default) it uses the settings matching ours: fast integer inverse DCT,
 * no fancy upsampling; with "default" it keeps libjpeg-turbo's own defaults
 * (accurate integer inverse DCT, fancy upsampling).
 * Usage: turbo_decode_once FILE rgb|yuv SCALE N [fast|default] */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <jpeglib.h>

int main(int argc, char **argv) {
  if (argc != 5 && argc != 6) {
    fprintf(stderr, "usage: %s FILE rgb|yuv SCALE N [fast|default]\n", argv[0]);
    return 2;
  }
  FILE *fp = fopen(argv[1], "rb");
  if (!fp) return 2;
  fseek(fp, 0, SEEK_END);
  long size = ftell(fp);
  fseek(fp, 0, SEEK_SET);
  unsigned char *jpeg = malloc((size_t)size);
  if (fread(jpeg, 1, (size_t)size, fp) != (size_t)size) return 2;
  fclose(fp);
  int yuv = strcmp(argv[2], "yuv") == 0;
  unsigned denom = 1u << atoi(argv[3]);
  int count = atoi(argv[4]);
  int fast = argc < 6 || strcmp(argv[5], "default") != 0;
  unsigned sum = 0;
  unsigned char *out = NULL, *planes[3] = {NULL, NULL, NULL};
  for (int i = 0; i < count; ++i) {
    struct jpeg_decompress_struct d;
    struct jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg, (unsigned long)size);
    jpeg_read_header(&d, TRUE);
    if (fast) {
      d.dct_method = JDCT_IFAST;
      d.do_fancy_upsampling = FALSE;
    }
    d.scale_num = 1;
    d.scale_denom = denom;
    if (yuv) {
      d.raw_data_out = TRUE;
      d.out_color_space = JCS_YCbCr;
    } else {
      d.out_color_space = JCS_RGB;
    }
    jpeg_start_decompress(&d);
    if (!yuv) {
      out = realloc(out, (size_t)d.output_width * d.output_height * 3);
      while (d.output_scanline < d.output_height) {
        JSAMPROW row = out + (size_t)d.output_scanline * d.output_width * 3;
        jpeg_read_scanlines(&d, &row, 1);
      }
      sum += out[0];
    } else {
      int rowsPerMcu = d.max_v_samp_factor * d.min_DCT_scaled_size;
      JSAMPROW rows[3][32];
      JSAMPARRAY arrays[3];
      for (int c = 0; c < d.num_components; ++c) {
        jpeg_component_info *ci = &d.comp_info[c];
        size_t stride = (size_t)ci->width_in_blocks * ci->DCT_scaled_size;
        int n = ci->v_samp_factor * ci->DCT_scaled_size;
        planes[c] = realloc(planes[c], stride * (size_t)n);
        for (int r = 0; r < n; ++r) rows[c][r] = planes[c] + (size_t)r * stride;
        arrays[c] = rows[c];
      }
      while (d.output_scanline < d.output_height) jpeg_read_raw_data(&d, arrays, (JDIMENSION)rowsPerMcu);
      sum += planes[0][0];
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
  }
  printf("%u\n", sum);
  return 0;
}
