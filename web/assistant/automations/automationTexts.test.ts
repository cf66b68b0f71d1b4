import { describe, expect, it } from 'vitest';
import {
  allowedTokens,
  insertOutputToken,
  newAutomation,
  newStep,
  splitRecipients,
  triggerDefaults,
  withTrigger,
  type AutomationRun,
  type Trigger,
} from './automationModel';
import {
  conditionOpLabels,
  fileKindLabels,
  formatDuration,
  runDescription,
  runStatusLabels,
  shortDateTime,
  stepKindLabels,
  stepStatusLabels,
  triggerDescription,
  weekdayName,
} from './automationTexts';

describe('fixed labels', () => {
  it('names every step kind, file kind, comparison and status as the interface shows them', () => {
    expect(stepKindLabels).toEqual({
      agent: 'El asistente redacta',
      pdf: 'Pasar a PDF',
      move: 'Mover o renombrar',
      email: 'Preparar un correo',
    });
    expect(fileKindLabels).toEqual({ docx: 'Word', pdf: 'PDF', md: 'Markdown', image: 'Imagen' });
    expect(conditionOpLabels).toEqual({
      equals: 'es igual a',
      contains: 'contiene',
      starts_with: 'empieza por',
      ends_with: 'termina en',
      exists: 'viene en el aviso',
    });
    expect(runStatusLabels).toEqual({
      pending: 'Esperando a la persona',
      running: 'En curso',
      completed: 'Completada',
      failed: 'Falló',
      stopped: 'Detenida',
    });
    expect(stepStatusLabels).toEqual({
      pending: 'pendiente',
      running: 'en curso',
      done: 'ejecutado',
      skipped: 'saltado',
      discarded: 'descartado',
      failed: 'falló',
    });
  });

  it.each([
    [1, 'lunes'],
    [3, 'miércoles'],
    [6, 'sábado'],
    [7, 'domingo'],
    [0, 'domingo'],
    [8, 'lunes'],
    [-6, 'lunes'],
  ])('weekday %i is %s', (n, name) => {
    expect(weekdayName(n)).toBe(name);
  });
});

describe('triggerDescription', () => {
  it.each<[Trigger, string]>([
    [{ type: 'manual' }, 'Manualmente, con «Ejecutar ahora»'],
    [{ type: 'webhook' }, 'Cuando llega un aviso de otro sistema (webhook)'],
    [{ type: 'file', folder: 'entrada', on: 'created', kinds: ['docx'] }, 'Cuando llega un archivo a entrada/'],
    [{ type: 'file', folder: '', on: 'created', kinds: ['pdf'] }, 'Cuando llega un archivo a la carpeta principal'],
    [
      { type: 'file', folder: 'a/b', on: 'created_or_changed', kinds: ['md'] },
      'Cuando llega o cambia un archivo a a/b/',
    ],
    [{ type: 'schedule', every: 'day', time: '07:30', guaranteed: false }, 'Todos los días a las 07:30'],
    [{ type: 'schedule', every: 'weekdays', time: '08:00', guaranteed: true }, 'De lunes a viernes a las 08:00 (garantizado)'],
    [{ type: 'schedule', every: 'weekly', weekday: 5, time: '18:00', guaranteed: false }, 'Cada viernes a las 18:00'],
    [{ type: 'schedule', every: 'weekly', time: '09:15', guaranteed: false }, 'Cada lunes a las 09:15'],
  ])('%j reads %s', (trigger, text) => {
    expect(triggerDescription(trigger)).toBe(text);
  });
});

describe('runDescription', () => {
  const at = '2024-05-03T14:05:00Z';
  const scheduleDate = new Date(at).toLocaleString(undefined, {
    weekday: 'short',
    day: 'numeric',
    month: 'short',
    hour: '2-digit',
    minute: '2-digit',
  });
  const run = (fields: Partial<AutomationRun>): AutomationRun => ({ id: 'r', status: 'pending', createdAt: at, ...fields });

  it.each<[Partial<AutomationRun>, string]>([
    [{ reason: 'file', triggerFile: 'entrada/a.docx' }, 'Archivo entrada/a.docx'],
    [{ reason: 'file' }, 'Archivo '],
    [{ reason: 'schedule', scheduledFor: at }, `Horario del ${scheduleDate}`],
    [{ reason: 'schedule' }, 'Horario del '],
    [{ reason: 'schedule_missed', scheduledFor: at }, `Preparada al abrir la app (horario del ${scheduleDate})`],
    [{ reason: 'test' }, 'Prueba'],
    [{ reason: 'test', triggerFile: 'entrada/b.pdf' }, 'Prueba con entrada/b.pdf'],
    [{ reason: 'manual' }, 'Manual'],
    [{ reason: 'manual', triggerFile: 'x.md' }, 'Manual con x.md'],
    [{ reason: 'otra' }, 'Manual'],
  ])('%j reads %s', (fields, text) => {
    expect(runDescription(run(fields))).toBe(text);
  });

  it('describes a webhook run by the notice time and its fields, and by the run time without a notice', () => {
    const received = '2024-05-04T09:00:00Z';
    expect(runDescription(run({ reason: 'webhook', event: { receivedAt: received, fields: ['nombre', 'empresa'] } }))).toBe(
      `Aviso de otro sistema (${shortDateTime(received)}) · nombre, empresa`,
    );
    expect(runDescription(run({ reason: 'webhook', event: { receivedAt: received, fields: [] } }))).toBe(
      `Aviso de otro sistema (${shortDateTime(received)})`,
    );
    expect(runDescription(run({ reason: 'webhook' }))).toBe(`Aviso de otro sistema (${shortDateTime(at)})`);
    expect(shortDateTime(at)).not.toBe('');
  });
});

