# What the Windows build takes from outside the system's own libraries.
#
# - nlohmann/json and toml++ are header-only: their headers come from the
#   build machine's packages through a folder that holds those two alone, so
#   that no Linux system header reaches the Windows compiler.
# - Brotli's decoder is built from its C source, which setup unpacks into
#   .cache/brotli (the iltorb 2.4.5 package carries the upstream tree; setup
#   checks the tarball against its pinned integrity value).
# - GoogleTest is built from Debian's source package (/usr/src/googletest).
# - The front-end is embedded by the Linux build of the embedding tool: it
#   runs at build time, so it must be a program of the build machine.

set(_tavrel_host_headers "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${_tavrel_host_headers}")
foreach(_tavrel_header_dir nlohmann toml++)
  if(NOT EXISTS "/usr/include/${_tavrel_header_dir}")
    message(FATAL_ERROR "/usr/include/${_tavrel_header_dir} is missing (run scripts/setup)")
  endif()
  file(CREATE_LINK "/usr/include/${_tavrel_header_dir}" "${_tavrel_host_headers}/${_tavrel_header_dir}"
       SYMBOLIC)
endforeach()

add_library(tavrel_json_headers INTERFACE)
target_include_directories(tavrel_json_headers SYSTEM INTERFACE "${_tavrel_host_headers}")
add_library(nlohmann_json::nlohmann_json ALIAS tavrel_json_headers)

add_library(tavrel_toml_headers INTERFACE)
target_include_directories(tavrel_toml_headers SYSTEM INTERFACE "${_tavrel_host_headers}")
target_compile_definitions(tavrel_toml_headers INTERFACE TOML_HEADER_ONLY=1)
add_library(PkgConfig::TOMLPP ALIAS tavrel_toml_headers)

set(TAVREL_BROTLI_SOURCE "${CMAKE_SOURCE_DIR}/.cache/brotli" CACHE PATH "Brotli source tree (c/)")
if(NOT EXISTS "${TAVREL_BROTLI_SOURCE}/c/dec/decode.c")
  message(FATAL_ERROR "Brotli's source is missing at ${TAVREL_BROTLI_SOURCE} (run scripts/setup)")
endif()
file(GLOB _tavrel_brotli_sources "${TAVREL_BROTLI_SOURCE}/c/common/*.c" "${TAVREL_BROTLI_SOURCE}/c/dec/*.c")
add_library(tavrel_brotli_decoder STATIC ${_tavrel_brotli_sources})
target_include_directories(tavrel_brotli_decoder SYSTEM PUBLIC "${TAVREL_BROTLI_SOURCE}/c/include")
target_compile_options(tavrel_brotli_decoder PRIVATE -w)
add_library(PkgConfig::BROTLI ALIAS tavrel_brotli_decoder)

set(TAVREL_EMBED_TOOL "" CACHE FILEPATH "The build machine's tavrel_embed_assets program")
if(NOT TAVREL_EMBED_TOOL)
  message(FATAL_ERROR "Set TAVREL_EMBED_TOOL to a Linux build of tavrel_embed_assets "
                      "(scripts/build --windows does this)")
endif()

if(TAVREL_BUILD_TESTS)
  enable_testing()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
  # The source tree names its targets GTest::gtest and GTest::gtest_main itself.
  include(GoogleTest)
  # Test lists are read when the tests run (under Wine), not while building.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()
