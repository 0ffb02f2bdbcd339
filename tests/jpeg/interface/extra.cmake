# The engine tests use the codec tests' host-callback table, stream maker and
# memory decoder.
foreach(t ${tests})
  get_filename_component(base ${t} NAME_WE)
  target_sources(test_jpeg_interface_${base} PRIVATE
    ${PROJECT_SOURCE_DIR}/tests/jpeg/codec/host_testutil.cpp
    ${PROJECT_SOURCE_DIR}/tests/jpeg/codec/jpeg_testutil.cpp
    ${PROJECT_SOURCE_DIR}/tests/jpeg/codec/decoder_testutil.cpp)
endforeach()
