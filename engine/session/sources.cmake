engine_sources(
  session/boundary_values.cpp
  session/sample_documents.cpp
)
engine_test_sources(
  session/boundary_values_test.cpp
  session/sample_documents_test.cpp
)
