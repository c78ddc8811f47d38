# cmake -DCOMPILER=<c++> -DSOURCE=<key_use.cpp> -DSOURCE_ROOT=<repository> -DKEYS_INCLUDE=<dir>
#       -P check_keys_compile.cmake   (KEYS_INCLUDE: where the build writes lib/i18n/translation_keys.h)
#
# Compiles SOURCE once as it is, which must work (else the check would pass on any error, a
# missing header say), and once per way of naming a key wrongly, each of which must fail with an
# error that names what was wrong.
set(flags -std=c++20 -fsyntax-only -I${SOURCE_ROOT} -I${KEYS_INCLUDE})

execute_process(COMMAND ${COMPILER} ${flags} ${SOURCE} RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "A correct key does not compile (is the key header built?):\n${errors}")
endif()

# Each case: the macro, then a pattern its error must match.
set(cases
  "MISTYPED_KEY" "bakc"
  "TEXT_AS_KEY" "i18n::Key")
while(cases)
  list(POP_FRONT cases macro pattern)
  execute_process(COMMAND ${COMPILER} ${flags} -D${macro} ${SOURCE} RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(status EQUAL 0)
    message(FATAL_ERROR "${macro}: compiled, but must not")
  endif()
  if(NOT errors MATCHES "${pattern}")
    message(FATAL_ERROR "${macro}: failed, but not for the key (no '${pattern}' in the errors):\n${errors}")
  endif()
  message(STATUS "${macro}: refused as it should be")
endwhile()
