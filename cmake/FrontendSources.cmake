# The front end's sources: everything under lib/, routes/, components/ and i18n/ compiles for
# both hosts. Files named *.web.cpp exist only in the WebAssembly build, *.native.cpp only in the
# native one; *_test.cpp and *_testing.cpp are test code.
file(GLOB_RECURSE TALLYWISE_FRONTEND_ALL_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/lib/*.cpp
  ${CMAKE_SOURCE_DIR}/routes/*.cpp
  ${CMAKE_SOURCE_DIR}/components/*.cpp
  ${CMAKE_SOURCE_DIR}/i18n/*.cpp
  ${CMAKE_SOURCE_DIR}/app/*.cpp)

# The page's entry point is the wasm executable's own source.
list(FILTER TALLYWISE_FRONTEND_ALL_SOURCES EXCLUDE REGEX "/app/web_main\\.web\\.cpp$")
set(TALLYWISE_FRONTEND_SOURCES)
set(TALLYWISE_FRONTEND_TEST_SOURCES)
set(TALLYWISE_FRONTEND_TEST_SUPPORT_SOURCES)
foreach(src IN LISTS TALLYWISE_FRONTEND_ALL_SOURCES)
  if(src MATCHES "/lib/core/[^/]+\\.cpp$" AND NOT src MATCHES "_test\\.cpp$")
    # in tallywise_core
  elseif(src MATCHES "_test\\.cpp$")
    list(APPEND TALLYWISE_FRONTEND_TEST_SOURCES ${src})
  elseif(src MATCHES "_testing\\.cpp$")
    list(APPEND TALLYWISE_FRONTEND_TEST_SUPPORT_SOURCES ${src})
  elseif(src MATCHES "\\.web\\.cpp$")
    if(EMSCRIPTEN)
      list(APPEND TALLYWISE_FRONTEND_SOURCES ${src})
    endif()
  elseif(src MATCHES "\\.native\\.cpp$")
    if(NOT EMSCRIPTEN)
      list(APPEND TALLYWISE_FRONTEND_SOURCES ${src})
    endif()
  else()
    list(APPEND TALLYWISE_FRONTEND_SOURCES ${src})
  endif()
endforeach()

# The JSON library comes from Debian's nlohmann-json3-dev. Only its own headers are exposed to
# the front end (copied into the build), never the host's /usr/include: the wasm build has a
# C library of its own.
find_path(NLOHMANN_JSON_HOST_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(NLOHMANN_JSON_INCLUDE_DIR ${CMAKE_BINARY_DIR}/third_party/include)
file(COPY ${NLOHMANN_JSON_HOST_DIR}/nlohmann DESTINATION ${NLOHMANN_JSON_INCLUDE_DIR})

function(tallywise_frontend_library name)
  add_library(${name} STATIC ${TALLYWISE_FRONTEND_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  # Headers of the system's JSON library are shared by the native and the wasm builds.
  target_include_directories(${name} SYSTEM PUBLIC ${NLOHMANN_JSON_INCLUDE_DIR})
  target_link_libraries(${name} PUBLIC tallywise_core PRIVATE tallywise_warnings)
  configure_file(${CMAKE_SOURCE_DIR}/lib/config/build_config.h.in
                 ${CMAKE_BINARY_DIR}/generated/lib/config/build_config.h @ONLY)
endfunction()
