# Shared build settings and small helpers for libraries, tests and fuzz targets.

add_library(norvo_common_cfg INTERFACE)
target_compile_features(norvo_common_cfg INTERFACE cxx_std_20)
target_compile_options(norvo_common_cfg INTERFACE -Wall -Wextra)
target_compile_definitions(norvo_common_cfg INTERFACE
  QT_NO_CONTEXTLESS_CONNECT QT_USE_QSTRINGBUILDER QT_NO_FOREACH)
# The environment of every test. In a sanitiser build every process a test starts (the
# programs under test too) stops at its first report and writes it into sanitizer-reports/ of
# the build tree, where scripts/sanitize.sh looks for them; leaks inside system libraries are
# suppressed by cmake/lsan.supp.
set(NORVO_TEST_ENV "QT_QPA_PLATFORM=offscreen")
if(NORVO_SANITIZE)
  target_compile_options(norvo_common_cfg INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(norvo_common_cfg INTERFACE -fsanitize=address,undefined)
  set(norvo_reports ${CMAKE_BINARY_DIR}/sanitizer-reports)
  file(MAKE_DIRECTORY ${norvo_reports})
  list(APPEND NORVO_TEST_ENV
    "ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1:log_path=${norvo_reports}/asan"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=${norvo_reports}/ubsan"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0")
endif()
if(NORVO_FUZZ)
  # Instrument our own code for coverage; the fuzz binaries add the libFuzzer driver.
  target_compile_options(norvo_common_cfg INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(norvo_common_cfg INTERFACE -fsanitize=address,undefined)
endif()

# The functions a start runs, and those a chat runs, are laid out together in the programs
# (cmake/function-order.txt, written by scripts/function-order.sh): the system maps code in 64 KiB
# runs around each page a program touches, so with them spread over the whole program a started
# client held nearly all of its code. Needs lld; without it the linker keeps its own order.
find_program(NORVO_LLD NAMES ld.lld)
if(NORVO_LLD AND NOT NORVO_SANITIZE AND NOT NORVO_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(NORVO_FUNCTION_ORDER ${PROJECT_SOURCE_DIR}/cmake/function-order.txt)
  target_compile_options(norvo_common_cfg INTERFACE -ffunction-sections)
endif()

# norvo_order_functions(<target>): links the executable or module in that order, where it can.
function(norvo_order_functions target)
  if(NORVO_FUNCTION_ORDER)
    target_link_options(${target} PRIVATE -fuse-ld=lld "LINKER:--symbol-ordering-file=${NORVO_FUNCTION_ORDER}"
                        "LINKER:--no-warn-symbol-ordering")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${NORVO_FUNCTION_ORDER})
  endif()
endfunction()

# norvo_add_library(<name> SOURCES ... [LIBS ...])
# One static library per layer; headers are included as "<layer>/<file>.h" from src/.
function(norvo_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC norvo_common_cfg ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# norvo_add_qtest(<name> SOURCES ... [LIBS ...] [ENV ...] [TIMEOUT s] [LABELS ...])
# A Qt Test executable registered with ctest; widgets run on the offscreen platform.
function(norvo_add_qtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # Tests play servers and peers with Qt's own sockets (the programs reach Qt Network only
  # through their network module).
  target_link_libraries(${name} PRIVATE norvo_common_cfg Qt6::Test Qt6::Network ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    NORVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" NORVO_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${NORVO_TEST_ENV};${ARG_ENV}")
  # Qt Test exits 0 when it skips; its closing totals tell. A run with skips and no failure is
  # reported as skipped, so a suite that did nothing never counts as passed. The "0 failed"
  # keeps a skip from hiding a failure of the same run.
  set_tests_properties(${name} PROPERTIES
    SKIP_REGULAR_EXPRESSION "Totals: [0-9]+ passed, 0 failed, [1-9][0-9]* skipped")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# norvo_add_fuzzer(<name> SOURCES ... [LIBS ...])
# With NORVO_FUZZ: a libFuzzer binary fuzz_<name> (clang, ASan+UBSan).
# Always: a ctest test replaying the committed corpus fuzz/corpus/<name>/ through a plain main().
function(norvo_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(corpus ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  if(NORVO_FUZZ)
    add_executable(fuzz_${name} ${ARG_SOURCES})
    target_link_libraries(fuzz_${name} PRIVATE norvo_common_cfg ${ARG_LIBS})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  endif()
  if(NOT NORVO_FUZZ AND NORVO_TESTS)
    add_executable(replay_${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_link_libraries(replay_${name} PRIVATE norvo_common_cfg ${ARG_LIBS})
    set_target_properties(replay_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME replay_${name} COMMAND replay_${name} ${corpus})
    set_tests_properties(replay_${name} PROPERTIES TIMEOUT 300 ENVIRONMENT "${NORVO_TEST_ENV}")
  endif()
endfunction()

# norvo_program(<target>): one of the installed programs; it reports the project's version.
function(norvo_program target)
  target_compile_definitions(${target} PRIVATE NORVO_VERSION="${PROJECT_VERSION}")
  norvo_order_functions(${target})
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
