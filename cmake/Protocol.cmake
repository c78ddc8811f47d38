# lib/protocol: every endpoint's declaration (method, path, authentication), its request and
# answer types with their JSON, and the error codes. The front end (both toolchains), the shell and the server compile this one copy, so
# the two sides of a call are never written twice. Built once per toolchain, like lib/core.

# The JSON library comes from Debian's nlohmann-json3-dev. Only its own headers are exposed
# (copied into the build), never the host's /usr/include: the wasm build has a C library of its
# own.
find_path(NLOHMANN_JSON_HOST_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(NLOHMANN_JSON_INCLUDE_DIR ${CMAKE_BINARY_DIR}/third_party/include)
file(COPY ${NLOHMANN_JSON_HOST_DIR}/nlohmann DESTINATION ${NLOHMANN_JSON_INCLUDE_DIR})

file(GLOB TALLYWISE_PROTOCOL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/lib/protocol/*.cpp)
list(FILTER TALLYWISE_PROTOCOL_SOURCES EXCLUDE REGEX "_test\\.cpp$")
add_library(tallywise_protocol STATIC ${TALLYWISE_PROTOCOL_SOURCES})
target_include_directories(tallywise_protocol PUBLIC ${CMAKE_SOURCE_DIR})
target_include_directories(tallywise_protocol SYSTEM PUBLIC ${NLOHMANN_JSON_INCLUDE_DIR})
target_link_libraries(tallywise_protocol PUBLIC tallywise_core PRIVATE tallywise_warnings)
if(EMSCRIPTEN)
  target_compile_options(tallywise_protocol PRIVATE -fwasm-exceptions)
endif()
