// The installed version with its update check, and the facts support asks for.
import { Info, Stethoscope } from 'lucide-react';
import { useEffect, useState } from 'react';
import { isShell } from '../shell/bridge';
import { appVersion } from '../shell/facilities';
import { updaterApi, type UpdateStatus } from '../shell/updates';
import { useUpdateStatus } from '../shell/useUpdateStatus';
import { useAppStore } from '../store/appStore';
import { Fact, SettingsSection } from './parts';

export const CHECK_FAILED_TEXT = 'No se pudo comprobar si hay una versión nueva. Inténtalo de nuevo.';

function statusLine(status: UpdateStatus, checked: boolean): { text: string; error?: boolean } | null {
  switch (status.state) {
    case 'downloading':
      return {
        text: `Descargando la versión ${status.version}${status.progress !== null ? ` · ${status.progress} %` : '…'}`,
      };
    case 'ready':
      return { text: `La versión ${status.version} está lista: reinicia Quillory desde el aviso para instalarla.` };
    case 'required':
      return { text: `Hay que instalar la versión ${status.version} para seguir usando Quillory.` };
    case 'error':
      return { text: status.message, error: true };
    default:
      return checked ? { text: 'Tienes la versión más reciente.' } : null;
  }
}

export function VersionSection() {
  const [version, setVersion] = useState<string | null>(null);
  const [status, setStatus] = useUpdateStatus();
  const [checking, setChecking] = useState(false);
  const [checked, setChecked] = useState(false);
  const inShell = isShell();

  useEffect(() => {
    if (!inShell) return;
    let current = true;
    appVersion().then(
      (text) => current && setVersion(text),
      () => {},
    );
    return () => {
      current = false;
    };
  }, [inShell]);

  const check = async () => {
    setChecking(true);
    try {
      setStatus(await updaterApi.check());
    } catch {
      setStatus({ state: 'error', message: CHECK_FAILED_TEXT });
    } finally {
      setChecked(true);
      setChecking(false);
    }
  };

  const line = statusLine(status, checked);
  return (
    <SettingsSection
      icon={<Info size={18} />}
      title="Versión"
      description="Quillory se actualiza solo: descarga las versiones nuevas y te avisa para reiniciar."
    >
      <Fact label="Versión instalada">{version ?? '—'}</Fact>
      {line && (
        <p className={line.error ? 'settings-error-line' : 'settings-hint'} role="status">
          {line.text}
        </p>
      )}
      {inShell && (
        <div>
          <button
            type="button"
            className="btn"
            disabled={checking || status.state === 'downloading'}
            onClick={() => void check()}
          >
            {checking ? 'Buscando…' : 'Buscar actualizaciones'}
          </button>
        </div>
      )}
    </SettingsSection>
  );
}

export function DiagnosticsSection() {
  const backend = useAppStore((state) => state.backend);
  const online = useAppStore((state) => state.backendOnline);
  return (
    <SettingsSection icon={<Stethoscope size={18} />} title="Diagnóstico" description="Datos para soporte técnico.">
      <Fact label="Aplicación">{isShell() ? 'Aplicación de escritorio' : 'Navegador (desarrollo)'}</Fact>
      <Fact label="Motor local">{online && backend ? `En ejecución · ${backend.host}:${backend.port}` : 'Sin conexión'}</Fact>
    </SettingsSection>
  );
}
