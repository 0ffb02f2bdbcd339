# The JVM tests: the harness's Java classes are compiled with javac, a JVM
# (OpenJDK 17, loaded at run time) runs them with -Xcheck:jni and loads
# libtavrel.so, which finds the platform's stand-ins (libjnigraphics.so,
# liblog.so) through the library path as on a phone it finds the system's.
# Cross builds run them under qemu-user with a JVM of the target processor
# when TAV_TARGET_JDK_ROOT names one (Debian's ARM64 OpenJDK 17 and zlib
# unpacked there, never installed: scripts/arm64_jdk.sh); without one the
# tests compile and skip. The build machine's javac compiles the classes.
set(TAV_TARGET_JDK_ROOT "" CACHE PATH "Cross builds: an unpacked JVM of the target processor for the JVM tests")
set(TAV_JNI_CLASSES ${PROJECT_BINARY_DIR}/jni_classes)
set(tav_test_jdk)
set(tav_test_libs ${TAV_PLATFORM_STANDIN_DIR})
if(TAV_NATIVE)
  set(tav_test_jdk ${TAV_JDK})
elseif(TAV_TARGET_JDK_ROOT)
  file(GLOB tav_test_jdk ${TAV_TARGET_JDK_ROOT}/usr/lib/jvm/java-17-openjdk-*)
  list(APPEND tav_test_libs ${TAV_TARGET_JDK_ROOT}/lib/${CMAKE_LIBRARY_ARCHITECTURE})
endif()
if(tav_test_jdk)
  find_program(TAV_JAVAC javac PATHS ${TAV_JDK}/bin NO_DEFAULT_PATH)
endif()
string(REPLACE ";" ":" tav_test_libs "${tav_test_libs}")
if(TAV_JAVAC)
  file(GLOB_RECURSE java_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/java/*.java ${dir}/java/*.java)
  add_custom_command(OUTPUT ${TAV_JNI_CLASSES}/stamp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TAV_JNI_CLASSES}
    COMMAND ${TAV_JAVAC} -d ${TAV_JNI_CLASSES} ${java_sources}
    COMMAND ${CMAKE_COMMAND} -E touch ${TAV_JNI_CLASSES}/stamp
    DEPENDS ${java_sources} VERBATIM)
  add_custom_target(tav_jni_java DEPENDS ${TAV_JNI_CLASSES}/stamp)
endif()
# The tests' build of libtavrel.so: the same libraries with a panorama table
# that a test can replace by a recording stand-in (tav_jni_setPanoramaApi).
# The programs that use the stand-in load it; the others load the product.
add_library(tavrel_standin SHARED ${PROJECT_SOURCE_DIR}/src/tavrel_so.cpp ${dir}/standin/jni_standin_table.cpp)
target_link_libraries(tavrel_standin PRIVATE -Wl,--whole-archive ${TAV_ARCHIVES} -Wl,--no-whole-archive tav_platform)
set_target_properties(tavrel_standin PROPERTIES SKIP_BUILD_RPATH ON)
target_include_directories(tavrel_standin PRIVATE ${PROJECT_BINARY_DIR}/include/tav_jni/pub)
foreach(t ${tests})
  get_filename_component(base ${t} NAME_WE)
  set(target test_${subname}_${base})
  target_link_libraries(${target} PRIVATE tav_jni_panorama_table ${CMAKE_DL_LIBS})
  file(READ ${t} source)
  if(source MATCHES "StandInScope")
    set(lib tavrel_standin)
  else()
    set(lib tavrel)
  endif()
  add_dependencies(${target} ${lib})
  target_compile_definitions(${target} PRIVATE TAV_LIBTAVREL="$<TARGET_FILE:${lib}>"
                             TAV_JNI_CLASSES="${TAV_JNI_CLASSES}")
  if(TAV_JAVAC)
    add_dependencies(${target} tav_jni_java)
    target_compile_definitions(${target} PRIVATE TAV_LIBJVM="${tav_test_jdk}/lib/server/libjvm.so")
  endif()
  # The JVM handles its own faults (null checks, safepoints) with signals.
  set_tests_properties(${subname}.${base} PROPERTIES TIMEOUT 600
    ENVIRONMENT "LD_LIBRARY_PATH=${tav_test_libs};ASAN_OPTIONS=handle_segv=0:allow_user_segv_handler=1:detect_leaks=0:handle_sigbus=0:handle_sigfpe=0")
endforeach()
# libjpeg-turbo (an oracle) makes and checks JPEG files in the tests.
if(TARGET JPEG::JPEG)
  foreach(t ${tests})
    get_filename_component(base ${t} NAME_WE)
    target_link_libraries(test_${subname}_${base} PRIVATE JPEG::JPEG)
    target_compile_definitions(test_${subname}_${base} PRIVATE TAV_HAVE_LIBJPEG=1)
  endforeach()
endif()
# The whole-capture test draws the preview and the viewer into an EGL pbuffer
# (Mesa's EGL, native builds only).
if(TAV_NATIVE)
  find_library(TAV_EGL_LIB EGL)
  find_library(TAV_GLESV2_LIB GLESv2)
  if(TAV_EGL_LIB AND TAV_GLESV2_LIB)
    target_link_libraries(test_${subname}_capture_test PRIVATE ${TAV_EGL_LIB} ${TAV_GLESV2_LIB})
    target_compile_definitions(test_${subname}_capture_test PRIVATE TAV_HAVE_EGL=1)
  endif()
endif()
# The demo test runs scripts/demo.sh with the host's java against this build's
# libtavrel.so: only where the JVM runs and the library carries no sanitizer
# runtime (java cannot load one).
if(TAV_NATIVE AND TAV_JAVAC AND NOT TAV_SANITIZE)
  target_compile_definitions(test_${subname}_demo_test PRIVATE TAV_DEMO_RUNS=1)
  target_compile_definitions(test_${subname}_demo_sweep_test PRIVATE TAV_DEMO_RUNS=1)
  target_compile_definitions(test_${subname}_demo_sensor_v2_test PRIVATE TAV_DEMO_RUNS=1)
endif()
# The exported interface of the product, read with the toolchain's nm and readelf.
add_test(NAME ${subname}.exports
  COMMAND bash ${dir}/exports_check.sh ${CMAKE_NM} ${CMAKE_READELF} $<TARGET_FILE:tavrel> ${PROJECT_SOURCE_DIR})
set_tests_properties(${subname}.exports PROPERTIES LABELS ${subname} TIMEOUT 60)
# An app's build embedding the library (tests/embed): configured, built and
# run once, in the native build (a whole second build of the library).
if(TAV_NATIVE AND NOT TAV_SANITIZE)
  add_test(NAME ${subname}.embedded_in_app_project
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/embed/run.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/embed)
  set_tests_properties(${subname}.embedded_in_app_project PROPERTIES LABELS ${subname} TIMEOUT 900)
endif()
