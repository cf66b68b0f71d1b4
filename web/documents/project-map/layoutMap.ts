// The 2D layout: one synchronous d3-force run of a fixed length, so one reply always gives
// the same picture.
import { forceCenter, forceCollide, forceLink, forceManyBody, forceSimulation, forceX, forceY, type SimulationNodeDatum } from 'd3-force';
import { nodeRadius, type MapData, type PlacedNode } from './mapModel';

const TICKS = 300;

type SimNode = PlacedNode & SimulationNodeDatum;

interface SimLink {
  source: string | SimNode;
  target: string | SimNode;
  score: number;
}

export function layoutMap(map: MapData): PlacedNode[] {
  const nodes: SimNode[] = map.nodes.map((node) => ({ ...node, r: nodeRadius(node.chunks), x: 0, y: 0 }));
  for (const node of nodes) {
    // Let d3 pick its own starting places.
    delete (node as Partial<SimNode>).x;
    delete (node as Partial<SimNode>).y;
  }
  const known = new Set(nodes.map((node) => node.id));
  const links: SimLink[] = map.edges
    .filter((edge) => known.has(edge.source) && known.has(edge.target))
    .map((edge) => ({ source: edge.source, target: edge.target, score: edge.score }));
  const simulation = forceSimulation<SimNode, SimLink>(nodes)
    .force(
      'link',
      forceLink<SimNode, SimLink>(links)
        .id((node) => node.id)
        .distance((link) => 40 + 160 * (1 - link.score))
        .strength((link) => link.score),
    )
    .force('charge', forceManyBody<SimNode>().strength(-180))
    .force('center', forceCenter<SimNode>(0, 0))
    .force('x', forceX<SimNode>(0).strength(0.04))
    .force('y', forceY<SimNode>(0).strength(0.04))
    .force('collide', forceCollide<SimNode>((node) => node.r + 6))
    .stop();
  simulation.tick(TICKS);
  return nodes.map(({ index: _index, vx: _vx, vy: _vy, fx: _fx, fy: _fy, ...node }) => ({ ...node, x: node.x ?? 0, y: node.y ?? 0 }));
}
