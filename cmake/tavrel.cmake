# Build helpers shared by every subsystem.

# One static library per subsystem (or per stage of the big ones):
#   tav_add_library(NAME DIRS folder... [DEPS library...])
# Sources are every .cpp/.c in the folders and below, less the folders of
# libraries declared before (so velti_scope/canvas is its own library and not
# part of velti_scope). A library sees only its own headers and those of the
# libraries it names in DEPS (and theirs): each library exports its headers
# through a folder of links of its own, and nothing gets all of src/, so an
# include of a library that is not below it fails the build. Headers named
# *_internal.h are seen by the library itself and by its tests only.
set_property(GLOBAL PROPERTY TAV_LIBRARY_DIRS "")
function(tav_add_library name)
  cmake_parse_arguments(PARSE_ARGV 1 A "" "" "DIRS;DEPS")
  get_property(taken GLOBAL PROPERTY TAV_LIBRARY_DIRS)
  set(srcs)
  set(hdrs)
  foreach(d ${A_DIRS})
    file(GLOB_RECURSE s CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${d}/*.cpp ${PROJECT_SOURCE_DIR}/${d}/*.c)
    file(GLOB_RECURSE h CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${d}/*.h)
    foreach(t ${taken})
      list(FILTER s EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/${t}/")
      list(FILTER h EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/${t}/")
    endforeach()
    list(APPEND srcs ${s})
    list(APPEND hdrs ${h})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TAV_LIBRARY_DIRS ${A_DIRS})

  # The folders of links: pub/ the headers others may include, priv/ the
  # library's internal ones. Laid anew at each configure (a glob change
  # re-runs it), so a removed header is gone from them too.
  set(inc ${PROJECT_BINARY_DIR}/include/${name})
  file(REMOVE_RECURSE ${inc})
  file(MAKE_DIRECTORY ${inc}/pub ${inc}/priv)
  foreach(h ${hdrs})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${h})
    if(rel MATCHES "_internal\\.h$")
      set(link ${inc}/priv/${rel})
    else()
      set(link ${inc}/pub/${rel})
    endif()
    get_filename_component(linkdir ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${linkdir})
    file(CREATE_LINK ${h} ${link} SYMBOLIC)
  endforeach()

  list(GET A_DIRS 0 dir)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${inc}/pub PRIVATE ${inc}/priv)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${inc}/pub)
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
  set_target_properties(${name} PROPERTIES TAV_PRIVATE_INCLUDE ${inc}/priv)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${dir}/extra.cmake)
    include(${PROJECT_SOURCE_DIR}/${dir}/extra.cmake)
  endif()
endfunction()

macro(tav_setup_gtest)
  if(TAV_NATIVE)
    find_package(GTest REQUIRED)
  else()
    # Cross builds take GoogleTest from the sources Debian ships.
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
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
  set(dir ${PROJECT_SOURCE_DIR}/tests/${sub})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  file(GLOB_RECURSE helpers CONFIGURE_DEPENDS ${dir}/*_testutil.cpp)
  string(REPLACE "/" "_" subname ${sub})
  foreach(t ${tests})
    get_filename_component(base ${t} NAME_WE)
    set(target test_${subname}_${base})
    add_executable(${target} ${t} ${helpers})
    target_link_libraries(${target} PRIVATE ${lib} GTest::gtest_main GTest::gtest)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${target} PRIVATE TAV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                               TAV_BINARY_DIR="${PROJECT_BINARY_DIR}")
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
