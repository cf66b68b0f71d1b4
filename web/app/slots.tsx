// Minimal stand-ins for the views other areas provide; each is replaced by its real
// component under the same name.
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

export { ProjectMap } from '../documents/project-map/ProjectMap';

export function OnboardingWizard() {
  return null;
}
