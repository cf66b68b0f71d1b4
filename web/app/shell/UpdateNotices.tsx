// The card that offers a downloaded version and the modal that forces a required one.
import { X } from 'lucide-react';
import { useEffect, useReducer, useRef, useState } from 'react';
import { useAppStore } from '../store/appStore';
import { openUrl } from './facilities';
import { restartBlocker, updaterApi, type UpdateStatus } from './updates';
import { useUpdateStatus } from './useUpdateStatus';

export const DOWNLOAD_PAGE_URL = 'https://quillory.app/descargar';
export const GRACE_MS = 120000;
const REDRAW_AFTER_GRACE_MS = 50;

function rejectionText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

function downloadLine(status: UpdateStatus): string | null {
  if (status.state !== 'required' || status.ready) return null;
  return status.progress === null ? 'Descargando…' : `Descargando · ${status.progress} %`;
}

export function UpdateNotices() {
  const [status] = useUpdateStatus();
  const [dismissed, setDismissed] = useState(false);
  const [requiredVersion, setRequiredVersion] = useState<string | null>(null);
  const [installError, setInstallError] = useState<string | null>(null);
  const [installing, setInstalling] = useState(false);
  const [graceUntil, setGraceUntil] = useState(0);
  const [, redraw] = useReducer((count: number) => count + 1, 0);
  const graceTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const blocker = useAppStore((state) =>
    restartBlocker({
      agentBusy: state.agentBusy,
      pendingAutomations: state.pendingAutomations,
      currentDoc: state.currentDoc,
      document: state.document,
    }),
  );

  useEffect(() => {
    if (status.state === 'required') setRequiredVersion(status.version);
  }, [status]);

  useEffect(() => () => clearTimeout(graceTimer.current), []);

  const install = async (forced: boolean) => {
    if (blocker !== null && !forced) {
      setInstallError(blocker);
      return;
    }
    setInstallError(null);
    setInstalling(true);
    try {
      await updaterApi.installAndRestart();
    } catch (error) {
      setInstallError(rejectionText(error));
    } finally {
      setInstalling(false);
    }
  };

  const grantGrace = () => {
    const until = Date.now() + GRACE_MS;
    setGraceUntil(until);
    clearTimeout(graceTimer.current);
    graceTimer.current = setTimeout(redraw, until - Date.now() + REDRAW_AFTER_GRACE_MS);
  };

  const modalShown = requiredVersion !== null && Date.now() >= graceUntil;

  if (modalShown) {
    const errorLine = installError ?? (status.state === 'error' ? status.message : null);
    const progress = downloadLine(status);
    const stillDownloading = status.state === 'required' && !status.ready;
    return (
      <div className="update-required" role="dialog" aria-modal="true" aria-label="Actualización necesaria">
        <div className="update-required-box">
          <h2>Actualiza Quillory para continuar</h2>
          <p>
            {`Esta versión de Quillory ya no es compatible. Instala la versión ${requiredVersion}; tus proyectos y documentos no cambian.`}
          </p>
          {progress !== null && <p className="text-muted update-progress">{progress}</p>}
          {errorLine !== null && <p className="update-error">{errorLine}</p>}
          <div className="dialog-actions">
            {blocker !== null && (
              <button type="button" className="btn btn-ghost" onClick={grantGrace}>
                Volver 2 minutos para terminar
              </button>
            )}
            {errorLine !== null && (
              <button type="button" className="btn" onClick={() => void openUrl(DOWNLOAD_PAGE_URL).catch(() => {})}>
                Descargar desde la página
              </button>
            )}
            <button
              type="button"
              className="btn btn-primary"
              disabled={stillDownloading || installing || blocker !== null}
              onClick={() => void install(true)}
            >
              {status.state === 'error' ? 'Reintentar' : 'Actualizar y reiniciar'}
            </button>
          </div>
          {blocker !== null && <p className="text-muted update-blocker">{blocker}</p>}
        </div>
      </div>
    );
  }

  if (status.state !== 'ready' || dismissed) return null;
  return (
    <div className="update-card" role="status">
      <button type="button" className="btn btn-ghost update-card-close" title="Más tarde" aria-label="Más tarde" onClick={() => setDismissed(true)}>
        <X size={14} />
      </button>
      <h3>{`Hay una versión nueva de Quillory (${status.version})`}</h3>
      {status.notes && <div className="update-notes">{status.notes}</div>}
      {installError !== null && <p className="update-error">{installError}</p>}
      <div className="dialog-actions">
        <button type="button" className="btn btn-sm" onClick={() => setDismissed(true)}>
          Más tarde
        </button>
        <button type="button" className="btn btn-sm btn-primary" disabled={installing} onClick={() => void install(false)}>
          {installing ? 'Reiniciando…' : 'Reiniciar ahora'}
        </button>
      </div>
    </div>
  );
}
