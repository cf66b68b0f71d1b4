import { Bot, FileText, Map as MapIcon, Settings, Workflow, type LucideIcon } from 'lucide-react';
import type { MainView } from '../store/appState';
import { useAppStore } from '../store/appStore';
import { automationsTooltip, mapTooltip, pendingBadge } from './frameTexts';

const logoMark = `${import.meta.env.BASE_URL}logo-mark.svg`;

function ViewButton({ view, label, Icon, title, badge }: { view: MainView; label: string; Icon: LucideIcon; title?: string; badge?: string }) {
  const current = useAppStore((state) => state.mainView === view);
  const setMainView = useAppStore((state) => state.setMainView);
  return (
    <button
      type="button"
      className={current ? 'activity-btn is-current' : 'activity-btn'}
      title={title ?? label}
      aria-label={label}
      aria-current={current ? 'page' : undefined}
      onClick={() => setMainView(view)}
    >
      <Icon size={20} />
      {badge !== undefined && <span className="activity-badge">{badge}</span>}
    </button>
  );
}

export function ActivityBar() {
  const projectOpen = useAppStore((state) => state.project !== null);
  const mapOpen = useAppStore((state) => state.mapOpen);
  const pending = useAppStore((state) => state.pendingAutomations.length);
  const sidePanelOpen = useAppStore((state) => state.sidePanelOpen);
  const setMapOpen = useAppStore((state) => state.setMapOpen);
  const setSidePanelOpen = useAppStore((state) => state.setSidePanelOpen);

  return (
    <nav className="activity-bar" aria-label="Navegación principal">
      <img className="activity-logo" src={logoMark} width={32} height={32} alt="Quillory" title="Quillory" />
      <ViewButton view="work" label="Trabajo" Icon={FileText} />
      <button
        type="button"
        className={mapOpen ? 'activity-btn is-active' : 'activity-btn'}
        title={mapTooltip(projectOpen)}
        aria-label="Mapa"
        disabled={!projectOpen}
        onClick={() => setMapOpen(true)}
      >
        <MapIcon size={20} />
      </button>
      <ViewButton
        view="automations"
        label="Automatizaciones"
        Icon={Workflow}
        title={automationsTooltip(pending)}
        badge={pending > 0 ? pendingBadge(pending) : undefined}
      />
      <div className="activity-spacer" />
      <button
        type="button"
        className={sidePanelOpen ? 'activity-btn is-soft' : 'activity-btn'}
        title="Mostrar/ocultar asistente (⌘J)"
        aria-label="Mostrar u ocultar asistente"
        aria-pressed={sidePanelOpen}
        onClick={() => setSidePanelOpen(!sidePanelOpen)}
      >
        <Bot size={20} />
      </button>
      <ViewButton view="settings" label="Ajustes" Icon={Settings} />
    </nav>
  );
}
