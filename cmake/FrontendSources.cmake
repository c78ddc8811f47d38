# The front end's sources: everything under lib/, routes/, components/ and i18n/ compiles for
# both hosts. Files named *.web.cpp exist only in the WebAssembly build, *.native.cpp only in the
# native one; *_test.cpp and *_testing.cpp are test code.
file(GLOB_RECURSE TALLYWISE_FRONTEND_ALL_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/lib/*.cpp
  ${CMAKE_SOURCE_DIR}/routes/*.cpp
  ${CMAKE_SOURCE_DIR}/components/*.cpp
  ${CMAKE_SOURCE_DIR}/i18n/*.cpp)

set(TALLYWISE_FRONTEND_SOURCES)
set(TALLYWISE_FRONTEND_TEST_SOURCES)
set(TALLYWISE_FRONTEND_TEST_SUPPORT_SOURCES)
foreach(src IN LISTS TALLYWISE_FRONTEND_ALL_SOURCES)
  if(src MATCHES "/lib/(core|protocol)/[^/]+\\.cpp$" AND NOT src MATCHES "_test\\.cpp$")
    # in tallywise_core and tallywise_protocol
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

function(tallywise_frontend_library name)
  add_library(${name} STATIC ${TALLYWISE_FRONTEND_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  # Headers of the system's JSON library are shared by the native and the wasm builds.
  target_include_directories(${name} SYSTEM PUBLIC ${NLOHMANN_JSON_INCLUDE_DIR})
  target_link_libraries(${name} PUBLIC tallywise_protocol tallywise_core PRIVATE tallywise_warnings)
  configure_file(${CMAKE_SOURCE_DIR}/lib/config/build_config.h.in
                 ${CMAKE_BINARY_DIR}/generated/lib/config/build_config.h @ONLY)
endfunction()
