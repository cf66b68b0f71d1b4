import {
  BookOpen,
  ChevronDown,
  ChevronRight,
  Cloud,
  CloudDownload,
  CloudUpload,
  ExternalLink,
  FileText,
  FolderKanban,
  FolderOpen,
  FolderPlus,
  Image,
  LayoutTemplate,
  Mail,
  Pencil,
  Pin,
  Plus,
  Trash2,
} from 'lucide-react';
import type { DragEvent, ReactNode } from 'react';
import type { DriveLink } from '../../app/services/googleApi';
import type { TreeEntry } from '../../app/services/records';
import type { ContextFile } from '../../app/store/appState';
import { PINNED_TOOLTIP, UNPINNED_TOOLTIP } from '../panes/ContextFilePane';
import { fileCount, formatShortDate, isTemplate, type TreeNode } from './treeModel';

/** Drag data type of paths moved inside the explorer. */
export const PATH_DRAG_TYPE = 'text/x-quillory-path';

export interface DropHandlers {
  onDragOver(event: DragEvent): void;
  onDragLeave(event: DragEvent): void;
  onDrop(event: DragEvent): void;
}

export function startPathDrag(event: DragEvent, path: string): void {
  event.stopPropagation();
  event.dataTransfer.setData(PATH_DRAG_TYPE, path);
  event.dataTransfer.effectAllowed = 'move';
}

function RowAction({ label, icon, onClick, disabled }: { label: string; icon: ReactNode; onClick(): void; disabled?: boolean }) {
  return (
    <button type="button" className="tree-action" title={label} aria-label={label} disabled={disabled} onClick={onClick}>
      {icon}
    </button>
  );
}

export function fileIcon(entry: TreeEntry): ReactNode {
  if (isTemplate(entry)) return <LayoutTemplate size={14} aria-hidden />;
  if (entry.kind === 'md') return <BookOpen size={14} aria-hidden />;
  if (entry.kind === 'image') return <Image size={14} aria-hidden />;
  return <FileText size={14} aria-hidden />;
}

function fileTooltip(entry: TreeEntry): string {
  if (isTemplate(entry)) return 'Nuevo documento desde esta plantilla';
  switch (entry.kind) {
    case 'other':
      return 'Este tipo de archivo no se abre en Quillory: se muestra en el Finder';
    case 'pdf':
      return 'Mostrar en el Finder';
    default:
      return entry.modified ? `Abrir · ${formatShortDate(entry.modified)}` : 'Abrir';
  }
}

export interface FileRowProps {
  entry: TreeEntry;
  label: string;
  active: boolean;
  context: ContextFile | undefined;
  link: DriveLink | undefined;
  driveBusy: boolean;
  driveAvailable: boolean;
  onOpen(): void;
  onTogglePin(): void;
  onDriveSave(): void;
  onDrivePull(): void;
  onDriveOpen(): void;
  onEmail(): void;
  onRename(): void;
  onTrash(): void;
}

export function FileRow(props: FileRowProps) {
  const { entry, label, active, context, link, driveBusy, driveAvailable } = props;
  const mailable = entry.kind === 'pdf' || (entry.kind === 'docx' && !isTemplate(entry));
  const className = ['tree-row', active && 'is-active', entry.kind === 'other' && 'is-muted'].filter(Boolean).join(' ');
  return (
    <div className={className} draggable onDragStart={(event) => startPathDrag(event, entry.path)} data-path={entry.path}>
      <button type="button" className="tree-open" title={fileTooltip(entry)} onClick={props.onOpen}>
        {fileIcon(entry)}
        <span className="tree-name truncate">{label}</span>
      </button>
      {context && (
        <button
          type="button"
          className={context.includeInContext ? 'tree-pin is-pinned' : 'tree-pin'}
          aria-pressed={context.includeInContext}
          title={context.includeInContext ? PINNED_TOOLTIP : UNPINNED_TOOLTIP}
          aria-label={context.includeInContext ? PINNED_TOOLTIP : UNPINNED_TOOLTIP}
          onClick={props.onTogglePin}
        >
          <Pin size={13} aria-hidden />
        </button>
      )}
      {link && (
        <span className="tree-linked" role="img" aria-label="Vinculado con Google Drive" title="Vinculado con Google Drive">
          <Cloud size={13} aria-hidden />
        </span>
      )}
      <span className="tree-actions">
        {link && (
          <>
            <RowAction
              label="Guardar en Google Drive"
              icon={<CloudUpload size={13} aria-hidden />}
              disabled={driveBusy || !driveAvailable}
              onClick={props.onDriveSave}
            />
            <RowAction
              label="Actualizar desde Google Drive"
              icon={<CloudDownload size={13} aria-hidden />}
              disabled={driveBusy || !driveAvailable}
              onClick={props.onDrivePull}
            />
            {link.webViewLink && (
              <RowAction label="Abrir en Google Drive" icon={<ExternalLink size={13} aria-hidden />} onClick={props.onDriveOpen} />
            )}
          </>
        )}
        {mailable && <RowAction label="Enviar por correo" icon={<Mail size={13} aria-hidden />} onClick={props.onEmail} />}
        <RowAction label="Renombrar" icon={<Pencil size={13} aria-hidden />} onClick={props.onRename} />
        <RowAction label="Mover a la papelera" icon={<Trash2 size={13} aria-hidden />} onClick={props.onTrash} />
      </span>
    </div>
  );
}

export interface FolderRowProps {
  node: TreeNode;
  expanded: boolean;
  isDropTarget: boolean;
  drop: DropHandlers;
  onToggle(): void;
  onNewNote(): void;
  onNewFolder(): void;
  onRename(): void;
  onTrash(): void;
}

export function FolderRow({ node, expanded, isDropTarget, drop, ...actions }: FolderRowProps) {
  const count = fileCount(node);
  return (
    <div
      className={isDropTarget ? 'tree-folder is-drop' : 'tree-folder'}
      draggable
      onDragStart={(event) => startPathDrag(event, node.entry.path)}
      data-path={node.entry.path}
      {...drop}
    >
      <button type="button" className="tree-toggle" aria-expanded={expanded} onClick={actions.onToggle}>
        {expanded ? <ChevronDown size={13} aria-hidden /> : <ChevronRight size={13} aria-hidden />}
        {expanded ? <FolderOpen size={14} aria-hidden /> : <FolderKanban size={14} aria-hidden />}
        <span className="tree-name truncate">{node.name}</span>
        <span className="tree-count">{count === 0 ? '' : count}</span>
      </button>
      <span className="tree-actions">
        <RowAction label="Nueva nota (.md) aquí" icon={<Plus size={13} aria-hidden />} onClick={actions.onNewNote} />
        <RowAction label="Nueva carpeta aquí" icon={<FolderPlus size={13} aria-hidden />} onClick={actions.onNewFolder} />
        <RowAction label="Renombrar carpeta" icon={<Pencil size={13} aria-hidden />} onClick={actions.onRename} />
        <RowAction label="Mover la carpeta a la papelera" icon={<Trash2 size={13} aria-hidden />} onClick={actions.onTrash} />
      </span>
    </div>
  );
}
