// The metadata and alignment calls of the interface: the APP9 record and the
// XMP packet of a real capture spliced into a JPEG and read back by exiftool,
// xmllint, djpeg and a viewer context; the enciphered alignment data carried
// into a fresh context, refused when changed or cut; the rectangle location
// and the tracker's reliability.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "if_capture.h"
#include "if_testutil.h"
#include "foundation/tav_cipher.h"
#include "interface/tav_if_metadata.h"
#include "velti_scope/tav_panorama4_query.h"

using if_test::captureParam;
using if_test::Context;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kBadArg = 0x80000001u, kBadState = 0x80000002u;

// The capture parameters with the host's frame store.
tavrel_VeltiScopeInitParam withStore(if_test::HostStore* store, tavrel_VeltiScopeImageCallback* host) {
  *host = {store, if_test::HostStore::get, if_test::HostStore::release, if_test::HostStore::erase};
  // The parameters keep the address of *host, and *host keeps that of the store, so both must
  // outlive each context made from the returned value. Callers therefore own them and pass
  // pointers instead of getting a finished pair back.
  tavrel_VeltiScopeInitParam p = captureParam();
  p.image_callback = host;
  return p;
}

// One capture of the photograph with its frames in the host's store, shared
// by the tests that need a finished one.
struct Captured {
  // Member order matters: c is built from pointers to store and host, so both are declared before
  // it. Destruction runs in reverse, so c goes while the callback record and the store it points
  // at still exist.
  if_test::HostStore store;
  tavrel_VeltiScopeImageCallback host{};
  Context c{withStore(&store, &host)};
  if_test::CaptureResult r;
  Captured() { r = if_test::capture(c, &store); }
  // The capture runs once, on the first call, and each later caller gets the same context. A
  // change a test makes to it stays for the tests that follow, so they should read from it and
  // make their edits on a context of their own.
  static Captured& get() {
    static Captured s;
    return s;
  }
};

// Reads the panorama back the way a host does: size first, then exactly that many bytes, still
// enciphered under the context's current key. The checks are EXPECT because ASSERT can't be used
// in a function that returns a value.
std::vector<uint8_t> alignmentOf(Context& c) {
  uint32_t size = 0;
  EXPECT_EQ(0u, tavrel_VeltiScope_getAlignmentDataSize(c.h(), &size));
  std::vector<uint8_t> b(size);
  EXPECT_EQ(0u, tavrel_VeltiScope_getAlignmentData(c.h(), b.data(), size));
  return b;
}

// A plain alignment blob of frames with the given ids, padded to 8, as the
// panorama object lays it out.
std::vector<uint8_t> plainBlob(const std::vector<uint32_t>& ids, double yawStep = 0.1) {
  // Layout: a 24-byte header (count, width, height, engine version, angle of view as a double),
  // then n 4-byte ids, then n motions of 12 doubles (96 bytes). The total is rounded up to 8, so
  // an odd count leaves 4 zero bytes at the end: three frames use 324 bytes of 328.
  const uint32_t n = (uint32_t)ids.size();
  std::vector<uint8_t> b((24 + 100 * n + 7) & ~7u, 0);
  const uint32_t head[4] = {n, 640, 480, 1};
  std::memcpy(b.data(), head, 16);
  const double aov = 60.0;
  std::memcpy(b.data() + 16, &aov, 8);
  for (uint32_t k = 0; k < n; ++k) {
    std::memcpy(b.data() + 24 + 4 * k, &ids[k], 4);
    // Frame k is turned k * yawStep about the vertical axis, written as a pixel motion with focal
    // length 700, which is why the sine terms are scaled by 700 and 1/700. Frame 0 comes out as
    // the identity, which the rectangle test relies on.
    const double c = std::cos(yawStep * k), s = std::sin(yawStep * k);
    const double m[12] = {c, 0, 700 * s, 0, 1, 0, -s / 700, 0, c, 0, 0, 0};
    std::memcpy(b.data() + 24 + 4 * n + 96 * k, m, 96);
  }
  return b;
}

// Uses the panorama's own cipher and key; the last argument is 1 to encipher and 0 to go back. The
// blob is taken by value because the call works in place, so the caller's plain copy stays usable
// for comparison.
std::vector<uint8_t> enciphered(Context& c, std::vector<uint8_t> b) {
  EXPECT_EQ(0u, tav_Panorama4_cipherAlignmentData(&c.ctx->panorama, b.data(), (uint32_t)b.size(), 1));
  return b;
}

TEST(InterfaceAlignment, SizesAndArgumentChecks) {
  Context c(captureParam());
  ASSERT_EQ(0u, c.status);
  // 24 + 100 n rounded up to 8, for n from 0 to 3: 24, 124 -> 128, 224, 324 -> 328. An empty
  // panorama is valid and still has its header.
  const uint32_t want[4] = {24, 128, 224, 328};
  for (uint32_t n = 0; n < 4; ++n) {
    std::vector<uint32_t> ids;
    for (uint32_t k = 0; k < n; ++k) ids.push_back(3 * k + 1);
    const std::vector<uint8_t> blob = enciphered(c, plainBlob(ids));
    ASSERT_EQ(0u, tavrel_VeltiScope_setAlignmentData(c.h(), blob.data(), (uint32_t)blob.size(), 0)) << n;
    uint32_t size = 0;
    ASSERT_EQ(0u, tavrel_VeltiScope_getAlignmentDataSize(c.h(), &size));
    EXPECT_EQ(want[n], size);
    // What comes out deciphers to what went in, padding zero.
    std::vector<uint8_t> out = alignmentOf(c);
    tav_Panorama4_cipherAlignmentData(&c.ctx->panorama, out.data(), size, 0);
    EXPECT_EQ(plainBlob(ids), out) << n;
  }
  // The context now holds three frames, 328 bytes. One block less (320) and one block more (336)
  // are both refused, so the size must match exactly, and the 0xAB fill shows that a refused call
  // writes nothing.
  std::vector<uint8_t> buf(336, 0xAB);
  for (uint32_t size : {320u, 336u}) {
    EXPECT_EQ(kBadArg, tavrel_VeltiScope_getAlignmentData(c.h(), buf.data(), size));
    EXPECT_EQ(std::vector<uint8_t>(336, 0xAB), buf);
  }
  uint32_t size;
  EXPECT_EQ(kBadArg, tavrel_VeltiScope_getAlignmentDataSize(nullptr, &size));
  EXPECT_EQ(kBadArg, tavrel_VeltiScope_getAlignmentDataSize(c.h(), nullptr));
  EXPECT_EQ(kBadArg, tavrel_VeltiScope_getAlignmentData(c.h(), nullptr, 328));
  // 100 is not the length of a blob for any count: the possible lengths start 24, 128, 224.
  EXPECT_EQ(kBadArg, tavrel_VeltiScope_setAlignmentData(c.h(), buf.data(), 100, 0));
  EXPECT_EQ(kBadArg, tavrel_VeltiScope_setAlignmentData(c.h(), nullptr, 328, 0));
  EXPECT_EQ(kBadArg, tavrel_VeltiScope_setAlignmentData(nullptr, buf.data(), 328, 0));
}

