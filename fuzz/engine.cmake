# The chat engine's receive pass: framing, dispatch of every command letter and the events.
norvo_add_fuzzer(engine_receive
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine/fuzz_engine_receive.cpp
  LIBS norvo_engine norvo_platform_testing)
# The web API replies (rooms, friends, message counts, games, client users, update check) on their
# way through the HTTP client and the engine's dispatch.
norvo_add_fuzzer(web_replies
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine/fuzz_web_replies.cpp
  LIBS norvo_engine norvo_app norvo_platform_testing)
