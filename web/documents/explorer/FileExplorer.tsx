import { CircleAlert, Cloud, FileText, FolderPlus, ImagePlus, Plus, Search, X } from 'lucide-react';
import { useEffect, useMemo, useRef, useState, type DragEvent, type ReactNode } from 'react';
import type { EditorRef } from '../../app/frame/editorRef';
import { googleApi, type DriveLink } from '../../app/services/googleApi';
import { splitPath } from '../../app/services/paths';
import type { TreeEntry } from '../../app/services/records';
import { isShell } from '../../app/shell/bridge';
import { openUrl } from '../../app/shell/facilities';
import { isWebUrl } from '../../app/shell/safeUrl';
import { useAppStore } from '../../app/store/appStore';
import { ProjectSwitcher } from '../project-page/ProjectSwitcher';
import { workspaceEditor } from '../work-view/editorOps';
import { DOC_TAB, PROJECT_TAB, contextTab, imageTab, markdownTab } from '../work-view/tabModel';
import { driveSave, drivePull, driveSync } from './driveSync';
import { explorerActions } from './fileActions';
import { reportProjectError } from './projectFiles';
import { FileRow, FolderRow, PATH_DRAG_TYPE, type DropHandlers } from './TreeRows';
import { buildTree, contextFileOf, searchEntries, type TreeNode } from './treeModel';
import './explorer.css';

const ROOT = '';

function Banner({ error, children, onClose }: { error?: boolean; children: ReactNode; onClose(): void }) {
  return (
    <div className={error ? 'doc-banner is-error' : 'doc-banner'} role={error ? 'alert' : 'status'}>
      {error && <CircleAlert size={14} aria-hidden />}
      <span className="doc-banner-text">{children}</span>
      <button type="button" className="tree-action" title="Cerrar" aria-label="Cerrar" onClick={onClose}>
        <X size={13} aria-hidden />
      </button>
    </div>
  );
}

function ToolbarButton({ title, onClick, disabled, children }: { title: string; onClick(): void; disabled?: boolean; children: ReactNode }) {
  return (
    <button type="button" className="btn btn-ghost btn-sm" title={title} aria-label={title} disabled={disabled} onClick={onClick}>
      {children}
    </button>
  );
}

