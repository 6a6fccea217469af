# The local server's parsers: chat lines (cutter, handshake, commands) and HTTP requests with the
# web API's answers.
if(TARGET norvo_server)
  norvo_add_fuzzer(server_chat SOURCES ${CMAKE_CURRENT_LIST_DIR}/server/fuzz_server_chat.cpp LIBS norvo_server)
  norvo_add_fuzzer(server_http
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/server/fuzz_server_http.cpp
    LIBS norvo_server norvo_http)
endif()