// Blobs enciphered 8 bytes at a time with the foundation's cipher under a key.
std::vector<uint8_t> encipheredWith(Context& c, std::vector<uint8_t> b, const std::string& key) {
  tav_Cipher cipher;
  EXPECT_EQ(0u, tav_construct_Cipher(&cipher, &c.ctx->env));
  EXPECT_EQ(0u, tav_Cipher_init(&cipher, (uint32_t)key.size(), reinterpret_cast<const uint8_t*>(key.data())));
  // Each 8-byte block is enciphered by itself, with no chaining, as two 32-bit halves in host byte
  // order. Other tests build on this: cutting or changing one block leaves the others readable. A
  // tail shorter than 8 bytes would stay plain, but plainBlob pads to 8.
  for (size_t at = 0; at + 8 <= b.size(); at += 8) {
    uint32_t lr[2];
    std::memcpy(lr, b.data() + at, 8);
    tav_Cipher_encipher(&cipher, &lr[0], &lr[1]);
    std::memcpy(b.data() + at, lr, 8);
  }
  tav_destruct_Cipher(&cipher);
  return b;
}

TEST(InterfaceAlignment, KeyIsASettingWithTheStoredFilesKeyAsDefault) {
  Context c(captureParam());
  ASSERT_EQ(0u, c.status);
  const std::vector<uint8_t> plain = plainBlob({1, 4, 9});
  // Blobs stored by earlier releases (under the key they were written with)
  // still load by default.
  const std::vector<uint8_t> stored = encipheredWith(c, plain, "TavRelP4AlignKey");
  ASSERT_EQ(0u, tavrel_VeltiScope_setAlignmentData(c.h(), stored.data(), (uint32_t)stored.size(), 0));
  EXPECT_EQ(stored, alignmentOf(c));

  // Changing the key leaves the loaded panorama alone and only changes how it is written and read:
  // the same three frames now come out under the new key, and the blob that loaded a moment ago is
  // refused.
  const std::string key = "host's own key";
  ASSERT_EQ(0u, tavrel_VeltiScope_setAlignmentKey(c.h(), reinterpret_cast<const uint8_t*>(key.data()),
                                                  (uint32_t)key.size()));
  EXPECT_EQ(encipheredWith(c, plain, key), alignmentOf(c));  // the format as it was, under the new key
  EXPECT_EQ(kBadArg, tavrel_VeltiScope_setAlignmentData(c.h(), stored.data(), (uint32_t)stored.size(), 0));
  const std::vector<uint8_t> mine = encipheredWith(c, plainBlob({2, 3}), key);
  EXPECT_EQ(0u, tavrel_VeltiScope_setAlignmentData(c.h(), mine.data(), (uint32_t)mine.size(), 0));

  // Keys the cipher cannot take are refused and leave the key as it was.
  const uint8_t k17[17] = {1, 2, 3};
  // Too short, too long, empty, and a null pointer with a length that is otherwise accepted. The
  // blob read back at the end must equal mine, which would fail if any of these calls had replaced
  // the key or the loaded frames.
  const struct {
    const uint8_t* key;
    uint32_t length;
  } refused[] = {{k17, 3}, {k17, 17}, {k17, 0}, {nullptr, 8}};
  for (const auto& r : refused) EXPECT_EQ(kBadArg, tavrel_VeltiScope_setAlignmentKey(c.h(), r.key, r.length));
  EXPECT_EQ(kBadArg, tavrel_VeltiScope_setAlignmentKey(nullptr, k17, 8));
  EXPECT_EQ(mine, alignmentOf(c));
}

