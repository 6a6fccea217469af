# The channel list and friends list models in their views: 20 000 channels under filter changes,
# 2 000 friends under online and offline changes.
add_executable(bench_lists ${CMAKE_CURRENT_LIST_DIR}/lists/bench_lists.cpp)
target_link_libraries(bench_lists PRIVATE norvo_common_cfg norvo_ui_lists Qt6::Widgets)
set_target_properties(bench_lists PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
