// Stand-in for the Android log outside Android: __android_log_print with the
// platform's signature and priority numbering. Every message goes to the
// standard error stream as "<letter>/<tag>: <text>"; a sink installed with
// tav_Log_setSink also receives (priority, tag, text) of every message, which
// lets tests check what the library logs.
#pragma once
#include <cstdarg>

extern "C" {

// Priorities of the Android log.
typedef enum android_LogPriority {
  ANDROID_LOG_UNKNOWN = 0,
  ANDROID_LOG_DEFAULT = 1,
  ANDROID_LOG_VERBOSE = 2,
  ANDROID_LOG_DEBUG = 3,
  ANDROID_LOG_INFO = 4,
  ANDROID_LOG_WARN = 5,
  ANDROID_LOG_ERROR = 6,
  ANDROID_LOG_FATAL = 7,
  ANDROID_LOG_SILENT = 8,
} android_LogPriority;

// Formats the message (printf rules) and writes it; returns the number of
// bytes of the formatted text, or a negative value when formatting failed.
int __android_log_print(int prio, const char* tag, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
int __android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap);

// Receives every message after it was written to stderr. text is the whole
// formatted message (cut at 4095 bytes, as the device log cuts long entries).
typedef void (*tav_LogSink)(void* context, int prio, const char* tag, const char* text);

// Installs (or with a null sink removes) the sink; the previous one is replaced.
// The sink may be called from any thread that logs.
void tav_Log_setSink(tav_LogSink sink, void* context);

}  // extern "C"
