import { describe, expect, it } from 'vitest';
import { newAutomation, newStep, type AutomationDefinition, type Step } from './automationModel';
import { checkDefinition } from './definitionChecks';

const valid = (): AutomationDefinition => ({
  ...newAutomation(),
  name: 'Resumen de actas',
  steps: [{ ...(newStep('agent') as Extract<Step, { type: 'agent' }>), instruction: 'Resume el acta.' }],
});

describe('checkDefinition', () => {
  it('accepts a complete definition and one with every step kind filled in', () => {
    expect(checkDefinition(valid())).toBeNull();
    const full: AutomationDefinition = {
      ...valid(),
      steps: [
        ...valid().steps,
        newStep('pdf'),
        { type: 'move', source: 'previous', to: 'procesadas' },
        { ...(newStep('email') as Extract<Step, { type: 'email' }>), to: ['a@b.co'], subject: 'Listo' },
      ],
    };
    expect(checkDefinition(full)).toBeNull();
  });

  const agent = (fields: Partial<Extract<Step, { type: 'agent' }>>): Step => ({ ...(valid().steps[0] as Extract<Step, { type: 'agent' }>), ...fields });
  const email = (fields: Partial<Extract<Step, { type: 'email' }>>): Step => ({
    ...(newStep('email') as Extract<Step, { type: 'email' }>),
    to: ['a@b.co'],
    subject: 'Asunto',
    ...fields,
  });

  it.each<[string, (d: AutomationDefinition) => AutomationDefinition, string, string]>([
    ['a blank name', (d) => ({ ...d, name: '   ' }), 'name', 'Falta el nombre.'],
    ['a name of 121 characters', (d) => ({ ...d, name: 'x'.repeat(121) }), 'name', 'El nombre supera los 120 caracteres.'],
    ['a file trigger without kinds', (d) => ({ ...d, trigger: { type: 'file', folder: '', on: 'created', kinds: [] } }), 'trigger', 'Elige al menos un tipo de archivo.'],
    ['a schedule at 24:00', (d) => ({ ...d, trigger: { type: 'schedule', every: 'day', time: '24:00', guaranteed: false } }), 'trigger', 'La hora debe tener la forma HH:MM (de 00:00 a 23:59).'],
    ['a schedule without time', (d) => ({ ...d, trigger: { type: 'schedule', every: 'day', time: '', guaranteed: false } }), 'trigger', 'La hora debe tener la forma HH:MM (de 00:00 a 23:59).'],
    ['eleven conditions', (d) => ({ ...d, conditions: Array.from({ length: 11 }, () => ({ field: 'file.name', op: 'contains' as const, value: 'a' })) }), 'conditions', 'Una automatización admite como mucho 10 condiciones.'],
    ['a condition without value', (d) => ({ ...d, conditions: [{ field: 'file.name', op: 'equals', value: '' }] }), 'conditions', 'Falta el valor de la condición.'],
    ['a webhook condition without field', (d) => ({ ...d, trigger: { type: 'webhook' }, conditions: [{ field: 'evento. ', op: 'exists', value: '' }] }), 'conditions', 'Escribe el campo del aviso que debe mirar la condición.'],
    ['no steps', (d) => ({ ...d, steps: [] }), 'steps', 'La automatización necesita al menos un paso.'],
    ['eleven steps', (d) => ({ ...d, steps: Array.from({ length: 11 }, () => newStep('pdf')) }), 'steps', 'Una automatización admite como mucho 10 pasos.'],
    ['an agent copy without its document', (d) => ({ ...d, steps: [agent({ source: 'file' })] }), 'steps[0]', 'Elige el documento base.'],
    ['an agent without output', (d) => ({ ...d, steps: [agent({ output: ' ' })] }), 'steps[0]', 'Falta la ruta del documento nuevo.'],
    ['an agent with a blank instruction', (d) => ({ ...d, steps: [agent({ instruction: '  \n' })] }), 'steps[0]', 'Falta la instrucción para el asistente.'],
    ['an instruction of 4001 characters', (d) => ({ ...d, steps: [agent({ instruction: 'x'.repeat(4001) })] }), 'steps[0]', 'La instrucción supera los 4000 caracteres.'],
    ['a move without destination', (d) => ({ ...d, steps: [...d.steps, { type: 'move', source: 'trigger', to: '' }] }), 'steps[1]', 'Falta el destino.'],
    ['an e-mail without recipients', (d) => ({ ...d, steps: [...d.steps, email({ to: [] })] }), 'steps[1]', 'Escribe al menos un destinatario.'],
    ['an e-mail without subject', (d) => ({ ...d, steps: [...d.steps, email({ subject: ' ' })] }), 'steps[1]', 'Falta el asunto.'],
    ['a subject of 301 characters', (d) => ({ ...d, steps: [...d.steps, email({ subject: 'x'.repeat(301) })] }), 'steps[1]', 'El asunto supera los 300 caracteres.'],
    ['a message of 20001 characters', (d) => ({ ...d, steps: [...d.steps, email({ body: 'x'.repeat(20001) })] }), 'steps[1]', 'El mensaje supera los 20000 caracteres.'],
  ])('refuses %s', (_case, change, card, message) => {
    expect(checkDefinition(change(valid()))).toEqual({ card, message });
  });

  it('counts characters, not code units: 120 emoji make a valid name', () => {
    expect(checkDefinition({ ...valid(), name: '😀'.repeat(120) })).toBeNull();
  });
});
