// The host stand-in of the platform's log (liblog.so, built from log.cpp):
// __android_log_print and its kin as <android/log.h> declares them. Every
// message goes to the standard error stream as "<letter>/<tag>: <text>"; a
// sink installed with tav_Log_setSink also receives (priority, tag, text) of
// every message, which lets tests check what the library logs.
#pragma once

extern "C" {

// Receives every message after it was written to stderr. text is the whole
// formatted message (cut at 4095 bytes, as the device log cuts long entries).
typedef void (*tav_LogSink)(void* context, int prio, const char* tag, const char* text);

// Installs (or with a null sink removes) the sink; the previous one is replaced.
// The sink may be called from any thread that logs.
void tav_Log_setSink(tav_LogSink sink, void* context);

}  // extern "C"
