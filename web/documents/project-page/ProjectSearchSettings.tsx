import { CircleAlert, RefreshCw, Search } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { libraryApi } from '../../app/services/libraryApi';
import { projectsApi } from '../../app/services/projectsApi';
import { useAppStore } from '../../app/store/appStore';
import { messageOf } from '../../app/store/storeHelpers';
import type { IndexStatus } from '../../app/services/libraryApi';
import { providerName, searchDetails, searchHeadline } from './projectTexts';

export const INDEX_POLL_MS = 3000;

export function ProjectSearchSettings() {
  const backend = useAppStore((state) => state.backend);
  const projectId = useAppStore((state) => state.project?.id);
  const meaningOn = useAppStore((state) => state.projectMeta?.semanticSearch !== false);
  const [status, setStatus] = useState<IndexStatus | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const load = useCallback(async () => {
    if (!backend || !projectId) return;
    try {
      const reply = await libraryApi.status(backend, projectId);
      if (useAppStore.getState().project?.id === projectId) setStatus(reply);
    } catch (failure) {
      setError(messageOf(failure));
    }
  }, [backend, projectId]);

  useEffect(() => {
    setStatus(null);
    void load();
    const timer = setInterval(() => void load(), INDEX_POLL_MS);
    return () => clearInterval(timer);
  }, [load]);

  const act = async (action: () => Promise<void>) => {
    setBusy(true);
    try {
      await action();
      await load();
    } catch (failure) {
      setError(messageOf(failure));
    } finally {
      setBusy(false);
    }
  };

  const toggleConfidential = () =>
    act(async () => {
      if (!backend || !projectId) return;
      const reply = await projectsApi.updateMeta(backend, projectId, { semanticSearch: !meaningOn });
      useAppStore.setState({ projectMeta: reply.meta });
    });

  const rebuild = () =>
    act(async () => {
      if (backend && projectId) await libraryApi.rebuild(backend, projectId);
    });

  const provider = providerName(status?.provider);

  return (
    <section className="project-section">
      <h3 className="project-section-title">
        <Search size={15} aria-hidden />
        <span>Búsqueda en el proyecto</span>
      </h3>
      {error && (
        <p className="settings-alert" role="alert">
          <CircleAlert size={14} aria-hidden /> {error}
        </p>
      )}
      <p className="project-search-headline">{searchHeadline(status, meaningOn)}</p>
      <label className="project-search-confidential">
        <input type="checkbox" checked={!meaningOn} disabled={busy} onChange={() => void toggleConfidential()} />
        <span>
          Proyecto confidencial: buscar en sus archivos solo por palabras, sin enviarlos a servicios externos para buscarlos.
        </span>
      </label>
      <details className="project-search-details">
        <summary>Detalles</summary>
        {status && <p>{searchDetails(status)}</p>}
        {(status?.errors ?? []).map((text, index) => (
          <p key={index} className="text-muted">{`⚠ ${text}`}</p>
        ))}
        {meaningOn && provider && (
          <p className="text-muted">{`Los fragmentos de los archivos de este proyecto se envían a ${provider} para calcular sus vectores.`}</p>
        )}
        <button type="button" className="btn btn-sm" title="Borra el índice y lo vuelve a crear" disabled={busy} onClick={() => void rebuild()}>
          <RefreshCw size={13} aria-hidden />
          <span>Reconstruir el índice</span>
        </button>
      </details>
    </section>
  );
}
