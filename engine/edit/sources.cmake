engine_sources(
  edit/markers.cpp
  edit/unicode_text.cpp
)
engine_test_sources(
  edit/markers_test.cpp
  edit/unicode_text_test.cpp
)
