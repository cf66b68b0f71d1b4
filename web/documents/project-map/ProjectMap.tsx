// The map overlay: how the open project's files and conversations (or those of every
// project) relate by meaning, in 2D or 3D, with the selected node's connections.
import { Network, RefreshCw, X } from 'lucide-react';
import { Suspense, lazy, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { EditorRef } from '../../app/frame/editorRef';
import { libraryApi } from '../../app/services/libraryApi';
import { useAppStore } from '../../app/store/appStore';
import { confirmAction } from '../../app/ui/dialogs';
import { DOC_TAB, contextTab, markdownTab } from '../work-view/tabModel';
import { MapDrawing } from './MapDrawing';
import { MapDetails, MapLegend, MapUnavailable } from './MapParts';
import { layoutMap } from './layoutMap';
import {
  connectionsOf,
  documentPath,
  fitTransform,
  focusTransform,
  nodeLabel,
  searchHit,
  type FocusRequest,
  type MapData,
  type MapNode,
  type PlacedNode,
  type Size,
  type ViewTransform,
} from './mapModel';
import { MAP_TEXTS, forgetMessage, missingNotice, missingProjectsText, projectTitle } from './mapTexts';
import './projectMap.css';

const ProjectMap3D = lazy(() => import('./ProjectMap3D'));

export type MapScope = 'proyecto' | 'todos';

export interface ProjectMapProps {
  editorRef: EditorRef;
  onClose(): void;
}

interface SegmentedProps<T extends string> {
  label: string;
  choices: readonly (readonly [T, string])[];
  value: T;
  onChange(value: T): void;
}

function Segmented<T extends string>({ label, choices, value, onChange }: SegmentedProps<T>) {
  return (
    <div className="segmented" role="group" aria-label={label}>
      {choices.map(([choice, text]) => (
        <button
          key={choice}
          type="button"
          className={value === choice ? 'btn btn-sm is-active' : 'btn btn-sm'}
          aria-pressed={value === choice}
          onClick={() => onChange(choice)}
        >
          {text}
        </button>
      ))}
    </div>
  );
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function ProjectMap({ editorRef, onClose }: ProjectMapProps) {
  const backend = useAppStore((state) => state.backend);
  const project = useAppStore((state) => state.project);
  const projectMeta = useAppStore((state) => state.projectMeta);
  const projects = useAppStore((state) => state.projects);
  const [scope, setScope] = useState<MapScope>('proyecto');
  const [map, setMap] = useState<MapData | null>(null);
  const [placed, setPlaced] = useState<PlacedNode[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const [search, setSearch] = useState('');
  const [view, setView] = useState<ViewTransform>({ x: 0, y: 0, k: 1 });
  const [mode, setMode] = useState<'2d' | '3d'>('2d');
  const [focus, setFocus] = useState<FocusRequest | null>(null);
  const [busy, setBusy] = useState(false);
  const [reloads, setReloads] = useState(0);
  const areaRef = useRef<HTMLDivElement>(null);
  const modeRef = useRef(mode);
  modeRef.current = mode;
  // Set by each new reply; node drags and pins change the layout without asking for a fit.
  const fitPending = useRef(false);
  const projectId = project?.id;

  useEffect(() => {
    setError(null);
    setSelected(null);
    if (!backend || projectId === undefined) return;
    let current = true;
    const request = scope === 'todos' ? libraryApi.globalMap(backend) : libraryApi.map(backend, projectId);
    request.then(
      (reply) => {
        if (!current) return;
        const data = reply as MapData;
        setMap(data);
        fitPending.current = true;
        setPlaced(data.available ? layoutMap(data) : null);
      },
      (failure: unknown) => current && setError(messageOf(failure)),
    );
    return () => {
      current = false;
    };
  }, [backend, projectId, scope, reloads]);

  const areaSize = (): Size => {
    const rect = areaRef.current?.getBoundingClientRect();
    return { width: rect?.width ?? 0, height: rect?.height ?? 0 };
  };

  // A new reply is fitted into the drawing area; switching views later keeps the transform.
  useLayoutEffect(() => {
    if (!fitPending.current) return;
    fitPending.current = false;
    if (!placed || placed.length === 0 || modeRef.current !== '2d') return;
    const area = areaSize();
    if (area.width > 0 && area.height > 0) setView(fitTransform(placed, area));
  }, [placed]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && !event.defaultPrevented) onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  const reload = () => setReloads((count) => count + 1);
  const missing = useMemo(() => projects.filter((record) => !record.exists), [projects]);
  const nodes = placed ?? [];
  const byId = useMemo(() => new Map(nodes.map((node) => [node.id, node])), [nodes]);
  // An available map with nothing in it reads like the empty state, so it says why.
  const shown = map !== null && map.available && map.nodes.length > 0;
  const hiddenConfidential = scope === 'todos' ? Math.max(0, (map?.excluded ?? 0) - missing.length) : 0;
  // An empty map already tells of pending files in its empty state.
  const notice = map?.available
    ? missingNotice(shown ? (map.pending ?? 0) : 0, map.truncated === true, nodes.length, hiddenConfidential)
    : '';

  const focusNode = (id: string) => {
    setSelected(id);
    if (mode === '3d') {
      setFocus({ id, at: Date.now() });
      return;
    }
    const node = byId.get(id);
    if (node) setView((current) => focusTransform(current, node, areaSize()));
  };

  const onSearch = (text: string) => {
    setSearch(text);
    const hit = searchHit(nodes, text);
    if (hit) focusNode(hit.id);
  };

  const moveNode = useCallback((id: string, x: number, y: number) => {
    setPlaced((current) => current && current.map((node) => (node.id === id ? { ...node, x, y } : node)));
  }, []);

  const openNode = async (node: MapNode) => {
    const store = useAppStore.getState();
    if (node.project !== store.project?.id) {
      if (store.currentDoc.dirty) {
        const confirmed = await confirmAction({
          title: MAP_TEXTS.dirtyTitle,
          message: MAP_TEXTS.dirtyMessage,
          confirmLabel: MAP_TEXTS.dirtyConfirm,
        });
        if (!confirmed) return;
      }
      try {
        await store.switchProject(node.project);
      } catch (failure) {
        setError(messageOf(failure));
        return;
      }
    }
    const state = useAppStore.getState();
    try {
      if (node.kind === 'conversation') {
        state.setSidePanelTab('assistant');
        onClose();
        await state.loadConversation(node.name);
      } else if (node.kind === 'docx') {
        state.openTab(DOC_TAB);
        onClose();
        await editorRef.current?.openDocument(documentPath(node));
      } else {
        const note = node.dir === 'contexto' ? state.contextFiles.find((file) => file.name === node.name) : undefined;
        state.openTab(note ? contextTab(note.id) : markdownTab(documentPath(node)));
        onClose();
      }
    } catch (failure) {
      // The overlay is gone by now; the work view's banner shows what went wrong.
      useAppStore.setState({ projectError: messageOf(failure) });
    }
  };

  const togglePin = (node: MapNode) => {
    const note = useAppStore.getState().contextFiles.find((file) => file.name === node.name);
    if (!note) return;
    void useAppStore.getState().toggleContextInclusion(note.id);
    const flip = <T extends MapNode>(item: T): T => (item.id === node.id ? { ...item, pinned: !item.pinned } : item);
    setPlaced((current) => current && current.map(flip));
    setMap((current) => current && { ...current, nodes: current.nodes.map(flip) });
  };

  const forgetMissing = async () => {
    const confirmed = await confirmAction({
      title: MAP_TEXTS.forgetTitle,
      message: forgetMessage(missing.map((record) => record.name)),
      confirmLabel: MAP_TEXTS.forgetConfirm,
    });
    if (!confirmed) return;
    setBusy(true);
    try {
      for (const record of missing) await useAppStore.getState().forgetProject(record.id);
      reload();
    } catch (failure) {
      setError(messageOf(failure));
    } finally {
      setBusy(false);
    }
  };

  const selectedNode = selected === null ? undefined : byId.get(selected) ?? map?.nodes.find((node) => node.id === selected);
  const projectNameOf = (id: string) => map?.projects?.find((entry) => entry.id === id)?.name ?? id;
  const canPin = (node: MapNode) => node.kind === 'md' && node.dir === 'contexto' && node.project === projectId;

  return (
    <div className="project-map" role="dialog" aria-label={MAP_TEXTS.dialogLabel}>
      <header className="map-header">
        <Network size={18} aria-hidden />
        <h2 className="map-title truncate">
          {scope === 'todos' ? MAP_TEXTS.allTitle : projectTitle(project?.name ?? '')}
        </h2>
        <Segmented<MapScope>
          label={MAP_TEXTS.scope}
          choices={[
            ['todos', MAP_TEXTS.scopeAll],
            ['proyecto', MAP_TEXTS.scopeProject],
          ]}
          value={scope}
          onChange={setScope}
        />
        {nodes.length > 0 && (
          <input
            className="text-input map-search"
            placeholder={MAP_TEXTS.search}
            spellCheck={false}
            value={search}
            onChange={(event) => onSearch(event.target.value)}
          />
        )}
        <span className="map-header-space" />
        {shown && (
          <Segmented<'2d' | '3d'>
            label={MAP_TEXTS.view}
            choices={[
              ['2d', '2D'],
              ['3d', '3D'],
            ]}
            value={mode}
            onChange={setMode}
          />
        )}
        <button type="button" className="btn btn-sm btn-ghost" title={MAP_TEXTS.refresh} aria-label={MAP_TEXTS.refresh} onClick={reload}>
          <RefreshCw size={14} aria-hidden />
        </button>
        <button type="button" className="btn btn-sm" title={MAP_TEXTS.closeHint} onClick={onClose}>
          <X size={14} aria-hidden />
          {MAP_TEXTS.close}
        </button>
      </header>
      {error !== null && (
        <div className="doc-banner is-error map-banner" role="alert">
          {error}
        </div>
      )}
      {notice !== '' && <div className="doc-banner map-banner map-notice">{notice}</div>}
      {scope === 'todos' && missing.length > 0 && (
        <div className="doc-banner map-banner map-missing">
          <span title={missing.map((record) => record.path).join('\n')}>
            {missingProjectsText(missing.map((record) => record.name))}
          </span>
          <button type="button" className="btn btn-sm" disabled={busy} onClick={() => void forgetMissing()}>
            {MAP_TEXTS.forgetMissing}
          </button>
        </div>
      )}
      {map !== null && !shown && (
        <MapUnavailable
          reason={map.available ? undefined : map.reason}
          pending={map.pending ?? 0}
          confidentialProject={scope === 'proyecto' && projectMeta?.semanticSearch === false}
          onClose={onClose}
          onRetry={reload}
          onSettings={() => {
            useAppStore.getState().openSettings('avanzado');
            onClose();
          }}
        />
      )}
      {shown && (
        <div className="map-body">
          {mode === '2d' ? (
            <MapDrawing
              areaRef={areaRef}
              nodes={nodes}
              edges={map.edges}
              selected={selected}
              view={view}
              onView={setView}
              onSelect={setSelected}
              onMoveNode={moveNode}
            />
          ) : (
            <Suspense fallback={<div className="empty-state">{MAP_TEXTS.loading3d}</div>}>
              <ProjectMap3D map={map} selected={selected} focus={focus} onSelect={setSelected} />
            </Suspense>
          )}
          <MapLegend />
          {selectedNode && (
            <MapDetails
              node={selectedNode}
              projectName={scope === 'todos' ? projectNameOf(selectedNode.project) : null}
              connections={connectionsOf(map.edges, selectedNode.id)}
              labelOf={(id) => {
                const node = byId.get(id);
                return node ? nodeLabel(node) : undefined;
              }}
              canPin={canPin(selectedNode)}
              onOpen={() => void openNode(selectedNode)}
              onTogglePin={() => togglePin(selectedNode)}
              onFocus={focusNode}
            />
          )}
        </div>
      )}
    </div>
  );
}
