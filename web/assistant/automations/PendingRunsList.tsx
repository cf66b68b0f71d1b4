import { Workflow } from 'lucide-react';
import { useState } from 'react';
import type { EditorRef } from '../../app/frame/editorRef';
import { automationsApi } from '../../app/services/automationsApi';
import type { PendingAutomation } from '../../app/services/records';
import { useAppStore } from '../../app/store/appStore';
import { messageOf } from '../../app/store/storeHelpers';
import { nextStepIndex, type AutomationRun } from './automationModel';
import { labelOf, runDescription, runStatusLabels, stepKindLabels } from './automationTexts';
import { runNextStep } from './stepRunner';

const PENDING_INTRO =
  'Ejecuciones de todos tus proyectos que esperan tu clic. Los pasos del asistente y del PDF se abren en la pestaña del documento.';

function mainButtonLabel(run: AutomationRun, workingHere: boolean): string {
  if (workingHere) return 'Trabajando…';
  if (run.status === 'failed') return 'Reintentar';
  return run.steps?.[nextStepIndex(run)]?.type === 'email' ? 'Revisar' : 'Ejecutar';
}

interface EntryProps {
  entry: PendingAutomation;
  busy: boolean;
  workingHere: boolean;
  error: string | undefined;
  act(action: () => Promise<void>): void;
  editorRef: EditorRef;
}

function PendingRunEntry({ entry, busy, workingHere, error, act, editorRef }: EntryProps) {
  const backend = useAppStore((state) => state.backend);
  const run = entry.run as AutomationRun;
  const steps = run.steps ?? [];
  const next = nextStepIndex(run);
  const nextStep = steps[next];
  const running = run.status === 'running';

  const skip = () => act(() => automationsApi.skip(backend!, entry.projectId, run.id, next));
  const stop = () => act(() => automationsApi.stop(backend!, entry.projectId, run.id));
  const execute = () => act(() => runNextStep(entry, editorRef.current));

  return (
    <li className="pending-run">
      <div className="pending-run-head">
        <strong className="truncate">{entry.automationName || 'Automatización'}</strong>
        <span className="text-muted truncate">{entry.projectName}</span>
      </div>
      <div className="text-muted">{runDescription(run)}</div>
      {nextStep && (
        <div>
          {`Paso ${next + 1} de ${steps.length}: ${labelOf(stepKindLabels, nextStep.type)}`}
          {running ? ' · en curso…' : ''}
        </div>
      )}
      {run.status === 'failed' && nextStep?.error && <div className="automation-error">{nextStep.error}</div>}
      {error !== undefined && <div className="automation-error">{error}</div>}
      <div className="pending-run-actions">
        {!running && (
          <>
            <button type="button" className="btn btn-sm btn-primary" disabled={busy} onClick={execute}>
              {mainButtonLabel(run, workingHere)}
            </button>
            <button type="button" className="btn btn-sm" disabled={workingHere} onClick={skip}>
              Saltar
            </button>
          </>
        )}
        <button type="button" className="btn btn-sm" disabled={workingHere && !running} onClick={stop}>
          Detener
        </button>
        <span className="badge">{labelOf(runStatusLabels, run.status)}</span>
      </div>
    </li>
  );
}

/** The runs of all projects that wait for the user's click, with their step actions. */
export function PendingRunsList({ editorRef }: { editorRef: EditorRef }) {
  const backend = useAppStore((state) => state.backend);
  const pending = useAppStore((state) => state.pendingAutomations);
  const [workingOn, setWorkingOn] = useState<string | null>(null);
  const [errors, setErrors] = useState<Record<string, string>>({});
  if (!backend) return null;

  const busy = workingOn !== null || pending.some((entry) => entry.run.status === 'running');

  const act = (runId: string) => (action: () => Promise<void>) => {
    setWorkingOn(runId);
    setErrors(({ [runId]: _cleared, ...rest }) => rest);
    void (async () => {
      try {
        await action();
      } catch (error) {
        setErrors((current) => ({ ...current, [runId]: messageOf(error) }));
      } finally {
        setWorkingOn(null);
        await useAppStore.getState().loadPendingAutomations();
      }
    })();
  };

  return (
    <section className="automations-section pending-runs" aria-label="Pendientes">
      <header className="automations-heading">
        <Workflow size={18} aria-hidden="true" />
        <div>
          <h2 className="automations-title">Pendientes</h2>
          <p className="text-muted">{PENDING_INTRO}</p>
        </div>
      </header>
      {pending.length === 0 ? (
        <p className="text-muted">No hay nada esperando.</p>
      ) : (
        <ul className="pending-run-list">
          {pending.map((entry) => (
            <PendingRunEntry
              key={`${entry.projectId}/${entry.run.id}`}
              entry={entry}
              busy={busy}
              workingHere={workingOn === entry.run.id}
              error={errors[entry.run.id]}
              act={act(entry.run.id)}
              editorRef={editorRef}
            />
          ))}
        </ul>
      )}
    </section>
  );
}
