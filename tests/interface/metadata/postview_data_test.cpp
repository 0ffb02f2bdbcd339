// APP9 postview record: exact bytes, both readable versions, the reader's
// refusals, and the scaling of its geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "interface/metadata/tav_postview_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

const tav_PostviewInfo kInfo = {5, 640, 480, 60.0, {-1000, -200, 1000, 200}};

// What writing kInfo must give. Other tests alter copies at fixed offsets: 2 for the length, 4 for
// the tag, 9 for the version. Bytes 0 to 22 are also the head of the shorter version 1.1 record.
const Bytes kRecord = {0xff, 0xe9, 0x00, 0x2d, 0x4b, 0x56, 0x58, 0x52, 0x00, 0x01, 0x02, 0x05, 0x00, 0x00, 0x00, 0x80,
                       0x02, 0x00, 0x00, 0xe0, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4e, 0x40, 0x18,
                       0xfc, 0xff, 0xff, 0x38, 0xff, 0xff, 0xff, 0xe8, 0x03, 0x00, 0x00, 0xc8, 0x00, 0x00, 0x00};

// The angle is compared exactly, with no tolerance, as the record must keep the double bit for
// bit.
void expectInfo(const tav_PostviewInfo &a, const tav_PostviewInfo &b) {
  EXPECT_EQ(a.projection, b.projection);
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_EQ(a.angle, b.angle);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a.rect[i], b.rect[i]) << i;
}

TEST(PostviewData, WritesTheExactRecordAndReadsItBack) {
  Bytes buf(64, 0xAA);
  // Capacity on the way in, length on the way out; 47 is the exact fit, and the byte behind it
  // must keep its filler.
  int32_t size = 47;
  ASSERT_EQ(tav_PostviewData_write(buf.data(), &size, &kInfo), 0u);
  EXPECT_EQ(size, 47);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 47), kRecord);
  EXPECT_EQ(buf[47], 0xAA);
  tav_PostviewInfo back{};
  ASSERT_EQ(tav_PostviewData_read(buf.data(), size, &back), 0u);
  expectInfo(back, kInfo);

  // One byte short: the writer refuses before it touches the buffer or the size.
  size = 46;
  Bytes untouched(64, 0xAA);
  EXPECT_EQ(tav_PostviewData_write(untouched.data(), &size, &kInfo), 0x80000001u);
  EXPECT_EQ(untouched, Bytes(64, 0xAA));
  EXPECT_EQ(size, 46);
}

TEST(PostviewData, VersionOneOneHoldsWholeDegreesAndAnEarlierRectangle) {
  // The angle starts at byte 23. Version 1.1 stores it as a 4-byte whole number where the later
  // record has an 8-byte double, so the rectangle moves 4 bytes forward and the record is 43 bytes
  // long instead of 47.
  Bytes r(kRecord.begin(), kRecord.begin() + 23);
  r[10] = 1;
  const uint8_t tail[20] = {66, 0, 0, 0, 0x18, 0xfc, 0xff, 0xff, 0x38, 0xff, 0xff, 0xff, 0xe8, 3, 0, 0, 0xc8, 0, 0, 0};
  r.insert(r.end(), tail, tail + 20);
  ASSERT_EQ(r.size(), 43u);
  tav_PostviewInfo d{};
  ASSERT_EQ(tav_PostviewData_read(r.data(), 43, &d), 0u);
  tav_PostviewInfo want = kInfo;
  want.angle = 66.0;
  expectInfo(d, want);
  EXPECT_EQ(tav_PostviewData_read(r.data(), 42, &d), 0x80000001u);
}

