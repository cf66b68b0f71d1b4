import { FolderKanban } from 'lucide-react';
import { useAppStore } from '../../app/store/appStore';
import { NewProjectForm } from './NewProjectForm';
import { ProjectProfile } from './ProjectProfile';
import { ProjectSearchSettings } from './ProjectSearchSettings';
import { SentMailList } from './SentMailList';
import './projectPage.css';

/** The pane of the "project" tab. */
export function ProjectPage() {
  const backendOnline = useAppStore((state) => state.backendOnline);
  const project = useAppStore((state) => state.project);
  const projects = useAppStore((state) => state.projects);
  const creatingProject = useAppStore((state) => state.creatingProject);
  const setCreatingProject = useAppStore((state) => state.setCreatingProject);

  if (!backendOnline) {
    return (
      <div className="project-page">
        <div className="empty-state">
          El asistente no está disponible en este momento, así que no se pueden abrir proyectos. Cierra y vuelve a abrir
          Quillory.
        </div>
      </div>
    );
  }

  if (creatingProject || !project) {
    const done = () => setCreatingProject(false);
    return (
      <div className="project-page">
        <NewProjectForm onDone={done} onCancel={project ? done : undefined} recent={projects} />
      </div>
    );
  }

  return (
    <div className="project-page">
      <section className="project-section project-heading">
        <FolderKanban size={20} aria-hidden />
        <div className="project-heading-text">
          <h2 className="panel-title">{project.name}</h2>
          <p className="project-path" title={project.path}>
            {project.path}
          </p>
        </div>
      </section>
      <ProjectProfile />
      <SentMailList />
      <ProjectSearchSettings />
    </div>
  );
}
