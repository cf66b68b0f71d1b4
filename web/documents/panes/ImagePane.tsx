import { Image, ImagePlus } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import type { EditorRef } from '../../app/frame/editorRef';
import { splitPath } from '../../app/services/paths';
import { projectsApi } from '../../app/services/projectsApi';
import { useAppStore } from '../../app/store/appStore';
import { messageOf } from '../../app/store/storeHelpers';
import { reportProjectError, withoutExtension } from '../explorer/projectFiles';
import { workspaceEditor } from '../work-view/editorOps';
import { DOC_TAB } from '../work-view/tabModel';
import { ErrorBanner, PaneHeader } from './PaneChrome';
import './panes.css';

export const NO_DOCUMENT_FOR_IMAGE = 'Abre o crea un documento para insertar la imagen.';

/** The pane of an "img:" tab: a picture of the project that can be inserted into the document. */
export function ImagePane({ rel, editorRef }: { rel: string; editorRef: EditorRef }) {
  const backend = useAppStore((state) => state.backend);
  const project = useAppStore((state) => state.project);
  const [url, setUrl] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const { name } = splitPath(rel);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // Opening the document tab hides this pane; a failure that arrives after it is gone shows
  // in the explorer's banner instead of being lost.
  const showFailure = (failure: unknown) => {
    if (mounted.current) setError(messageOf(failure));
    else reportProjectError(failure);
  };

  useEffect(() => {
    if (!backend || !project) return;
    let current = true;
    let objectUrl: string | null = null;
    setError(null);
    setUrl(null);
    projectsApi.readRelBytes(backend, project.id, rel).then(
      (bytes) => {
        if (!current) return;
        objectUrl = URL.createObjectURL(new Blob([bytes as BlobPart]));
        setUrl(objectUrl);
      },
      (failure: unknown) => {
        if (current) setError(messageOf(failure));
      },
    );
    return () => {
      current = false;
      if (objectUrl) URL.revokeObjectURL(objectUrl);
    };
  }, [backend, project, rel]);

  const insert = async () => {
    setError(null);
    try {
      const { backend: liveBackend, project: liveProject, openTab } = useAppStore.getState();
      if (!liveBackend || !liveProject) throw new Error(NO_DOCUMENT_FOR_IMAGE);
      const bytes = await projectsApi.readRelBytes(liveBackend, liveProject.id, rel);
      openTab(DOC_TAB);
      const inserted = await workspaceEditor(editorRef).insertImage(bytes, { at: 'cursor', alt: withoutExtension(name) });
      if (!inserted) showFailure(NO_DOCUMENT_FOR_IMAGE);
    } catch (failure) {
      showFailure(failure);
    }
  };

  return (
    <div className="pane">
      <PaneHeader icon={<Image size={15} aria-hidden />} label={name} title={rel}>
        <button type="button" className="btn btn-sm" onClick={() => void insert()}>
          <ImagePlus size={14} aria-hidden />
          <span>Insertar en el documento</span>
        </button>
      </PaneHeader>
      <ErrorBanner message={error} />
      <div className="image-view">{url && <img src={url} alt={name} />}</div>
    </div>
  );
}
