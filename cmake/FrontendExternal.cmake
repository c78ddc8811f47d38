# Drives the Emscripten build of the front end from the native build. Its output directory
# (the dist) is what the shell embeds and what the server or the browser tests serve.
include(ExternalProject)

set(TALLYWISE_EMSCRIPTEN_TOOLCHAIN "/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake"
    CACHE FILEPATH "Emscripten's CMake toolchain file")
cmake_path(ABSOLUTE_PATH CMAKE_BINARY_DIR NORMALIZE OUTPUT_VARIABLE _native_dir)
cmake_path(GET _native_dir PARENT_PATH _build_root)
set(TALLYWISE_WASM_BUILD_DIR "${_build_root}/wasm" CACHE PATH "Build directory of the wasm toolchain")

# The inner build runs as one step of the outer one, so it gets the machine's cores as its job
# limit rather than ninja's default of two more, which ran three module links at once on two cores.
cmake_host_system_information(RESULT _jobs QUERY NUMBER_OF_LOGICAL_CORES)

# Debian's Emscripten finds its JS optimiser's modules only through NODE_PATH.
set(_emenv ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)

ExternalProject_Add(frontend_wasm
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${TALLYWISE_WASM_BUILD_DIR}
  CMAKE_COMMAND ${_emenv} ${CMAKE_COMMAND}
  CMAKE_ARGS
    -G Ninja
    -DCMAKE_TOOLCHAIN_FILE=${TALLYWISE_EMSCRIPTEN_TOOLCHAIN}
    -DCMAKE_BUILD_TYPE=Release
    -DTALLYWISE_API_URL=${TALLYWISE_API_URL}
    -DTALLYWISE_API_FALLBACK_URL=${TALLYWISE_API_FALLBACK_URL}
    -DTALLYWISE_I18N_COMPILER=$<TARGET_FILE:i18n_compiler>
  BUILD_COMMAND ${_emenv} ${CMAKE_COMMAND} --build ${TALLYWISE_WASM_BUILD_DIR} --parallel ${_jobs}
  INSTALL_COMMAND ""
  DEPENDS i18n_compiler
  BUILD_ALWAYS ON
  USES_TERMINAL_BUILD ON)

if(NOT TALLYWISE_FRONTEND_DIST)
  set(TALLYWISE_FRONTEND_DIST "${TALLYWISE_WASM_BUILD_DIR}/dist" CACHE PATH
      "Built front end to embed (defaults to the wasm build's dist)" FORCE)
endif()
