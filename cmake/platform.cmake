# The phone's platform as the library sees it: the Java Native Interface
# header, <android/bitmap.h> and <android/log.h>, and the platform libraries
# libjnigraphics.so and liblog.so, linked by name.
#   tav_platform_headers  the headers only
#   tav_platform          the headers and the libraries
# With the NDK (ANDROID) the headers and libraries are the NDK's own. Elsewhere
# the Android headers are Debian's copies of the platform's
# (android-platform-frameworks-native-headers, android-liblog-dev), jni.h comes
# from the build machine's JDK (its machine-dependent jni_md.h from the JDK in
# native builds, the bridge's own in cross builds), and the two libraries are
# host stand-ins built in the test tree (tests/platform/standin).
add_library(tav_platform_headers INTERFACE)
add_library(tav_platform INTERFACE)
target_link_libraries(tav_platform INTERFACE tav_platform_headers)
if(ANDROID)
  target_link_libraries(tav_platform INTERFACE jnigraphics log)
  return()
endif()

find_path(TAV_JNI_INCLUDE jni.h
  PATHS ${TAV_JDK}/include /usr/lib/jvm/java-17-openjdk-amd64/include /usr/lib/jvm/default-java/include
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT TAV_JNI_INCLUDE)
  message(FATAL_ERROR "jni.h not found: install openjdk-17-jdk-headless or set TAV_JDK to a JDK")
endif()
if(TAV_NATIVE)
  set(TAV_JNI_MD_INCLUDE ${TAV_JNI_INCLUDE}/linux)
else()
  set(TAV_JNI_MD_INCLUDE ${PROJECT_SOURCE_DIR}/src/jni/jni_md_cross)
endif()

# Only the two platform headers, each linked into a folder of its own: the
# Debian folder holds much else of the platform's that the library must not see.
set(tav_android_include ${PROJECT_BINARY_DIR}/include/tav_platform)
file(REMOVE_RECURSE ${tav_android_include})
file(MAKE_DIRECTORY ${tav_android_include}/android)
foreach(h bitmap.h log.h)
  find_file(TAV_ANDROID_${h} android/${h} PATHS /usr/include/android NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT TAV_ANDROID_${h})
    message(FATAL_ERROR "android/${h} not found: bash scripts/setup.sh build installs the platform headers")
  endif()
  file(CREATE_LINK ${TAV_ANDROID_${h}} ${tav_android_include}/android/${h} SYMBOLIC)
endforeach()
target_include_directories(tav_platform_headers SYSTEM INTERFACE
  ${TAV_JNI_INCLUDE} ${TAV_JNI_MD_INCLUDE} ${tav_android_include})

set(TAV_PLATFORM_STANDIN_DIR ${PROJECT_BINARY_DIR}/platform)
include(GNUInstallDirs)
set(TAV_PLATFORM_STANDIN_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/tavrel/platform)
add_subdirectory(${PROJECT_SOURCE_DIR}/tests/platform/standin ${PROJECT_BINARY_DIR}/platform_standin)
# Linked as the platform's libraries (their sonames, libjnigraphics.so and
# liblog.so, are what the product records).
target_link_libraries(tav_platform INTERFACE tav_standin_jnigraphics tav_standin_log)