TEST(InterfaceAlignment, CaptureCarriedIntoAFreshContext) {
  Captured& cap = Captured::get();
  ASSERT_GE(cap.r.ids.size(), 2u);
  const std::vector<uint8_t> blob = alignmentOf(cap.c);
  // Checked before loading, so that a wrong length is reported here and not as a refusal by the
  // second context. With 5 frames, for example, it is 524 rounded up to 528.
  ASSERT_EQ((24 + 100 * cap.r.ids.size() + 7) & ~size_t{7}, blob.size());

  // The host keeps the frames by id and hands them to the fresh context.
  tavrel_VeltiScopeImageCallback host{};
  Context fresh(withStore(&cap.store, &host));
  ASSERT_EQ(0u, fresh.status);
  // The capture's colour correction bit is kept for later, and the fresh context's bit is cleared
  // first. The load below passes 0 as its last argument and must leave the bit clear; it is copied
  // over before the images are compared, since the outputs should match only under equal settings.
  const uint8_t option = cap.c.ctx->panorama.flags[1] & TAV_P4_F1_COLOR_CORRECTION;
  fresh.ctx->panorama.flags[1] = (uint8_t)(fresh.ctx->panorama.flags[1] & ~TAV_P4_F1_COLOR_CORRECTION);
  ASSERT_EQ(0u, tavrel_VeltiScope_setAlignmentData(fresh.h(), blob.data(), (uint32_t)blob.size(), 0));
  // 2 is the state of an initialized context; 64 is added once alignment data are loaded.
  EXPECT_EQ(2u | 64u, fresh.ctx->state);
  EXPECT_EQ(0, fresh.ctx->panorama.flags[1] & TAV_P4_F1_COLOR_CORRECTION);
  // The same state: the same blob, the same frame rotations, the frame ids
  // known to the image callbacks.
  EXPECT_EQ(blob, alignmentOf(fresh));
  ASSERT_EQ((int32_t)cap.r.ids.size(), fresh.ctx->loaded_frame_ids.size);
  for (size_t k = 0; k < cap.r.ids.size(); ++k) {
    const int32_t id = cap.r.ids[k];
    EXPECT_EQ((uint32_t)id, static_cast<const uint32_t*>(fresh.ctx->loaded_frame_ids.data)[k]);
    EXPECT_NE(nullptr, fresh.ctx->frame_images[id]);
    // The rotations are compared within a tolerance, not bit for bit, because each context derives
    // its own from the motions. The ids index both the panorama's frames and frame_images, so the
    // loaded context must keep the capture's numbering.
    double a[9], b[9];
    ASSERT_EQ(0u, tav_Panorama4_getRotationMatrix(&cap.c.ctx->panorama, a, id, 0));
    ASSERT_EQ(0u, tav_Panorama4_getRotationMatrix(&fresh.ctx->panorama, b, id, 0));
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(a[i], b[i], 1e-12) << id << " " << i;
  }
  int32_t ra[4], rb[4];
  ASSERT_EQ(0u, tavrel_VeltiScope_getBoundingRect(cap.c.h(), ra));
  ASSERT_EQ(0u, tavrel_VeltiScope_getBoundingRect(fresh.h(), rb));
  EXPECT_EQ(0, std::memcmp(ra, rb, sizeof ra));
  // The same output image.
  const int32_t* clip = cap.r.clipping;
  // Sides are rounded down to even because 4:2:0 chroma has half the luma resolution: a width of
  // 1001 becomes 1000. Luma takes ow * oh bytes and chroma half as many, hence the 3 / 2.
  const uint32_t ow = (uint32_t)(clip[2] - clip[0]) & ~1u, oh = (uint32_t)(clip[3] - clip[1]) & ~1u;
  // Different fills, 1 and 2, so that two buffers neither call had written could not compare
  // equal.
  std::vector<uint8_t> oa(ow * oh * 3 / 2, 1), ob(ow * oh * 3 / 2, 2);
  RawImage outA{ow, oh, oa.data(), oa.data() + ow * oh, nullptr}, outB{ow, oh, ob.data(), ob.data() + ow * oh, nullptr};
  int32_t rectA[4] = {clip[0], clip[1], clip[0] + (int32_t)ow, clip[1] + (int32_t)oh}, rectB[4];
  // getImage takes the rectangle as writable, so each call gets its own copy. Afterwards the two
  // must still agree with each other.
  std::memcpy(rectB, rectA, sizeof rectA);
  fresh.ctx->panorama.flags[1] |= option;  // the capture's colour correction
  // The blob holds the shots' rotations, not the level the capture took from
  // its sensor readings (the mean gravity over the sweep): the fresh context
  // is given the capture's level, so that the outputs compare the shots.
  ASSERT_EQ(0u, tav_Panorama4_setInitialRotationMatrix(&fresh.ctx->panorama, cap.c.ctx->panorama.initialRotation));
  // The flag goes over together with the matrix, whether set or clear, so that both contexts treat
  // the initial rotation the same way.
  tav_Panorama4_setFlag(&fresh.ctx->panorama, 1, TAV_P4_F1_INITIAL_FROM_SENSOR,
                        (cap.c.ctx->panorama.flags[1] & TAV_P4_F1_INITIAL_FROM_SENSOR) != 0);
  ASSERT_EQ(0u, tavrel_VeltiScope_getImage(cap.c.h(), &outA, rectA));
  ASSERT_EQ(0u, tavrel_VeltiScope_getImage(fresh.h(), &outB, rectB));
  EXPECT_EQ(0, std::memcmp(rectA, rectB, sizeof rectA));
  EXPECT_TRUE(oa == ob);
  // Counts luma samples that differ from the one before. Equal images alone would also pass if
  // both were one flat colour; more than a quarter of the samples must change.
  size_t varied = 0;
  for (size_t i = 1; i < ow * oh; ++i) varied += oa[i] != oa[i - 1];
  EXPECT_GT(varied, ow * oh / 4);  // a picture, not a blank
  // The metadata of the loaded context describe the same panorama.
  uint8_t pa[47], pb[47];
  int32_t na = 47, nb = 47;
  ASSERT_EQ(0u, tavrel_VeltiScope_getPostviewData(cap.c.h(), pa, &na, ra));
  ASSERT_EQ(0u, tavrel_VeltiScope_getPostviewData(fresh.h(), pb, &nb, ra));
  EXPECT_EQ(0, std::memcmp(pa, pb, 47));
  ASSERT_EQ(0u, tavrel_VeltiScope_setAlignmentData(fresh.h(), blob.data(), (uint32_t)blob.size(), 1));
  EXPECT_NE(0, fresh.ctx->panorama.flags[1] & TAV_P4_F1_COLOR_CORRECTION);
}

