import { Workflow } from 'lucide-react';
import { useAppStore } from '../../app/store/appStore';
import { counted } from './automationTexts';
import './automations.css';

/** The status bar's count of runs waiting for a click, in all projects. */
export function PendingAutomationsChip() {
  const pending = useAppStore((state) => state.pendingAutomations);
  const setMainView = useAppStore((state) => state.setMainView);
  if (pending.length === 0) return null;
  const failed = pending.some((entry) => entry.run.status === 'failed');
  return (
    <button
      type="button"
      className={failed ? 'status-item status-button pending-chip is-failed' : 'status-item status-button pending-chip'}
      title="Automatizaciones pendientes"
      onClick={() => setMainView('automations')}
    >
      {failed && <span className="status-dot status-warn" />}
      <Workflow size={12} aria-hidden="true" />
      {counted(pending.length, 'automatización pendiente', 'automatizaciones pendientes')}
    </button>
  );
}
