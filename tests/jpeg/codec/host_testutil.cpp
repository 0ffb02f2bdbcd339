/*
 * Backs the codec's file callbacks with stdio files in a private temporary folder. install() puts
 * the Host's own address in the table as the context, so each callback finds its counters and
 * limits through ctx, and the Host must outlive the environment's use of it. A handle is the
 * address of a heap record that create allocates and destroy frees; between the two, the record
 * can be opened and closed repeatedly. Tests place and fetch files directly through writeFile and
 * readFile, which leave the counters alone.
 */
#include "jpeg/codec/host_testutil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace tavtest {
namespace {

struct HandleRec {
  FILE *f = nullptr;
};

Host *hostOf(void *ctx) { return static_cast<Host *>(ctx); }
HandleRec *rec(uint64_t h) { return reinterpret_cast<HandleRec *>(static_cast<uintptr_t>(h)); }

uint64_t cbCreate(void *ctx) {
  ++hostOf(ctx)->creates;
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(new HandleRec));
}

int32_t cbDestroy(void *ctx, uint64_t h) {
  ++hostOf(ctx)->destroys;
  HandleRec *r = rec(h);
  // A file still open is closed here without raising closes, so that counter shows explicit close
  // calls only.
  if (r->f != nullptr) std::fclose(r->f);
  delete r;
  return 0;
}

int32_t cbOpen(void *ctx, const char *name, const char *mode, uint64_t h, uint64_t extra) {
  Host *host = hostOf(ctx);
  ++host->opens;
  // An injected failure returns before the record is touched, so a file it already holds stays
  // open; the attempt still counts in opens.
  if (host->failOpens > 0) {
    --host->failOpens;
    return -1;
  }
  HandleRec *r = rec(h);
  if (r->f != nullptr) std::fclose(r->f);
  r->f = std::fopen(host->path(name).c_str(), mode);
  return r->f != nullptr ? 0 : -1;
}

int32_t cbClose(void *ctx, uint64_t h) {
  ++hostOf(ctx)->closes;
  HandleRec *r = rec(h);
  if (r->f != nullptr) std::fclose(r->f);
  // Cleared so that a later open, close or destroy does not close the same FILE twice.
  r->f = nullptr;
  return 0;
}

int32_t cbRead(void *ctx, void *buf, int32_t n, uint64_t h) {
  Host *host = hostOf(ctx);
  ++host->reads;
  host->readSizes.push_back(n);
  HandleRec *r = rec(h);
  if (r->f == nullptr) return 0;
  // readSizes already holds the uncapped request: with readCap 100, a call for 4096 logs 4096 and
  // delivers at most 100. A cap of 0 looks like end of file.
  if (host->readCap >= 0 && n > host->readCap) n = host->readCap;
  return static_cast<int32_t>(std::fread(buf, 1, static_cast<size_t>(n), r->f));
}

int32_t cbWrite(void *ctx, const void *buf, int32_t n, uint64_t h) {
  Host *host = hostOf(ctx);
  ++host->writes;
  HandleRec *r = rec(h);
  if (r->f == nullptr) return 0;
  if (host->writeCap >= 0 && n > host->writeCap) n = host->writeCap;
  return static_cast<int32_t>(std::fwrite(buf, 1, static_cast<size_t>(n), r->f));
}

int32_t cbSeek(void *ctx, uint64_t h, int32_t pos) {
  Host *host = hostOf(ctx);
  ++host->seeks;
  host->seekTargets.push_back(pos);
  HandleRec *r = rec(h);
  return r->f != nullptr ? std::fseek(r->f, pos, SEEK_SET) : -1;
}

int32_t cbTell(void *ctx, uint64_t h) {
  HandleRec *r = rec(h);
  return r->f != nullptr ? static_cast<int32_t>(std::ftell(r->f)) : -1;
}

}  // namespace

Host::Host() {
  char tmpl[] = "/tmp/tavrel_codec_XXXXXX";
  // mkdtemp replaces the X's in place, so the template must be a writable array.
  const char *d = mkdtemp(tmpl);
  if (d == nullptr) throw std::runtime_error("mkdtemp failed");
  dir = d;
}

Host::~Host() {
  std::error_code ec;
  // The error_code overload reports failure without throwing a filesystem_error out of the
  // destructor.
  std::filesystem::remove_all(dir, ec);
}

void Host::install(tav_qjx_Environment *env) {
  JpegEngineCallbacks &cb = env->callbacks;
  cb.hostContext = this;
  cb.create = cbCreate;
  cb.destroy = cbDestroy;
  cb.open = cbOpen;
  cb.close = cbClose;
  cb.read = cbRead;
  cb.write = cbWrite;
  cb.seek = cbSeek;
  cb.tell = cbTell;
  // Temporary files share cbOpen, so they also count in opens and use up failOpens.
  cb.openTemp = cbOpen;
}

std::string Host::path(const std::string &name) const { return dir + "/" + name; }

void Host::writeFile(const std::string &name, const std::vector<uint8_t> &bytes) const {
  FILE *f = std::fopen(path(name).c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + name);
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::vector<uint8_t> Host::readFile(const std::string &name) const {
  std::vector<uint8_t> out;
  FILE *f = std::fopen(path(name).c_str(), "rb");
  // A file that cannot be opened gives the same empty result as an empty one.
  if (f == nullptr) return out;
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

// Leaves readCap, writeCap and failOpens as set.
void Host::resetCounts() {
  creates = destroys = opens = closes = reads = writes = seeks = 0;
  readSizes.clear();
  seekTargets.clear();
}

std::vector<uint8_t> patternBytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  uint32_t s = seed;
  for (auto &b : v) {
    // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same bytes everywhere; seed 0
    // starts with 1013904223 >> 24 = 60.
    s = s * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(s >> 24);
  }
  return v;
}

}  // namespace tavtest