TEST(InterfaceAlignment, RefusedWhileACaptureRuns) {
  Context c(captureParam());
  ASSERT_EQ(0u, c.status);
  // Enciphered by this same context, so the key fits and the refusals below come from the state
  // alone. The same blob loads once the capture has ended.
  const std::vector<uint8_t> blob = enciphered(c, plainBlob({1, 4}));
  const if_test::Sweep& sw = if_test::Sweep::get();
  RawImage raw{(uint32_t)if_test::kCaptureW, (uint32_t)if_test::kCaptureH,
               const_cast<uint8_t*>(sw.frames[0].yuv.data()),
               const_cast<uint8_t*>(sw.frames[0].yuv.data()) + if_test::kCaptureW * if_test::kCaptureH, nullptr};
  ASSERT_EQ(0u, tavrel_VeltiScope_start(c.h(), 0));
  // Started, then with a frame attached: the capture stays as it was.
  EXPECT_EQ(kBadState, tavrel_VeltiScope_setAlignmentData(c.h(), blob.data(), (uint32_t)blob.size(), 0));
  // The state bits as the capture goes on: 2 after initialize, 6 after start (4 added), 14 once a
  // frame is attached (8 added), 26 after end (4 gone, 16 added). A refused load must not disturb
  // them or add 64.
  EXPECT_EQ(6u, c.ctx->state);
  int32_t id = -1, status = -1;
  ASSERT_EQ(0u, tavrel_VeltiScope_attach(c.h(), &raw, 0, &id, &status));
  EXPECT_EQ(kBadState, tavrel_VeltiScope_setAlignmentData(c.h(), blob.data(), (uint32_t)blob.size(), 0));
  EXPECT_EQ(14u, c.ctx->state);
  EXPECT_EQ(0, c.ctx->loaded_frame_ids.size);
  ASSERT_EQ(0u, tavrel_VeltiScope_attach(c.h(), &raw, 0, &id, &status));
  ASSERT_EQ(0u, tavrel_VeltiScope_end(c.h()));
  EXPECT_EQ(26u, c.ctx->state);
  // After end the data load.
  EXPECT_EQ(0u, tavrel_VeltiScope_setAlignmentData(c.h(), blob.data(), (uint32_t)blob.size(), 0));
  // Loading adds 64 and keeps the bits of the finished capture.
  EXPECT_EQ(26u | 64u, c.ctx->state);
}

TEST(InterfaceAlignment, ChangedOrCutBlobsAreRefusedAndChangeNothing) {
  Captured& cap = Captured::get();
  const std::vector<uint8_t> blob = alignmentOf(cap.c);
  const uint32_t n = (uint32_t)cap.r.ids.size();
  Context c(captureParam());
  ASSERT_EQ(0u, c.status);
  // A valid panorama of three frames goes in first, so a refused load has something to damage.
  // State, options, blob and frame count are compared with it after each case.
  const std::vector<uint8_t> before = enciphered(c, plainBlob({5, 9, 11}));
  ASSERT_EQ(0u, tavrel_VeltiScope_setAlignmentData(c.h(), before.data(), (uint32_t)before.size(), 0));
  const uint32_t state = c.ctx->state;
  const uint8_t option = c.ctx->panorama.flags[1];

  struct Case {
    const char* what;
    std::vector<uint8_t> data;
  };
  std::vector<Case> cases;
  // Changes one bit of the enciphered blob. The cipher works on 8 bytes as a unit, so the damage
  // reaches beyond that bit to the block around it, while the other blocks still decipher as
  // before.
  auto flip = [&](size_t at) {
    std::vector<uint8_t> b = blob;
    b[at] ^= 0x10;
    return b;
  };
  cases.push_back({"count block", flip(1)});
  cases.push_back({"id block", flip(24 + 4 * (n - 1))});
  // The count still says n frames, and lengths differ by about 100 bytes from one count to the
  // next, so a blob 8 bytes shorter or longer fits no count.
  cases.push_back({"cut by a block", std::vector<uint8_t>(blob.begin(), blob.end() - 8)});
  // 24 bytes is a valid length for an empty panorama, and the header block still deciphers
  // correctly. What gives it away is the count in it, which is not zero.
  cases.push_back({"cut to the header", std::vector<uint8_t>(blob.begin(), blob.begin() + 24)});
  cases.push_back({"grown by a block", [&] {
                     std::vector<uint8_t> b = blob;
                     b.resize(b.size() + 8, 0);
                     return b;
                   }()});
  cases.push_back({"foreign bytes", std::vector<uint8_t>(blob.size(), 0x5A)});
  // Three frames, because an odd count leaves 4 bytes of padding. The last block covers bytes 320
  // to 327: the end of the last motion and the padding.
  std::vector<uint8_t> padded = enciphered(c, plainBlob({1, 2, 3}));
  padded.back() ^= 1;  // the last block holds the padding
  cases.push_back({"padding", padded});
  // Ids index the context's frame tables, so one out of range must be stopped before it is used.
  // 0xFFFFFFFF reads as -1 in an int32_t, which a check of the upper limit alone would let through
  // when made on the signed value.
  cases.push_back({"id 4096", enciphered(c, plainBlob({1, 4096}))});
  cases.push_back({"id 0xFFFFFFFF", enciphered(c, plainBlob({0xFFFFFFFFu}))});
  // The repeated ids are not neighbours, so comparing each id only with the one before would miss
  // them.
  cases.push_back({"repeated id", enciphered(c, plainBlob({7, 8, 7}))});
  std::vector<uint8_t> nan = plainBlob({1, 2});
  const double q = std::nan("");
  // Byte 144: past the header (24), two ids (8) and the first motion (96), then 16 into the second
  // motion. That is its third double, the horizontal shift.
  std::memcpy(nan.data() + 24 + 8 + 96 + 16, &q, 8);
  cases.push_back({"motion not a number", enciphered(c, nan)});
  std::vector<uint8_t> bigCount = plainBlob({1});
  // 100 * 42949673 is 4294967300, and with the header 4294967324, which is 28 in 32 bits, or 32
  // after rounding up. That is less than the 128 bytes of this blob, so a test for enough data
  // made in 32 bits would pass and the reader would run far past the end.
  const uint32_t huge = 42949673;  // 24 + 100 n wraps to 32 bits near 2^32
  std::memcpy(bigCount.data(), &huge, 4);
  cases.push_back({"count past the blob", enciphered(c, bigCount)});
  std::vector<uint8_t> badVersion = plainBlob({1, 2});
  // Byte 12 is the low byte of the fourth header word, the engine version, which goes from 1 to 3.
  badVersion[12] = 3;
  cases.push_back({"engine version 3", enciphered(c, badVersion)});
  std::vector<uint8_t> otherSize = plainBlob({1, 2});
  // The low byte of the width: 640 is 0x280, and with 0x40 in that byte it becomes 0x240, or 576.
  otherSize[4] = 0x40;  // 576 x 480: host frames of that size are never accepted
  cases.push_back({"frames of another size", enciphered(c, otherSize)});
  std::vector<uint8_t> zeroAngle = plainBlob({1});
  std::memset(zeroAngle.data() + 16, 0, 8);
  cases.push_back({"angle of view 0", enciphered(c, zeroAngle)});
  // The last argument is 1 here, unlike in the load above, and flags[1] must still come out
  // unchanged: a refused blob may not switch an option either.
  for (const Case& k : cases) {
    EXPECT_EQ(kBadArg, tavrel_VeltiScope_setAlignmentData(c.h(), k.data.data(), (uint32_t)k.data.size(), 1))
        << k.what;
    EXPECT_EQ(state, c.ctx->state) << k.what;
    EXPECT_EQ(option, c.ctx->panorama.flags[1]) << k.what;
    EXPECT_EQ(before, alignmentOf(c)) << k.what;
    EXPECT_EQ(3, c.ctx->loaded_frame_ids.size) << k.what;
  }
  // Another key reads the capture's blob as noise.
  Context other(captureParam());
  // One bit of the key is enough. The change is made in this context alone, after initialize, and
  // its state stays 2, without the 64 of a successful load.
  other.ctx->panorama.alignmentKey[15] ^= 0x80;
  EXPECT_EQ(kBadArg, tavrel_VeltiScope_setAlignmentData(other.h(), blob.data(), (uint32_t)blob.size(), 0));
  EXPECT_EQ(2u, other.ctx->state);
}

