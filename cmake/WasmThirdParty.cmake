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
