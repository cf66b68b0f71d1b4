import type { AutomationRun, RunStep } from './automationModel';
import {
  counted,
  formatDuration,
  labelOf,
  runDescription,
  runStatusLabels,
  shortDateTime,
  stepKindLabels,
  stepStatusLabels,
} from './automationTexts';

const LISTED_RUNS = 20;

export interface StepTypeSummary {
  type: string;
  done: number;
  skipped: number;
  failed: number;
  meanWaitMs: number | undefined;
  meanDurationMs: number | undefined;
}

function mean(values: (number | undefined)[]): number | undefined {
  const numbers = values.filter((value): value is number => typeof value === 'number' && Number.isFinite(value));
  return numbers.length === 0 ? undefined : numbers.reduce((sum, value) => sum + value, 0) / numbers.length;
}

/** One row per step type, in the order the types first occur in the runs. */
export function summariseSteps(runs: AutomationRun[]): StepTypeSummary[] {
  const byType = new Map<string, RunStep[]>();
  for (const run of runs) {
    for (const step of run.steps ?? []) {
      const list = byType.get(step.type) ?? [];
      list.push(step);
      byType.set(step.type, list);
    }
  }
  return [...byType].map(([type, steps]) => ({
    type,
    done: steps.filter((step) => step.status === 'done').length,
    skipped: steps.filter((step) => step.status === 'skipped' || step.status === 'discarded').length,
    failed: steps.filter((step) => step.status === 'failed').length,
    meanWaitMs: mean(steps.map((step) => step.waitMs)),
    meanDurationMs: mean(steps.map((step) => step.durationMs)),
  }));
}

/** "{step label}: {status}" and whatever the step recorded. */
export function stepLine(step: RunStep): string {
  let line = `${labelOf(stepKindLabels, step.type)}: ${labelOf(stepStatusLabels, step.status)}`;
  if (typeof step.durationMs === 'number') line += ` en ${formatDuration(step.durationMs)}`;
  if (typeof step.waitMs === 'number') line += ` (esperó ${formatDuration(step.waitMs)})`;
  if (typeof step.tools === 'number') line += ` · ${step.tools} herramientas`;
  if (step.stopReason && step.stopReason !== 'end_turn') line += ` · terminó por ${step.stopReason}`;
  const path = step.output?.document ?? step.output?.pdf ?? step.output?.moved;
  if (path) line += ` · ${path}`;
  if (step.error) line += ` · ${step.error}`;
  return line;
}

export function AutomationHistory({ name, runs }: { name: string; runs: AutomationRun[] }) {
  if (runs.length === 0) return <p className="text-muted automation-history">Aún no tiene ejecuciones.</p>;
  return (
    <div className="automation-history">
      <table className="automation-stats">
        <thead>
          <tr>
            <th>Paso</th>
            <th>Ejecutados</th>
            <th>Saltados</th>
            <th>Fallidos</th>
            <th>Espera del clic</th>
            <th>Duración</th>
          </tr>
        </thead>
        <tbody>
          {summariseSteps(runs).map((row) => (
            <tr key={row.type}>
              <td>{labelOf(stepKindLabels, row.type)}</td>
              <td>{row.done}</td>
              <td>{row.skipped}</td>
              <td>{row.failed}</td>
              <td>{formatDuration(row.meanWaitMs)}</td>
              <td>{formatDuration(row.meanDurationMs)}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <p className="text-muted">{`Promedios de ${counted(runs.length, 'ejecución', 'ejecuciones')} de «${name}».`}</p>
      <ul className="automation-run-list">
        {runs.slice(0, LISTED_RUNS).map((run) => (
          <li key={run.id}>
            <div>{runDescription(run)}</div>
            <div className="text-muted">{`${labelOf(runStatusLabels, run.status)} · ${shortDateTime(run.createdAt)}`}</div>
            {(run.steps ?? []).map((step, index) => (
              <div key={index} className={step.status === 'failed' ? 'automation-error' : undefined}>
                {stepLine(step)}
              </div>
            ))}
          </li>
        ))}
      </ul>
    </div>
  );
}
