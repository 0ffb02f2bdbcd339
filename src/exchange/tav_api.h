// The mark of the library's exported C interface. The library is built with
// hidden visibility, so only what carries TAV_API (and the JNI entry points,
// which carry JNIEXPORT) is seen outside libtavrel.so.
#pragma once

#define TAV_API __attribute__((visibility("default")))
