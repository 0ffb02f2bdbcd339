// What the shipped library image must not carry: the alignment data's default
// key as readable bytes (what `strings libtavrel.so` would show).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

TEST(LibraryImage, HoldsNoReadableAlignmentKey) {
  std::ifstream f(TAV_LIBTAVREL, std::ios::binary);
  ASSERT_TRUE(f.good()) << TAV_LIBTAVREL;
  const std::string image((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_GT(image.size(), 100000u);
  // The whole key and both of its halves (an 8-byte immediate would hold one).
  for (const char* text : {"TavRelP4AlignKey", "TavRelP4", "AlignKey"})
    EXPECT_EQ(image.find(text), std::string::npos) << text;
}

}  // namespace
