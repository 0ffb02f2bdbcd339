// Byte streams: memory and host-file input and output, buffering, compound
// mode, reopening, short transfers and the byte-order helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "jpeg/codec/host_testutil.h"
#include "jpeg/codec/io/tav_qjx_istream_file.h"
#include "jpeg/codec/io/tav_qjx_istream_memory.h"
#include "jpeg/codec/io/tav_qjx_ostream_file.h"
#include "jpeg/codec/io/tav_qjx_ostream_memory.h"

namespace {

using tavtest::Host;
using tavtest::patternBytes;

// Gives a test its own environment and host, so files and call counters start fresh for each
// instance. The environment is constructed before the host is installed into it. Streams built on
// it keep its address, so the tests destruct them while the Env is still in scope.
struct Env {
  tav_qjx_Environment env;
  Host host;
  Env() {
    tav_qjx_construct_Environment(&env, nullptr, 0);
    host.install(&env);
  }
};

// Makes a single read call, with no loop, so the result may be below n. The entries are plain
// function pointers, which is why s->self has to be passed along.
uint32_t readAll(tav_qjx_IStream *s, uint8_t *dst, uint32_t n) { return s->read(s->self, dst, n); }

TEST(MemoryIStream, ReadsSeeksAndStopsAtTheEnd) {
  std::vector<uint8_t> data = patternBytes(100, 1);
  tav_qjx_IStreamMemory m;
  tav_qjx_construct_IStreamMemory(&m, nullptr);
  ASSERT_EQ(0u, tav_qjx_IStreamMemory_setMemory(&m, data.data(), data.data() + data.size()));
  tav_qjx_IStream *s = &m.head;
  EXPECT_EQ(s, s->self);
  uint8_t buf[128];
  EXPECT_EQ(60u, readAll(s, buf, 60));
  EXPECT_EQ(0, std::memcmp(buf, data.data(), 60));
  // Only 40 of the 100 bytes are left after the first 60, so a request for 60 is cut to 40. The
  // count is the only sign of the end; the next read gives 0.
  EXPECT_EQ(40u, readAll(s, buf, 60));
  EXPECT_EQ(0, std::memcmp(buf, data.data() + 60, 40));
  EXPECT_EQ(0u, readAll(s, buf, 1));
  // A seek past the end still reports success but stops at the end: asked for 1000, the position
  // becomes 100.
  EXPECT_EQ(0u, s->seek(s->self, 1000));
  EXPECT_EQ(100u, s->tell(s->self));
  EXPECT_EQ(0u, s->seek(s->self, 7));
  EXPECT_EQ(1u, readAll(s, buf, 1));
  EXPECT_EQ(data[7], buf[0]);
  // Opening a memory stream needs no host and acts as a rewind: the position was 8 after the
  // one-byte read at 7, and is 0 afterwards.
  EXPECT_EQ(0u, s->open(s->self, "ignored"));
  EXPECT_EQ(0u, s->tell(s->self));
  // An end pointer that lies before the start is refused with 0x80000001.
  EXPECT_EQ(0x80000001u, tav_qjx_IStreamMemory_setMemory(&m, data.data() + 1, data.data()));
}

// Random reads and seeks through each input mode give the file's bytes.
TEST(FileIStream, RandomAccessMatchesTheFileInEveryMode) {
  const std::vector<uint8_t> data = patternBytes(200000, 7);
  // Mode 0 runs with a large and a small buffer. In mode 1 the extend buffer either holds the
  // whole 200000-byte file (300000) or ends inside it (50000 and 70000), so that reads also have
  // to carry on beyond it.
  struct Case {
    uint32_t mode;
    uint32_t extendCapacity;
    int32_t bufferSize;
  } cases[] = {{0, 0, 16384}, {0, 0, 1000}, {1, 300000, 16384}, {1, 50000, 16384}, {1, 70000, 4096}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " extend " << c.extendCapacity);
    Env e;
    e.host.writeFile("in.bin", data);
    tav_qjx_IStreamFile f;
    tav_qjx_construct_IStreamFile(&f, &e.env);
    std::vector<uint8_t> extend(c.extendCapacity);
    // The order is fixed: setBuffer is refused in mode 0, an open in mode 1 fails without an
    // extend buffer, and setMode is refused once the stream is open.
    ASSERT_EQ(0u, tav_qjx_IStreamFile_setMode(&f, c.mode));
    if (c.mode == 1) {
      ASSERT_EQ(0u, tav_qjx_IStreamFile_setBuffer(&f, extend.data(), c.extendCapacity));
    }
    ASSERT_EQ(0u, tav_qjx_IStreamFile_setBufferSize(&f, c.bufferSize));
    ASSERT_EQ(0u, f.head.open(&f, "in.bin"));
    // The seed depends only on the case, so a failing sequence repeats exactly on the next run.
    std::mt19937 rng(c.extendCapacity + c.bufferSize);
    std::vector<uint8_t> buf(40000);
    uint32_t pos = 0;
    for (int i = 0; i < 400; ++i) {
      if (rng() % 3 == 0) {
        // Targets reach 10000 past the end of the file. Unlike the memory stream, the file stream
        // keeps such a position: after a seek to 205000 a read gives 0 bytes and tell still
        // reports 205000.
        pos = rng() % 210000;
        ASSERT_EQ(0u, f.head.seek(&f, pos));
      }
      // About a quarter of the reads may ask for up to 39999 bytes, more than any buffer size used
      // here; the rest stay below 300 and can often be served from bytes already held.
      const uint32_t n = (rng() % 4 == 0) ? rng() % 40000 : rng() % 300;
      const uint32_t got = f.head.read(&f, buf.data(), n);
      // The test against the size comes first because size minus pos is unsigned and would wrap
      // for a position past the end. At pos 199900 with n 300 the expected count is 100.
      const uint32_t expect = pos >= data.size() ? 0 : std::min<uint32_t>(n, data.size() - pos);
      ASSERT_EQ(expect, got) << "read " << n << " at " << pos;
      ASSERT_EQ(0, std::memcmp(buf.data(), data.data() + pos, got));
      pos += got;
      ASSERT_EQ(pos, f.head.tell(&f));
    }
    EXPECT_EQ(0u, f.head.close(&f));
    // Closing twice is an error, not a silent success.
    EXPECT_EQ(0x80000002u, f.head.close(&f));
    tav_qjx_destruct_IStreamFile(&f);
    // However many reads and seeks were made, and despite the second close, a case costs one host
    // create and one matching destroy.
    EXPECT_EQ(1, e.host.creates);
    EXPECT_EQ(1, e.host.destroys);
  }
}

