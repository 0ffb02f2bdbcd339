# libjpeg-turbo serves the codec tests as an oracle in native builds only.
if(TARGET JPEG::JPEG)
  foreach(t test_jpeg_codec_huffman_test test_jpeg_codec_decoder_test test_jpeg_codec_coefficients_test
          test_jpeg_codec_encoder_test)
    if(TARGET ${t})
      target_link_libraries(${t} PRIVATE JPEG::JPEG)
      target_compile_definitions(${t} PRIVATE TAV_HAVE_LIBJPEG=1)
    endif()
  endforeach()
endif()
