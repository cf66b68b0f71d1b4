#include "library/project_map.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace quillory::backend {
namespace {

struct Node {
  MapSource* source;
  std::vector<const StoredPassage*> embedded;  // capped
  std::vector<float> centroid;
};

float dot(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += static_cast<double>(a[i]) * b[i];
  return static_cast<float>(sum);
}

std::vector<float> normalised_mean(const std::vector<const StoredPassage*>& passages) {
  std::vector<float> mean(passages.front()->vector.size(), 0.0f);
  for (const auto* p : passages) {
    if (p->vector.size() != mean.size()) continue;
    for (std::size_t i = 0; i < mean.size(); ++i) mean[i] += p->vector[i];
  }
  double norm = 0;
  for (float v : mean) norm += static_cast<double>(v) * v;
  if (norm > 0) {
    const double scale = 1.0 / std::sqrt(norm);
    for (float& v : mean) v = static_cast<float>(v * scale);
  }
  return mean;
}

std::string node_id(const MapSource& s) { return s.project + ":" + s.source.key; }

Json node_json(const MapSource& s) {
  Json node = {{"id", node_id(s)},
               {"name", s.source.name},
               {"kind", s.source.kind},
               {"project", s.project},
               {"chunks", s.passages.size()},
               {"pinned", s.pinned}};
  if (!s.source.title.empty()) node["title"] = s.source.title;
  if (s.source.kind != "conversation") node["dir"] = s.source.dir;
  return node;
}

struct Edge {
  std::size_t a, b;
  float score;
  const StoredPassage* from;
  const StoredPassage* to;
};

}  // namespace

MapGraph build_map_graph(std::vector<MapSource> sources, const MapLimits& limits) {
  MapGraph graph;
  std::vector<Node> nodes;
  for (auto& s : sources) {
    Node node{&s, {}, {}};
    for (const auto& p : s.passages) {
      if (!p.vector.empty() && node.embedded.size() < limits.passages_per_node) node.embedded.push_back(&p);
    }
    if (!node.embedded.empty()) nodes.push_back(std::move(node));
  }
  std::stable_sort(nodes.begin(), nodes.end(), [](const Node& x, const Node& y) {
    return x.source->passages.size() > y.source->passages.size();
  });
  if (nodes.size() > limits.max_nodes) {
    nodes.resize(limits.max_nodes);
    graph.truncated = true;
  }
  for (auto& node : nodes) node.centroid = normalised_mean(node.embedded);

  // Candidate pairs from the centroids, then the best passage pair of each.
  std::set<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    std::vector<std::pair<float, std::size_t>> near;
    for (std::size_t j = 0; j < nodes.size(); ++j) {
      if (j != i) near.emplace_back(dot(nodes[i].centroid, nodes[j].centroid), j);
    }
    const std::size_t keep = std::min(limits.candidates, near.size());
    std::partial_sort(near.begin(), near.begin() + static_cast<long>(keep), near.end(),
                      [](const auto& x, const auto& y) { return x.first > y.first || (x.first == y.first && x.second < y.second); });
    for (std::size_t k = 0; k < keep; ++k) pairs.insert({std::min(i, near[k].second), std::max(i, near[k].second)});
  }
  std::vector<Edge> edges;
  for (const auto& [a, b] : pairs) {
    Edge best{a, b, -1.0f, nullptr, nullptr};
    for (const auto* p : nodes[a].embedded) {
      for (const auto* q : nodes[b].embedded) {
        const float score = dot(p->vector, q->vector);
        if (score > best.score) best = {a, b, score, p, q};
      }
    }
    best.score = std::clamp(best.score, 0.0f, 1.0f);
    if (best.from && best.score >= limits.min_score) edges.push_back(best);
  }
  std::stable_sort(edges.begin(), edges.end(), [](const Edge& x, const Edge& y) { return x.score > y.score; });
  // An edge stays when it is among the best few of either end.
  std::vector<std::size_t> taken(nodes.size(), 0);
  std::vector<bool> keep(edges.size(), false);
  for (std::size_t e = 0; e < edges.size(); ++e) {
    if (taken[edges[e].a] < limits.edges_per_node || taken[edges[e].b] < limits.edges_per_node) keep[e] = true;
    ++taken[edges[e].a];
    ++taken[edges[e].b];
  }
  for (const auto& node : nodes) graph.nodes.push_back(node_json(*node.source));
  for (std::size_t e = 0; e < edges.size(); ++e) {
    if (!keep[e]) continue;
    const Edge& edge = edges[e];
    graph.edges.push_back({{"source", node_id(*nodes[edge.a].source)},
                           {"target", node_id(*nodes[edge.b].source)},
                           {"score", std::round(edge.score * 1000.0) / 1000.0},
                           {"why",
                            {{"sourcePath", edge.from->label},
                             {"sourceFrom", edge.from->first_paragraph},
                             {"targetPath", edge.to->label},
                             {"targetFrom", edge.to->first_paragraph}}}});
  }
  return graph;
}

}  // namespace quillory::backend
