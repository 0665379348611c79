# The builder's host tests, under AddressSanitizer and UBSan with the host
# preset. Included from builder/CMakeLists.txt.
find_package(GTest REQUIRED)
set(BUILDER_TEST_RESULTS ${CMAKE_BINARY_DIR}/results)
file(MAKE_DIRECTORY ${BUILDER_TEST_RESULTS})

add_executable(builder_tests
  ${CMAKE_CURRENT_LIST_DIR}/builder_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/builder_manifest_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/builder_roundtrip_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/builder_stub_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/builder_check_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/builder_cli_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/builder_scan_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/builder_texts_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/builder_register_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/builder_scope_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/builder_tree_parents_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/builder_key_parents_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/builder_report_test.cpp)
target_link_libraries(builder_tests PRIVATE builder_lib GTest::gtest_main)
target_compile_definitions(builder_tests PRIVATE
  BUILDER_EXE="$<TARGET_FILE:uninstall-builder>"
  BUILDER_EXAMPLE_MANIFEST="${UNINST_ROOT}/docs/example-manifest.json"
  BUILDER_MANIFEST_DOC="${UNINST_ROOT}/docs/manifest.md")
add_dependencies(builder_tests uninstall-builder)
add_test(NAME builder_tests COMMAND builder_tests
         --gtest_output=xml:${BUILDER_TEST_RESULTS}/builder_tests.xml)
set_tests_properties(builder_tests PROPERTIES LABELS gtest)

# The removal plan page in headless Chromium (Debian's package), and its
# screenshot in results/report.png. Skipped with the reason when Chromium
# cannot start.
add_test(NAME builder_report_chromium
         COMMAND ${UNINST_ROOT}/tests/host/report_chromium_test $<TARGET_FILE:uninstall-builder>
                 ${UNINST_ROOT}/tests/host/report_sample.json ${BUILDER_TEST_RESULTS})
set_tests_properties(builder_report_chromium PROPERTIES SKIP_RETURN_CODE 77)
