engine_sources(
  layout/caret.cpp
  layout/caret_queries.cpp
  layout/hit_test.cpp
  edit/block_xml.cpp
  edit/cell_text.cpp
  edit/drawing_xml.cpp
  edit/element_parts.cpp
  edit/find_replace.cpp
  edit/heading_styles.cpp
  edit/logical_sections.cpp
  edit/image_edits.cpp
  edit/markers.cpp
  edit/new_paragraphs.cpp
  edit/page_background.cpp
  edit/paragraph_edits.cpp
  edit/paragraph_locator.cpp
  edit/paragraph_ranges.cpp
  edit/paragraph_rewrite.cpp
  edit/picture_data.cpp
  edit/picture_insert.cpp
  edit/picture_run.cpp
  edit/text_edit.cpp
  edit/regex.cpp
  edit/table_directory.cpp
  edit/table_insert.cpp
  edit/table_edits.cpp
  edit/table_row_builder.cpp
  edit/unicode_text.cpp
  edit/xml_children.cpp
)
engine_test_sources(
  layout/caret_invariant_test.cpp
  layout/caret_test.cpp
  layout/hit_test_test.cpp
  edit/find_replace_test.cpp
  edit/image_edits_test.cpp
  edit/logical_sections_test.cpp
  edit/markers_test.cpp
  edit/new_paragraphs_test.cpp
  edit/office_open_test.cpp
  edit/page_background_test.cpp
  edit/paragraph_edits_test.cpp
  edit/paragraph_ranges_test.cpp
  edit/paragraph_rewrite_test.cpp
  edit/picture_insert_test.cpp
  edit/regex_test.cpp
  edit/table_directory_test.cpp
  edit/table_edits_test.cpp
  edit/table_image_office_test.cpp
  edit/table_insert_test.cpp
  edit/text_edit_test.cpp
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

# The tests re-read every edited part with an independent XML parser.
if(TARGET engine_tests)
  pkg_check_modules(QUILLORY_LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
  target_link_libraries(engine_tests PRIVATE PkgConfig::QUILLORY_LIBXML2)
endif()

if(QUILLORY_BENCHMARKS AND NOT EMSCRIPTEN)
  add_executable(edit_bench ${CMAKE_CURRENT_SOURCE_DIR}/bench/edit_bench.cpp)
  target_link_libraries(edit_bench PRIVATE docx_engine_core benchmark::benchmark quillory_warnings)
endif()