// Watches the host's recorded read sizes and seek targets to tell buffered reads from direct ones.
// No buffer size is set, so the default of 16384 decides every expected number.
TEST(FileIStream, BufferWindowAndDirectReads) {
  Env e;
  const std::vector<uint8_t> data = patternBytes(100000, 3);
  e.host.writeFile("a.bin", data);
  tav_qjx_IStreamFile f;
  tav_qjx_construct_IStreamFile(&f, &e.env);
  ASSERT_EQ(0u, f.head.open(&f, "a.bin"));
  std::vector<uint8_t> buf(20000);
  e.host.resetCounts();
  // A read of exactly the buffer size goes through the buffer.
  ASSERT_EQ(16384u, f.head.read(&f, buf.data(), 16384));
  ASSERT_EQ(std::vector<int32_t>{16384}, e.host.readSizes);
  // A read that straddles the window refills from the position.
  f.head.seek(&f, 16000);
  e.host.resetCounts();
  ASSERT_EQ(1000u, f.head.read(&f, buf.data(), 1000));
  EXPECT_EQ(std::vector<int32_t>{16384}, e.host.readSizes);
  // The old window covered 0 to 16383 and so already held the first 384 bytes wanted. They are not
  // reused: the refill starts at 16000 itself, and the window becomes 16000 to 32383.
  EXPECT_EQ(std::vector<int32_t>{16000}, e.host.seekTargets);
  EXPECT_EQ(0, std::memcmp(buf.data(), data.data() + 16000, 1000));
  // Inside the new window: no host call.
  e.host.resetCounts();
  // The position is 17000 here, so the read ends at 17500, well inside the window.
  ASSERT_EQ(500u, f.head.read(&f, buf.data(), 500));
  EXPECT_EQ(0, e.host.reads);
  EXPECT_EQ(0, e.host.seeks);
  // One byte more than the buffer goes straight into the destination.
  e.host.resetCounts();
  ASSERT_EQ(16385u, f.head.read(&f, buf.data(), 16385));
  EXPECT_EQ(std::vector<int32_t>{16385}, e.host.readSizes);
  // The position has moved by 1000 and 500 bytes from 16000, which gives the 17500 compared
  // against.
  EXPECT_EQ(0, std::memcmp(buf.data(), data.data() + 17500, 16385));
  tav_qjx_destruct_IStreamFile(&f);
}

