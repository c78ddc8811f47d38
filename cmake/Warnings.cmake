# Warnings every target of ours compiles with.
add_library(tallywise_warnings INTERFACE)
target_compile_options(tallywise_warnings INTERFACE -Wall -Wextra -Wpedantic -Wno-unused-parameter)
