import { useAppStore } from '../store/appStore';
import { PendingAutomationsChip } from '../slots';
import { formatCount } from './frameTexts';
import { OnboardingChip } from './OnboardingChip';

export function StatusBar({ notice, version }: { notice: string | null; version: string | null }) {
  const online = useAppStore((state) => state.backendOnline);
  const project = useAppStore((state) => state.project);
  const currentDoc = useAppStore((state) => state.currentDoc);
  const document = useAppStore((state) => state.document);
  const openTab = useAppStore((state) => state.openTab);
  const docName = currentDoc.name || document.fileName;

  return (
    <footer className="status-bar">
      {!online && (
        <span className="status-item status-warning">
          <span className="status-dot status-warn" />
          Sin conexión con el asistente
        </span>
      )}
      <button type="button" className="status-item status-button" title={project?.path} onClick={() => openTab('project')}>
        {project ? project.name : 'Sin proyecto'}
      </button>
      <OnboardingChip />
      <PendingAutomationsChip />
      {notice !== null && (
        <span className="status-item status-warning" role="status">
          <span className="status-dot status-warn" />
          {notice}
        </span>
      )}
      <span className="status-spacer" />
      <span className="status-item truncate">{currentDoc.dirty ? `${docName} •` : docName}</span>
      <span className="status-item">{`${formatCount(document.pageCount)} pág.`}</span>
      <span className="status-item">{`${formatCount(document.wordCount)} palabras`}</span>
      {version !== null && (
        <span className="status-item" title="Versión de Quillory">{`v${version}`}</span>
      )}
    </footer>
  );
}
