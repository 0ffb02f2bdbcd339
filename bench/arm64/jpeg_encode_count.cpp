// One whole-picture encode per repetition, this encoder or libjpeg-turbo, on
// the pictures of bench/jpeg_encode_bench.cpp: for ARM64 instruction counts
// with /work/shared/tools/arm64-insn (count a run of 1 and of 2 repetitions
// and take the difference). Built by hand, statically, against the ARM64
// build of the codec and the ARM64 libjpeg-turbo that peer-arm64 unpacks:
//   P=$(peer-arm64 libjpeg62-turbo-dev)   and then, as one command:
//   aarch64-linux-gnu-g++ -O2 -std=c++20 -static -ffp-contract=off -Isrc -Ibench -I$P/usr/include
//     -I$P/usr/include/aarch64-linux-gnu bench/arm64/jpeg_encode_count.cpp -o count_enc
//     build/arm64/libtav_jpeg_codec.a build/arm64/libtav_jpeg_base.a $P/usr/lib/aarch64-linux-gnu/libjpeg.a
//   count ./count_enc {v|t} NV21 SAMPLING QUALITY MEGAPIXELS REPETITIONS
// v: this encoder, t: libjpeg-turbo; NV21 0 or 1; SAMPLING 420 or 444;
// QUALITY 75 or 95 (libjpeg-turbo's scale); MEGAPIXELS 8 or 24.
#include <cstddef>
#include <cstdio>

#include "jpeg_encode_photo.h"

int main(int argc, char **argv) {
  if (argc < 7) return 1;
  const bool tav = argv[1][0] == 'v', nv21 = std::atoi(argv[2]) != 0;
  const int sampling = std::atoi(argv[3]), quality = std::atoi(argv[4]), reps = std::atoi(argv[6]);
  const encbench::Picture &p = encbench::photo(std::atoi(argv[5]));
  unsigned long bytes = 0;
  if (tav) {
    encbench::TavEncoder enc(p, nv21, sampling, quality);
    for (int i = 0; i < reps; ++i) bytes = enc.encode();
  } else {
    for (int i = 0; i < reps; ++i) bytes = encbench::turboEncode(p, nv21, sampling == 420, quality);
  }
  std::printf("%lu bytes\n", bytes);
  return 0;
}