TEST(InterfaceAlignment, RectLocationAndReliability) {
  Context c(captureParam());
  const int32_t rect[4] = {-100, -50, 100, 50};
  double corners[8];
  EXPECT_EQ(kBadState, tavrel_VeltiScope_getRectLocation(c.h(), rect, corners));
  // These two are refused as bad arguments although the context also has nothing loaded, which
  // gave the bad state above: arguments are checked before the state.
  EXPECT_EQ(kBadArg, tavrel_VeltiScope_getRectLocation(c.h(), nullptr, corners));
  EXPECT_EQ(kBadArg, tavrel_VeltiScope_getRectLocation(c.h(), rect, nullptr));
  // A single frame, k = 0, has the identity as its motion, so the expected corners follow from the
  // scale alone.
  const std::vector<uint8_t> blob = enciphered(c, plainBlob({0}));
  ASSERT_EQ(0u, tavrel_VeltiScope_setAlignmentData(c.h(), blob.data(), (uint32_t)blob.size(), 0));
  ASSERT_EQ(0u, tavrel_VeltiScope_getRectLocation(c.h(), rect, corners));
  // The 60 degree angle of view spans the diagonal of 640 x 480, 800 pixels, so one pixel is 2 *
  // tan(30 degrees) / 800 = 0.001443. The corners are x, y pairs in the order left top, right top,
  // left bottom, right bottom.
  const double k = 2.0 * std::tan(kPi / 6.0) / 800.0;
  const double want[8] = {-100 * k, -50 * k, 100 * k, -50 * k, -100 * k, 50 * k, 100 * k, 50 * k};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(want[i], corners[i], 1e-15) << i;
  // Checked against plain numbers as well, so that the expectation does not rest on the formula
  // alone: 100 pixels give 0.1443 and 50 give 0.0722.
  EXPECT_NEAR(0.1443, corners[2], 5e-5);
  EXPECT_NEAR(0.0722, corners[5], 5e-5);

  // Starts at 7 so that the 0 expected below must have been written by the call.
  uint32_t value = 7;
  EXPECT_EQ(kBadArg, tavrel_VeltiScope_getAlignmentReliability(c.h(), nullptr));
  ASSERT_EQ(0u, tavrel_VeltiScope_getAlignmentReliability(c.h(), &value));
  EXPECT_EQ(0u, value);  // loaded data: nothing was tracked
  // While the tracker runs: the points of its last fit.
  Context run(captureParam());
  ASSERT_EQ(0u, tavrel_VeltiScope_start(run.h(), 0));
  const if_test::Sweep& sw = if_test::Sweep::get();
  // The first frame twice: the second is tracked without moving.
  for (size_t i = 0; i < 2; ++i) {
    uint8_t* y = const_cast<uint8_t*>(sw.frames[0].yuv.data());
    RawImage raw{640, 480, y, y + 640 * 480, nullptr};
    int32_t id = 0, status = 0;
    ASSERT_EQ(0u, tavrel_VeltiScope_attach(run.h(), &raw, 0, &id, &status));
  }
  ASSERT_EQ(0u, tavrel_VeltiScope_getAlignmentReliability(run.h(), &value));
  tav_SoftGyro* gyro = nullptr;
  ASSERT_EQ(0u, tav_Panorama4Engine_getSoftGyro(&run.ctx->panorama.engine, &gyro));
  // The tracker is reached through the engine, and both pointers are checked before the lists are
  // read; a null one ends the test here instead of crashing it.
  ASSERT_TRUE(gyro && gyro->lists);
  uint32_t used = 0;
  // Counts entries marked exactly 1; any other value in used is left out of the sum. The result
  // must equal what the interface reports, and must not be zero, or two empty counts would agree.
  for (int32_t i = 0; i < gyro->lists[0].count; ++i) used += gyro->lists[0].used[i] == 1;
  EXPECT_GT(value, 0u);
  EXPECT_EQ(used, value);
}

