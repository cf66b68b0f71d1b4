import { FolderKanban, FolderOpen, FolderPlus } from 'lucide-react';
import { useState, type FormEvent } from 'react';
import { joinNativePath } from '../../app/services/paths';
import type { ProjectRecord } from '../../app/services/records';
import { useAppStore } from '../../app/store/appStore';
import { messageOf } from '../../app/store/storeHelpers';
import { cleanName } from '../explorer/names';
import { pickFolder } from './pickFolder';

export interface NewProjectFormProps {
  onDone(): void;
  onCancel?: () => void;
  recent: readonly ProjectRecord[];
}

const store = () => useAppStore.getState();

export function NewProjectForm({ onDone, onCancel, recent }: NewProjectFormProps) {
  const defaultBaseDir = useAppStore((state) => state.defaultBaseDir);
  const [name, setName] = useState('');
  const [location, setLocation] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const shownLocation = location === '' ? defaultBaseDir : location;
  const folderName = cleanName(name);
  const listed = recent.filter((project) => project.exists !== false);

  /** Runs one action of the form; an action that returns false was cancelled and changes nothing. */
  const run = async (action: () => Promise<boolean | void>) => {
    setBusy(true);
    setError(null);
    try {
      if ((await action()) !== false) onDone();
    } catch (failure) {
      setError(messageOf(failure));
    } finally {
      setBusy(false);
    }
  };

  const create = (event: FormEvent) => {
    event.preventDefault();
    if (folderName === '' || busy) return;
    void run(async () => {
      await store().openProject(joinNativePath(shownLocation, folderName), true, name.trim());
      store().openOnboarding('proyecto');
    });
  };

  const chooseLocation = async () => {
    const chosen = await pickFolder('Ubicación del proyecto', shownLocation).catch((failure: unknown) => {
      setError(messageOf(failure));
      return null;
    });
    if (chosen) setLocation(chosen);
  };

  const openExisting = () =>
    void run(async () => {
      const folder = await pickFolder('Abrir carpeta de proyecto', defaultBaseDir);
      if (!folder) return false;
      await store().openProject(folder, false, '');
    });

  return (
    <form className="new-project-form" onSubmit={create}>
      <h2 className="panel-title">Nuevo proyecto</h2>
      <p className="text-muted">
        Cada proyecto es una carpeta en tu equipo con sus documentos, plantillas, archivos de contexto y conversaciones.
        Puedes ponerla en iCloud, OneDrive o Drive para tenerla sincronizada.
      </p>
      <label className="dialog-field">
        <span>Nombre</span>
        <input
          className="text-input"
          placeholder="Ej. Contratos Acme SAS"
          autoFocus
          value={name}
          onChange={(event) => setName(event.target.value)}
        />
      </label>
      <label className="dialog-field">
        <span>Ubicación</span>
        <span className="new-project-location">
          <input
            className="text-input"
            spellCheck={false}
            value={shownLocation}
            onChange={(event) => setLocation(event.target.value)}
          />
          <button type="button" className="btn" disabled={busy} onClick={() => void chooseLocation()}>
            Elegir…
          </button>
        </span>
      </label>
      {folderName !== '' && <p className="new-project-target">{`Se creará ${joinNativePath(shownLocation, folderName)}`}</p>}
      {error && (
        <p className="settings-alert" role="alert">
          {error}
        </p>
      )}
      <div className="new-project-actions">
        <button type="submit" className="btn btn-primary" disabled={folderName === '' || busy}>
          <FolderPlus size={14} aria-hidden />
          <span>Crear proyecto</span>
        </button>
        <button type="button" className="btn" disabled={busy} onClick={openExisting}>
          <FolderOpen size={14} aria-hidden />
          <span>Abrir carpeta existente…</span>
        </button>
        {onCancel && (
          <button type="button" className="btn btn-ghost" onClick={onCancel}>
            Cancelar
          </button>
        )}
      </div>
      {listed.length > 0 && (
        <section className="recent-projects">
          <h3 className="panel-title">Proyectos recientes</h3>
          <div className="recent-project-list">
            {listed.map((project) => (
              <button
                key={project.id}
                type="button"
                className="recent-project"
                disabled={busy}
                onClick={() => void run(() => store().switchProject(project.id))}
              >
                <FolderKanban size={14} aria-hidden />
                <span className="recent-project-name">{project.name}</span>
                <span className="recent-project-path">{project.path}</span>
              </button>
            ))}
          </div>
        </section>
      )}
    </form>
  );
}
