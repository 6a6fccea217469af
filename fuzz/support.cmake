# Fuzz targets of the support library.
norvo_add_fuzzer(gzip SOURCES ${CMAKE_CURRENT_LIST_DIR}/support/fuzz_gzip.cpp LIBS norvo_support ZLIB::ZLIB)
norvo_add_fuzzer(utf8 SOURCES ${CMAKE_CURRENT_LIST_DIR}/support/fuzz_utf8.cpp LIBS norvo_support)
