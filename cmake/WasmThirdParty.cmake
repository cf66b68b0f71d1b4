# The WebAssembly build compiles the C libraries from Debian's source packages
# (fetched by scripts/fetch-sources.sh) instead of Emscripten's network ports.
set(_zlib_dir "${QUILLORY_THIRD_PARTY_SRC}/zlib")
if(NOT EXISTS "${_zlib_dir}/zlib.h")
  message(FATAL_ERROR "zlib sources missing in ${_zlib_dir}: run scripts/fetch-sources.sh")
endif()
add_library(zlib_wasm STATIC
  ${_zlib_dir}/adler32.c ${_zlib_dir}/compress.c ${_zlib_dir}/crc32.c
  ${_zlib_dir}/deflate.c ${_zlib_dir}/infback.c ${_zlib_dir}/inffast.c
  ${_zlib_dir}/inflate.c ${_zlib_dir}/inftrees.c ${_zlib_dir}/trees.c
  ${_zlib_dir}/uncompr.c ${_zlib_dir}/zutil.c)
target_include_directories(zlib_wasm SYSTEM PUBLIC ${_zlib_dir})
target_compile_options(zlib_wasm PRIVATE -w)
add_library(ZLIB::ZLIB ALIAS zlib_wasm)

# PCRE2 (8-bit, Unicode, no JIT) for the engine's find and replace. The generic config and
# header stand in for configure; the default character tables are the shipped ones.
set(_pcre2_dir "${QUILLORY_THIRD_PARTY_SRC}/pcre2/src")
if(NOT EXISTS "${_pcre2_dir}/pcre2.h.generic")
  message(FATAL_ERROR "pcre2 sources missing in ${_pcre2_dir}: run scripts/fetch-sources.sh")
endif()
set(_pcre2_gen "${CMAKE_BINARY_DIR}/pcre2-generated")
configure_file(${_pcre2_dir}/config.h.generic ${_pcre2_gen}/config.h COPYONLY)
configure_file(${_pcre2_dir}/pcre2.h.generic ${_pcre2_gen}/pcre2.h COPYONLY)
configure_file(${_pcre2_dir}/pcre2_chartables.c.dist ${_pcre2_gen}/pcre2_chartables.c COPYONLY)
set(_pcre2_sources ${_pcre2_gen}/pcre2_chartables.c)
foreach(_name auto_possess compile config context convert dfa_match error extuni find_bracket
              jit_compile maketables match match_data newline ord2utf pattern_info script_run
              serialize string_utils study substitute substring tables ucd valid_utf xclass)
  list(APPEND _pcre2_sources ${_pcre2_dir}/pcre2_${_name}.c)
endforeach()
add_library(pcre2_wasm STATIC ${_pcre2_sources})
target_include_directories(pcre2_wasm PRIVATE ${_pcre2_dir})
target_include_directories(pcre2_wasm SYSTEM PUBLIC ${_pcre2_gen})
target_compile_definitions(pcre2_wasm
  PRIVATE HAVE_CONFIG_H SUPPORT_UNICODE HAVE_STDINT_H HAVE_INTTYPES_H HAVE_STRING_H HAVE_STDLIB_H HAVE_MEMMOVE
  PUBLIC PCRE2_CODE_UNIT_WIDTH=8 PCRE2_STATIC)
target_compile_options(pcre2_wasm PRIVATE -w)
