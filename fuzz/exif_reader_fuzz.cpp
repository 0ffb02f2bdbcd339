// Fuzzes the EXIF reader on one APP1 payload (an exactly sized heap copy, so
// that any read past it is caught), then writes what was read in both byte
// orders and reads that again: the counters must follow the entries, a
// thumbnail must lie inside the data and the written length must match the
// bytes written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "jpeg/exif/tav_qjx_exif.h"
#include "jpeg/codec/io/tav_qjx_istream_memory.h"
#include "jpeg/codec/io/tav_qjx_ostream_memory.h"

namespace {

struct Set {
  tav_qjx_Exif ifd[5];
  tav_qjx_Exif *p[5];
  explicit Set(tav_qjx_Environment *env) {
    for (uint32_t k = 0; k < 5; ++k) {
      tav_qjx_construct_Exif(&ifd[k], env);
      tav_qjx_Exif_init(&ifd[k], k, TAV_QJX_EXIF_CAPACITY);
      p[k] = &ifd[k];
    }
  }
  ~Set() {
    for (auto &i : ifd) tav_qjx_destruct_Exif(&i);
  }
};

void check(bool ok) {
  if (!ok) std::abort();
}

void checkCounters(const Set &s) {
  for (const auto &i : s.ifd) {
    uint32_t values = 0, bytes = 0;
    for (int32_t e = 0; e < i.used; ++e) {
      values += i.entries[e].size;
      bytes += 12 + (i.entries[e].size > 4 ? i.entries[e].size : 0);
    }
    check(i.valueBytes == values && i.ifdBytes == bytes);
  }
}

void read(Set &s, tav_qjx_Environment *env, const uint8_t *data, uint32_t size, uint32_t length) {
  tav_qjx_IStreamMemory in;
  tav_qjx_construct_IStreamMemory(&in, env);
  tav_qjx_IStreamMemory_setMemory(&in, data, data + size);
  tav_qjx_ExifThumbnail thumb;
  uint32_t order;
  thumb.kind = 0;
  tav_qjx_Exif_read(s.p, &thumb, &order, &in.head, length);
  if (thumb.kind != 0) check(thumb.offset > 6 && uint64_t{thumb.offset} + thumb.length <= size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 65536) return 0;
  tav_qjx_Environment env;
  tav_qjx_construct_Environment(&env, nullptr, 0);
  uint8_t *exact = static_cast<uint8_t *>(malloc(size ? size : 1));
  if (size) std::memcpy(exact, data, size);
  Set s(&env);
  // The payload length may promise more than the stream holds.
  const uint32_t length = static_cast<uint32_t>(size) + (size & 1 ? 64u : 0u);
  read(s, &env, exact, static_cast<uint32_t>(size), length);
  free(exact);
  checkCounters(s);
  // Entries in IFDs that no pointer reaches would not come back.
  if (tav_qjx_ExifList_addPointerTags(s.p) != 0) return 0;
  for (uint32_t order : {uint32_t{TAV_QJX_EXIF_WRITE_II}, 0u}) {
    std::vector<uint8_t> out(65540);
    tav_qjx_OStreamMemory m;
    tav_qjx_construct_OStreamMemory(&m, &env);
    tav_qjx_OStreamMemory_setMemory(&m, out.data(), out.data() + out.size());
    tav_qjx_OStreamMemory_open(&m, "dummy.tmp");
    const tav_qjx_Status st = tav_qjx_ExifList_write(s.p, &m.head, order);
    const uint32_t written = tav_qjx_OStreamMemory_tell(&m);
    tav_qjx_destruct_OStreamMemory(&m);
    if (st != 0) {
      check(written == 0);
      continue;
    }
    check(written == 2u + (uint32_t{out[2]} << 8 | out[3]));
    Set again(&env);
    read(again, &env, out.data() + 4, written - 4, written - 4);
    checkCounters(again);
  }
  return 0;
}