TEST(FileIStream, ReopeningAndFailedOpens) {
  Env e;
  e.host.writeFile("a.bin", patternBytes(1000, 5));
  e.host.writeFile("b.bin", patternBytes(1000, 6));
  tav_qjx_IStreamFile f;
  tav_qjx_construct_IStreamFile(&f, &e.env);
  uint8_t x = 0;
  EXPECT_EQ(0x80000008u, f.head.seek(&f, 0)) << "seek on a closed stream";
  // Read returns a byte count and has no room for a status, so a closed stream answers 0, just as
  // at the end of a file.
  EXPECT_EQ(0u, f.head.read(&f, &x, 1));
  ASSERT_EQ(0u, f.head.open(&f, "a.bin"));
  f.head.seek(&f, 500);
  e.host.resetCounts();
  // The same name while open only rewinds, without the host.
  EXPECT_EQ(0u, f.head.open(&f, "a.bin"));
  // The counters were cleared after the first open, so 0 shows that the second one never reached
  // the host.
  EXPECT_EQ(0, e.host.opens);
  EXPECT_EQ(0u, f.head.tell(&f));
  // Another name closes and opens it.
  EXPECT_EQ(0u, f.head.open(&f, "b.bin"));
  EXPECT_EQ(1, e.host.opens);
  EXPECT_EQ(1u, f.head.read(&f, &x, 1));
  EXPECT_EQ(patternBytes(1000, 6)[0], x);
  // A refused open reports 0x80000008 and leaves the stream closed; asking for
  // that name again opens it for real instead of claiming success.
  e.host.failOpens = 1;
  EXPECT_EQ(0x80000008u, f.head.open(&f, "a.bin"));
  EXPECT_EQ(0u, f.head.read(&f, &x, 1));
  // This works only if the refused open did not leave "a.bin" recorded as the open name. Otherwise
  // the same-name shortcut would answer 0 for a stream with no file behind it, and the next read
  // would give nothing.
  EXPECT_EQ(0u, f.head.open(&f, "a.bin"));
  EXPECT_EQ(1u, f.head.read(&f, &x, 1));
  EXPECT_EQ(0x80000008u, f.head.open(&f, "missing.bin"));
  // A mode that is neither normal nor compound opens nothing and reads no
  // bytes (a status would read as a byte count).
  f.head.close(&f);
  // setMode takes the value 2 without complaint; the mode is judged at open. The stream has to be
  // closed first, since a mode change is refused while it is open.
  ASSERT_EQ(0u, tav_qjx_IStreamFile_setMode(&f, 2));
  EXPECT_EQ(0x80000002u, f.head.open(&f, "a.bin"));
  EXPECT_EQ(0u, f.head.read(&f, &x, 1));
  // The exported function is called directly as well, because the check has to hold for callers
  // that do not go through head.read.
  EXPECT_EQ(0u, tav_qjx_IStreamFile_read(&f, &x, 1));
  ASSERT_EQ(0u, tav_qjx_IStreamFile_setMode(&f, 0));
  // Without a host there is nothing to open.
  tav_qjx_IStreamFile g;
  tav_qjx_construct_IStreamFile(&g, nullptr);
  // A missing host gives 0x80000002, which sets it apart from the 0x80000008 of a host that could
  // not open the file.
  EXPECT_EQ(0x80000002u, g.head.open(&g, "a.bin"));
  tav_qjx_destruct_IStreamFile(&g);
  tav_qjx_destruct_IStreamFile(&f);
}