TEST(PostviewData, HeadChecks) {
  // Two neighbouring bytes of a good record are replaced per row. A length with one byte differing
  // from 0x002d still passes, while 0x0129, with both different, is refused. Versions below 1.1
  // are read, those above 1.2 are not.
  struct Case {
    int at;
    uint8_t b2, b3;  // written at at, at + 1
    bool ok;
  } const cases[] = {
      {2, 0x00, 0x29, true},  {2, 0x01, 0x2d, true},  {2, 0x01, 0x29, false},  // length bytes
      {9, 0, 7, true},        {9, 1, 0, true},                                   // 0.7, 1.0
      {9, 1, 3, false},       {9, 2, 0, false},                                  // later versions
      {4, 'K', 'W', false},   {7, 'R', 1, false},                                // tag, terminator
  };
  for (const Case &c : cases) {
    Bytes r = kRecord;
    r[c.at] = c.b2;
    r[c.at + 1] = c.b3;
    tav_PostviewInfo d{};
    // int{} prints the bytes as numbers; a uint8_t would go out as a character.
    EXPECT_EQ(tav_PostviewData_read(r.data(), 47, &d), c.ok ? 0u : 0x80000001u) << c.at << " " << int{c.b2} << " " << int{c.b3};
  }
}

// Records a file may hold whose numbers describe no panorama, and short ones.
TEST(PostviewData, RefusesShortRecordsAndNumbersThatDescribeNoPanorama) {
  tav_PostviewInfo d{};
  EXPECT_EQ(tav_PostviewData_read(nullptr, 47, &d), 0x80000001u);
  EXPECT_EQ(tav_PostviewData_read(kRecord.data(), 46, &d), 0x80000001u);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char *what;
    tav_PostviewInfo info;
  } const cases[] = {
      {"projection 13", {13, 640, 480, 60.0, {-10, -10, 10, 10}}},
      {"angle 0", {5, 640, 480, 0.0, {-10, -10, 10, 10}}},
      {"angle 180", {5, 640, 480, 180.0, {-10, -10, 10, 10}}},
      {"angle NaN", {5, 640, 480, nan, {-10, -10, 10, 10}}},
      {"width 0", {5, 0, 480, 60.0, {-10, -10, 10, 10}}},
      {"height past i32", {5, 640, 0x80000000u, 60.0, {-10, -10, 10, 10}}},
      {"negative extent", {5, 640, 480, 60.0, {10, -10, -10, 10}}},
  };
  // The writer stores these numbers without complaint, which is how the bad records are made here;
  // judging them is the reader's task.
  for (const Case &c : cases) {
    Bytes r(47);
    int32_t size = 47;
    ASSERT_EQ(tav_PostviewData_write(r.data(), &size, &c.info), 0u);
    // Preset to good values, so that a refused read which had already stored the width 0 would
    // show.
    d = kInfo;
    EXPECT_EQ(tav_PostviewData_read(r.data(), 47, &d), 0x80000001u) << c.what;
    EXPECT_EQ(d.width, 640u) << c.what;  // left as it was
  }
}

TEST(PostviewData, ScalingRoundsHalfAwayFromZeroAndRefusesBadScales) {
  tav_PostviewInfo in = {5, 640, 480, 60.0, {-1001, -200, 1000, 201}};
  tav_PostviewInfo out{};
  // Left is -500.5 and goes to -501, and the width 2001 x 0.5 = 1000.5 goes to 1001, which puts
  // the right edge at 500. Likewise the height 401 becomes 201 and the bottom edge 101.
  ASSERT_EQ(tav_PostviewData_scale(&in, 0.5, &out), 0u);
  EXPECT_EQ(out.width, 320u);
  EXPECT_EQ(out.height, 240u);
  EXPECT_EQ(out.rect[0], -501);
  EXPECT_EQ(out.rect[1], -100);
  EXPECT_EQ(out.rect[2], -501 + 1001);  // width 2001 -> 1001
  EXPECT_EQ(out.rect[3], -100 + 201);
  ASSERT_EQ(tav_PostviewData_scale(&in, 1.0, &out), 0u);
  expectInfo(out, in);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The last two are positive and finite but spoil the result: at 1e-9 the 640 pixels round to 0,
  // and at 1e7 they become 6.4e9, past an int32_t.
  for (double s : {0.0, -1.0, nan, std::numeric_limits<double>::infinity(), 1e-9, 1e7})
    EXPECT_EQ(tav_PostviewData_scale(&in, s, &out), 0x80000001u) << s;
}

}  // namespace
