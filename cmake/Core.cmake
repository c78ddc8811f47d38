# lib/core: the small, dependency-free pieces that the front end, the shell and the server share
# (result type, tasks, signals, Base64). Built once per toolchain.
file(GLOB TALLYWISE_CORE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/lib/core/*.cpp)
list(FILTER TALLYWISE_CORE_SOURCES EXCLUDE REGEX "_test\\.cpp$")
add_library(tallywise_core STATIC ${TALLYWISE_CORE_SOURCES})
target_include_directories(tallywise_core PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tallywise_core PRIVATE tallywise_warnings)