TEST(FileIStream, CompoundModeKeepsTheHeadAndLearnsTheLength) {
  Env e;
  const std::vector<uint8_t> data = patternBytes(30000, 9);
  e.host.writeFile("c.bin", data);
  tav_qjx_IStreamFile f;
  tav_qjx_construct_IStreamFile(&f, &e.env);
  std::vector<uint8_t> extend(100000);
  // Walks through the setup order: each step is tried too early, refused with 0x80000002, and then
  // accepted once its precondition is met.
  EXPECT_EQ(0x80000002u, tav_qjx_IStreamFile_setBuffer(&f, extend.data(), 100000)) << "mode 0";
  ASSERT_EQ(0u, tav_qjx_IStreamFile_setMode(&f, 1));
  EXPECT_EQ(0x80000002u, f.head.open(&f, "c.bin")) << "no extend buffer yet";
  ASSERT_EQ(0u, tav_qjx_IStreamFile_setBuffer(&f, extend.data(), 100000));
  ASSERT_EQ(0u, f.head.open(&f, "c.bin"));
  EXPECT_EQ(0x80000002u, tav_qjx_IStreamFile_setMode(&f, 0)) << "mode change while open";
  uint8_t buf[64];
  e.host.resetCounts();
  ASSERT_EQ(10u, f.head.read(&f, buf, 10));
  EXPECT_EQ(std::vector<int32_t>{16384}, e.host.readSizes) << "head grows by at least 16 KB";
  ASSERT_EQ(64u, f.head.read(&f, buf, 64));
  // Bytes 10 to 73 are already in the 16384 bytes fetched for the first read, so the host count
  // stays at 1.
  EXPECT_EQ(1, e.host.reads);
  f.head.seek(&f, 20000);
  ASSERT_EQ(64u, f.head.read(&f, buf, 64));
  EXPECT_EQ(0, std::memcmp(buf, data.data() + 20000, 64));
  // Reading up to 20064 makes the head grow past 16384. The file has only 13616 bytes beyond that
  // point, and 16384 + 13616 gives the 30000 found here.
  EXPECT_EQ(30000, f.extendLimit) << "the short read lowered the limit to the file length";
  f.head.seek(&f, 29990);
  EXPECT_EQ(10u, f.head.read(&f, buf, 64));
  EXPECT_EQ(0u, f.head.read(&f, buf, 64));
  // Forced back to mode 0 while open: rewound, reading through the normal buffer.
  ASSERT_EQ(0u, tav_qjx_IStreamFile_changeModeForce(&f, 0));
  // Forcing the mode back to 0 loses the position, so a caller that wants to go on must seek
  // again. Forcing it to 1 keeps the position.
  EXPECT_EQ(0u, f.head.tell(&f));
  ASSERT_EQ(64u, f.head.read(&f, buf, 64));
  EXPECT_EQ(0, std::memcmp(buf, data.data(), 64));
  tav_qjx_destruct_IStreamFile(&f);
}

// A model of what a file output must contain after writes and seeks.
TEST(FileOStream, WritesAndSeeksMatchAModel) {
  // With 16384 no single write fills the buffer; with 100 many writes, which reach 2999 bytes, are
  // larger than the whole buffer.
  for (int32_t bufferSize : {16384, 100}) {
    SCOPED_TRACE(bufferSize);
    Env e;
    tav_qjx_OStreamFile o;
    tav_qjx_construct_OStreamFile(&o, &e.env);
    // The last argument selects memory-only output; 0 keeps the stream backed by a host file.
    ASSERT_EQ(0u, tav_qjx_OStreamFile_setBufferSize(&o, bufferSize, 0));
    ASSERT_EQ(0u, o.head.open(&o, "out.bin"));
    std::vector<uint8_t> model;
    std::mt19937 rng(bufferSize);
    uint32_t pos = 0;
    for (int i = 0; i < 500; ++i) {
      // The empty check keeps the modulo below from dividing by zero. Targets stay inside what has
      // been written, so the model never needs a gap filled.
      if (rng() % 5 == 0 && !model.empty()) {
        pos = rng() % model.size();
        ASSERT_EQ(0u, o.head.seek(&o, pos));
      }
      const uint32_t n = rng() % 4 == 0 ? rng() % 3000 : rng() % 40;
      const std::vector<uint8_t> bytes = patternBytes(n, static_cast<uint32_t>(i));
      ASSERT_EQ(n, o.head.write(&o, bytes.data(), n));
      // The model grows only when a write runs past its end, and an overwrite leaves the tail
      // alone. With 100 bytes held, 30 bytes written at 90 make it 120 long.
      if (model.size() < pos + n) model.resize(pos + n);
      std::copy(bytes.begin(), bytes.end(), model.begin() + pos);
      pos += n;
      ASSERT_EQ(pos, o.head.tell(&o));
    }
    // The comparison has to wait for the close, because until then some of the bytes may exist
    // only in the stream's buffer.
    ASSERT_EQ(0u, o.head.close(&o));
    EXPECT_EQ(model, e.host.readFile("out.bin"));
    tav_qjx_destruct_OStreamFile(&o);
  }
}

