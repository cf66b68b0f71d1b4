// The map reply and the values derived from it: node sizes and labels, edge widths, the
// selection's connections, and the 2D view's transforms (fit, zoom, focus).

export type MapNodeKind = 'md' | 'docx' | 'conversation';

export interface MapNode {
  id: string;
  name: string;
  title?: string;
  kind: MapNodeKind;
  dir?: string;
  project: string;
  chunks: number;
  pinned: boolean;
}

export interface MapEdgeWhy {
  sourcePath?: string;
  sourceFrom?: number;
  targetPath?: string;
  targetFrom?: number;
}

export interface MapEdge {
  source: string;
  target: string;
  score: number;
  why?: MapEdgeWhy;
}

export interface MapData {
  available: boolean;
  reason?: string;
  nodes: MapNode[];
  edges: MapEdge[];
  pending?: number;
  excluded?: number;
  projects?: { id: string; name: string }[];
  truncated?: boolean;
}

/** A node with its place in the 2D layout. */
export interface PlacedNode extends MapNode {
  r: number;
  x: number;
  y: number;
}

export interface ViewTransform {
  x: number;
  y: number;
  k: number;
}

/** A request to bring a node into view; its time makes a repeated request for one node a new one. */
export interface FocusRequest {
  id: string;
  at: number;
}

export interface Size {
  width: number;
  height: number;
}

export const nodeRadius = (chunks: number) => Math.min(18, 5 + 2 * Math.sqrt(Math.max(0, chunks)));

export const nodeLabel = (node: Pick<MapNode, 'title' | 'name'>) => node.title || node.name.replace(/\.(md|docx)$/i, '');

export const KIND_LABELS: Readonly<Record<MapNodeKind, string>> = {
  md: 'Nota',
  docx: 'Documento',
  conversation: 'Conversación',
};

export const KIND_CLASSES: Readonly<Record<MapNodeKind, string>> = {
  md: 'is-contexto',
  docx: 'is-documentos',
  conversation: 'is-conversaciones',
};

export const edgeWidth = (score: number) => 1 + 3 * Math.max(0, (score - 0.35) / 0.65);

export interface Connection {
  edge: MapEdge;
  /** The node at the other end of the edge. */
  other: string;
}

/** The edges touching `id`, best first, each with the node at its other end. */
export function connectionsOf(edges: readonly MapEdge[], id: string): Connection[] {
  return edges
    .filter((edge) => edge.source === id || edge.target === id)
    .sort((a, b) => b.score - a.score)
    .map((edge) => ({ edge, other: edge.source === id ? edge.target : edge.source }));
}

/** The selected node and the nodes it connects to; empty without a selection. */
export function neighbourhood(edges: readonly MapEdge[], selected: string | null): Set<string> {
  if (selected === null) return new Set();
  return new Set([selected, ...connectionsOf(edges, selected).map((connection) => connection.other)]);
}

/** Scale and offset that show every node, with a margin, centred in the drawing area. */
export function fitTransform(nodes: readonly PlacedNode[], area: Size): ViewTransform {
  const xs = nodes.map((node) => node.x);
  const ys = nodes.map((node) => node.y);
  const [minX, maxX, minY, maxY] = [Math.min(...xs), Math.max(...xs), Math.min(...ys), Math.max(...ys)];
  const k = Math.min(2, area.width / (maxX - minX + 120), area.height / (maxY - minY + 120));
  return { x: area.width / 2 - ((maxX + minX) / 2) * k, y: area.height / 2 - ((maxY + minY) / 2) * k, k };
}

/** The wheel zoom: clamped to 0.2–4, keeping the point under the pointer (px, py) in place. */
export function zoomAt(view: ViewTransform, deltaY: number, px: number, py: number): ViewTransform {
  const k = Math.min(4, Math.max(0.2, view.k * Math.exp(-0.0015 * deltaY)));
  return { x: px - ((px - view.x) * k) / view.k, y: py - ((py - view.y) * k) / view.k, k };
}

/** Centres a node at the current scale, leaving room for the details card on wide areas. */
export function focusTransform(view: ViewTransform, node: Pick<PlacedNode, 'x' | 'y'>, area: Size): ViewTransform {
  const cardRoom = area.width > 700 ? 160 : 0;
  return { x: area.width / 2 - node.x * view.k - cardRoom, y: area.height / 2 - node.y * view.k, k: view.k };
}

/** The first node, in reply order, whose label or name contains the text (any case); none for a blank text. */
export function searchHit<T extends MapNode>(nodes: readonly T[], text: string): T | undefined {
  const wanted = text.trim().toLowerCase();
  if (wanted === '') return undefined;
  return nodes.find((node) => nodeLabel(node).toLowerCase().includes(wanted) || node.name.toLowerCase().includes(wanted));
}

/** The project-relative path of a document node. */
export const documentPath = (node: Pick<MapNode, 'dir' | 'name'>) => (node.dir ? `${node.dir}/${node.name}` : node.name);
