# The GL layer calls OpenGL ES 2 through a table of functions resolved at run
# time (interface/gl/tav_gles.h), so the library links no GL library and only
# needs the processor-independent Khronos headers. Cross compilers do not look
# into the build machine's /usr/include, so the GLES2 and KHR header folders
# are offered to every build through a folder of links that holds nothing else.
# The NDK's sysroot has its own GLES2, EGL and KHR headers.
set(TAV_GL_HEADERS ${PROJECT_BINARY_DIR}/gl_headers)
if(NOT ANDROID AND NOT EXISTS ${TAV_GL_HEADERS})
  file(MAKE_DIRECTORY ${TAV_GL_HEADERS})
  foreach(d GLES2 EGL KHR)
    if(EXISTS /usr/include/${d})
      file(CREATE_LINK /usr/include/${d} ${TAV_GL_HEADERS}/${d} SYMBOLIC)
    endif()
  endforeach()
endif()
target_include_directories(tav_interface SYSTEM PUBLIC ${TAV_GL_HEADERS})
target_link_libraries(tav_interface PUBLIC ${CMAKE_DL_LIBS})