TEST(FileOStream, BufferedWindowReopenAndMemoryOnly) {
  Env e;
  tav_qjx_OStreamFile o;
  tav_qjx_construct_OStreamFile(&o, &e.env);
  ASSERT_EQ(0u, o.head.open(&o, "w.bin"));
  const std::vector<uint8_t> a = patternBytes(1000, 1);
  e.host.resetCounts();
  o.head.write(&o, a.data(), 1000);
  o.head.seek(&o, 10);  // back into the buffered window: overwritten in place
  o.head.write(&o, "XY", 2);
  EXPECT_EQ(0, e.host.writes);
  o.head.seek(&o, 5000);  // outside the window: the buffer goes out first
  o.head.write(&o, "Z", 1);
  // The single write carries the first 1000 bytes; the Z is still waiting in the buffer.
  EXPECT_EQ(1, e.host.writes);
  e.host.resetCounts();
  EXPECT_EQ(0u, o.head.open(&o, "w.bin")) << "same name rewinds";
  EXPECT_EQ(0, e.host.opens);
  EXPECT_EQ(0u, o.head.tell(&o));
  // A file output does not offer sync and says so with 0x80000010; the memory output does.
  EXPECT_EQ(0x80000010u, o.head.sync(&o));
  o.head.close(&o);
  std::vector<uint8_t> file = e.host.readFile("w.bin");
  // The length is 5000 plus the one Z. The rewind before the close did not shorten the file, and
  // the gap left by the seek reads as zero.
  ASSERT_EQ(5001u, file.size());
  EXPECT_EQ('X', file[10]);
  EXPECT_EQ('Z', file[5000]);
  EXPECT_EQ(0, file[4000]);

  // Memory-only: the buffer bounds the output and is handed over.
  ASSERT_EQ(0u, tav_qjx_OStreamFile_setBufferSize(&o, 64, 1));
  e.host.resetCounts();
  ASSERT_EQ(0u, o.head.open(&o, "mem.bin"));
  EXPECT_EQ(0, e.host.opens);
  EXPECT_EQ(60u, o.head.write(&o, a.data(), 60));
  // Memory-only writes are all or nothing: 60 + 5 exceeds 64, so not even the four bytes that
  // would fit are taken, and the position stays at 60.
  EXPECT_EQ(0u, o.head.write(&o, a.data(), 5)) << "does not fit whole";
  EXPECT_EQ(60u, o.head.tell(&o));
  // A seek may go past the written bytes as long as it stays within the 64-byte buffer. This one
  // leaves bytes 60 and 61 unwritten, and they count towards the size of 62 handed over below.
  EXPECT_EQ(0u, o.head.seek(&o, 62));
  EXPECT_EQ(0xFFFFFFFFu, o.head.seek(&o, 65));
  uint8_t *buffer = nullptr;
  int32_t size = -1;
  ASSERT_EQ(0u, tav_qjx_OStreamFile_closeAndProcessBuffer(&o, &buffer, &size));
  ASSERT_EQ(62, size);
  EXPECT_EQ(0, std::memcmp(buffer, a.data(), 60));
  EXPECT_EQ(0, buffer[60]) << "bytes passed over by a seek are zero, not stale heap";
  // Ownership of the buffer passes to the caller, who releases it with free.
  std::free(buffer);
  EXPECT_EQ(0, e.host.writes);
  // Handing the buffer over also puts the stream back to file-backed output with the default
  // buffer size. Another memory-only run must call setBufferSize again.
  EXPECT_EQ(0u, o.memoryOnly);
  EXPECT_EQ(16384, o.bufferSize);
  tav_qjx_destruct_OStreamFile(&o);

  // Without a host, a file output cannot open: say so rather than drop the data.
  tav_qjx_OStreamFile n;
  tav_qjx_construct_OStreamFile(&n, nullptr);
  EXPECT_EQ(0x80000002u, n.head.open(&n, "x.bin"));
  EXPECT_EQ(0u, n.head.write(&n, "a", 1));
  tav_qjx_destruct_OStreamFile(&n);
}

