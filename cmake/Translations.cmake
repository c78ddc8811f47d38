# The translation tables: each i18n/<lang>.json compiled by tools/i18n_compiler into a C++ source
# in the build tree that defines the table lib/i18n/table.h declares. The native build builds the
# compiler; the wasm build, which cannot run what its own toolchain makes, is handed the native
# one (TALLYWISE_I18N_COMPILER, set by cmake/FrontendExternal.cmake). Either build reruns it when
# a translation file or the compiler changes.
set(TALLYWISE_LANGUAGES en ru uk de es fr pt it pl zh)

function(tallywise_translation_tables out_var)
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
  set(${out_var} ${tables} PARENT_SCOPE)
endfunction()
