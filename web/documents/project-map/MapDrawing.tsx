// The 2D drawing: edges, then node shapes with their labels, under one pan-and-zoom group.
// Pan, zoom and node drags change only the transform or one node's place.
import { useEffect, useRef, type PointerEvent as ReactPointerEvent, type RefObject } from 'react';
import {
  KIND_CLASSES,
  edgeWidth,
  neighbourhood,
  nodeLabel,
  zoomAt,
  type MapEdge,
  type PlacedNode,
  type ViewTransform,
} from './mapModel';

/** Up to this many nodes every label is drawn; above it, only when zoomed in or near the selection. */
const ALL_LABELS_LIMIT = 40;
const LABEL_ZOOM = 1.3;
const CLICK_SLOP = 3;

interface Drag {
  kind: 'node' | 'pan';
  id?: string;
  startX: number;
  startY: number;
  from: { x: number; y: number };
  moved: boolean;
}

export interface MapDrawingProps {
  areaRef: RefObject<HTMLDivElement>;
  nodes: readonly PlacedNode[];
  edges: readonly MapEdge[];
  selected: string | null;
  view: ViewTransform;
  onView(view: ViewTransform | ((view: ViewTransform) => ViewTransform)): void;
  onSelect(id: string | null): void;
  onMoveNode(id: string, x: number, y: number): void;
}

function NodeShape({ node }: { node: PlacedNode }) {
  const { r } = node;
  if (node.kind === 'docx') return <rect className="map-shape" x={-r} y={-r} width={2 * r} height={2 * r} rx={2} />;
  if (node.kind === 'conversation') {
    const d = 1.2 * r;
    return <polygon className="map-shape" points={`0,${-d} ${d},0 0,${d} ${-d},0`} />;
  }
  return <circle className="map-shape" r={r} />;
}

export function MapDrawing({ areaRef, nodes, edges, selected, view, onView, onSelect, onMoveNode }: MapDrawingProps) {
  const drag = useRef<Drag | null>(null);
  const viewRef = useRef(view);
  viewRef.current = view;

  // A native listener, so the wheel can be taken from the page (React's is passive).
  useEffect(() => {
    const area = areaRef.current;
    if (!area) return;
    const onWheel = (event: WheelEvent) => {
      event.preventDefault();
      const rect = area.getBoundingClientRect();
      onView((current) => zoomAt(current, event.deltaY, event.clientX - rect.left, event.clientY - rect.top));
    };
    area.addEventListener('wheel', onWheel, { passive: false });
    return () => area.removeEventListener('wheel', onWheel);
  }, [areaRef, onView]);

  const byId = new Map(nodes.map((node) => [node.id, node]));
  const near = neighbourhood(edges, selected);
  const allLabels = nodes.length <= ALL_LABELS_LIMIT || view.k > LABEL_ZOOM;
  const { k } = view;

  const onPointerDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    const target = (event.target as Element).closest('[data-node-id]');
    const id = target?.getAttribute('data-node-id') ?? undefined;
    const node = id === undefined ? undefined : byId.get(id);
    event.currentTarget.setPointerCapture?.(event.pointerId);
    drag.current = node
      ? { kind: 'node', id: node.id, startX: event.clientX, startY: event.clientY, from: { x: node.x, y: node.y }, moved: false }
      : { kind: 'pan', startX: event.clientX, startY: event.clientY, from: { x: view.x, y: view.y }, moved: false };
  };

  const onPointerMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    const current = drag.current;
    if (!current) return;
    const dx = event.clientX - current.startX;
    const dy = event.clientY - current.startY;
    if (!current.moved && Math.abs(dx) + Math.abs(dy) <= CLICK_SLOP) return;
    current.moved = true;
    if (current.kind === 'pan') onView((shown) => ({ ...shown, x: current.from.x + dx, y: current.from.y + dy }));
    else onMoveNode(current.id!, current.from.x + dx / viewRef.current.k, current.from.y + dy / viewRef.current.k);
  };

  const onPointerUp = () => {
    const current = drag.current;
    drag.current = null;
    if (!current || current.moved) return;
    onSelect(current.kind === 'node' ? current.id! : null);
  };

  return (
    <div
      ref={areaRef}
      className="map-drawing"
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={() => (drag.current = null)}
    >
      <svg className="map-svg" width="100%" height="100%">
        <g transform={`translate(${view.x},${view.y}) scale(${k})`}>
          {edges.map((edge, index) => {
            const a = byId.get(edge.source);
            const b = byId.get(edge.target);
            if (!a || !b) return null;
            const lit = selected === null || edge.source === selected || edge.target === selected;
            return (
              <line
                key={`${edge.source}|${edge.target}|${index}`}
                className={lit && selected !== null ? 'map-edge is-lit' : 'map-edge'}
                x1={a.x}
                y1={a.y}
                x2={b.x}
                y2={b.y}
                strokeWidth={edgeWidth(edge.score) / k}
                strokeOpacity={lit ? 0.35 + 0.65 * edge.score : 0.08}
              />
            );
          })}
          {nodes.map((node) => {
            const classes = ['map-node', KIND_CLASSES[node.kind]];
            if (node.id === selected) classes.push('is-selected');
            if (selected !== null && !near.has(node.id)) classes.push('is-dim');
            return (
              <g key={node.id} className={classes.join(' ')} data-node-id={node.id} transform={`translate(${node.x},${node.y})`}>
                <title>{node.name}</title>
                {node.pinned && <circle className="map-pin" r={node.r + 4} />}
                <NodeShape node={node} />
                {(allLabels || near.has(node.id)) && (
                  <text className="map-label" y={node.r + 13 / k} fontSize={11 / k} textAnchor="middle">
                    {nodeLabel(node)}
                  </text>
                )}
              </g>
            );
          })}
        </g>
      </svg>
    </div>
  );
}