// The expected APP9 bytes of the capture (projector 5, 640 x 480, 60 degrees).
const uint8_t kApp9[47] = {0xff, 0xe9, 0x00, 0x2d, 0x4b, 0x56, 0x58, 0x52, 0x00, 0x01, 0x02, 0x05, 0x00, 0x00, 0x00, 0x80,
                           0x02, 0x00, 0x00, 0xe0, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4e, 0x40, 0x18,
                           0xfc, 0xff, 0xff, 0x38, 0xff, 0xff, 0xff, 0xe8, 0x03, 0x00, 0x00, 0xc8, 0x00, 0x00, 0x00};

TEST(InterfaceMetadata, WritersNeedAFinishedCapture) {
  // kApp9 holds the expected bytes for exactly this rectangle, so the two must be changed
  // together.
  const int32_t rect[4] = {-1000, -200, 1000, 200};
  uint8_t buf[4096];
  int32_t size = 4096;
  Context fresh(captureParam());
  EXPECT_EQ(kBadState, tavrel_VeltiScope_getPostviewData(fresh.h(), buf, &size, rect));
  EXPECT_EQ(kBadState, tavrel_VeltiScope_getGalleryData(fresh.h(), buf, &size, rect, "a", "b"));
  tavrel_VeltiScopeInitParam vp = captureParam(640, 480, "RGB888");
  vp.mode = 1, vp.render_mode = 1;
  Context viewer(vp);
  ASSERT_EQ(0u, viewer.status);
  // The ended bit is set by hand, so that the refusal shows that a viewer context may not write
  // metadata, and not merely that no capture was finished.
  viewer.ctx->state |= TAV_IF_STATE_ENDED;
  EXPECT_EQ(kBadState, tavrel_VeltiScope_getPostviewData(viewer.h(), buf, &size, rect));
  EXPECT_EQ(kBadState, tavrel_VeltiScope_getGalleryData(viewer.h(), buf, &size, rect, "a", "b"));

  Captured& cap = Captured::get();
  std::memset(buf, 0x77, sizeof buf);
  // One byte short of the 47-byte record. The call must leave both the size and the 0x77 fill as
  // they were; with 47 below, an exact fit is enough.
  size = 46;
  EXPECT_EQ(kBadArg, tavrel_VeltiScope_getPostviewData(cap.c.h(), buf, &size, rect));
  EXPECT_EQ(46, size);
  EXPECT_EQ(0x77, buf[0]);
  EXPECT_EQ(kBadArg, tavrel_VeltiScope_getPostviewData(cap.c.h(), buf, &size, nullptr));
  // One below 4096: the packet writer refuses the buffer by its stated size and writes nothing
  // into it.
  size = 4095;
  EXPECT_EQ(kBadArg, tavrel_VeltiScope_getGalleryData(cap.c.h(), buf, &size, rect, "a", "b"));
  EXPECT_EQ(0x77, buf[0]);
  size = 47;
  ASSERT_EQ(0u, tavrel_VeltiScope_getPostviewData(cap.c.h(), buf, &size, rect));
  EXPECT_EQ(47, size);
  EXPECT_EQ(0, std::memcmp(kApp9, buf, 47));
}

// Viewer stand-ins: what the readers hand on after checking and decoding.
struct ViewerCalls {
  tav_PostviewInfo scaleInfo{}, tileInfo{};
  int32_t orientation = -1;
  const RawImage* postview = nullptr;
} g_viewer;

struct ViewerSeam {
  ViewerSeam() {
    g_viewer = {};
    tav_IF_postviewSeam = {[](tavrel_VeltiScope*, const tav_PostviewInfo* info, double* scale) -> uint32_t {
                             g_viewer.scaleInfo = *info;
                             *scale = 0.25;
                             return 0;
                           },
                           [](tavrel_VeltiScope*, const RawImage* p, const tav_PostviewInfo* info,
                              int32_t orientation) -> uint32_t {
                             g_viewer.tileInfo = *info;
                             g_viewer.orientation = orientation;
                             // Only the address is kept, for an identity check, so the caller's
                             // image has to be alive only while the pointer is compared.
                             g_viewer.postview = p;
                             return 0;
                           }};
  }
  ~ViewerSeam() { tav_IF_postviewSeam = tav_IF_postviewSeamDefault; }
};

// Compares field by field, so padding bytes in the record play no part. The angle must match
// exactly, which works for values carried through as stored doubles.
bool sameInfo(const tav_PostviewInfo& a, const tav_PostviewInfo& b) {
  return a.projection == b.projection && a.width == b.width && a.height == b.height && a.angle == b.angle &&
         std::memcmp(a.rect, b.rect, sizeof a.rect) == 0;
}

// Runs a shell command and returns what it prints, with error output dropped. A nonzero exit
// replaces the output by FAILED; a missing program counts too, since the shell then exits with an
// error. Callers put paths in single quotes themselves.
std::string run(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    if (pclose(p) != 0) out = "FAILED";
  }
  return out;
}

// The application segment of a marker in a JPEG file, marker included.
std::vector<uint8_t> segment(const std::vector<uint8_t>& jpeg, uint8_t marker) {
  // Starts after the 2-byte SOI and walks from marker to marker. It stops at 0xDA, start of scan,
  // because compressed data follow there and can no longer be stepped over by length.
  for (size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA;) {
    // The length is big-endian and counts its own two bytes but not the marker, so a segment takes
    // 2 + len bytes: a 47-byte record states 45.
    const size_t len = (size_t)jpeg[at + 2] << 8 | jpeg[at + 3];
    if (jpeg[at + 1] == marker && at + 2 + len <= jpeg.size())
      return std::vector<uint8_t>(jpeg.begin() + (long)at, jpeg.begin() + (long)(at + 2 + len));
    at += 2 + len;
  }
  // Empty when the marker does not occur before the scan, or when its segment would run past the
  // end of the file.
  return {};
}

