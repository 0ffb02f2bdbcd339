// Host stand-in of the platform's liblog.so (see tav_log_sink.h), built as a
// shared library of that name for the tests and the demo.
#include <android/log.h>

#include "platform/standin/tav_log_sink.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// The sink and its context change together, so one lock covers both; logging
// is rare (diagnostics only) and never on a hot path.
std::mutex g_sinkLock;
tav_LogSink g_sink = nullptr;
void* g_sinkContext = nullptr;

char priorityLetter(int prio) {
  static const char kLetters[] = "??VDIWEFS";
  return (prio >= 0 && prio <= ANDROID_LOG_SILENT) ? kLetters[prio] : '?';
}

}  // namespace

extern "C" {

int __android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap) {
  char text[4096];
  int n = fmt ? std::vsnprintf(text, sizeof text, fmt, ap) : 0;
  if (n < 0) return n;
  if (!fmt) text[0] = '\0';
  const char* shownTag = tag ? tag : "";
  size_t len = std::strlen(text);
  const char* newline = (len > 0 && text[len - 1] == '\n') ? "" : "\n";
  std::fprintf(stderr, "%c/%s: %s%s", priorityLetter(prio), shownTag, text, newline);
  std::lock_guard<std::mutex> hold(g_sinkLock);
  if (g_sink) g_sink(g_sinkContext, prio, shownTag, text);
  return n;
}

int __android_log_write(int prio, const char* tag, const char* text) {
  return __android_log_print(prio, tag, "%s", text != nullptr ? text : "");
}

int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = __android_log_vprint(prio, tag, fmt, ap);
  va_end(ap);
  return n;
}

void tav_Log_setSink(tav_LogSink sink, void* context) {
  std::lock_guard<std::mutex> hold(g_sinkLock);
  g_sink = sink;
  g_sinkContext = context;
}

}  // extern "C"
