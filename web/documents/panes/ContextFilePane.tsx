import { BookOpen, ExternalLink, Pin, Trash2 } from 'lucide-react';
import { isShell } from '../../app/shell/bridge';
import { revealItemInDir } from '../../app/shell/facilities';
import { useAppStore } from '../../app/store/appStore';
import { confirmAction } from '../../app/ui/dialogs';
import { nativeProjectPath, reportProjectError } from '../explorer/projectFiles';
import { contextTab } from '../work-view/tabModel';
import { ContextEditor } from './ContextEditor';
import { PaneHeader } from './PaneChrome';
import './panes.css';

export const PINNED_TOOLTIP = 'Fijado: se envía siempre al asistente';
export const UNPINNED_TOOLTIP = 'Fijar para enviarlo siempre al asistente';

export async function trashContextFile(name: string): Promise<void> {
  const confirmed = await confirmAction({
    title: `Mover ${name} a la papelera del proyecto`,
    message: 'Va a la papelera del proyecto; no se borra del todo.',
    confirmLabel: 'Mover a la papelera',
    danger: true,
  });
  if (!confirmed) return;
  const { closeTab, removeContextFile } = useAppStore.getState();
  closeTab(contextTab(name));
  await removeContextFile(name);
}

/** The pane of the "ctx:" tabs: the context file named by `activeContextId`. */
export function ContextFilePane() {
  const project = useAppStore((state) => state.project);
  const activeId = useAppStore((state) => state.activeContextId);
  const file = useAppStore((state) => state.contextFiles.find((item) => item.id === state.activeContextId));
  const toggleContextInclusion = useAppStore((state) => state.toggleContextInclusion);

  if (!project || !file) {
    return (
      <div className="pane">
        <div className="empty-state">Abre un archivo de contexto desde el explorador.</div>
      </div>
    );
  }

  const reveal = () =>
    revealItemInDir(nativeProjectPath(project.path, `contexto/${file.name}`)).catch(reportProjectError);

  return (
    <div className="pane">
      <PaneHeader icon={<BookOpen size={15} className="pane-icon-context" aria-hidden />} label={file.name} title={file.name}>
        <button
          type="button"
          className="btn btn-ghost btn-sm"
          aria-pressed={file.includeInContext}
          title={file.includeInContext ? PINNED_TOOLTIP : UNPINNED_TOOLTIP}
          onClick={() => void toggleContextInclusion(file.id)}
        >
          <Pin size={14} aria-hidden />
        </button>
        {isShell() && (
          <button type="button" className="btn btn-ghost btn-sm" onClick={() => void reveal()}>
            <ExternalLink size={14} aria-hidden />
            <span>Mostrar en Finder</span>
          </button>
        )}
        <button
          type="button"
          className="btn btn-ghost btn-sm"
          title="Mover a la papelera"
          aria-label="Mover a la papelera"
          onClick={() => void trashContextFile(file.name).catch(reportProjectError)}
        >
          <Trash2 size={14} aria-hidden />
        </button>
      </PaneHeader>
      <div className="crepe-editor-scroll">
        <ContextEditor key={activeId} id={file.id} />
      </div>
    </div>
  );
}
