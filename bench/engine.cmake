# The engine's receive pass against a plain line splitter on the same bytes.
add_executable(bench_engine_receive ${CMAKE_CURRENT_LIST_DIR}/engine/bench_receive.cpp)
target_link_libraries(bench_engine_receive PRIVATE norvo_common_cfg norvo_engine norvo_platform_testing)
set_target_properties(bench_engine_receive PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
