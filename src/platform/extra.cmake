# The bitmap stand-in and the Java bridge include the Java Native Interface
# header. Its machine-dependent part jni_md.h comes from the build machine's
# JDK in native builds; cross builds take the bridge's own (src/jni/jni_md_cross).
find_path(TAV_JNI_INCLUDE jni.h
  PATHS /usr/lib/jvm/java-17-openjdk-amd64/include /usr/lib/jvm/default-java/include
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT TAV_JNI_INCLUDE)
  message(FATAL_ERROR "jni.h not found (OpenJDK 17 expected under /usr/lib/jvm)")
endif()
if(TAV_NATIVE)
  set(TAV_JNI_MD_INCLUDE ${TAV_JNI_INCLUDE}/linux)
else()
  set(TAV_JNI_MD_INCLUDE ${CMAKE_SOURCE_DIR}/src/jni/jni_md_cross)
endif()
target_include_directories(tav_platform SYSTEM PUBLIC ${TAV_JNI_INCLUDE} ${TAV_JNI_MD_INCLUDE})
