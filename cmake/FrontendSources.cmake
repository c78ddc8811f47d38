# The front end's sources: everything under lib/, routes/ and components/ compiles for both
# hosts, and so do the translation tables compiled from i18n/ (cmake/Translations.cmake). Files
# named *.web.cpp exist only in the WebAssembly build, *.native.cpp only in the native one;
# *_test.cpp and *_testing.cpp are test code.
include(${CMAKE_SOURCE_DIR}/cmake/Translations.cmake)

file(GLOB_RECURSE TALLYWISE_FRONTEND_ALL_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/lib/*.cpp
  ${CMAKE_SOURCE_DIR}/routes/*.cpp
  ${CMAKE_SOURCE_DIR}/components/*.cpp
  ${CMAKE_SOURCE_DIR}/app/*.cpp)

# The page's entry point is the wasm executable's own source.
list(FILTER TALLYWISE_FRONTEND_ALL_SOURCES EXCLUDE REGEX "/app/web_main\\.web\\.cpp$")
set(TALLYWISE_FRONTEND_SOURCES)
set(TALLYWISE_FRONTEND_TEST_SOURCES)
set(TALLYWISE_FRONTEND_TEST_SUPPORT_SOURCES)
foreach(src IN LISTS TALLYWISE_FRONTEND_ALL_SOURCES)
  if(src MATCHES "/lib/(core|protocol)/[^/]+\\.cpp$" AND NOT src MATCHES "_test\\.cpp$")
    # in tallywise_core and tallywise_protocol
  elseif(src MATCHES "/lib/ledger_model/")
    # tallywise_ledger_model, with its own test suite, fuzz target and benchmark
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

# The front end's layers, lowest first. Each area is one library that may use only the areas it
# names (and what those use), and it may name only areas listed before it, so the layers have no
# cycles. The build enforces it: an area's sources see the repository through a directory of
# links to the areas below them only, so including a header of a higher layer, or of a feature
# that the including one does not use, fails to compile. Tests and test support see everything.
# Each feature is an area of its own: two features that need each other are one of them needing
# a piece that belongs lower (a record, an interface) or a callback that the composition root wires.
set(TALLYWISE_AREAS
    platform view navigation api
    i18n settings theme dialogs reminders onboarding auth ledger preferences
    components routes app)
# lib/core, lib/protocol and lib/ledger_model are libraries of their own, shared with the shell,
# the server and the command-line tool.
set(TALLYWISE_AREA_core_DIRS lib/core lib/protocol lib/ledger_model)
set(TALLYWISE_AREA_platform_DIRS lib/platform lib/logging lib/storage lib/config)
set(TALLYWISE_AREA_platform_USES core)
set(TALLYWISE_AREA_view_DIRS lib/view)
set(TALLYWISE_AREA_view_USES platform)
set(TALLYWISE_AREA_navigation_DIRS lib/navigation)
set(TALLYWISE_AREA_navigation_USES view)
set(TALLYWISE_AREA_api_DIRS lib/api)
set(TALLYWISE_AREA_api_USES view)
# The features.
set(TALLYWISE_AREA_i18n_DIRS lib/i18n)
set(TALLYWISE_AREA_i18n_USES view)
set(TALLYWISE_AREA_settings_DIRS lib/settings)
set(TALLYWISE_AREA_settings_USES i18n)
set(TALLYWISE_AREA_theme_DIRS lib/theme)
set(TALLYWISE_AREA_theme_USES settings)
set(TALLYWISE_AREA_dialogs_DIRS lib/dialogs)
set(TALLYWISE_AREA_dialogs_USES view)
set(TALLYWISE_AREA_reminders_DIRS lib/reminders)
set(TALLYWISE_AREA_reminders_USES platform)
set(TALLYWISE_AREA_onboarding_DIRS lib/onboarding)
set(TALLYWISE_AREA_onboarding_USES navigation)
set(TALLYWISE_AREA_auth_DIRS lib/auth)
set(TALLYWISE_AREA_auth_USES api i18n settings onboarding)
set(TALLYWISE_AREA_ledger_DIRS lib/ledger)
set(TALLYWISE_AREA_ledger_USES api auth settings)
set(TALLYWISE_AREA_preferences_DIRS lib/preferences)
set(TALLYWISE_AREA_preferences_USES api auth onboarding reminders settings)
# What the user sees, and the composition root.
set(TALLYWISE_AREA_components_DIRS components)
set(TALLYWISE_AREA_components_USES navigation auth dialogs theme)
set(TALLYWISE_AREA_routes_DIRS routes)
set(TALLYWISE_AREA_routes_USES components ledger onboarding)
set(TALLYWISE_AREA_app_DIRS app)
set(TALLYWISE_AREA_app_USES routes ledger preferences)

# An area names only areas below it, which keeps the layers free of cycles.
set(_below core)
foreach(_area IN LISTS TALLYWISE_AREAS)
  foreach(_dep IN LISTS TALLYWISE_AREA_${_area}_USES)
    if(NOT _dep IN_LIST _below)
      message(FATAL_ERROR "The front-end area ${_area} uses ${_dep}, which is not below it "
                          "(cmake/FrontendSources.cmake lists the areas lowest first)")
    endif()
  endforeach()
  list(APPEND _below ${_area})
endforeach()

# The areas `area` may include from: itself and everything below it.
function(tallywise_area_closure area out_var)
  set(seen ${area})
  set(queue ${area})
  while(queue)
    list(POP_FRONT queue current)
    foreach(dep IN LISTS TALLYWISE_AREA_${current}_USES)
      if(NOT dep IN_LIST seen)
        list(APPEND seen ${dep})
        list(APPEND queue ${dep})
      endif()
    endforeach()
  endwhile()
  set(${out_var} ${seen} PARENT_SCOPE)
endfunction()

function(tallywise_area_of source out_var)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${source})
  foreach(area IN LISTS TALLYWISE_AREAS)
    foreach(dir IN LISTS TALLYWISE_AREA_${area}_DIRS)
      if(rel MATCHES "^${dir}/")
        set(${out_var} ${area} PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endforeach()
  message(FATAL_ERROR "${rel} belongs to no area of the front end (cmake/FrontendSources.cmake)")
endfunction()

function(tallywise_frontend_library name)
  configure_file(${CMAKE_SOURCE_DIR}/lib/config/build_config.h.in
                 ${CMAKE_BINARY_DIR}/generated/lib/config/build_config.h @ONLY)
  foreach(area IN LISTS TALLYWISE_AREAS)
    set(_sources_${area})
  endforeach()
  set(_testing_sources)
  foreach(src IN LISTS TALLYWISE_FRONTEND_SOURCES)
    # The test host and the screen driver sit above the view layer whose document they drive.
    if(src MATCHES "/(fake_[a-z_]+|screen_driver)\\.native\\.cpp$")
      list(APPEND _testing_sources ${src})
      continue()
    endif()
    tallywise_area_of(${src} area)
    list(APPEND _sources_${area} ${src})
  endforeach()

  set(all_areas)
  foreach(area IN LISTS TALLYWISE_AREAS)
    set(target ${name}_${area})
    set(view_dir ${CMAKE_BINARY_DIR}/layers/${area})
    tallywise_area_closure(${area} visible)
    list(APPEND visible core)
    foreach(v IN LISTS TALLYWISE_AREAS ITEMS core)
      foreach(dir IN LISTS TALLYWISE_AREA_${v}_DIRS)
        if(v IN_LIST visible)
          get_filename_component(parent ${view_dir}/${dir} DIRECTORY)
          file(MAKE_DIRECTORY ${parent})
          if(NOT EXISTS ${view_dir}/${dir})
            file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${dir} ${view_dir}/${dir} SYMBOLIC)
          endif()
        elseif(IS_SYMLINK ${view_dir}/${dir})
          # Left by a configure from before the area stopped using it.
          file(REMOVE ${view_dir}/${dir})
        endif()
      endforeach()
    endforeach()
    add_library(${target} STATIC ${_sources_${area}})
    target_include_directories(${target} PRIVATE ${view_dir} ${CMAKE_BINARY_DIR}/generated)
    # Headers of the system's JSON library are shared by the native and the wasm builds.
    target_include_directories(${target} SYSTEM PRIVATE ${NLOHMANN_JSON_INCLUDE_DIR})
    # Only the link: the core library's include directory is the whole repository.
    target_link_libraries(${target} PRIVATE $<LINK_ONLY:tallywise_ledger_model> $<LINK_ONLY:tallywise_protocol>
                          $<LINK_ONLY:tallywise_core> tallywise_warnings)
    if(EMSCRIPTEN)
      target_compile_options(${target} PRIVATE -fwasm-exceptions)
    endif()
    foreach(dep IN LISTS TALLYWISE_AREA_${area}_USES)
      if(NOT dep STREQUAL "core")
        target_link_libraries(${target} PUBLIC ${name}_${dep})
      endif()
    endforeach()
    list(APPEND all_areas ${target})
  endforeach()
  tallywise_translation_tables(tables keys)
  target_sources(${name}_i18n PRIVATE ${tables} ${keys})
  # Public, so that the areas above the translations see the key constants too, and no area below.
  target_include_directories(${name}_i18n PUBLIC ${TALLYWISE_TRANSLATION_KEYS_INCLUDE})

  add_library(${name} INTERFACE)
  target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_include_directories(${name} SYSTEM INTERFACE ${NLOHMANN_JSON_INCLUDE_DIR})
  target_link_libraries(${name} INTERFACE ${all_areas} tallywise_ledger_model tallywise_protocol tallywise_core)
  if(_testing_sources)
    add_library(${name}_testing STATIC ${_testing_sources})
    target_link_libraries(${name}_testing PUBLIC ${name}_view PRIVATE tallywise_warnings)
    # The test host's cipher is OpenSSL's; the page's is Web Crypto, so the module never links it.
    if(NOT EMSCRIPTEN)
      find_package(OpenSSL REQUIRED COMPONENTS Crypto)
      target_link_libraries(${name}_testing PRIVATE OpenSSL::Crypto)
    endif()
    target_include_directories(${name}_testing PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${name}_testing)
  endif()
endfunction()
