# The chat engine's receive pass: framing, dispatch of every command letter and the events.
norvo_add_fuzzer(engine_receive
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine/fuzz_engine_receive.cpp
  LIBS norvo_engine norvo_platform_testing)
