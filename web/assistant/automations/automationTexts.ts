// Every fixed text that describes automations, their triggers, steps and runs.
import type { AutomationRun, ConditionOp, FileKind, RunStatus, RunStepStatus, StepType, Trigger } from './automationModel';

export const stepKindLabels: Record<StepType, string> = {
  agent: 'El asistente redacta',
  pdf: 'Pasar a PDF',
  move: 'Mover o renombrar',
  email: 'Preparar un correo',
};

export const fileKindLabels: Record<FileKind, string> = { docx: 'Word', pdf: 'PDF', md: 'Markdown', image: 'Imagen' };

export const conditionOpLabels: Record<ConditionOp, string> = {
  equals: 'es igual a',
  contains: 'contiene',
  starts_with: 'empieza por',
  ends_with: 'termina en',
  exists: 'viene en el aviso',
};

export const runStatusLabels: Record<RunStatus, string> = {
  pending: 'Esperando a la persona',
  running: 'En curso',
  completed: 'Completada',
  failed: 'Falló',
  stopped: 'Detenida',
};

export const stepStatusLabels: Record<RunStepStatus, string> = {
  pending: 'pendiente',
  running: 'en curso',
  done: 'ejecutado',
  skipped: 'saltado',
  discarded: 'descartado',
  failed: 'falló',
};

const WEEKDAYS = ['lunes', 'martes', 'miércoles', 'jueves', 'viernes', 'sábado', 'domingo'];

/** Monday is 1; any whole number wraps around the week. */
export function weekdayName(n: number): string {
  return WEEKDAYS[(((n - 1) % 7) + 7) % 7] ?? '';
}

/** A label of a table, or the raw value when the backend sent one the table lacks. */
export function labelOf<K extends string>(labels: Record<K, string>, value: string | undefined): string {
  return value !== undefined && Object.hasOwn(labels, value) ? labels[value as K] : value ?? '';
}

/** "la carpeta principal" for the project's main folder, else the folder with a slash. */
export function folderPlace(folder: string): string {
  return folder === '' ? 'la carpeta principal' : `${folder}/`;
}

export function triggerDescription(trigger: Trigger): string {
  switch (trigger.type) {
    case 'manual':
      return 'Manualmente, con «Ejecutar ahora»';
    case 'webhook':
      return 'Cuando llega un aviso de otro sistema (webhook)';
    case 'file': {
      const place = folderPlace(trigger.folder);
      return trigger.on === 'created' ? `Cuando llega un archivo a ${place}` : `Cuando llega o cambia un archivo a ${place}`;
    }
    case 'schedule': {
      const when =
        trigger.every === 'day'
          ? 'Todos los días'
          : trigger.every === 'weekdays'
            ? 'De lunes a viernes'
            : `Cada ${weekdayName(trigger.weekday ?? 1)}`;
      return `${when} a las ${trigger.time}${trigger.guaranteed ? ' (garantizado)' : ''}`;
    }
  }
}

function validDate(text: string | undefined): Date | null {
  if (!text) return null;
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? null : date;
}

/** Short date and short time, in the page's locale; empty for a missing or broken time. */
export function shortDateTime(text: string | undefined): string {
  const date = validDate(text);
  return date ? date.toLocaleString(undefined, { dateStyle: 'short', timeStyle: 'short' }) : '';
}

function scheduleDate(text: string | undefined): string {
  const date = validDate(text);
  return date
    ? date.toLocaleString(undefined, { weekday: 'short', day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' })
    : '';
}

function withFile(text: string, run: AutomationRun): string {
  return run.triggerFile ? `${text} con ${run.triggerFile}` : text;
}

export function runDescription(run: AutomationRun): string {
  switch (run.reason) {
    case 'file':
      return `Archivo ${run.triggerFile ?? ''}`;
    case 'schedule':
      return `Horario del ${scheduleDate(run.scheduledFor)}`;
    case 'schedule_missed':
      return `Preparada al abrir la app (horario del ${scheduleDate(run.scheduledFor)})`;
    case 'webhook': {
      const fields = run.event?.fields ?? [];
      const base = `Aviso de otro sistema (${shortDateTime(run.event?.receivedAt ?? run.createdAt)})`;
      return fields.length > 0 ? `${base} · ${fields.join(', ')}` : base;
    }
    case 'test':
      return withFile('Prueba', run);
    default:
      return withFile('Manual', run);
  }
}

export function formatDuration(ms: number | undefined | null): string {
  if (typeof ms !== 'number' || !Number.isFinite(ms)) return '—';
  const seconds = Math.round(ms / 1000);
  if (seconds < 60) return `${seconds} s`;
  const minutes = Math.round(seconds / 60);
  if (minutes < 60) return `${minutes} min`;
  return `${Math.floor(minutes / 60)} h ${minutes % 60} min`;
}

/** "{n} a|b": the number, a blank, and the singular for 1, else the plural. */
export function counted(n: number, singular: string, plural: string): string {
  return `${n} ${n === 1 ? singular : plural}`;
}
