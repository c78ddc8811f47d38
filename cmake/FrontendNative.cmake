# The front end built natively: the same library the wasm module ships, linked into GoogleTest.
tallywise_frontend_library(tallywise_frontend)

add_executable(frontend_tests ${TALLYWISE_FRONTEND_TEST_SOURCES} ${TALLYWISE_FRONTEND_TEST_SUPPORT_SOURCES})
target_link_libraries(frontend_tests PRIVATE tallywise_frontend GTest::gtest GTest::gmock GTest::gtest_main tallywise_warnings)
include(GoogleTest)
gtest_discover_tests(frontend_tests DISCOVERY_MODE PRE_TEST TEST_PREFIX "frontend.")
