#include "library/passages.h"

#include <gtest/gtest.h>

#include "library/docx_text.h"
#include "library/project_map.h"
#include "session/docx_session.h"

namespace quillory::backend {
namespace {

TEST(Passages, HeadingsLabelPassagesAndParagraphNumbersCountFromOne) {
  const auto paragraphs = markdown_paragraphs("# Cláusulas\n\nPrimera línea\nsigue igual.\n\n## Pagos\nEl canon es mensual.\n");
  ASSERT_EQ(paragraphs.size(), 4u);
  EXPECT_TRUE(paragraphs[0].heading);
  EXPECT_EQ(paragraphs[1].text, "Primera línea sigue igual.");
  const auto passages = make_passages(paragraphs);
  ASSERT_EQ(passages.size(), 2u);
  EXPECT_EQ(passages[0].label, "Cláusulas");
  EXPECT_EQ(passages[0].first_paragraph, 2);
  EXPECT_EQ(passages[1].label, "Pagos");
  EXPECT_EQ(passages[1].first_paragraph, 4);
}

TEST(Passages, LongTextIsCutAtWordsWithinTheTargetAndNothingIsLost) {
  std::string word = "añadidura ";
  std::string text;
  while (text.size() < 5000) text += word;
  const auto passages = make_passages({{text, false}}, 1200);
  ASSERT_GT(passages.size(), 3u);
  std::string joined;
  for (const auto& p : passages) {
    EXPECT_LE(p.text.size(), 1200u);
    EXPECT_EQ(p.first_paragraph, 1);
    joined += p.text + " ";
  }
  auto squeeze = [](std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
  };
  EXPECT_EQ(squeeze(joined), squeeze(text));
}

TEST(Passages, ConversationsGiveTheirTitleAndMessages) {
  const auto paragraphs = conversation_paragraphs(
      {{"title", "Contrato"}, {"messages", {{{"role", "user"}, {"content", "Hola\n\nAdiós"}}, {{"role", "x"}}, 3}}});
  ASSERT_EQ(paragraphs.size(), 3u);
  EXPECT_TRUE(paragraphs[0].heading);
  EXPECT_EQ(paragraphs[2].text, "Adiós");
}

TEST(DocxText, ReadsTheParagraphsTheEngineReads) {
  auto session = docx::DocxSession::open_sample();
  ASSERT_TRUE(session);
  const auto bytes = (*session)->export_bytes();
  ASSERT_TRUE(bytes);
  const auto paragraphs = docx_paragraphs(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  ASSERT_TRUE(paragraphs);
  EXPECT_GT(make_passages(*paragraphs).size(), 0u);
  EXPECT_FALSE(docx_paragraphs("not a zip"));
}

MapSource source(const std::string& key, std::size_t passages, std::vector<float> direction) {
  MapSource s;
  s.project = "p";
  s.source = {key, "md", key, "contexto", "", "1"};
  for (std::size_t i = 0; i < passages; ++i) {
    s.passages.push_back({key, static_cast<int>(i), "Sección " + key, static_cast<int>(i * 2 + 1), "t", "m", direction});
  }
  return s;
}

TEST(ProjectMap, LinksSimilarSourcesWithTheirPassagesAndKeepsTheLargest) {
  std::vector<MapSource> sources = {source("a.md", 3, {1, 0, 0}), source("b.md", 2, {0.96f, 0.28f, 0}),
                                    source("c.md", 1, {0, 0, 1}), source("sin-vector.md", 2, {})};
  MapGraph graph = build_map_graph(sources);
  ASSERT_EQ(graph.nodes.size(), 3u);  // the source without vectors is not drawn
  EXPECT_FALSE(graph.truncated);
  ASSERT_EQ(graph.edges.size(), 1u);  // c is unrelated
  const Json& edge = graph.edges[0];
  EXPECT_EQ(edge["source"], "p:a.md");
  EXPECT_EQ(edge["target"], "p:b.md");
  EXPECT_NEAR(edge["score"].get<double>(), 0.96, 0.001);
  EXPECT_EQ(edge["why"]["sourcePath"], "Sección a.md");
  EXPECT_EQ(edge["why"]["targetFrom"], 1);
  EXPECT_EQ(graph.nodes[0]["chunks"], 3);
  EXPECT_EQ(graph.nodes[0]["dir"], "contexto");

  MapLimits limits;
  limits.max_nodes = 2;
  graph = build_map_graph(sources, limits);
  EXPECT_TRUE(graph.truncated);
  ASSERT_EQ(graph.nodes.size(), 2u);
  EXPECT_EQ(graph.nodes[1]["id"], "p:b.md");
}

}  // namespace
}  // namespace quillory::backend