TEST(FileOStream, TemporaryFileAndHandingTheBufferOver) {
  Env e;
  tav_qjx_OStreamFile o;
  tav_qjx_construct_OStreamFile(&o, &e.env);
  // The temporary open goes through slot 47 only and keeps no name.
  const tav_qjx_CbOpen open = e.env.callbacks.open;
  // With the ordinary open callback gone, the temporary open can succeed only if it does not use
  // that callback.
  e.env.callbacks.open = nullptr;
  ASSERT_EQ(0u, tav_qjx_OStreamFile_open_temp(&o, "tmp.bin"));
  e.env.callbacks.open = open;
  EXPECT_EQ(nullptr, o.name);
  EXPECT_EQ(3u, o.head.write(&o, "tmp", 3));
  // A file-backed stream flushes to the host and hands over an empty buffer.
  uint8_t *buffer = nullptr;
  int32_t size = -1;
  ASSERT_EQ(0u, tav_qjx_OStreamFile_closeAndProcessBuffer(&o, &buffer, &size));
  EXPECT_EQ(0, size);
  // A size of 0 still comes with a real allocation, so the caller has to free it in this case too.
  EXPECT_NE(nullptr, buffer);
  std::free(buffer);
  EXPECT_EQ((std::vector<uint8_t>{'t', 'm', 'p'}), e.host.readFile("tmp.bin"));
  // Handed over under a name, the stream opens that name again for real.
  ASSERT_EQ(0u, tav_qjx_OStreamFile_setBufferSize(&o, 32, 1));
  ASSERT_EQ(0u, o.head.open(&o, "m.bin"));
  EXPECT_EQ(4u, o.head.write(&o, "abcd", 4));
  ASSERT_EQ(0u, tav_qjx_OStreamFile_closeAndProcessBuffer(&o, &buffer, &size));
  ASSERT_EQ(4, size);
  std::free(buffer);
  ASSERT_EQ(0u, tav_qjx_OStreamFile_setBufferSize(&o, 32, 1));
  // The same name is used on purpose. Had the stream kept it as open, this call would merely
  // rewind and leave no buffer, as the old one now belongs to the caller.
  ASSERT_EQ(0u, o.head.open(&o, "m.bin"));
  EXPECT_EQ(2u, o.head.write(&o, "ef", 2)) << "the reopened stream has a buffer to write into";
  ASSERT_EQ(0u, tav_qjx_OStreamFile_closeAndProcessBuffer(&o, &buffer, &size));
  ASSERT_EQ(2, size);
  EXPECT_EQ(0, std::memcmp(buffer, "ef", 2));
  std::free(buffer);
  tav_qjx_destruct_OStreamFile(&o);
}

TEST(FileIStream, ResizingAndForcedCompoundModeWhileOpen) {
  Env e;
  const std::vector<uint8_t> data = patternBytes(50000, 4);
  e.host.writeFile("r.bin", data);
  tav_qjx_IStreamFile f;
  tav_qjx_construct_IStreamFile(&f, &e.env);
  ASSERT_EQ(0u, f.head.open(&f, "r.bin"));
  uint8_t buf[100];
  f.head.seek(&f, 3000);
  ASSERT_EQ(100u, f.head.read(&f, buf, 100));
  // A new buffer size while open rewinds and reads through the new buffer.
  ASSERT_EQ(0u, tav_qjx_IStreamFile_setBufferSize(&f, 1000));
  EXPECT_EQ(0u, f.head.tell(&f));
  e.host.resetCounts();
  ASSERT_EQ(100u, f.head.read(&f, buf, 100));
  // The host is asked for 1000 bytes, not 16384, which shows that the new size is in use.
  EXPECT_EQ(std::vector<int32_t>{1000}, e.host.readSizes);
  EXPECT_EQ(0, std::memcmp(buf, data.data(), 100));
  // Forced into compound mode while open: the position stays, the head of the
  // file then comes through the extend buffer.
  f.head.seek(&f, 200);
  // setMode would refuse this on an open stream. The extend buffer still has to be supplied before
  // the next read, as is done below.
  ASSERT_EQ(0u, tav_qjx_IStreamFile_changeModeForce(&f, 1));
  EXPECT_EQ(200u, f.head.tell(&f));
  std::vector<uint8_t> extend(20000);
  ASSERT_EQ(0u, tav_qjx_IStreamFile_setBuffer(&f, extend.data(), 20000));
  ASSERT_EQ(100u, f.head.read(&f, buf, 100));
  EXPECT_EQ(0, std::memcmp(buf, data.data() + 200, 100));
  // Offsets in the extend buffer equal offsets in the file, so file byte 200 sits at index 200.
  EXPECT_EQ(0, std::memcmp(extend.data() + 200, data.data() + 200, 100)) << "held in the caller's buffer";
  f.head.seek(&f, 19950);
  // The read covers 19950 to 20049: 50 bytes lie inside the 20000-byte extend buffer and 50 lie
  // beyond it.
  ASSERT_EQ(100u, f.head.read(&f, buf, 100)) << "across the end of the extend buffer";
  EXPECT_EQ(0, std::memcmp(buf, data.data() + 19950, 100));
  tav_qjx_destruct_IStreamFile(&f);
}

