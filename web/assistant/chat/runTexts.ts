// Texts the chat shows while a run goes on: phases, step labels and elapsed times.
import type { PlanView, StepKind } from './chatRecords';
import type { ToolRequest } from './toolkit';

export const PHASE_PREPARING = 'Preparando la respuesta';
export const PHASE_THINKING = 'Pensando';
export const PHASE_WRITING_REPLY = 'Escribiendo la respuesta';
export const PHASE_NEXT_STEP = 'Pensando el siguiente paso';
export const PHASE_REVIEWING = 'Revisando el documento antes de entregarlo';

const READ_STEPS = new Set(['list_project_files', 'read_project_file', 'search_library']);

const textOf = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined);

function hostOf(url: unknown): string {
  try {
    const host = new URL(String(url ?? '')).hostname;
    return host || 'la página';
  } catch {
    return 'la página';
  }
}

export function toolPhase(tool: ToolRequest, plan: PlanView | null): string {
  switch (tool.name) {
    case 'read_document':
      return 'Leyendo el documento';
    case 'replace_text':
    case 'fill_variables':
      return 'Corrigiendo el documento';
    case 'fill_pending':
      return 'Completando lo que faltaba';
  }
  const newSection = tool.input?.new_section as { title?: unknown } | undefined;
  const title = textOf(newSection?.title);
  if (title !== undefined && plan) {
    const index = plan.steps.findIndex((step) => step.title === title);
    if (index >= 0) return `Escribiendo «${title}» (${index + 1} de ${plan.steps.length})`;
  }
  return 'Escribiendo en el documento';
}

export function stepKind(name: string): StepKind {
  return READ_STEPS.has(name) ? 'read' : 'web';
}

export function stepStartedLabel(name: string, input: Record<string, unknown>): string {
  switch (name) {
    case 'fetch_url':
      return `Leyendo ${hostOf(input.url)}…`;
    case 'screenshot_url':
      return `Capturando ${hostOf(input.url)}…`;
    case 'list_project_files':
      return 'Revisando los archivos del proyecto…';
    case 'read_project_file':
      return `Leyendo «${textOf(input.name) ?? 'archivo'}»…`;
    case 'search_library':
      return `Buscando «${textOf(input.query) ?? ''}» en el proyecto…`;
    case 'web_search': {
      const query = textOf(input.query);
      return query ? `Buscando «${query}» en la web…` : 'Buscando en la web…';
    }
    case 'investigate':
      return `Investigando «${textOf(input.goal) ?? ''}»…`;
    default:
      return 'Trabajando…';
  }
}

const RESEARCH_WHAT: Record<string, string> = {
  buscar: 'búsquedas',
  leer: 'páginas leídas',
  extraer: 'páginas revisadas',
  comprobar: 'datos comprobados',
};

export function researchStartedLabel(level: unknown): string {
  return `Investigando (${level === 'extraccion' ? 'extracción' : 'investigación'})…`;
}

export function researchPhaseLabel(phase: unknown, done: unknown, total: unknown): string {
  const what = RESEARCH_WHAT[typeof phase === 'string' ? phase : 'buscar'] ?? RESEARCH_WHAT.buscar;
  const count = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);
  return `Investigando: ${what} ${count(done)} de ${count(total)}…`;
}

/** A step label as a phase: the same text without its closing ellipsis. */
export const phaseOfLabel = (label: string) => (label.endsWith('…') ? label.slice(0, -1) : label);

export function failedStepLabel(message: unknown): string {
  return typeof message === 'string' && message !== ''
    ? `Un paso no se pudo completar: ${message}`
    : 'Un paso no se pudo completar';
}

export function formatElapsed(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  if (whole < 60) return `${whole} s`;
  return `${Math.floor(whole / 60)} min ${String(whole % 60).padStart(2, '0')} s`;
}

export const STOPPED_TEXT = 'Se detuvo el asistente.';
export const CONTINUE_TEXT = 'Continúa con el plan.';
export const NO_PROVIDER_TEXT = 'Configura el asistente en Ajustes › Asistente.';
export const NOT_STARTED_TEXT = 'El asistente no pudo empezar.';
