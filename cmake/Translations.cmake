# The translation tables: each i18n/<lang>.json compiled by tools/i18n_compiler into a C++ source
# in the build tree that defines the table lib/i18n/table.h declares. The native build builds the
# compiler; the wasm build, which cannot run what its own toolchain makes, is handed the native
# one (TALLYWISE_I18N_COMPILER, set by cmake/FrontendExternal.cmake). Either build reruns it when
# a translation file or the compiler changes.
#
# English's keys also become the constants that code names keys by (tr::auth::tryDemo). English is
# the reference language: the translator falls back to its text for a key another language lacks,
# and lib/i18n/table_completeness_test.cpp fails on such a gap or on a key English lacks. The header
# sits in a directory of its own, which only the features (lib/i18n's layer) and the layers above
# see. The compiler leaves it untouched while the keys stay the same, and ninja re-stats what a
# command wrote, so editing a text rebuilds that language's table alone, not every screen.
set(TALLYWISE_LANGUAGES en ru uk de es fr pt it pl zh)
# The include directory under which the key header is lib/i18n/translation_keys.h.
set(TALLYWISE_TRANSLATION_KEYS_INCLUDE ${CMAKE_BINARY_DIR}/generated-keys)

# Sets `tables_var` to the generated table sources and `keys_var` to the generated key header.
function(tallywise_translation_tables tables_var keys_var)
  if(EMSCRIPTEN)
    set(TALLYWISE_I18N_COMPILER "" CACHE FILEPATH "The native build's tools/i18n_compiler")
    if(NOT EXISTS "${TALLYWISE_I18N_COMPILER}")
      message(FATAL_ERROR "The wasm build needs the native translation compiler: build it in the native build "
                          "(target i18n_compiler) and pass -DTALLYWISE_I18N_COMPILER=<its path>, as the native "
                          "build's frontend_wasm target does.")
    endif()
    set(compiler ${TALLYWISE_I18N_COMPILER})
  else()
    set(compiler i18n_compiler)
  endif()
  set(dir ${CMAKE_BINARY_DIR}/generated/i18n)
  file(MAKE_DIRECTORY ${dir})
  set(tables)
  foreach(code IN LISTS TALLYWISE_LANGUAGES)
    set(json ${CMAKE_SOURCE_DIR}/i18n/${code}.json)
    add_custom_command(
      OUTPUT ${dir}/${code}.cpp
      COMMAND ${compiler} ${json} ${dir}/${code}.cpp
      DEPENDS ${json} ${compiler}
      COMMENT "Compiling the ${code} translations"
      VERBATIM)
    list(APPEND tables ${dir}/${code}.cpp)
  endforeach()
  set(keys ${TALLYWISE_TRANSLATION_KEYS_INCLUDE}/lib/i18n/translation_keys.h)
  set(json ${CMAKE_SOURCE_DIR}/i18n/en.json)
  add_custom_command(
    OUTPUT ${keys}
    COMMAND ${compiler} --keys ${json} ${keys}
    DEPENDS ${json} ${compiler}
    COMMENT "Writing the translation keys"
    VERBATIM)
  set(${tables_var} ${tables} PARENT_SCOPE)
  set(${keys_var} ${keys} PARENT_SCOPE)
endfunction()
