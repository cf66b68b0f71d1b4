// The pieces around the drawing: the legend, the empty states and the selected node's card.
import { BookOpen, ExternalLink, FileText, MessageSquare, Network, Pin, RefreshCw } from 'lucide-react';
import type { LucideIcon } from 'lucide-react';
import { KIND_LABELS, nodeLabel, type Connection, type MapNode, type MapNodeKind } from './mapModel';
import { MAP_TEXTS, likenessText, preparingText, scorePercent } from './mapTexts';

export function MapLegend() {
  return (
    <div className="map-legend" aria-hidden>
      <span>
        <svg width="10" height="10" viewBox="-5 -5 10 10">
          <circle r="4" className="map-legend-note" />
        </svg>
        {MAP_TEXTS.legendNote}
      </span>
      <span>
        <svg width="10" height="10" viewBox="-5 -5 10 10">
          <rect x="-4" y="-4" width="8" height="8" rx="1" className="map-legend-document" />
        </svg>
        {MAP_TEXTS.legendDocument}
      </span>
      <span>
        <svg width="10" height="10" viewBox="-5 -5 10 10">
          <polygon points="0,-5 5,0 0,5 -5,0" className="map-legend-conversation" />
        </svg>
        {MAP_TEXTS.legendConversation}
      </span>
      <span>{MAP_TEXTS.legendLines}</span>
    </div>
  );
}

export interface MapUnavailableProps {
  reason: string | undefined;
  pending: number;
  /** The open project keeps its files out of search by meaning. */
  confidentialProject: boolean;
  onClose(): void;
  onSettings(): void;
  onRetry(): void;
}

export function MapUnavailable({ reason, pending, confidentialProject, onClose, onSettings, onRetry }: MapUnavailableProps) {
  let text: string;
  let action: JSX.Element;
  if (reason === 'semantica-apagada' && confidentialProject) {
    text = MAP_TEXTS.confidentialProject;
    action = (
      <button type="button" className="btn" onClick={onClose}>
        {MAP_TEXTS.backToProject}
      </button>
    );
  } else if (reason === 'semantica-apagada' || reason === 'sin-proveedor') {
    text = reason === 'sin-proveedor' ? MAP_TEXTS.noProvider : MAP_TEXTS.semanticOff;
    action = (
      <button type="button" className="btn" onClick={onSettings}>
        {MAP_TEXTS.toSettings}
      </button>
    );
  } else {
    text = pending > 0 ? preparingText(pending) : MAP_TEXTS.empty;
    action = (
      <button type="button" className="btn" onClick={onRetry}>
        <RefreshCw size={14} aria-hidden />
        {MAP_TEXTS.retry}
      </button>
    );
  }
  return (
    <div className="empty-state map-unavailable">
      <Network size={32} aria-hidden />
      <p>{text}</p>
      {action}
    </div>
  );
}

const KIND_ICONS: Readonly<Record<MapNodeKind, LucideIcon>> = {
  md: BookOpen,
  docx: FileText,
  conversation: MessageSquare,
};

export interface MapDetailsProps {
  node: MapNode;
  /** The project's name, shown only in the map of all projects. */
  projectName: string | null;
  connections: readonly Connection[];
  /** Label of each laid-out node by id. */
  labelOf(id: string): string | undefined;
  canPin: boolean;
  onOpen(): void;
  onTogglePin(): void;
  onFocus(id: string): void;
}

export function MapDetails({ node, projectName, connections, labelOf, canPin, onOpen, onTogglePin, onFocus }: MapDetailsProps) {
  const Icon = KIND_ICONS[node.kind];
  let facts = KIND_LABELS[node.kind];
  if (node.kind !== 'conversation') facts += ` · ${node.dir || MAP_TEXTS.rootFolder}`;
  if (projectName !== null) facts += ` · ${projectName}`;
  if (node.pinned) facts += MAP_TEXTS.pinnedSuffix;
  return (
    <aside className="map-details" aria-label={nodeLabel(node)}>
      <h3 className="map-details-title">
        <Icon size={16} aria-hidden />
        <span className="truncate">{node.title || node.name}</span>
      </h3>
      <p className="text-muted map-details-facts">{facts}</p>
      <div className="dialog-row">
        <button type="button" className="btn btn-sm" onClick={onOpen}>
          <ExternalLink size={14} aria-hidden />
          {MAP_TEXTS.open}
        </button>
        {canPin && (
          <button type="button" className="btn btn-sm" onClick={onTogglePin}>
            <Pin size={14} aria-hidden />
            {node.pinned ? MAP_TEXTS.unpin : MAP_TEXTS.pin}
          </button>
        )}
      </div>
      <h4 className="map-details-heading">{MAP_TEXTS.connected}</h4>
      {connections.length === 0 ? (
        <p className="text-muted">{MAP_TEXTS.noConnections}</p>
      ) : (
        <ul className="map-connections">
          {connections.map(({ edge, other }, index) => (
            <li key={`${other}|${index}`}>
              <button type="button" className="map-connection" onClick={() => onFocus(other)}>
                <span className="truncate">{labelOf(other) ?? other}</span>
                <span className="map-score">{scorePercent(edge.score)}</span>
              </button>
              <p className="text-muted map-why">{likenessText(edge, node.id)}</p>
            </li>
          ))}
        </ul>
      )}
    </aside>
  );
}