TEST(MemoryOStream, CutsAtTheEndAndSyncsOnce) {
  Env e;
  uint8_t mem[10];
  tav_qjx_OStreamMemory o;
  tav_qjx_construct_OStreamMemory(&o, &e.env);
  tav_qjx_OStreamMemory_setMemory(&o, mem, mem + sizeof mem);
  EXPECT_EQ(0x80000002u, o.head.sync(&o)) << "no name";
  ASSERT_EQ(0u, o.head.open(&o, "dummy.tmp"));
  EXPECT_EQ(8u, o.head.write(&o, "abcdefgh", 8));
  const uint32_t v = 0x01020304u;
  // Unlike the memory-only file output, this stream takes what fits. The bytes 1 and 2 are stored,
  // the position reaches 10, and the helper reports the shortfall as an error.
  EXPECT_EQ(0x80000008u, tav_qjx_OStream_write32BE(&o.head, &v)) << "only two of four bytes fit";
  EXPECT_EQ(10u, o.head.tell(&o));
  EXPECT_EQ(0u, o.head.write(&o, "z", 1));
  EXPECT_EQ(0x80000008u, o.head.seek(&o, 11));
  EXPECT_EQ(0u, o.head.seek(&o, 2));
  // Sync writes everything stored so far and not just the bytes before the position: after the
  // seek to 2, the file still receives all ten.
  EXPECT_EQ(0u, o.head.sync(&o));
  // A second sync is refused until the stream is opened again.
  EXPECT_EQ(0x80000002u, o.head.sync(&o));
  EXPECT_EQ((std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 1, 2}), e.host.readFile("dummy.tmp"));
  EXPECT_EQ(0u, o.head.open(&o, "dummy.tmp")) << "reopening clears the synced flag";
  EXPECT_EQ(0u, o.head.tell(&o));
  e.host.writeCap = 3;
  EXPECT_EQ(0x80000008u, o.head.sync(&o)) << "host wrote fewer bytes";
  // The host objects are balanced before the stream is destructed, so the sync that failed
  // released its own as well.
  EXPECT_EQ(e.host.creates, e.host.destroys);
  tav_qjx_destruct_OStreamMemory(&o);
}

