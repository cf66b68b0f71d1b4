// The editor's own checks of a definition before it is sent: required fields and lengths.
// A problem names the card it belongs to, as the backend's errors do.
import { LIMITS, noticeField, type AutomationDefinition, type Step } from './automationModel';

export interface DefinitionProblem {
  card: string;
  message: string;
}

const TIME_PATTERN = /^([01]\d|2[0-3]):[0-5]\d$/;

/** Length in characters, not UTF-16 units, as the backend counts. */
const length = (text: string) => [...text].length;

function stepProblem(step: Step): string | null {
  switch (step.type) {
    case 'agent':
      if (step.source === 'file' && !step.file) return 'Elige el documento base.';
      if (step.output.trim() === '') return 'Falta la ruta del documento nuevo.';
      if (step.instruction.trim() === '') return 'Falta la instrucción para el asistente.';
      if (length(step.instruction) > LIMITS.instruction) return `La instrucción supera los ${LIMITS.instruction} caracteres.`;
      return null;
    case 'move':
      return step.to.trim() === '' ? 'Falta el destino.' : null;
    case 'email':
      if (step.to.length === 0) return 'Escribe al menos un destinatario.';
      if (step.subject.trim() === '') return 'Falta el asunto.';
      if (length(step.subject) > LIMITS.subject) return `El asunto supera los ${LIMITS.subject} caracteres.`;
      if (length(step.body) > LIMITS.body) return `El mensaje supera los ${LIMITS.body} caracteres.`;
      return null;
    default:
      return null;
  }
}

export function checkDefinition(definition: AutomationDefinition): DefinitionProblem | null {
  const name = definition.name.trim();
  if (name === '') return { card: 'name', message: 'Falta el nombre.' };
  if (length(name) > LIMITS.name) return { card: 'name', message: `El nombre supera los ${LIMITS.name} caracteres.` };

  const { trigger } = definition;
  if (trigger.type === 'file' && trigger.kinds.length === 0) {
    return { card: 'trigger', message: 'Elige al menos un tipo de archivo.' };
  }
  if (trigger.type === 'schedule' && !TIME_PATTERN.test(trigger.time)) {
    return { card: 'trigger', message: 'La hora debe tener la forma HH:MM (de 00:00 a 23:59).' };
  }

  if (definition.conditions.length > LIMITS.conditions) {
    return { card: 'conditions', message: `Una automatización admite como mucho ${LIMITS.conditions} condiciones.` };
  }
  for (const condition of definition.conditions) {
    if (trigger.type === 'webhook' && noticeField(condition.field).trim() === '') {
      return { card: 'conditions', message: 'Escribe el campo del aviso que debe mirar la condición.' };
    }
    if (condition.op !== 'exists' && condition.value === '') {
      return { card: 'conditions', message: 'Falta el valor de la condición.' };
    }
  }

  if (definition.steps.length === 0) return { card: 'steps', message: 'La automatización necesita al menos un paso.' };
  if (definition.steps.length > LIMITS.steps) {
    return { card: 'steps', message: `Una automatización admite como mucho ${LIMITS.steps} pasos.` };
  }
  for (const [index, step] of definition.steps.entries()) {
    const message = stepProblem(step);
    if (message) return { card: `steps[${index}]`, message };
  }
  return null;
}
