engine_sources(
  edit/markers.cpp
  edit/regex.cpp
  edit/unicode_text.cpp
)
engine_test_sources(
  edit/markers_test.cpp
  edit/regex_test.cpp
  edit/unicode_text_test.cpp
)

# Regular expressions: Debian's libpcre2-8 natively, the same release compiled from its
# source package for WebAssembly (cmake/WasmThirdParty.cmake).
if(EMSCRIPTEN)
  target_link_libraries(docx_engine_core PUBLIC pcre2_wasm)
else()
  pkg_check_modules(QUILLORY_PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
  target_link_libraries(docx_engine_core PUBLIC PkgConfig::QUILLORY_PCRE2)
  target_compile_definitions(docx_engine_core PUBLIC PCRE2_CODE_UNIT_WIDTH=8)
endif()
