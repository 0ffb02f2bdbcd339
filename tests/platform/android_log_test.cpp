/*
 * Checks the host log through its two outputs, captured stderr and a sink that appends each
 * message to a test's local vector. The sink is global state holding a bare pointer to that
 * vector, so each test that installs it removes it before the vector goes out of scope.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <android/log.h>

#include "platform/standin/tav_log_sink.h"

namespace {

struct Entry {
  int prio;
  std::string tag, text;
};

void collect(void* context, int prio, const char* tag, const char* text) {
  static_cast<std::vector<Entry>*>(context)->push_back({prio, tag, text});
}

TEST(AndroidLog, PrioritiesHaveThePlatformNumbers) {
  EXPECT_EQ(ANDROID_LOG_UNKNOWN, 0);
  EXPECT_EQ(ANDROID_LOG_DEFAULT, 1);
  EXPECT_EQ(ANDROID_LOG_VERBOSE, 2);
  EXPECT_EQ(ANDROID_LOG_DEBUG, 3);
  EXPECT_EQ(ANDROID_LOG_INFO, 4);
  EXPECT_EQ(ANDROID_LOG_WARN, 5);
  EXPECT_EQ(ANDROID_LOG_ERROR, 6);
  EXPECT_EQ(ANDROID_LOG_FATAL, 7);
  EXPECT_EQ(ANDROID_LOG_SILENT, 8);
}

TEST(AndroidLog, WritesStderrAndTheSinkReceivesTagPriorityText) {
  std::vector<Entry> got;
  tav_Log_setSink(collect, &got);
  testing::internal::CaptureStderr();
  int n = __android_log_print(ANDROID_LOG_ERROR, "TAVREL", "%s:%d error unknown param:%d\n", "f", 7,
                              2896);
  __android_log_print(ANDROID_LOG_INFO, "TAVREL_TEST", "no newline %5.2f", 1.5);
  std::string err = testing::internal::GetCapturedStderr();
  tav_Log_setSink(nullptr, nullptr);
  // Logged after both the capture and the sink have ended, so neither err nor got may contain it.
  __android_log_print(ANDROID_LOG_WARN, "X", "after removal");

  // The count includes the final newline: 28 visible characters plus one. Stderr gains a newline
  // only where the text lacks one, and the sink sees the text unchanged.
  EXPECT_EQ(n, 29);
  EXPECT_EQ(err, "E/TAVREL: f:7 error unknown param:2896\nI/TAVREL_TEST: no newline  1.50\n");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].prio, 6);
  EXPECT_EQ(got[0].tag, "TAVREL");
  EXPECT_EQ(got[0].text, "f:7 error unknown param:2896\n");
  EXPECT_EQ(got[1].prio, 4);
  EXPECT_EQ(got[1].text, "no newline  1.50");
}

TEST(AndroidLog, LongMessagesAreCutNotOverrun) {
  std::vector<Entry> got;
  tav_Log_setSink(collect, &got);
  std::string big(10000, 'x');
  testing::internal::CaptureStderr();
  int n = __android_log_print(ANDROID_LOG_ERROR, nullptr, "%s", big.c_str());
  testing::internal::GetCapturedStderr();
  tav_Log_setSink(nullptr, nullptr);
  EXPECT_EQ(n, 10000);  // the length the text would have had
  ASSERT_EQ(got.size(), 1u);
  // A null tag reaches the sink as an empty string.
  EXPECT_EQ(got[0].tag, "");
  EXPECT_EQ(got[0].text, std::string(4095, 'x'));
}

}  // namespace
