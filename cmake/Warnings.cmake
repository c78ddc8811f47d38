# Warnings every target of ours compiles with.
add_library(tallywise_warnings INTERFACE)
target_compile_options(tallywise_warnings INTERFACE -Wall -Wextra -Wpedantic -Wno-unused-parameter)
# Emscripten's clang 14 has coroutines only under std::experimental (see lib/core/coro.h).
if(EMSCRIPTEN)
  target_compile_options(tallywise_warnings INTERFACE -Wno-deprecated-experimental-coroutine)
endif()
