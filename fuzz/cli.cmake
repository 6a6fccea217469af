# norvo-cli's input framing and JSON-line bridge over an engine on the fake platform.
if(TARGET norvo_cli_bridge)
  norvo_add_fuzzer(cli_bridge
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/cli/fuzz_cli_bridge.cpp
    LIBS norvo_cli_bridge norvo_platform_testing)
endif()
