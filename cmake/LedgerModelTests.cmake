# The ledger model's own suite (native only), registered as ledger.*.
file(GLOB TALLYWISE_LEDGER_MODEL_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/lib/ledger_model/*_test.cpp)
if(TALLYWISE_LEDGER_MODEL_TESTS)
  add_executable(ledger_model_tests ${TALLYWISE_LEDGER_MODEL_TESTS})
  target_link_libraries(ledger_model_tests PRIVATE tallywise_ledger_model GTest::gtest GTest::gtest_main tallywise_warnings)
  gtest_discover_tests(ledger_model_tests DISCOVERY_MODE PRE_TEST TEST_PREFIX "ledger.")
endif()

# ---- fuzzing: the snapshot reader and writer, with clang's libFuzzer ---------------------------
# Built from the library's own sources by clang (as the server's request fuzzer is), and run for a
# bounded time by the test command.
find_program(CLANGXX_FOR_FUZZ NAMES clang++ clang++-14)
if(CLANGXX_FOR_FUZZ AND NOT TALLYWISE_SANITIZE)
  set(_ledger_fuzz_dir ${CMAKE_BINARY_DIR}/ledger-fuzz)
  set(_ledger_fuzz_bin ${_ledger_fuzz_dir}/snapshot_fuzzer)
  file(GLOB _ledger_fuzz_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/lib/core/*.cpp)
  list(FILTER _ledger_fuzz_sources EXCLUDE REGEX "_test\\.cpp$")
  list(APPEND _ledger_fuzz_sources ${TALLYWISE_LEDGER_MODEL_SOURCES} ${CMAKE_SOURCE_DIR}/lib/ledger_model/fuzz/snapshot_fuzz.cpp)
  # The protocol bridge needs nlohmann and has no part in reading text.
  list(FILTER _ledger_fuzz_sources EXCLUDE REGEX "/protocol_json\\.cpp$")
  set(_ledger_fuzz_cxx ${CLANGXX_FOR_FUZZ})
  if(CCACHE_PROGRAM)
    set(_ledger_fuzz_cxx ${CCACHE_PROGRAM} ${CLANGXX_FOR_FUZZ})
  endif()
  set(_ledger_fuzz_flags -std=c++20 -g1 -O1 -fsanitize=fuzzer-no-link,address,undefined -DFMT_HEADER_ONLY
      -I${CMAKE_SOURCE_DIR} -isystem ${TALLYWISE_FMT_INCLUDE_DIR})
  set(_ledger_fuzz_objects)
  foreach(src IN LISTS _ledger_fuzz_sources)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
    set(obj ${_ledger_fuzz_dir}/obj/${rel}.o)
    get_filename_component(obj_dir ${obj} DIRECTORY)
    file(MAKE_DIRECTORY ${obj_dir})
    add_custom_command(
      OUTPUT ${obj}
      COMMAND ${_ledger_fuzz_cxx} ${_ledger_fuzz_flags} -MD -MF ${obj}.d -c ${src} -o ${obj}
      DEPENDS ${src}
      DEPFILE ${obj}.d
      COMMENT "Compiling ${rel} for the snapshot fuzz target"
      VERBATIM)
    list(APPEND _ledger_fuzz_objects ${obj})
  endforeach()
  add_custom_command(
    OUTPUT ${_ledger_fuzz_bin}
    COMMAND ${CLANGXX_FOR_FUZZ} -fsanitize=fuzzer,address,undefined ${_ledger_fuzz_objects} -o ${_ledger_fuzz_bin}
    DEPENDS ${_ledger_fuzz_objects}
    COMMENT "Linking the snapshot fuzz target"
    VERBATIM)
  add_custom_target(ledger_snapshot_fuzz ALL DEPENDS ${_ledger_fuzz_bin})
  # New inputs go to the build tree; the checked-in seeds are only read.
  file(MAKE_DIRECTORY ${_ledger_fuzz_dir}/corpus)
  add_test(NAME ledger.fuzz.snapshot
           COMMAND ${_ledger_fuzz_bin} -max_total_time=30 -rss_limit_mb=2048 -timeout=10
                   ${_ledger_fuzz_dir}/corpus ${CMAKE_SOURCE_DIR}/lib/ledger_model/fuzz/corpus)
  set_tests_properties(ledger.fuzz.snapshot PROPERTIES TIMEOUT 120)
endif()
