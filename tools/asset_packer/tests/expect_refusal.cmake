# Runs the packer on a broken front-end build and expects a failure naming the fault.
#   missing-entry-page: a build without index.html
#   dangling-asset:     a complete build with one asset that cannot be read
file(REMOVE_RECURSE ${WORK})
file(COPY ${FIXTURE}/ DESTINATION ${WORK}/dist)
if(CASE STREQUAL "missing-entry-page")
  set(expected "has no index.html")
elseif(CASE STREQUAL "dangling-asset")
  file(WRITE ${WORK}/dist/index.html "<!DOCTYPE html><title>Tallywise</title>\n")
  file(CREATE_LINK ${WORK}/nowhere.png ${WORK}/dist/broken.png SYMBOLIC)
  set(expected "asset /broken.png is not a regular file")
else()
  message(FATAL_ERROR "unknown case ${CASE}")
endif()

execute_process(COMMAND ${PACKER} --dist ${WORK}/dist --out-dir ${WORK}/out
                RESULT_VARIABLE status ERROR_VARIABLE stderr OUTPUT_VARIABLE stdout)
if(status EQUAL 0)
  message(FATAL_ERROR "the packer accepted a broken front-end build (${CASE})")
endif()
string(FIND "${stderr}" "${expected}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the packer failed without saying \"${expected}\"; it said: ${stderr}")
endif()
if(EXISTS ${WORK}/out/asset_table.cpp)
  message(FATAL_ERROR "the packer left an asset table behind for a broken build")
endif()
message(STATUS "refused as expected: ${stderr}")
