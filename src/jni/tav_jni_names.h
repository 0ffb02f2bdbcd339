// Names of the bridge's native methods as the Java virtual machine looks them
// up: Java_<package>_<class>_<method>.
#pragma once
#include <jni.h>

#define TAV_JNI_METHOD(ret, name) \
  extern "C" JNIEXPORT ret JNICALL Java_com_dvx_android_korvellix_ostrivex_core_TavrelImageStitcher_##name
#define TAV_JNI_APP_METHOD(ret, name) \
  extern "C" JNIEXPORT ret JNICALL Java_com_dvx_android_app_camera_ostrivan_core_TavrelImageStitcher_##name

#define TAV_JNI_FRAME_COLOR "Lcom/dvx/android/korvellix/ostrivex/core/TavrelImageStitcher$FrameColor;"
#define TAV_JNI_BG_COLOR "Lcom/dvx/android/korvellix/ostrivex/core/TavrelImageStitcher$BgColor;"
#define TAV_JNI_RATIONAL_ARRAY "[Lcom/dvx/android/korvellix/ostrivex/core/TavrelImageStitcher$Rational;"
