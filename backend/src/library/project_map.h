#pragma once
// The relation graph of indexed sources: a node per source with vectors, an edge between
// two sources whose most similar passages are close enough, each end labelled with its
// passage. Bounded: the largest nodes are kept, and each node keeps its best edges.
#include <string>
#include <vector>

#include "core/json_util.h"
#include "library/library_store.h"

namespace quillory::backend {

struct MapSource {
  std::string project;
  IndexedSource source;
  bool pinned = false;
  std::vector<StoredPassage> passages;
};

struct MapLimits {
  std::size_t max_nodes = 200;
  std::size_t candidates = 8;        // neighbours by centroid looked at closely
  std::size_t edges_per_node = 5;
  std::size_t passages_per_node = 24;
  double min_score = 0.35;
};

struct MapGraph {
  Json nodes = Json::array();
  Json edges = Json::array();
  bool truncated = false;
};

MapGraph build_map_graph(std::vector<MapSource> sources, const MapLimits& limits = {});

}  // namespace quillory::backend