TEST(InterfaceMetadata, CaptureSavedAsJpegReadsBack) {
  if (run("exiftool -ver") == "FAILED" || run("xmllint --version") == "FAILED" || run("cjpeg -version") == "FAILED")
    GTEST_SKIP() << "exiftool, xmllint or the libjpeg tools are missing";
  Captured& cap = Captured::get();
  const int32_t n = (int32_t)cap.r.ids.size();
  // The panorama of the fully covered rectangle (even sides for 4:2:0).
  const int32_t* clip = cap.r.clipping;
  const uint32_t ow = (uint32_t)(clip[2] - clip[0]) & ~1u, oh = (uint32_t)(clip[3] - clip[1]) & ~1u;
  int32_t rect[4] = {clip[0], clip[1], clip[0] + (int32_t)ow, clip[1] + (int32_t)oh};
  std::vector<uint8_t> pano(ow * oh * 3 / 2);
  RawImage panoRaw{ow, oh, pano.data(), pano.data() + ow * oh, nullptr};
  int32_t delivered[4];
  std::memcpy(delivered, rect, sizeof rect);
  ASSERT_EQ(0u, tavrel_VeltiScope_getImage(cap.c.h(), &panoRaw, delivered));
  uint8_t app9[47];
  int32_t app9Size = 47;
  ASSERT_EQ(0u, tavrel_VeltiScope_getPostviewData(cap.c.h(), app9, &app9Size, rect));
  std::vector<uint8_t> xmp(4096);
  int32_t xmpSize = 4096;
  // Holds &, < and > on purpose: they must be escaped in the XML. The packet has to pass xmllint,
  // and exiftool has to return this very text.
  const char* first = "2026:12:31 10:00:00 & <first>";
  ASSERT_EQ(0u, tavrel_VeltiScope_getGalleryData(cap.c.h(), xmp.data(), &xmpSize, rect, first, "2026:12:31 10:00:09"));
  xmp.resize((size_t)xmpSize);
  // xmpSize went in as the room available and came back as the bytes written. The segment's own
  // length field, plus the 2 marker bytes it leaves out, must say the same.
  ASSERT_EQ(xmpSize, (xmp[2] << 8 | xmp[3]) + 2);

  // The panorama as a JPEG, the two segments spliced in after SOI.
  const std::string dir = ::testing::TempDir();
  const std::string pgm = dir + "/if_metadata_pano.pgm", plain = dir + "/if_metadata_plain.jpg",
                    jpg = dir + "/if_metadata_pano.jpg", packet = dir + "/if_metadata_packet.xml";
  {
    std::ofstream f(pgm, std::ios::binary);
    f << "P5\n" << ow << " " << oh << "\n255\n";
    f.write(reinterpret_cast<const char*>(pano.data()), (long)(ow * oh));
  }
  ASSERT_NE("FAILED", run("cjpeg -quality 90 -outfile '" + plain + "' '" + pgm + "'"));
  std::ifstream in(plain, std::ios::binary);
  std::vector<uint8_t> jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(jpeg.size(), 2u);
  // The first two bytes are SOI. The segments go directly after it, ahead of those cjpeg wrote,
  // and the rest of the file follows unchanged.
  std::vector<uint8_t> saved(jpeg.begin(), jpeg.begin() + 2);
  saved.insert(saved.end(), xmp.begin(), xmp.end());
  saved.insert(saved.end(), app9, app9 + 47);
  saved.insert(saved.end(), jpeg.begin() + 2, jpeg.end());
  std::ofstream(jpg, std::ios::binary).write(reinterpret_cast<const char*>(saved.data()), (long)saved.size());

  // The 16 GPano values as written, from an independent full-panorama size.
  const double f = 800.0 / (2.0 * std::tan(kPi / 6.0));
  // f is the focal length in pixels, about 692.82. The full circle 2 * pi * f is 4353.1 and the
  // half circle 2176.6; cut to whole numbers and then to even ones they give 4352 x 2176.
  const int32_t W = (int32_t)(2 * f * kPi) & ~1, H = (int32_t)(f * kPi) & ~1;
  ASSERT_EQ(4352, W);
  ASSERT_EQ(2176, H);
  const std::string w = std::to_string(rect[2] - rect[0]), h = std::to_string(rect[3] - rect[1]);
  const std::string out = run("exiftool -s -n -XMP-GPano:all '" + jpg + "'");
  std::map<std::string, std::string> got;
  for (size_t at = 0; at < out.size();) {
    const size_t eol = out.find('\n', at), colon = out.find(" : ", at);
    // Each line reads as a padded name, " : " and the value. Searching for the colon with its
    // spaces, and taking the first match, keeps dates such as 2026:12:31 whole. Lines without the
    // separator are skipped.
    if (colon < eol) {
      std::string key = out.substr(at, colon - at);
      key.erase(key.find_last_not_of(' ') + 1);
      got[key] = out.substr(colon + 3, eol - colon - 3);
    }
    at = eol == std::string::npos ? out.size() : eol + 1;
  }
  // Skips the segment's front: 4 bytes of marker and length and the 29-byte XMP identifier with
  // its closing zero. What remains is the XML packet alone.
  const std::string xmpText(xmp.begin() + 33, xmp.end());
  // 20 is the length of the searched text, so hp points at the first digit of the value. The
  // heading is read from the packet because it depends on the capture; it is checked for its range
  // here and for its reading by exiftool below.
  const size_t hp = xmpText.find("PoseHeadingDegrees=\"") + 20;
  const std::string heading = xmpText.substr(hp, xmpText.find('"', hp) - hp);
  const double hv = std::stod(heading);
  EXPECT_TRUE(hv >= 0.0 && hv < 360.0) << heading;
  // The rectangle is measured from the panorama's centre and the cropped area from its top left
  // corner, so half the full size is added and negative results become 0: a left edge of -1000
  // gives 1176. The maps are compared whole, so an extra tag fails as well as a missing one.
  const std::map<std::string, std::string> want = {
      {"UsePanoramaViewer", "True"},
      {"ProjectionType", "equirectangular"},
      {"PoseHeadingDegrees", heading},
      {"CroppedAreaLeftPixels", std::to_string(std::max(0, rect[0] + W / 2))},
      {"FullPanoWidthPixels", std::to_string(W)},
      {"FirstPhotoDate", first},
      {"CroppedAreaImageHeightPixels", h},
      {"FullPanoHeightPixels", std::to_string(H)},
      {"SourcePhotosCount", std::to_string(n)},
      {"CroppedAreaImageWidthPixels", w},
      {"LastPhotoDate", "2026:12:31 10:00:09"},
      {"CroppedAreaTopPixels", std::to_string(std::max(0, rect[1] + H / 2))},
      {"LargestValidInteriorRectLeft", "0"},
      {"LargestValidInteriorRectTop", "0"},
      {"LargestValidInteriorRectWidth", w},
      {"LargestValidInteriorRectHeight", h},
  };
  EXPECT_EQ(want, got) << out;

  std::ofstream(packet, std::ios::binary) << xmpText;
  EXPECT_NE("FAILED", run("xmllint --noout '" + packet + "'"));
  // Only the header is compared, since JPEG does not keep the samples exactly. It shows that djpeg
  // still decodes the file, at the right size, with the two segments in it.
  const std::string pnmHead = "P5\n" + std::to_string(ow) + " " + std::to_string(oh) + "\n255\n";
  EXPECT_EQ(pnmHead, run("djpeg -pnm '" + jpg + "'").substr(0, pnmHead.size()));

  // The viewer takes the record back out of the file.
  tavrel_VeltiScopeInitParam vp = captureParam(640, 480, "RGB888");
  vp.mode = 1, vp.render_mode = 1;
  Context viewer(vp);
  ASSERT_EQ(0u, viewer.status);
  const std::vector<uint8_t> record = segment(saved, 0xE9);
  ASSERT_EQ(47u, record.size());
  ViewerSeam seam;
  double scale = 0;
  ASSERT_EQ(0u, tavrel_VeltiScope_getPostviewImageScale(viewer.h(), record.data(), 47, &scale));
  EXPECT_EQ(0.25, scale);
  const tav_PostviewInfo written = {5, 640, 480, 60.0, {rect[0], rect[1], rect[2], rect[3]}};
  EXPECT_TRUE(sameInfo(written, g_viewer.scaleInfo));
  RawImage postview{320, 240, saved.data(), nullptr, nullptr};
  ASSERT_EQ(0u, tavrel_VeltiScope_setPostviewDataWithScale(viewer.h(), record.data(), 47, &postview, 3, 0, 1.0));
  EXPECT_TRUE(sameInfo(written, g_viewer.tileInfo));
  EXPECT_EQ(3, g_viewer.orientation);
  EXPECT_EQ(&postview, g_viewer.postview);
  // A record cut short, and capture contexts, are refused before the viewer.
  g_viewer.orientation = -1;
  EXPECT_EQ(kBadArg, tavrel_VeltiScope_setPostviewDataWithScale(viewer.h(), record.data(), 46, &postview, 0, 0, 1.0));
  EXPECT_EQ(kBadArg, tavrel_VeltiScope_getPostviewImageScale(viewer.h(), nullptr, 47, &scale));
  EXPECT_EQ(kBadState, tavrel_VeltiScope_getPostviewImageScale(cap.c.h(), record.data(), 47, &scale));
  EXPECT_EQ(-1, g_viewer.orientation);

  // Gallery data read from the packet: the virtual 640 x 480 frame.
  const GalleryData g = {W, H, std::stoi(got["CroppedAreaLeftPixels"]), std::stoi(got["CroppedAreaTopPixels"]),
                         std::stoi(w), std::stoi(h)};
  ASSERT_EQ(0u, tavrel_VeltiScope_getGalleryImageScale(viewer.h(), &g, &scale));
  EXPECT_EQ(5u, g_viewer.scaleInfo.projection);
  EXPECT_EQ(640u, g_viewer.scaleInfo.width);
  // The angle is worked back from the panorama's width: the radius W / (2 pi) is 692.64 and half
  // the frame's diagonal is 400, which gives about 60.01 degrees. It is not exactly 60 because W
  // was rounded down.
  EXPECT_NEAR(2.0 * std::atan2(400.0, W / (2 * kPi)) * 180.0 / kPi, g_viewer.scaleInfo.angle, 1e-12);
  EXPECT_EQ(rect[2] - rect[0], g_viewer.scaleInfo.rect[2] - g_viewer.scaleInfo.rect[0]);
  ASSERT_EQ(0u, tavrel_VeltiScope_setGalleryDataWithScale(viewer.h(), &g, &postview, 1, 0, 0.5));
  // The scale of 0.5 passed above shrinks the virtual frame from 640 x 480 to 320 x 240.
  EXPECT_EQ(320u, g_viewer.tileInfo.width);
  EXPECT_EQ(240u, g_viewer.tileInfo.height);
  EXPECT_EQ(kBadState, tavrel_VeltiScope_getGalleryImageScale(cap.c.h(), &g, &scale));
  // The viewer's own display scale: at most 1, smaller for large images.
  tav_IF_postviewSeam = tav_IF_postviewSeamDefault;
  // Starts at 0 so that the check for a positive scale fails if the call leaves it unwritten.
  scale = 0.0;
  EXPECT_EQ(0u, tavrel_VeltiScope_getPostviewImageScale(viewer.h(), record.data(), 47, &scale));
  EXPECT_GT(scale, 0.0);
  EXPECT_LE(scale, 1.0);
}

}  // namespace
