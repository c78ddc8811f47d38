# The front end as a WebAssembly module, and the dist directory that the shell embeds.
tallywise_frontend_library(tallywise_frontend)
# Screens and their components run once per render of what the user sees; -O3 inlined the view
# layer's element builders into every one of them. They are optimised for size; the view layer,
# the providers and the ledger model keep -O3.
foreach(_area components routes app)
  target_compile_options(tallywise_frontend_${_area} PRIVATE -Oz)
endforeach()

set(_web ${CMAKE_SOURCE_DIR}/web)
# Exceptions are on in both builds (a screen that throws must reach its error boundary). They
# are WebAssembly's own exceptions: Emscripten's JavaScript-based ones route every call that
# may throw through JavaScript and made the view layer twice as slow. The generated loader must
# not evaluate code: the page's policy forbids it.
function(tallywise_page_module target output_dir)
  add_executable(${target} ${ARGN} ${CMAKE_SOURCE_DIR}/app/web_main.web.cpp)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME tallywise SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${output_dir})
  target_compile_options(${target} PRIVATE -fwasm-exceptions)
  target_link_libraries(${target} PRIVATE tallywise_frontend tallywise_warnings)
  target_link_options(${target} PRIVATE
    -fwasm-exceptions
    -sMODULARIZE=1
    -sEXPORT_NAME=createTallywiseModule
    -sENVIRONMENT=web
    -sALLOW_MEMORY_GROWTH=1
    -sDYNAMIC_EXECUTION=0
    -sFILESYSTEM=0
    -sEXPORTED_RUNTIME_METHODS=[]
    -sEXPORTED_FUNCTIONS=[_malloc,_free]
    --js-library=${_web}/library_tallywise.js)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${_web}/library_tallywise.js)
endfunction()
tallywise_page_module(tallywise_module ${CMAKE_BINARY_DIR})
# The same module keeping its functions' names, for scripts/size-profile.sh; not shipped.
tallywise_page_module(tallywise_module_profile ${CMAKE_BINARY_DIR}/size-profile EXCLUDE_FROM_ALL)
target_link_options(tallywise_module_profile PRIVATE --profiling-funcs)

# The page's libraries from npm (web/package.json: MD5, which Web Crypto lacks), installed from
# the lock file into the build tree, never into the sources.
find_program(NPM_PROGRAM npm REQUIRED)
set(_web_modules ${CMAKE_BINARY_DIR}/web_modules)
file(MAKE_DIRECTORY ${_web_modules})
add_custom_command(
  OUTPUT ${_web_modules}/installed.stamp
  COMMAND ${CMAKE_COMMAND} -E copy ${_web}/package.json ${_web}/package-lock.json ${_web_modules}/
  COMMAND ${NPM_PROGRAM} ci --no-audit --no-fund --silent
  COMMAND ${CMAKE_COMMAND} -E touch ${_web_modules}/installed.stamp
  WORKING_DIRECTORY ${_web_modules}
  DEPENDS ${_web}/package.json ${_web}/package-lock.json
  COMMENT "Installing the page's libraries from npm")

