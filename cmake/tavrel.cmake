# Build helpers shared by every subsystem.

# One static library per subsystem from every .cpp/.c in its folder and the
# folders below it (the big subsystems group their records in sub-folders). A folder with no sources yet gives an interface target, so that the link
# graph stands from the start.
# DIR may be a list of folders when one library spans several (the JPEG codec
# and its EXIF records).
function(tav_add_library name dir)
  set(srcs)
  foreach(d ${dir})
    file(GLOB_RECURSE s CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${d}/*.cpp ${CMAKE_SOURCE_DIR}/${d}/*.c)
    list(APPEND srcs ${s})
  endforeach()
  list(GET dir 0 dir)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARGN})
    if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/extra.cmake)
      include(${CMAKE_SOURCE_DIR}/${dir}/extra.cmake)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

macro(tav_setup_gtest)
  if(TAV_NATIVE)
    find_package(GTest REQUIRED)
  else()
    # Cross builds take GoogleTest from the sources Debian ships.
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    if(NOT TARGET GTest::gtest)
      add_library(GTest::gtest ALIAS gtest)
      add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
  endif()
  # Oracles for tests only (never linked into the library).
  if(TAV_NATIVE)
    find_package(OpenSSL)
    find_package(JPEG)
    find_package(ZLIB)
  endif()
endmacro()

# One test program per tests/<sub>/**/*_test.cpp (file names unique within a
# subsystem), linked with the subsystem's
# library. Programs named *_mt_test.cpp also carry the label "tsan" and run in
# the ThreadSanitizer build. tests/<sub>/extra.cmake, when present, may add
# links or properties (test targets are named test_<sub>_<file>).
function(tav_add_tests sub lib)
  set(dir ${CMAKE_SOURCE_DIR}/tests/${sub})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  file(GLOB_RECURSE helpers CONFIGURE_DEPENDS ${dir}/*_testutil.cpp)
  string(REPLACE "/" "_" subname ${sub})
  foreach(t ${tests})
    get_filename_component(base ${t} NAME_WE)
    set(target test_${subname}_${base})
    add_executable(${target} ${t} ${helpers})
    target_link_libraries(${target} PRIVATE ${lib} GTest::gtest_main GTest::gtest)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(${target} PRIVATE TAV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                               TAV_BINARY_DIR="${CMAKE_BINARY_DIR}")
    add_test(NAME ${subname}.${base} COMMAND ${target})
    set(labels ${subname})
    if(base MATCHES "_mt_test$")
      list(APPEND labels tsan)
    endif()
    set_tests_properties(${subname}.${base} PROPERTIES LABELS "${labels}" TIMEOUT 1200)
  endforeach()
  if(EXISTS ${dir}/extra.cmake)
    include(${dir}/extra.cmake)
  endif()
endfunction()
