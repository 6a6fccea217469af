# The list windows in the frame against the local server (20 000 channels under filter changes,
# 2 000 friends under online and offline changes), their models alone in plain views, and the
# status log alone at its line limit.
add_executable(bench_lists ${CMAKE_CURRENT_LIST_DIR}/lists/bench_lists.cpp)
target_link_libraries(bench_lists PRIVATE norvo_common_cfg norvo_ui_lists norvo_ui_mainwindow norvo_ui_dialog Qt6::Widgets Qt6::Network Qt6::Test)
target_include_directories(bench_lists PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(bench_lists PRIVATE NORVO_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
set_target_properties(bench_lists PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(bench_lists norvo-localserver)