/** The left panel of the work view: the open project's files. */
export function FileExplorer({ editorRef }: { editorRef: EditorRef }) {
  const backend = useAppStore((state) => state.backend);
  const backendOnline = useAppStore((state) => state.backendOnline);
  const project = useAppStore((state) => state.project);
  const tree = useAppStore((state) => state.tree);
  const treeTruncated = useAppStore((state) => state.treeTruncated);
  const contextFiles = useAppStore((state) => state.contextFiles);
  const documentPath = useAppStore((state) => state.currentDoc.path);
  const activeTab = useAppStore((state) => state.activeTab);
  const projectError = useAppStore((state) => state.projectError);

  const [query, setQuery] = useState('');
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(new Set());
  const [dropTarget, setDropTarget] = useState<string | null>(null);
  const [links, setLinks] = useState<DriveLink[]>([]);
  const [driveBusy, setDriveBusy] = useState(false);
  const [driveNotice, setDriveNotice] = useState<string | null>(null);
  const imageInput = useRef<HTMLInputElement>(null);

  const editor = useMemo(() => workspaceEditor(editorRef), [editorRef]);
  const actions = useMemo(
    () =>
      explorerActions(editor, (path) =>
        setCollapsed((current) => {
          if (!current.has(path)) return current;
          const next = new Set(current);
          next.delete(path);
          return next;
        }),
      ),
    [editor],
  );

  useEffect(() => {
    if (!backend || !project) {
      setLinks([]);
      return;
    }
    let current = true;
    googleApi.links(backend, project.id).then(
      (list) => current && setLinks(Array.isArray(list) ? list : []),
      () => current && setLinks([]),
    );
    return () => {
      current = false;
    };
  }, [backend, project, tree]);

  const nodes = useMemo(() => buildTree(tree), [tree]);
  const matches = useMemo(() => searchEntries(tree, query), [tree, query]);

  if (!backendOnline || !backend || !project) {
    return (
      <div className="file-explorer">
        {backendOnline && (
          <div className="explorer-header">
            <ProjectSwitcher />
          </div>
        )}
        <div className="empty-state">
          {backendOnline ? (
            <button type="button" className="btn" onClick={() => useAppStore.getState().openTab(PROJECT_TAB)}>
              <FolderPlus size={14} aria-hidden />
              <span>Crear o abrir un proyecto</span>
            </button>
          ) : (
            <span>Sin conexión con el asistente.</span>
          )}
        </div>
      </div>
    );
  }

  const linkOf = (path: string) => links.find((link) => link.path === path);
  const sync = driveSync();
  const driveUi = { setBusy: setDriveBusy, setNotice: setDriveNotice, report: reportProjectError };

  const dropHandlers = (target: string): DropHandlers => ({
    onDragOver: (event: DragEvent) => {
      if (!event.dataTransfer.types.includes(PATH_DRAG_TYPE)) return;
      event.preventDefault();
      event.stopPropagation();
      setDropTarget(target);
    },
    onDragLeave: () => setDropTarget((shown) => (shown === target ? null : shown)),
    onDrop: (event: DragEvent) => {
      event.preventDefault();
      event.stopPropagation();
      setDropTarget(null);
      void actions.dropOnFolder(event.dataTransfer.getData(PATH_DRAG_TYPE), target);
    },
  });

  const isActive = (entry: TreeEntry) => {
    switch (entry.kind) {
      case 'docx':
        return activeTab === DOC_TAB && documentPath === entry.path;
      case 'image':
        return activeTab === imageTab(entry.path);
      case 'md': {
        const context = contextFileOf(entry, contextFiles);
        return activeTab === markdownTab(entry.path) || (context !== undefined && activeTab === contextTab(context.id));
      }
      default:
        return false;
    }
  };

  const fileRow = (entry: TreeEntry, label: string) => {
    const context = contextFileOf(entry, contextFiles);
    const link = linkOf(entry.path);
    return (
      <FileRow
        key={entry.path}
        entry={entry}
        label={label}
        active={isActive(entry)}
        context={context}
        link={link}
        driveBusy={driveBusy}
        driveAvailable={sync !== null}
        onOpen={() => void actions.openEntry(entry)}
        onTogglePin={() => context && void useAppStore.getState().toggleContextInclusion(context.id)}
        onDriveSave={() => sync && link && void driveSave(sync, link, editor, driveUi)}
        onDrivePull={() => sync && link && void drivePull(sync, link, editor, driveUi)}
        onDriveOpen={() => link?.webViewLink && openDriveLink(link.webViewLink)}
        onEmail={() =>
          useAppStore.getState().setEmailDraft({
            files: [entry.path],
            subject: splitPath(entry.path).name.replace(/\.(docx|pdf)$/i, ''),
          })
        }
        onRename={() => void actions.renameEntry(entry)}
        onTrash={() => void actions.trashEntry(entry)}
      />
    );
  };

  const toggleFolder = (path: string) =>
    setCollapsed((current) => {
      const next = new Set(current);
      if (!next.delete(path)) next.add(path);
      return next;
    });

  const renderNodes = (list: TreeNode[]): ReactNode =>
    list.map((node) => {
      if (node.entry.kind !== 'folder') return fileRow(node.entry, node.name);
      const { path } = node.entry;
      const expanded = !collapsed.has(path);
      return (
        <div key={path} className="tree-folder-group">
          <FolderRow
            node={node}
            expanded={expanded}
            isDropTarget={dropTarget === path}
            drop={dropHandlers(path)}
            onToggle={() => toggleFolder(path)}
            onNewNote={() => void actions.newNote(path)}
            onNewFolder={() => void actions.newFolder(path)}
            onRename={() => void actions.renameEntry(node.entry)}
            onTrash={() => void actions.trashEntry(node.entry)}
          />
          {expanded && (
            <div className={dropTarget === path ? 'tree-children is-drop' : 'tree-children'} {...dropHandlers(path)}>
              {renderNodes(node.children)}
            </div>
          )}
        </div>
      );
    });

  return (
    <div className="file-explorer">
      <div className="explorer-header">
        <ProjectSwitcher />
      </div>
      {projectError && (
        <Banner error onClose={() => useAppStore.getState().clearProjectError()}>
          {projectError}
        </Banner>
      )}
      {driveNotice && <Banner onClose={() => setDriveNotice(null)}>{driveNotice}</Banner>}
      <label className="explorer-search">
        <Search size={13} aria-hidden />
        <input
          type="search"
          placeholder="Buscar archivo…"
          aria-label="Buscar archivo…"
          spellCheck={false}
          value={query}
          onChange={(event) => setQuery(event.target.value)}
        />
      </label>
      <div className="explorer-toolbar">
        <ToolbarButton title="Nuevo documento Word" onClick={() => void actions.newDocument()}>
          <FileText size={13} aria-hidden />
          <span>Documento</span>
        </ToolbarButton>
        <ToolbarButton title="Nueva nota (.md) en la carpeta principal" onClick={() => void actions.newNote(ROOT)}>
          <Plus size={13} aria-hidden />
          <span>Nota</span>
        </ToolbarButton>
        <ToolbarButton title="Nueva carpeta en la carpeta principal" onClick={() => void actions.newFolder(ROOT)}>
          <FolderPlus size={13} aria-hidden />
        </ToolbarButton>
        <ToolbarButton title="Agregar imágenes a imagenes/" onClick={() => imageInput.current?.click()}>
          <ImagePlus size={13} aria-hidden />
        </ToolbarButton>
        {/* Importing from Drive is still in development: the button stays disabled. */}
        <ToolbarButton title="Google Drive: en desarrollo" disabled onClick={() => undefined}>
          <Cloud size={13} aria-hidden />
          <span>Drive</span>
        </ToolbarButton>
        <input
          ref={imageInput}
          type="file"
          accept="image/png,image/jpeg,image/gif"
          multiple
          hidden
          data-testid="image-input"
          onChange={(event) => {
            const files = [...(event.target.files ?? [])];
            event.target.value = '';
            void actions.addImages(files);
          }}
        />
      </div>
      <div className={dropTarget === ROOT ? 'explorer-tree is-drop' : 'explorer-tree'} {...dropHandlers(ROOT)}>
        {matches ? matches.map((entry) => fileRow(entry, entry.path)) : renderNodes(nodes)}
        {matches?.length === 0 && <p className="explorer-message">Sin coincidencias.</p>}
        {!matches && tree.length === 0 && (
          <p className="explorer-message">El proyecto está vacío. Crea un documento, una nota o una carpeta.</p>
        )}
        {treeTruncated && (
          <p className="explorer-message">El proyecto tiene demasiados archivos: la lista está incompleta.</p>
        )}
      </div>
    </div>
  );
}

function openDriveLink(url: string): void {
  if (isShell()) openUrl(url).catch(reportProjectError);
  else if (isWebUrl(url)) window.open(url, '_blank', 'noopener');
}

