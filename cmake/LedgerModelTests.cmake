# The ledger model's own suite (native only), registered as ledger.*.
file(GLOB TALLYWISE_LEDGER_MODEL_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/lib/ledger_model/*_test.cpp)
if(TALLYWISE_LEDGER_MODEL_TESTS)
  add_executable(ledger_model_tests ${TALLYWISE_LEDGER_MODEL_TESTS})
  target_link_libraries(ledger_model_tests PRIVATE tallywise_ledger_model GTest::gtest GTest::gtest_main tallywise_warnings)
  gtest_discover_tests(ledger_model_tests DISCOVERY_MODE PRE_TEST TEST_PREFIX "ledger.")
endif()