TEST(ByteOrder, HelpersWriteAndReadExactBytes) {
  uint8_t mem[64] = {};
  tav_qjx_OStreamMemory o;
  tav_qjx_construct_OStreamMemory(&o, nullptr);
  tav_qjx_OStreamMemory_setMemory(&o, mem, mem + sizeof mem);
  const uint16_t v16 = 0xA1B2;
  const uint32_t v32 = 0xA1B2C3D4u;
  const uint64_t v64 = 0x0102030405060708ull;
  ASSERT_EQ(0u, tav_qjx_OStream_write16BE(&o.head, &v16));
  ASSERT_EQ(0u, tav_qjx_OStream_write16LE(&o.head, &v16));
  ASSERT_EQ(0u, tav_qjx_OStream_write32BE(&o.head, &v32));
  ASSERT_EQ(0u, tav_qjx_OStream_write32LE(&o.head, &v32));
  ASSERT_EQ(0u, tav_qjx_OStream_write64BE(&o.head, &v64));
  ASSERT_EQ(0u, tav_qjx_OStream_write64LE(&o.head, &v64));
  // Each value appears in big-endian and then little-endian order: 2 + 2 + 4 + 4 + 8 + 8 makes 28
  // bytes.
  const uint8_t expect[] = {0xA1, 0xB2, 0xB2, 0xA1, 0xA1, 0xB2, 0xC3, 0xD4, 0xD4, 0xC3, 0xB2, 0xA1,
                            1,    2,    3,    4,    5,    6,    7,    8,    8,    7,    6,    5,
                            4,    3,    2,    1};
  ASSERT_EQ(sizeof expect, o.head.tell(&o));
  EXPECT_EQ(0, std::memcmp(mem, expect, sizeof expect));

  tav_qjx_IStreamMemory m;
  tav_qjx_construct_IStreamMemory(&m, nullptr);
  // The readers work on the literal table and not on the writers' output, so matching mistakes in
  // both directions could not cancel out.
  tav_qjx_IStreamMemory_setMemory(&m, expect, expect + sizeof expect);
  uint16_t a = 0, b = 0;
  uint32_t c = 0, d = 0;
  uint64_t f = 0, g = 0;
  EXPECT_EQ(0u, tav_qjx_IStream_read16BE(&m.head, &a));
  EXPECT_EQ(0u, tav_qjx_IStream_read16LE(&m.head, &b));
  EXPECT_EQ(0u, tav_qjx_IStream_read32BE(&m.head, &c));
  EXPECT_EQ(0u, tav_qjx_IStream_read32LE(&m.head, &d));
  EXPECT_EQ(0u, tav_qjx_IStream_read64BE(&m.head, &f));
  EXPECT_EQ(0u, tav_qjx_IStream_read64LE(&m.head, &g));
  EXPECT_EQ(v16, a);
  EXPECT_EQ(v16, b);
  EXPECT_EQ(v32, c);
  EXPECT_EQ(v32, d);
  EXPECT_EQ(v64, f);
  EXPECT_EQ(v64, g);
  // Short reads are errors and leave the field zero, for every width.
  for (uint32_t left : {0u, 1u, 3u, 7u}) {
    tav_qjx_IStreamMemory_setMemory(&m, expect, expect + left);
    // The fields start with all bits set, so a zero afterwards must have been stored by the
    // failing helper.
    a = 0xFFFF;
    c = 0xFFFFFFFFu;
    f = ~0ull;
    EXPECT_EQ(left >= 2 ? 0u : 0x80000008u, tav_qjx_IStream_read16BE(&m.head, &a));
    if (left < 2) {
      EXPECT_EQ(0u, a);
    }
    // The read before may have moved the position, so each width is tried again from the first
    // byte.
    m.head.seek(&m, 0);
    EXPECT_EQ(left >= 4 ? 0u : 0x80000008u, tav_qjx_IStream_read32LE(&m.head, &c));
    if (left < 4) {
      EXPECT_EQ(0u, c);
    }
    m.head.seek(&m, 0);
    EXPECT_EQ(0x80000008u, tav_qjx_IStream_read64BE(&m.head, &f));
    EXPECT_EQ(0u, f);
  }
  // A null stream and a null value pointer are both reported as 0x80000001, apart from the
  // 0x80000008 used for short transfers.
  EXPECT_EQ(0x80000001u, tav_qjx_IStream_read16BE(nullptr, &a));
  EXPECT_EQ(0x80000001u, tav_qjx_OStream_write16BE(&o.head, nullptr));
}

// A short host read surfaces through the file stream and the helpers.
TEST(ByteOrder, ShortHostReadIsReported) {
  Env e;
  e.host.writeFile("s.bin", {0x12, 0x34, 0x56});
  tav_qjx_IStreamFile f;
  tav_qjx_construct_IStreamFile(&f, &e.env);
  ASSERT_EQ(0u, f.head.open(&f, "s.bin"));
  uint16_t a = 0;
  uint32_t b = 7;
  EXPECT_EQ(0u, tav_qjx_IStream_read16BE(&f.head, &a));
  EXPECT_EQ(0x1234, a);
  // Two of the three bytes are gone, so one is left for a four-byte field. The helper clears b
  // from 7 to 0 instead of leaving the old value or a part of the new one.
  EXPECT_EQ(0x80000008u, tav_qjx_IStream_read32BE(&f.head, &b));
  EXPECT_EQ(0u, b);
  tav_qjx_destruct_IStreamFile(&f);
}

}  // namespace
