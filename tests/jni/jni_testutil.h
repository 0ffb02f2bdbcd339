// Test support of the Java bridge: a JVM started once per test program (with
// -Xcheck:jni) that has loaded libtavrel.so, helpers to call the natives of
// the harness's TavrelImageStitcher, and a recording stand-in of the panorama
// interface that can replace the real one inside the loaded library.
#pragma once
#include <gtest/gtest.h>
#include <jni.h>

#include <cstdint>
#include <string>
#include <vector>

#include "jni/tav_jni_panorama_api.h"

namespace tavtest {

struct Jvm {
  JNIEnv* env;
  jclass cls;        // ...korvellix.ostrivex.core.TavrelImageStitcher
  jobject stitcher;  // an instance of it
  jobject app;       // an instance of ...app.camera.ostrivan.core.TavrelImageStitcher
  void* lib;         // libtavrel.so as the JVM loaded it
};

// The JVM, or null in builds without one.
Jvm* jvm();

#define TAV_NEED_JVM()                                                                     \
  ::tavtest::Jvm* J = ::tavtest::jvm();                                                    \
  if (J == nullptr) GTEST_SKIP() << "no JVM for this processor (cross build): JVM tests skipped"; \
  JNIEnv* env = J->env

// Calls an int native of the stitcher; fails the test on a Java exception.
jint callInt(const char* name, const char* sig, ...);
jlong callLong(const char* name, const char* sig, ...);
void callVoid(const char* name, const char* sig, ...);
jint callStaticInt(const char* name, const char* sig, ...);
jint callAppInt(const char* name, const char* sig, ...);

jbyteArray bytes(const std::vector<uint8_t>& v);
jbyteArray bytes(size_t n, uint8_t fill = 0);
std::vector<uint8_t> read(jbyteArray a);
jintArray ints(jsize n, jint fill = -7);
std::vector<jint> read(jintArray a);
jstring str(const std::string& s);
jobject newObject(const char* nested);  // "InitParam", "GalleryData", ...
void setInt(jobject o, const char* f, jint v);
void setDouble(jobject o, const char* f, jdouble v);
void setString(jobject o, const char* f, const char* v);
void setObject(jobject o, const char* f, const char* sig, jobject v);
jint getInt(jobject o, const char* f);
jdouble getDouble(jobject o, const char* f);
jobject bitmap(jint w, jint h, jint stride, jint format);
uint8_t* bitmapPixels(jobject bitmap);

// A parameter object: capture mode, render mode 0, the format and size.
jobject param(const char* format, jint w, jint h, jint still = 0, jint mode = 0);

// The bridge's object address behind the Java long.
struct NativeObject {
  jlong obj = 0;
  NativeObject();
  ~NativeObject();
  jint init(jobject p, jint* bufferSize = nullptr);
};

// A baseline JPEG of w x h (libjpeg, quality 90) from RGB pixels made by
// pixel(x, y, rgb); empty without libjpeg.
std::vector<uint8_t> makeJpeg(int w, int h, void (*pixel)(int x, int y, uint8_t rgb[3]));
// Decoded RGB pixels of a JPEG (libjpeg); empty on failure or without libjpeg.
std::vector<uint8_t> decodeJpeg(const std::vector<uint8_t>& jpeg, int* w, int* h);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readFile(const std::string& path);
// A library function by name (the loaded libtavrel.so's own copy).
void* libSymbol(const char* name);

// ---- recording stand-in ----
struct Call {
  int slot;
  std::vector<std::string> args;
};

struct StandIn {
  std::vector<Call> calls;
  uint32_t status = 0;       // every call's answer
  uint32_t bufferSize = 4096;
  jlong handle = 0;          // shown as "obj" in the arguments
  int32_t intOut = 7;
  int32_t rectOut[4] = {11, 12, 13, 14};
  double scaleOut = 0.3;
  double corners[8] = {};
  int32_t attachId = 3, attachStatus = 5;
  std::vector<uint8_t> app9, xmp;  // written by getPostviewData / getGalleryData
  uint32_t galleryStatus = 0, postviewStatus = 0;
  std::vector<int32_t> progress;  // reported during getImageCallback
  uint8_t outputFill = 0x80;      // written into output pictures' first byte
  bool gradient = false;          // RGB888 output pictures get (x, y, 77) instead
  // Calls of one slot.
  std::vector<Call> of(int slot) const;
};

StandIn& standIn();
// Installs a fresh stand-in in the loaded library (and removes it at scope end).
struct StandInScope {
  StandInScope();
  ~StandInScope();
};

template <auto M>
int slotOf() {
  static const tav_JniPanoramaApi d{};
  return static_cast<int>((reinterpret_cast<const char*>(&(d.*M)) - reinterpret_cast<const char*>(&d)) /
                          sizeof(void*));
}
#define TAV_SLOT(name) ::tavtest::slotOf<&tav_JniPanoramaApi::name>()

}  // namespace tavtest