describe('formatDuration', () => {
  it.each<[number | undefined, string]>([
    [undefined, '—'],
    [0, '0 s'],
    [1499, '1 s'],
    [59_400, '59 s'],
    [59_600, '1 min'],
    [89_000, '1 min'],
    [90_000, '2 min'],
    [3_569_000, '59 min'],
    [3_600_000, '1 h 0 min'],
    [5_430_000, '1 h 31 min'],
    [90_000_000, '25 h 0 min'],
  ])('%s ms reads %s', (ms, text) => {
    expect(formatDuration(ms)).toBe(text);
  });
});

describe('defaults', () => {
  it('starts a new automation enabled, on new Word files of the main folder, with one blank agent step', () => {
    expect(newAutomation()).toEqual({
      name: '',
      enabled: true,
      trigger: { type: 'file', folder: '', on: 'created', kinds: ['docx'] },
      conditions: [],
      steps: [
        { type: 'agent', source: 'blank', output: 'documentos/{{date}}.docx', instruction: '', contextFiles: [], research: false },
      ],
    });
  });

  it('gives each step type its defaults', () => {
    expect(newStep('pdf')).toEqual({ type: 'pdf', source: 'previous' });
    expect(newStep('move')).toEqual({ type: 'move', source: 'trigger', to: '' });
    expect(newStep('email')).toEqual({ type: 'email', provider: 'smtp', to: [], cc: [], subject: '', body: '', attach: 'pdf' });
  });

  it('gives each chosen trigger type its defaults; a schedule is guaranteed only when signed in', () => {
    expect(triggerDefaults('file', true)).toEqual({ type: 'file', folder: '', on: 'created', kinds: ['docx'] });
    expect(triggerDefaults('schedule', true)).toEqual({ type: 'schedule', every: 'weekdays', time: '08:00', guaranteed: true });
    expect(triggerDefaults('schedule', false)).toMatchObject({ guaranteed: false });
    expect(triggerDefaults('webhook', true)).toEqual({ type: 'webhook' });
    expect(triggerDefaults('manual', false)).toEqual({ type: 'manual' });
  });

  it('keeps the conditions only when the new trigger is a file trigger', () => {
    const definition = { ...newAutomation(), conditions: [{ field: 'file.name', op: 'contains' as const, value: 'acta' }] };
    const folderChanged = withTrigger(definition, { type: 'file', folder: 'entrada', on: 'created', kinds: ['docx'] });
    expect(folderChanged.conditions).toHaveLength(1);
    expect(withTrigger(definition, triggerDefaults('schedule', false)).conditions).toEqual([]);
    expect(withTrigger(definition, triggerDefaults('webhook', true)).conditions).toEqual([]);
  });
});

describe('tokens', () => {
  const tokens = (fileTrigger: boolean, output: boolean) => allowedTokens(fileTrigger, output).map((item) => item.token);

  it('offers file tokens only with a file trigger and never the products in an output path', () => {
    expect(tokens(true, false)).toEqual(['{{file.name}}', '{{file.path}}', '{{date}}', '{{document}}', '{{pdf}}']);
    expect(tokens(false, false)).toEqual(['{{date}}', '{{document}}', '{{pdf}}']);
    expect(tokens(true, true)).toEqual(['{{file.name}}', '{{file.path}}', '{{date}}']);
    expect(allowedTokens(true, false).map((item) => item.label)).toEqual([
      'Nombre del archivo',
      'Ruta del archivo',
      'Fecha',
      'Documento generado',
      'PDF generado',
    ]);
  });

  it.each([
    ['informes/resumen.docx', 'informes/resumen{{date}}.docx'],
    ['informes/resumen.DOCX', 'informes/resumen{{date}}.docx'],
    ['informes/resumen', 'informes/resumen{{date}}.docx'],
    ['', '{{date}}.docx'],
  ])('puts the token into the output %s before the extension', (output, expected) => {
    expect(insertOutputToken(output, '{{date}}')).toBe(expected);
  });
});

describe('splitRecipients', () => {
  it.each([
    ['ana@x.co, luis@y.co', ['ana@x.co', 'luis@y.co']],
    [' ana@x.co;luis@y.co\nmar@z.co ', ['ana@x.co', 'luis@y.co', 'mar@z.co']],
    [',, ;\n', []],
    ['ana@x.co,', ['ana@x.co']],
  ])('splits %j', (text, list) => {
    expect(splitRecipients(text)).toEqual(list);
  });
});
