import { BookOpen, ExternalLink } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { pendingSaves } from '../../app/services/pendingSaves';
import { projectsApi } from '../../app/services/projectsApi';
import { isShell } from '../../app/shell/bridge';
import { revealItemInDir } from '../../app/shell/facilities';
import { useAppStore } from '../../app/store/appStore';
import { messageOf } from '../../app/store/storeHelpers';
import { nativeProjectPath } from '../explorer/projectFiles';
import { startMarkdownEditor, type MarkdownEditorSession } from './markdownEditor';
import { ErrorBanner, PaneHeader } from './PaneChrome';
import './panes.css';

/** Quiet time after the last change before the pane writes its text. */
export const MARKDOWN_SAVE_DELAY_MS = 800;

// Writes started by a pane on its way out; a new pane on the same file reads after them.
const flushing = new Map<string, Promise<void>>();

/**
 * The pane of an "md:" tab: a markdown file of the project, read from and written back to
 * `rel`. Pending text is written when the pane goes away, and before the file is moved or
 * trashed (the pending saves are keyed by its path).
 */
export function MarkdownFilePane({ rel }: { rel: string }) {
  const mountRef = useRef<HTMLDivElement>(null);
  const backend = useAppStore((state) => state.backend);
  const project = useAppStore((state) => state.project);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!backend || !project) return;
    let current = true;
    let session: MarkdownEditorSession | null = null;
    const showError = (failure: unknown) => {
      if (current) setError(messageOf(failure));
    };
    const write = (text: string) => async () => {
      try {
        await projectsApi.writeRel(backend, project.id, rel, text);
      } catch (failure) {
        showError(failure);
        throw failure;
      }
    };

    const key = `${project.id}\n${rel}`;
    setError(null);
    (flushing.get(key) ?? Promise.resolve())
      .then(() => projectsApi.readRelText(backend, project.id, rel))
      .then((text) => {
      const root = mountRef.current;
      if (!current || !root) return;
      session = startMarkdownEditor({
        root,
        text,
        onChange: (markdown) => pendingSaves.schedule(rel, MARKDOWN_SAVE_DELAY_MS, write(markdown)),
        onError: showError,
      });
    }, showError);

    return () => {
      // The editor hands over text typed just before it goes, then everything pending is written.
      session?.dispose();
      current = false;
      const written = pendingSaves.flushUnder(rel);
      flushing.set(key, written);
      void written.then(() => {
        if (flushing.get(key) === written) flushing.delete(key);
      });
    };
  }, [backend, project, rel]);

  const reveal = () => {
    if (!project) return;
    revealItemInDir(nativeProjectPath(project.path, rel)).catch((failure: unknown) => setError(messageOf(failure)));
  };

  return (
    <div className="pane">
      <PaneHeader icon={<BookOpen size={15} aria-hidden />} label={rel} title={rel}>
        {isShell() && (
          <button type="button" className="btn btn-ghost btn-sm" onClick={reveal}>
            <ExternalLink size={14} aria-hidden />
            <span>Mostrar en Finder</span>
          </button>
        )}
      </PaneHeader>
      <ErrorBanner message={error} />
      <div className="crepe-editor-scroll">
        <div ref={mountRef} className="crepe-mount-target" />
      </div>
    </div>
  );
}
