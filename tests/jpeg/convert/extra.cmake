# libyuv serves the converter's peer test in native builds only (an oracle,
# never linked into the library).
if(TAV_NATIVE AND TARGET test_jpeg_convert_libyuv_test)
  find_library(TAV_LIBYUV yuv)
  find_path(TAV_LIBYUV_INCLUDE libyuv.h)
  if(TAV_LIBYUV AND TAV_LIBYUV_INCLUDE)
    target_link_libraries(test_jpeg_convert_libyuv_test PRIVATE ${TAV_LIBYUV})
    target_compile_definitions(test_jpeg_convert_libyuv_test PRIVATE TAV_HAVE_LIBYUV=1)
  endif()
endif()
