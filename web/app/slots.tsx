// Minimal stand-ins for the views other areas provide; each is replaced by its real
// component under the same name.
import type { EditorRef } from './frame/editorRef';

interface WithEditor {
  editorRef: EditorRef;
}

function PlaceholderPanel({ title, className }: { title: string; className?: string }) {
  return (
    <section className={className ? `panel ${className}` : 'panel'}>
      <header className="panel-header">
        <div className="panel-title-group">
          <h2 className="panel-title">{title}</h2>
        </div>
      </header>
      <div className="empty-state" />
    </section>
  );
}

export { WorkView } from '../documents/work-view/WorkView';

export { AutomationsView } from '../assistant/automations/AutomationsView';

export function SettingsPage() {
  return <PlaceholderPanel title="Ajustes" className="settings-page" />;
}

export { SidePanel } from '../assistant/side-panel/SidePanel';

export { PendingAutomationsChip } from '../assistant/automations/PendingAutomationsChip';

export function ProjectMap({ onClose }: WithEditor & { onClose: () => void }) {
  return (
    <div className="project-map-overlay">
      <button type="button" className="btn" onClick={onClose}>
        Cerrar
      </button>
    </div>
  );
}

export function OnboardingWizard() {
  return null;
}