set(TALLYWISE_DIST_DIR ${CMAKE_BINARY_DIR}/dist)
# What users download of the module, with brotli: today's size (433,063 bytes) and about a tenth
# to spare. A build above it fails; raise it only knowing what grew (scripts/size-profile.sh).
set(_module_brotli_budget 476000)
file(GLOB_RECURSE _feature_sheets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/lib/*.css
     ${CMAKE_SOURCE_DIR}/components/*.css ${CMAKE_SOURCE_DIR}/routes/*.css)
set(_dist_inputs
  ${_web}/index.html ${_web}/runtime.js ${_web}/native.js ${_web}/entry.js
  ${CMAKE_SOURCE_DIR}/assets/styles/app.css ${_feature_sheets}
  ${CMAKE_SOURCE_DIR}/lib/theme/palette.def ${CMAKE_SOURCE_DIR}/cmake/StyleSheet.cmake
  ${CMAKE_SOURCE_DIR}/assets/favicon.ico
  ${CMAKE_SOURCE_DIR}/assets/images/icon.png
  ${CMAKE_SOURCE_DIR}/cmake/PackageDist.cmake
  ${_web_modules}/installed.stamp)
add_custom_command(
  OUTPUT ${TALLYWISE_DIST_DIR}/index.html
  COMMAND ${CMAKE_COMMAND}
    -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
    -DMODULE_JS=$<TARGET_FILE:tallywise_module>
    -DMODULE_WASM=$<TARGET_FILE_DIR:tallywise_module>/tallywise.wasm
    -DWEB_MODULES=${_web_modules}/node_modules
    -DDIST=${TALLYWISE_DIST_DIR}
    -DAPP_VERSION=${TALLYWISE_APP_VERSION}
    -DPRECOMPRESS=$<NOT:$<BOOL:${TALLYWISE_WASM_DEV}>>
    -DBROTLI_BUDGET=${_module_brotli_budget}
    -DICON_FONT=/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf
    -P ${CMAKE_SOURCE_DIR}/cmake/PackageDist.cmake
  DEPENDS tallywise_module ${_dist_inputs}
  COMMENT "Packing the front end into ${TALLYWISE_DIST_DIR}")
add_custom_target(frontend_dist ALL DEPENDS ${TALLYWISE_DIST_DIR}/index.html)

# The browser half of the view benchmark (not shipped): the same list as the native benchmark,
# rendered into a real document. `page` is the HTML file, `driver` the script that drives it, and
# what follows them goes to the module's link.
function(tallywise_view_bench_page name dir page driver)
  add_executable(${name}_web EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/view/browser_bench.web.cpp
    ${CMAKE_SOURCE_DIR}/bench/view/bench_list.cpp ${CMAKE_SOURCE_DIR}/bench/view/bench_table.cpp)
  set_target_properties(${name}_web PROPERTIES OUTPUT_NAME bench SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${dir})
  target_compile_options(${name}_web PRIVATE -fwasm-exceptions)
  target_link_libraries(${name}_web PRIVATE tallywise_frontend tallywise_warnings)
  target_link_options(${name}_web PRIVATE -fwasm-exceptions -sMODULARIZE=1 -sEXPORT_NAME=createBenchModule
    -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sDYNAMIC_EXECUTION=0 -sFILESYSTEM=0 -sEXPORTED_FUNCTIONS=[_malloc,_free]
    ${ARGN} --js-library=${_web}/library_tallywise.js)
  set(files ${_web}/runtime.js ${CMAKE_SOURCE_DIR}/bench/view/browser/${page}
    ${CMAKE_SOURCE_DIR}/bench/view/browser/reference.js ${CMAKE_SOURCE_DIR}/bench/view/browser/table.js
    ${CMAKE_SOURCE_DIR}/bench/view/browser/${driver})
  add_custom_command(
    OUTPUT ${dir}/${driver}
    COMMAND ${CMAKE_COMMAND} -E copy ${files} ${dir}/
    DEPENDS ${files})
  add_custom_target(${name}_page DEPENDS ${dir}/${driver} ${name}_web)
endfunction()

tallywise_view_bench_page(view_list_bench ${CMAKE_BINARY_DIR}/bench-dist bench.html driver.js)
# The same page for bench/view/browser/profile.mjs: the module keeps its functions' names, so that
# the browser's profiler shows where the time goes.
tallywise_view_bench_page(view_list_bench_profile ${CMAKE_BINARY_DIR}/bench-profile-dist profile.html profile_driver.js
  --profiling-funcs)

# The generated ledgers of the benchmarks below, compiled into their modules.
set(_generator_sources ${CMAKE_SOURCE_DIR}/bench/ledger_generator/ledger_generator.cpp
  ${CMAKE_SOURCE_DIR}/bench/ledger_generator/json_text.cpp ${CMAKE_SOURCE_DIR}/bench/ledger_generator/random.cpp
  ${CMAKE_SOURCE_DIR}/bench/ledger_generator/vocabulary.cpp)

# The browser half of the encrypted-item benchmark (not shipped): the ledger copy of a generated
# ledger on the page's own cipher, with the glue and the MD5 the page ships.
set(_item_bench_dir ${CMAKE_BINARY_DIR}/item-bench-dist)
add_executable(encrypted_item_bench_web EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/storage/browser_bench.web.cpp
  ${CMAKE_SOURCE_DIR}/bench/storage/ledger_item.cpp ${_generator_sources})
set_target_properties(encrypted_item_bench_web PROPERTIES OUTPUT_NAME bench SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${_item_bench_dir})
target_include_directories(encrypted_item_bench_web PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(encrypted_item_bench_web PRIVATE -fwasm-exceptions)
target_link_libraries(encrypted_item_bench_web PRIVATE tallywise_frontend tallywise_warnings)
target_link_options(encrypted_item_bench_web PRIVATE -fwasm-exceptions -sMODULARIZE=1 -sEXPORT_NAME=createItemBenchModule
  -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sDYNAMIC_EXECUTION=0 -sFILESYSTEM=0 -sEXPORTED_FUNCTIONS=[_malloc,_free]
  --js-library=${_web}/library_tallywise.js)
set_property(TARGET encrypted_item_bench_web APPEND PROPERTY LINK_DEPENDS ${_web}/library_tallywise.js)
add_custom_command(
  OUTPUT ${_item_bench_dir}/bench.html
  COMMAND ${CMAKE_COMMAND} -E copy ${_web}/runtime.js ${_web_modules}/node_modules/spark-md5/spark-md5.min.js
          ${CMAKE_SOURCE_DIR}/bench/storage/browser/bench.html ${_item_bench_dir}/
  DEPENDS ${_web}/runtime.js ${_web_modules}/installed.stamp ${CMAKE_SOURCE_DIR}/bench/storage/browser/bench.html)
add_custom_target(encrypted_item_bench_page DEPENDS ${_item_bench_dir}/bench.html encrypted_item_bench_web)

# The browser half of the ledger snapshot benchmark (not shipped): parse and write of a large
# generated ledger, timed by the page (bench/ledger).
set(_ledger_bench_dir ${CMAKE_BINARY_DIR}/ledger-bench-dist)
add_executable(ledger_snapshot_bench_web EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/ledger/browser_bench.web.cpp)
set_target_properties(ledger_snapshot_bench_web PROPERTIES OUTPUT_NAME ledger_bench SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY ${_ledger_bench_dir})
target_compile_options(ledger_snapshot_bench_web PRIVATE -fwasm-exceptions)
target_link_libraries(ledger_snapshot_bench_web PRIVATE tallywise_ledger_model tallywise_warnings)
target_link_options(ledger_snapshot_bench_web PRIVATE -fwasm-exceptions -sMODULARIZE=1 -sEXPORT_NAME=createLedgerBenchModule
  -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sDYNAMIC_EXECUTION=0 -sFILESYSTEM=0 -sEXPORTED_FUNCTIONS=[_malloc,_free])
set(_ledger_bench_page ${CMAKE_SOURCE_DIR}/bench/ledger/browser/bench.html ${CMAKE_SOURCE_DIR}/bench/ledger/browser/driver.js)
add_custom_command(
  OUTPUT ${_ledger_bench_dir}/driver.js
  COMMAND ${CMAKE_COMMAND} -E copy ${_ledger_bench_page} ${_ledger_bench_dir}/
  DEPENDS ${_ledger_bench_page})
add_custom_target(ledger_snapshot_bench_page DEPENDS ${_ledger_bench_dir}/driver.js ledger_snapshot_bench_web)

# The browser half of the ledger save benchmark (not shipped): one save of a generated ledger
# through the sync code on the page's own platform. The directory is the web root of the real
# server in bench/ledger_sync/browser/run.mjs, so that the API is same-origin; the server's policy
# allows no inline script, hence the driver as a file of its own.
set(_save_bench_dir ${CMAKE_BINARY_DIR}/ledger-save-bench-dist)
add_executable(ledger_save_bench_web EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/ledger_sync/browser_bench.web.cpp
  ${_generator_sources})
set_target_properties(ledger_save_bench_web PROPERTIES OUTPUT_NAME ledger_save_bench SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY ${_save_bench_dir})
target_include_directories(ledger_save_bench_web PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(ledger_save_bench_web PRIVATE -fwasm-exceptions)
target_link_libraries(ledger_save_bench_web PRIVATE tallywise_frontend tallywise_warnings)
# The module keeps its functions' names (and only those), so that a trace of the page says where
# a long task spent its time.
target_link_options(ledger_save_bench_web PRIVATE -fwasm-exceptions -sMODULARIZE=1 -sEXPORT_NAME=createSaveBenchModule
  -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sDYNAMIC_EXECUTION=0 -sFILESYSTEM=0 -sEXPORTED_FUNCTIONS=[_malloc,_free]
  --profiling-funcs --js-library=${_web}/library_tallywise.js)
set_property(TARGET ledger_save_bench_web APPEND PROPERTY LINK_DEPENDS ${_web}/library_tallywise.js)
set(_save_bench_page ${_web}/runtime.js ${_web}/native.js ${CMAKE_SOURCE_DIR}/bench/ledger_sync/browser/index.html
  ${CMAKE_SOURCE_DIR}/bench/ledger_sync/browser/driver.js)
add_custom_command(
  OUTPUT ${_save_bench_dir}/driver.js
  COMMAND ${CMAKE_COMMAND} -E copy ${_save_bench_page} ${_web_modules}/node_modules/spark-md5/spark-md5.min.js
          ${_save_bench_dir}/
  DEPENDS ${_save_bench_page} ${_web_modules}/installed.stamp)
add_custom_target(ledger_save_bench_page DEPENDS ${_save_bench_dir}/driver.js ledger_save_bench_web)

# Every benchmark page, for scripts/bench.sh and bench/view/browser/profile.mjs; none is shipped or
# tested, so the default build leaves them out.
add_custom_target(bench_pages DEPENDS view_list_bench_page view_list_bench_profile_page encrypted_item_bench_page
                                      ledger_snapshot_bench_page ledger_save_bench_page)

# A smoke test of the module's behaviour under Node (exceptions, coroutines), with the
# test platform compiled for wasm as well.
add_executable(wasm_smoke ${CMAKE_SOURCE_DIR}/tests/wasm_smoke/smoke.cpp
  ${CMAKE_SOURCE_DIR}/lib/platform/fake_host.native.cpp
  ${CMAKE_SOURCE_DIR}/lib/view/screen_driver.native.cpp
  ${CMAKE_SOURCE_DIR}/lib/view/headless_dom.native.cpp
  ${CMAKE_SOURCE_DIR}/tests/wasm_smoke/no_cipher.cpp)
target_compile_options(wasm_smoke PRIVATE -fwasm-exceptions)
target_link_libraries(wasm_smoke PRIVATE tallywise_frontend tallywise_warnings)
# Checks behaviour, not speed: linked without Binaryen's whole-module pass (-O1), which would
# add about 25 s to every link.
target_link_options(wasm_smoke PRIVATE -O1 -fwasm-exceptions -sENVIRONMENT=node -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1)

# The encrypted items on the page's own cipher, in headless Chromium (tests/web_cipher): a module
# of its own and the glue it needs, laid out as one directory.
set(_check_dir ${CMAKE_BINARY_DIR}/web-cipher-check)
add_executable(web_cipher_check ${CMAKE_SOURCE_DIR}/tests/web_cipher/check.web.cpp)
set_target_properties(web_cipher_check PROPERTIES OUTPUT_NAME check SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${_check_dir})
target_compile_options(web_cipher_check PRIVATE -fwasm-exceptions)
target_link_libraries(web_cipher_check PRIVATE tallywise_frontend tallywise_warnings)
# Like the smoke test, it checks behaviour and links without the whole-module pass.
target_link_options(web_cipher_check PRIVATE -O1 -fwasm-exceptions -sMODULARIZE=1 -sEXPORT_NAME=createCipherCheckModule
  -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sDYNAMIC_EXECUTION=0 -sFILESYSTEM=0 -sEXPORTED_FUNCTIONS=[_malloc,_free]
  --js-library=${_web}/library_tallywise.js)
set_property(TARGET web_cipher_check APPEND PROPERTY LINK_DEPENDS ${_web}/library_tallywise.js)
add_custom_command(
  OUTPUT ${_check_dir}/check.html
  COMMAND ${CMAKE_COMMAND} -E copy ${_web}/runtime.js ${_web_modules}/node_modules/spark-md5/spark-md5.min.js
          ${CMAKE_SOURCE_DIR}/tests/web_cipher/check.html ${_check_dir}/
  DEPENDS ${_web}/runtime.js ${_web_modules}/installed.stamp ${CMAKE_SOURCE_DIR}/tests/web_cipher/check.html)
add_custom_target(web_cipher_check_page ALL DEPENDS ${_check_dir}/check.html web_cipher_check)
