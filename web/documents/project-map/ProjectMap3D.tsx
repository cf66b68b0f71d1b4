// The map in 3D: the same graph in a force layout over three.js, loaded only when asked for.
import ForceGraph3D, { type ConfigOptions, type ForceGraph3DInstance, type LinkObject, type NodeObject } from '3d-force-graph';
import { useEffect, useRef, useState } from 'react';
import { neighbourhood, nodeLabel, type FocusRequest, type MapData, type MapEdge, type MapNode } from './mapModel';
import { textSprite } from './textSprite';

type GraphNode = NodeObject & MapNode;
type GraphLink = LinkObject<GraphNode> & Pick<MapEdge, 'score'>;
type Graph = ForceGraph3DInstance<GraphNode, GraphLink>;
// The library's constructor is typed for plain nodes; ours carry the map's fields.
const createGraph = ForceGraph3D as unknown as new (element: HTMLElement, options?: ConfigOptions) => Graph;

export interface ProjectMap3DProps {
  map: MapData;
  selected: string | null;
  focus: FocusRequest | null;
  onSelect(id: string | null): void;
}

interface ThemeColours {
  background: string;
  label: string;
  selected: string;
  dim: string;
  conversation: string;
  document: string;
  note: string;
}

function themeColours(): ThemeColours {
  const style = getComputedStyle(document.documentElement);
  const read = (name: string, fallback: string) => style.getPropertyValue(name).trim() || fallback;
  const muted = read('--text-muted', '#8e8e8e');
  return {
    background: read('--bg', '#161616'),
    label: muted,
    selected: read('--text-strong', '#fafafa'),
    dim: read('--border-strong', '#3d3d3d'),
    conversation: read('--chip-fg', '#c8c8c8'),
    document: muted,
    note: read('--text', '#e4e4e4'),
  };
}

const endId = (end: GraphLink['source']) => (typeof end === 'object' && end !== null ? String(end.id) : String(end));

export default function ProjectMap3D({ map, selected, focus, onSelect }: ProjectMap3DProps) {
  const containerRef = useRef<HTMLDivElement>(null);
  const graphRef = useRef<Graph | null>(null);
  const onSelectRef = useRef(onSelect);
  onSelectRef.current = onSelect;
  const [colours, setColours] = useState(themeColours);

  useEffect(() => {
    const observer = new MutationObserver(() => setColours(themeColours()));
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme'] });
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    const container = containerRef.current;
    if (!container) return;
    const known = new Set(map.nodes.map((node) => node.id));
    const data = {
      nodes: map.nodes.map((node) => ({ ...node })) as GraphNode[],
      links: map.edges
        .filter((edge) => known.has(edge.source) && known.has(edge.target))
        .map((edge) => ({ source: edge.source, target: edge.target, score: edge.score })) as GraphLink[],
    };
    let fitted = false;
    const graph = new createGraph(container, { controlType: 'orbit' })
      .showNavInfo(false)
      .nodeId('id')
      .nodeVal((node) => 1 + node.chunks)
      .nodeLabel((node) => node.title || node.name)
      .nodeOpacity(0.95)
      .nodeThreeObjectExtend(true)
      .linkWidth((link) => 0.3 + 1.5 * Math.max(0, (link.score - 0.35) / 0.65))
      .linkOpacity(0.45)
      .enableNodeDrag(false)
      .cooldownTicks(120)
      .onEngineStop(() => {
        if (fitted) return;
        fitted = true;
        graph.zoomToFit(600, 60);
      })
      .onNodeClick((node) => onSelectRef.current(String(node.id)))
      .onBackgroundClick(() => onSelectRef.current(null))
      .width(container.clientWidth)
      .height(container.clientHeight)
      .graphData(data);
    graphRef.current = graph;
    const resize = new ResizeObserver(() => graph.width(container.clientWidth).height(container.clientHeight));
    resize.observe(container);
    return () => {
      resize.disconnect();
      graphRef.current = null;
      graph._destructor();
      container.replaceChildren();
    };
  }, [map]);

  useEffect(() => {
    graphRef.current?.backgroundColor(colours.background).nodeThreeObject((node: GraphNode) => {
      const sprite = textSprite(nodeLabel(node), colours.label, 3);
      sprite.position.set(0, -8, 0);
      return sprite;
    });
  }, [map, colours]);

  useEffect(() => {
    const graph = graphRef.current;
    if (!graph) return;
    const near = neighbourhood(map.edges, selected);
    const touches = (link: GraphLink) => selected === null || endId(link.source) === selected || endId(link.target) === selected;
    graph
      .nodeColor((node) => {
        if (node.id === selected) return colours.selected;
        if (selected !== null && !near.has(String(node.id))) return colours.dim;
        if (node.kind === 'conversation') return colours.conversation;
        return node.kind === 'docx' ? colours.document : colours.note;
      })
      .linkColor((link) => {
        if (!touches(link)) return colours.dim;
        return selected !== null ? colours.note : colours.label;
      });
  }, [map, selected, colours]);

  useEffect(() => {
    const graph = graphRef.current;
    if (!graph || !focus) return;
    const node = graph.graphData().nodes.find((item) => String(item.id) === focus.id);
    if (!node || node.x === undefined || node.y === undefined || node.z === undefined) return;
    const { x, y, z } = node;
    const ratio = 1 + 90 / Math.max(1, Math.hypot(x, y, z));
    graph.cameraPosition({ x: x * ratio, y: y * ratio, z: z * ratio }, { x, y, z }, 1000);
  }, [focus]);

  return <div ref={containerRef} className="map-3d" />;
}
