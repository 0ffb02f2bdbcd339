// Fuzzes the "JPM1" index reader with hostile indexes against a real stream.
// The input is a 4-byte big-endian length L, L bytes of JPEG stream and then
// the index. The index is read; one that is accepted must write back and read
// back the same, and is then used: the stream opened through
// it, a region and single MCUs decoded into an exactly sized image, and the
// picture drawn through the index by the drawer. Stream and index are exactly
// sized heap copies, so that any read past them is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "jpeg/base/tav_qjx_image.h"
#include "jpeg/codec/io/tav_qjx_istream_memory.h"
#include "jpeg/codec/decode/tav_qjx_jpeg_dec.h"
#include "jpeg/codec/decode/tav_qjx_jpeg_drawer.h"
#include "jpeg/codec/index/tav_qjx_jpeg_map.h"
#include "jpeg/codec/io/tav_qjx_ostream_memory.h"

namespace {

const uint32_t kFormats[6] = {1, 0, 8, 25, 26, 29};

// An accepted index writes back into no more bytes than it came in (the
// writer takes the shortest form of every value) and reads back the same.
void checkRoundTrip(const tav_qjx_JpegMap *map, uint32_t used) {
  uint8_t *out = static_cast<uint8_t *>(malloc(used ? used : 1));
  tav_qjx_OStreamMemory os;
  tav_qjx_construct_OStreamMemory(&os, nullptr);
  tav_qjx_OStreamMemory_setMemory(&os, out, out + used);
  os.head.open(&os, "index");
  if (tav_qjx_JpegMap_write(map, &os.head) != 0) __builtin_trap();
  tav_qjx_IStreamMemory again;
  tav_qjx_construct_IStreamMemory(&again, nullptr);
  tav_qjx_IStreamMemory_setMemory(&again, out, out + tav_qjx_OStreamMemory_tell(&os));
  tav_qjx_JpegMap back;
  tav_qjx_construct_JpegMap(&back, nullptr);
  if (tav_qjx_JpegMap_read(&back, &again.head) != 0 || back.groupCount != map->groupCount ||
      back.scanCount != map->scanCount)
    __builtin_trap();
  for (int32_t i = 0; i < map->groupCount * map->scanCount; ++i)
    if (back.bitPositions[i] != map->bitPositions[i] || back.eobRuns[i] != map->eobRuns[i]) __builtin_trap();
  for (int32_t g = 0; g < map->groupCount; ++g)
    if (std::memcmp(back.groups[g].dc, map->groups[g].dc, sizeof back.groups[g].dc) != 0) __builtin_trap();
  tav_qjx_destruct_JpegMap(&back);
  tav_qjx_destruct_OStreamMemory(&os);
  free(out);
}

void useIndex(tav_qjx_JpegMap *map, const uint8_t *jpeg, size_t jpegSize, uint32_t flags) {
  tav_qjx_Environment env;
  tav_qjx_construct_Environment(&env, nullptr, 0);
  tav_qjx_IStreamMemory mem;
  tav_qjx_construct_IStreamMemory(&mem, &env);
  tav_qjx_IStreamMemory_setMemory(&mem, jpeg, jpeg + jpegSize);
  tav_qjx_JpegDec dec;
  tav_qjx_construct_JpegDec(&dec, &env);
  if (tav_qjx_JpegDec_init(&dec, 16, 16) == 0 && tav_qjx_JpegDec_setMode(&dec, 5, map, 0) == 0 &&
      tav_qjx_JpegDec_header(&dec, &mem.head) == 0 && tav_qjx_JpegDec_moveToScanHead(&dec) == 0 &&
      static_cast<int64_t>(dec.mcuColumns) * dec.mcuRows <= 4096) {
    const uint32_t format = kFormats[flags % 6], scale = (flags / 6) % 4;
    if (flags & 64) {
      tav_qjx_JpegDrawer dr;
      tav_qjx_construct_JpegDrawer(&dr, &env);
      dr.rotation = (flags / 128) % 4;
      if (tav_qjx_JpegDrawer_init(&dr, format, dec.width, 0) == 0 &&
          tav_qjx_JpegDrawer_setExpAlgo(&dr, (flags >> 9) & 1) == 0) {
        const int32_t s = 4096 + static_cast<int32_t>((flags >> 10) % 16) * 4096;
        const int32_t w = static_cast<int32_t>((int64_t(dec.width) * s) >> 15) + 1;
        const int32_t h = static_cast<int32_t>((int64_t(dec.height) * s) >> 15) + 1;
        const int32_t ow = (dr.rotation & 1) ? h : w, oh = (dr.rotation & 1) ? w : h;
        tav_qjx_Image out;
        tav_qjx_construct_Image(&out, &env);
        const tav_qjx_Rect clip = {w / 4, h / 5, w, h};
        if (tav_qjx_Image_init(&out, ow, oh, nullptr, format) == 0 &&
            tav_qjx_JpegDrawer_begin(&dr, ow, oh, &dec, s, s, 0, 0, &clip) == 0) {
          for (int i = 0; i < 100000 && dr.progress < 32768; ++i) tav_qjx_JpegDrawer_run(&dr, &out);
          if (dr.progress != 32768) __builtin_trap();  // the drawer always finishes
        }
        tav_qjx_Image_init(&out, 0, 0, nullptr, TAV_QJX_NONE);
      }
      tav_qjx_destruct_JpegDrawer(&dr);
    } else if (tav_qjx_JpegDec_begin(&dec, format, scale, (flags >> 7) & 3) == 0) {
      tav_qjx_Image image;
      tav_qjx_construct_Image(&image, &env);
      if (tav_qjx_Image_init(&image, dec.outputWidth, dec.outputHeight, nullptr, format) == 0) {
        const tav_qjx_Rect region = {dec.outputWidth / 3, dec.outputHeight / 4, dec.outputWidth,
                                     dec.outputHeight * 3 / 4};
        tav_qjx_JpegDec_readMCUs(&dec, &image, 0, 0, &region);
        // Single MCUs backwards, then into the next group.
        for (int32_t k = 2; k >= 0; --k)
          tav_qjx_JpegDec_readMCU(&dec, &image, 0, 0, k % (dec.mcuColumns + 1), k / 2);
      }
      tav_qjx_Image_init(&image, 0, 0, nullptr, TAV_QJX_NONE);
    }
    tav_qjx_JpegDec_end(&dec);
  }
  tav_qjx_destruct_JpegDec(&dec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  const size_t length = (size_t(data[0]) << 24) | (size_t(data[1]) << 16) | (size_t(data[2]) << 8) | data[3];
  if (length > size - 4) return 0;
  const size_t indexSize = size - 4 - length;
  uint8_t *jpeg = static_cast<uint8_t *>(malloc(length ? length : 1));
  uint8_t *index = static_cast<uint8_t *>(malloc(indexSize ? indexSize : 1));
  std::memcpy(jpeg, data + 4, length);
  std::memcpy(index, data + 4 + length, indexSize);
  tav_qjx_IStreamMemory in;
  tav_qjx_construct_IStreamMemory(&in, nullptr);
  tav_qjx_IStreamMemory_setMemory(&in, index, index + indexSize);
  tav_qjx_JpegMap map;
  tav_qjx_construct_JpegMap(&map, nullptr);
  if (tav_qjx_JpegMap_read(&map, &in.head) == 0) {
    checkRoundTrip(&map, tav_qjx_IStreamMemory_tell(&in));
    useIndex(&map, jpeg, length, static_cast<uint32_t>(size));
  } else if (map.groupCount != 0 || map.scanCount != 0) {
    __builtin_trap();  // a refused index keeps nothing half read
  }
  tav_qjx_destruct_JpegMap(&map);
  free(index);
  free(jpeg);
  return 0;
}
