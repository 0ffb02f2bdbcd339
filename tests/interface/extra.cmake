# Tests that draw need a live OpenGL ES 2 context: native builds take it from
# Mesa's EGL (surfaceless platform, llvmpipe). Cross builds have no GL to run
# under qemu; their GL tests compile and skip.
if(TAV_NATIVE)
  find_library(TAV_EGL_LIB EGL)
  find_library(TAV_GLESV2_LIB GLESv2)
endif()
foreach(t ${tests})
  get_filename_component(base ${t} NAME_WE)
  if(TAV_NATIVE AND TAV_EGL_LIB AND TAV_GLESV2_LIB)
    target_link_libraries(test_${subname}_${base} PRIVATE ${TAV_EGL_LIB} ${TAV_GLESV2_LIB})
    target_compile_definitions(test_${subname}_${base} PRIVATE TAV_HAVE_EGL=1)
  endif()
endforeach()

# Cross builds have no GL library of the target processor to link. Their GL
# tests skip before the first GL call, so every OpenGL ES 2 function is
# declared weak there (a list made from the GLES2 header): unresolved weak
# references link as null and are never called.
if(NOT TAV_NATIVE AND EXISTS /usr/include/GLES2/gl2.h)
  file(STRINGS /usr/include/GLES2/gl2.h protos REGEX "GL_APIENTRY gl[A-Za-z0-9]+")
  set(weak "#pragma once\n#include <GLES2/gl2.h>\n")
  foreach(line ${protos})
    string(REGEX MATCH "GL_APIENTRY (gl[A-Za-z0-9]+)" m "${line}")
    string(APPEND weak "#pragma weak ${CMAKE_MATCH_1}\n")
  endforeach()
  file(WRITE ${PROJECT_BINARY_DIR}/gl_weak_tests.h "${weak}")
  foreach(t ${tests})
    get_filename_component(base ${t} NAME_WE)
    target_compile_options(test_${subname}_${base} PRIVATE -include ${PROJECT_BINARY_DIR}/gl_weak_tests.h)
  endforeach()
endif()

# The capture test compares the panorama with the scene's true cylindrical
# projection, made and measured as the output image tests do.
foreach(t ${tests})
  get_filename_component(base ${t} NAME_WE)
  if(base STREQUAL "if_context_test")
    target_sources(test_${subname}_${base} PRIVATE ${PROJECT_SOURCE_DIR}/tests/velti_scope/output/output_photo_testutil.cpp
                                                   ${PROJECT_SOURCE_DIR}/tests/velti_scope/panorama_testutil.cpp
                                                   ${PROJECT_SOURCE_DIR}/tests/velti_scope/engine/engine_versions_testutil.cpp)
  endif()
endforeach()
