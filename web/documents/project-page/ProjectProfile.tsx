import { Plus, Sparkles } from 'lucide-react';
import { useState } from 'react';
import { useAppStore } from '../../app/store/appStore';
import { reportProjectError } from '../explorer/projectFiles';
import { ContextEditor } from '../panes/ContextEditor';
import { PROFILE_FILE, projectProfileTemplate } from './projectTexts';

const store = () => useAppStore.getState();

export async function createProjectProfile(): Promise<void> {
  await store().addContextFile(PROFILE_FILE);
  const { project, contextFiles, updateContextContent, contextRevision } = store();
  if (!project || !contextFiles.some((file) => file.id === PROFILE_FILE)) return;
  updateContextContent(PROFILE_FILE, projectProfileTemplate(project.name));
  // The editor shows the template instead of the store's starting text.
  useAppStore.setState({ contextRevision: contextRevision + 1 });
}

export function ProjectProfile() {
  const exists = useAppStore((state) => state.contextFiles.some((file) => file.id === PROFILE_FILE));
  const [busy, setBusy] = useState(false);

  const create = async () => {
    setBusy(true);
    try {
      await createProjectProfile();
    } catch (error) {
      reportProjectError(error);
    } finally {
      setBusy(false);
    }
  };

  return (
    <section className="project-section">
      <h3 className="project-section-title">
        <Sparkles size={15} aria-hidden />
        <span>Perfil del proyecto</span>
      </h3>
      <p className="text-muted">
        Para qué es este proyecto y cómo se trabaja en él. El asistente lo lee en cada respuesta. Se guarda solo.
      </p>
      {exists ? (
        <div className="project-profile-editor crepe-editor-scroll">
          <ContextEditor id={PROFILE_FILE} />
        </div>
      ) : (
        <button type="button" className="btn" disabled={busy} onClick={() => void create()}>
          <Plus size={14} aria-hidden />
          <span>Crear perfil</span>
        </button>
      )}
    </section>
  );
}
