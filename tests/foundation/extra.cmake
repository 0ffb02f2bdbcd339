# Oracles of the foundation tests (native builds only; the tests skip their
# oracle comparisons where these are absent).
if(TARGET OpenSSL::Crypto AND TARGET test_foundation_hash_test)
  target_link_libraries(test_foundation_hash_test PRIVATE OpenSSL::Crypto)
  target_compile_definitions(test_foundation_hash_test PRIVATE TAV_HAVE_OPENSSL=1)
endif()
if(TARGET ZLIB::ZLIB AND TARGET test_foundation_hash_test)
  target_link_libraries(test_foundation_hash_test PRIVATE ZLIB::ZLIB)
  target_compile_definitions(test_foundation_hash_test PRIVATE TAV_HAVE_ZLIB=1)
endif()
