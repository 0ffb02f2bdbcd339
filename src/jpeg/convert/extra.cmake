# GCC's scheduling before register allocation interleaves the RGB to YUV
# row loops so far that their constants no longer fit the vector registers
# and are rebuilt or spilled inside the loops; without it they run as written.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_source_files_properties(${PROJECT_SOURCE_DIR}/src/jpeg/convert/tav_qjx_convert_rgb_rows.cpp
                              PROPERTIES COMPILE_OPTIONS -fno-schedule-insns)
endif()
