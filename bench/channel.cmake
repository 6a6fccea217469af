# The channel window under a flood and in a crowded channel, and the dialog window under a flood
# and with many partners at once, against the local server
# (bench/channel/run.sh runs both, with and without the automatic log).
add_executable(bench_channel ${CMAKE_CURRENT_LIST_DIR}/channel/bench_channel.cpp)
target_link_libraries(bench_channel PRIVATE norvo_common_cfg norvo_ui_mainwindow norvo_ui_channel norvo_ui_dialog Qt6::Network Qt6::Test)
target_include_directories(bench_channel PRIVATE ${PROJECT_SOURCE_DIR}/tests)
set_target_properties(bench_channel PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(bench_channel norvo-localserver)
norvo_order_functions(bench_channel)
