// The document tab: one editor for as long as the tab is mounted, with the header, the menus,
// the banners and the overlays around it, publishing its interface through the forwarded ref.
import { CircleAlert, FileText, RefreshCw, Save } from 'lucide-react';
import { forwardRef, useCallback, useEffect, useImperativeHandle, useMemo, useRef, useState } from 'react';
import { useAppStore } from '../../app/store/appStore';
import type { DocumentTabApi } from './documentTabApi';
import { DocumentTabController, PAGE_SIZE, UNTITLED } from './documentTabController';
import { createPanelEditor } from './editorFactory';
import { documentTabSlots, type MountedToolbar } from './panelSlots';
import { MoreMenu, NewMenu, OpenMenu } from './PanelMenus';
import { VariablesBar } from './VariablesBar';
import './documentTab.css';

export const NOTICE_MS = 2500;

function useNotice(): [string | null, (text: string) => void] {
  const [notice, setNotice] = useState<string | null>(null);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  useEffect(() => {
    const pending = timers.current;
    return () => pending.forEach(clearTimeout);
  }, []);
  const show = useCallback((text: string) => {
    setNotice(text);
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      // Only the notice's own timer clears it.
      setNotice((shown) => (shown === text ? null : shown));
    }, NOTICE_MS);
    timers.current.add(timer);
  }, []);
  return [notice, show];
}

export const DocxEditorPanel = forwardRef<DocumentTabApi | null>(function DocxEditorPanel(_props, ref) {
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [notice, showNotice] = useNotice();
  const [retry, setRetry] = useState(0);
  const [hasEditor, setHasEditor] = useState(false);
  const [driveLinkName, setDriveLinkName] = useState<string | null>(null);
  const mountRef = useRef<HTMLDivElement>(null);
  const toolbarRef = useRef<HTMLDivElement>(null);
  const fileInputRef = useRef<HTMLInputElement>(null);

  const controller = useMemo(() => new DocumentTabController({ setLoading, setError, showNotice }), [showNotice]);
  useEffect(() => controller.watchProjectSwitch(), [controller]);
  const api = useMemo(() => controller.api(), [controller]);
  useImperativeHandle(ref, () => api, [api]);

  const currentDoc = useAppStore((state) => state.currentDoc);
  const summaryName = useAppStore((state) => state.document.fileName);
  const project = useAppStore((state) => state.project);
  const emailDraft = useAppStore((state) => state.emailDraft);
  useAppStore((state) => state.documentRevision); // re-render the pending menu after every change

  useEffect(() => {
    const mount = mountRef.current;
    if (!mount) return;
    let current = true;
    let detach: (() => void) | null = null;
    let toolbar: MountedToolbar | null = null;
    let created: Awaited<ReturnType<typeof createPanelEditor>> | null = null;
    setLoading(true);
    setError(null);
    createPanelEditor(mount)
      .then((editor) => {
        if (!current) {
          editor.destroy();
          return;
        }
        created = editor;
        detach = controller.attach(editor);
        if (toolbarRef.current) toolbar = documentTabSlots.mountToolbar?.(editor, toolbarRef.current) ?? null;
        editor.openBlank({ fileName: UNTITLED, pageSize: PAGE_SIZE });
        controller.refreshSummary();
        setHasEditor(true);
        setLoading(false);
      })
      .catch((failure: unknown) => {
        console.error('[DocxEditor] Fallo al inicializar docx-editor:', failure);
        toolbar?.destroy();
        toolbar = null;
        detach?.();
        detach = null;
        created?.destroy();
        created = null;
        if (!current) return;
        setError(failure instanceof Error ? failure.message : String(failure));
        setHasEditor(false);
        setLoading(false);
      });
    return () => {
      current = false;
      toolbar?.destroy();
      detach?.();
      created?.destroy();
      setHasEditor(false);
    };
  }, [controller, retry]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.shiftKey || event.key.toLowerCase() !== 's') return;
      event.preventDefault();
      void controller.runGuarded(() => controller.save());
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [controller]);

  useEffect(() => {
    let current = true;
    void controller.refreshDriveLink().then(() => {
      if (current) setDriveLinkName(controller.driveLink?.name ?? null);
    });
    return () => {
      current = false;
    };
  }, [controller, currentDoc.path, currentDoc.modified, project?.id]);

  const run = (action: () => unknown) => void controller.runGuarded(action);
  const displayName = currentDoc.name ?? summaryName;
  const bound = currentDoc.path !== undefined;
  const EmailDialog = documentTabSlots.EmailDialog;

  const pickFile = () => fileInputRef.current?.click();
  const onFileChosen = (event: React.ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = '';
    if (file) void controller.openFromComputer(file);
  };

  return (
    <section className="panel docx-panel">
      <header className="panel-header">
        <div className="panel-title-group">
          <FileText size={16} aria-hidden />
          <h2 className="panel-title truncate" title={bound ? `${project?.path ?? ''}/${currentDoc.path}` : 'Sin guardar'}>
            {displayName}
          </h2>
          {currentDoc.dirty && <span className="dirty-dot" title="Cambios sin guardar" />}
          {!bound && project && <span className="file-pill">sin guardar</span>}
          {notice && <span className="save-notice">{notice}</span>}
        </div>
        <div className="panel-actions">
          <NewMenu controller={controller} run={run} />
          <OpenMenu controller={controller} run={run} onPickFile={pickFile} />
          <button
            type="button"
            className="btn btn-sm"
            title={project ? 'Guardar en el proyecto (⌘S)' : 'Descargar (⌘S)'}
            onClick={() => run(() => controller.save())}
          >
            <Save size={14} aria-hidden />
            <span className="btn-label">Guardar</span>
          </button>
          <MoreMenu controller={controller} run={run} driveLinkName={driveLinkName} />
          <input ref={fileInputRef} type="file" accept=".docx" hidden onChange={onFileChosen} data-testid="docx-file-input" />
        </div>
      </header>
      <div ref={toolbarRef} className="docx-toolbar-container" />
      {currentDoc.changedOnDisk && (
        <div className="doc-banner" role="status">
          <CircleAlert size={14} aria-hidden />
          <span className="doc-banner-text">{displayName} cambió fuera de la app.</span>
          <button type="button" className="btn btn-sm" onClick={() => void controller.reloadFromDisk()}>
            Recargar
          </button>
          <button type="button" className="btn btn-sm btn-ghost" onClick={() => controller.keepMine()}>
            Mantener mi versión
          </button>
        </div>
      )}
      <VariablesBar controller={controller} />
      <div className="docx-canvas-wrapper">
        <div ref={mountRef} className="docx-editor-mount" />
        {loading && (
          <div className="editor-overlay">
            <div className="spinner" aria-hidden />
            <span>Abriendo el documento…</span>
          </div>
        )}
        {error !== null && (
          <div className="editor-overlay" role="alert">
            <CircleAlert size={40} aria-hidden />
            <strong>Algo salió mal con el documento</strong>
            <span className="editor-overlay-text">{error}</span>
            <div className="editor-overlay-actions">
              <button type="button" className="btn btn-sm" onClick={() => setError(null)}>
                Cerrar
              </button>
              {!hasEditor && (
                <button type="button" className="btn btn-sm btn-primary" onClick={() => setRetry((count) => count + 1)}>
                  <RefreshCw size={14} aria-hidden />
                  Reintentar carga
                </button>
              )}
            </div>
          </div>
        )}
      </div>
      {EmailDialog && emailDraft && <EmailDialog prepareDocument={(attach) => controller.prepareDocument(attach)} />}
    </section>
  );
});
