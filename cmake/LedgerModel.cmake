# lib/ledger_model: the ledger snapshot's records, rules, identifiers, and its reader and writer.
# Core code shared by the front end (both toolchains), the server and the command-line tool, so
# built once per toolchain like lib/core and lib/protocol.

# Numbers are written with {fmt}'s shortest round-trip digits (Debian's libfmt-dev, used header
# only). As with nlohmann's, only its own headers are exposed, copied into the build: the wasm
# build must never see the host's /usr/include.
find_path(FMT_HOST_DIR fmt/format.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(TALLYWISE_FMT_INCLUDE_DIR ${CMAKE_BINARY_DIR}/third_party/fmt/include)
file(COPY ${FMT_HOST_DIR}/fmt DESTINATION ${TALLYWISE_FMT_INCLUDE_DIR})

file(GLOB TALLYWISE_LEDGER_MODEL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/lib/ledger_model/*.cpp)
list(FILTER TALLYWISE_LEDGER_MODEL_SOURCES EXCLUDE REGEX "_(test|fuzz|bench)\\.cpp$")
add_library(tallywise_ledger_model STATIC ${TALLYWISE_LEDGER_MODEL_SOURCES})
target_include_directories(tallywise_ledger_model PUBLIC ${CMAKE_SOURCE_DIR})
target_include_directories(tallywise_ledger_model SYSTEM PRIVATE ${TALLYWISE_FMT_INCLUDE_DIR})
target_compile_definitions(tallywise_ledger_model PRIVATE FMT_HEADER_ONLY)
target_link_libraries(tallywise_ledger_model PUBLIC tallywise_protocol tallywise_core PRIVATE tallywise_warnings)
if(EMSCRIPTEN)
  target_compile_options(tallywise_ledger_model PRIVATE -fwasm-exceptions)
endif()
