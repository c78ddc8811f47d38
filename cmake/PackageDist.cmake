# Lays out the built front end: content-hashed scripts, module and stylesheet under /static,
# images and the icon font under /assets, and the entry page naming them. Run with -P.
file(REMOVE_RECURSE ${DIST})
file(MAKE_DIRECTORY ${DIST}/static/js ${DIST}/static/wasm ${DIST}/static/css ${DIST}/assets/images ${DIST}/assets/fonts)

function(hashed_copy source dir stem ext out_var)
  file(MD5 ${source} hash)
  set(name "${stem}-${hash}${ext}")
  configure_file(${source} ${DIST}/${dir}/${name} COPYONLY)
  set(${out_var} "/${dir}/${name}" PARENT_SCOPE)
endfunction()

# The runtime chunk is the page glue: the patch applier and page signals, the MD5 that the key
# derivation of encrypted items needs (spark-md5; Web Crypto has none), then the native services
# (the shell's message channel, or browser stand-ins outside the shell).
file(READ ${SOURCE_DIR}/web/runtime.js runtime_js)
file(READ ${WEB_MODULES}/spark-md5/spark-md5.min.js md5_js)
file(READ ${SOURCE_DIR}/web/native.js native_js)
file(WRITE ${DIST}/runtime.js "${runtime_js}\n/* spark-md5 (WTFPL OR MIT), as locked in web/package-lock.json */\n${md5_js};\n${native_js}")
hashed_copy(${DIST}/runtime.js static/js runtime .js RUNTIME_SCRIPT)
file(REMOVE ${DIST}/runtime.js)
hashed_copy(${MODULE_JS} static/js common .js COMMON_SCRIPT)
hashed_copy(${SOURCE_DIR}/web/entry.js static/js entry .js ENTRY_SCRIPT)
hashed_copy(${MODULE_WASM} static/wasm tallywise .wasm WASM_MODULE)
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DOUT=${DIST}/app.css
                        -P ${SOURCE_DIR}/cmake/StyleSheet.cmake COMMAND_ERROR_IS_FATAL ANY)
hashed_copy(${DIST}/app.css static/css app .css STYLESHEET)
file(REMOVE ${DIST}/app.css)

configure_file(${SOURCE_DIR}/web/index.html ${DIST}/index.html @ONLY)
configure_file(${SOURCE_DIR}/assets/favicon.ico ${DIST}/favicon.ico COPYONLY)
file(GLOB images ${SOURCE_DIR}/assets/images/*.png)
file(COPY ${images} DESTINATION ${DIST}/assets/images)
if(NOT EXISTS ${ICON_FONT})
  message(FATAL_ERROR "The symbol icon font is missing: ${ICON_FONT} (package fonts-material-design-icons-iconfont)")
endif()
file(COPY ${ICON_FONT} DESTINATION ${DIST}/assets/fonts)
file(WRITE ${DIST}/metadata.json "{\"version\":\"${APP_VERSION}\",\"bundler\":\"cmake\"}\n")

# Copies for the server to send as they are (name + ".br", + ".gz"): brotli at its best level
# and gzip without a timestamp, for text and the module, where they are smaller. The development
# build (PRECOMPRESS off) leaves them out: they take seconds per module.
if(PRECOMPRESS)
  find_program(BROTLI_PROGRAM brotli REQUIRED)
  find_program(GZIP_PROGRAM gzip REQUIRED)
  file(GLOB_RECURSE compressible ${DIST}/*.html ${DIST}/*.js ${DIST}/*.wasm ${DIST}/*.css ${DIST}/*.json
       ${DIST}/*.svg ${DIST}/*.ttf ${DIST}/*.ico)
  foreach(file IN LISTS compressible)
    file(SIZE ${file} size)
    if(size LESS 1024)
      continue()
    endif()
    execute_process(COMMAND ${BROTLI_PROGRAM} --best --force --keep --output=${file}.br ${file}
                    COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${GZIP_PROGRAM} --best --no-name --force --keep ${file} COMMAND_ERROR_IS_FATAL ANY)
    foreach(copy ${file}.br ${file}.gz)
      file(SIZE ${copy} packed)
      if(NOT packed LESS size)
        file(REMOVE ${copy})
      endif()
    endforeach()
  endforeach()
endif()

# The module's size as users download it, printed with every build, and held to its budget.
file(SIZE ${MODULE_WASM} module_bytes)
set(module_report "module ${module_bytes} bytes")
if(EXISTS ${DIST}${WASM_MODULE}.br)
  file(SIZE ${DIST}${WASM_MODULE}.br module_brotli)
  string(APPEND module_report ", ${module_brotli} with brotli (budget ${BROTLI_BUDGET})")
  if(module_brotli GREATER BROTLI_BUDGET)
    file(REMOVE ${DIST}/index.html)
    message(FATAL_ERROR "The module is ${module_brotli} bytes with brotli, over its budget of ${BROTLI_BUDGET}: "
                        "scripts/size-profile.sh shows where its bytes go")
  endif()
endif()
message(STATUS "Front end: ${module_report}")
