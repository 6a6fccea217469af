# The yardstick of the idle client's memory: an empty main window with a text browser
# (bench/idle/run.sh starts it beside norvo-client on the same display).
add_executable(bench_emptywindow ${CMAKE_CURRENT_LIST_DIR}/idle/bench_emptywindow.cpp)
target_link_libraries(bench_emptywindow PRIVATE Qt6::Widgets)
set_target_properties(bench_emptywindow PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
