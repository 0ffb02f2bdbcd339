/*
 * Sets up a JPEG decoder on a private copy of a stream and walks its MCUs. The constructor does
 * all the wiring, so open() needs only the header, scan and begin steps, in that order, and stops
 * at the first failing status. eachMcu() needs a successful open().
 */
#include "jpeg/codec/decoder_testutil.h"

namespace tavtest {

MemDecoder::MemDecoder(const std::vector<uint8_t> &jpeg, uint32_t coefficientMode) : bytes(jpeg) {
  tav_qjx_construct_Environment(&env, nullptr, 0);
  tav_qjx_construct_IStreamMemory(&mem, &env);
  tav_qjx_IStreamMemory_setMemory(&mem, bytes.data(), bytes.data() + bytes.size());
  tav_qjx_construct_JpegDec(&dec, &env);
  tav_qjx_JpegDec_init(&dec, 16, 16);
  dec.coefficientMode = coefficientMode;
}

MemDecoder::~MemDecoder() {
  tav_qjx_JpegDec_end(&dec);
  tav_qjx_destruct_JpegDec(&dec);
}

bool MemDecoder::open(uint32_t scale) {
  headerStatus = tav_qjx_JpegDec_header(&dec, &mem.head);
  if (headerStatus != 0) return false;
  scanStatus = tav_qjx_JpegDec_moveToScanHead(&dec);
  if (scanStatus != 0) return false;
  beginStatus = tav_qjx_JpegDec_begin(&dec, 255, scale, 0);
  return beginStatus == 0;
}

void MemDecoder::eachMcu(const std::function<void(int, int)> &fn, const std::function<bool(int, int)> &skip) {
  for (int my = 0; my < dec.mcuRows; ++my) {
    for (int mx = 0; mx < dec.mcuColumns; ++mx) {
      // Runs once per MCU row, before the skip test, so a row whose first MCU is skipped is still
      // started.
      if (mx == 0) tav_qjx_JpegDec_nextMCULine(&dec, 0);
      if (skip && skip(mx, my)) {
        tav_qjx_JpegDec_skipMCU(&dec);
        continue;
      }
      tav_qjx_JpegDec_decodeMCU(&dec, nullptr, nullptr);
      fn(mx, my);
    }
  }
}

}  // namespace tavtest
