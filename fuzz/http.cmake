# Fuzz target of the HTTP client: the response parser (header block and gzip body) and the
# request/user-agent state machine driven through a fake socket.
norvo_add_fuzzer(http_response
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/http/fuzz_http_response.cpp
  LIBS norvo_http norvo_platform_testing ZLIB::ZLIB)
