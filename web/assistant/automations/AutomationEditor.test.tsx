import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BackendError } from '../../app/backend/client';
import type { Automation } from '../../app/services/records';
import { useAppStore } from '../../app/store/appStore';
import { buttonByText, click, mount, unmountAll } from '../../app/testing/render';
import { cleanUpStore, withOpenProject } from '../../app/testing/storeKit';
import { answerDialogWith, byTitle, fakeTimeouts, settle } from '../../documents/work-view/testKit';
import { newAutomation, newStep, type AutomationDefinition, type Step } from './automationModel';
import { shortDateTime } from './automationTexts';
import { AutomationEditor } from './AutomationEditor';
import { AutomationsPage } from './AutomationsPage';
import { byLabel, buttonsWithText, field, optionTexts, setValue } from './testing/dom';
import { installAutomationsBackend, type FakeAutomationsBackend } from './testing/fakeAutomationsBackend';

let backend: FakeAutomationsBackend;

const tree = [
  { path: 'entrada', kind: 'folder' },
  { path: 'documentos', kind: 'folder' },
  { path: 'documentos/base.docx', kind: 'docx' },
  { path: 'contexto/cliente.md', kind: 'md' },
  { path: 'contexto/tono.md', kind: 'md' },
];

beforeEach(() => {
  backend = installAutomationsBackend();
  withOpenProject({ tree });
});

afterEach(async () => {
  unmountAll();
  vi.useRealTimers();
  await cleanUpStore();
});

async function showEditor(initial: AutomationDefinition = newAutomation(), automationId?: string) {
  const onSave = vi.fn(async (_value: AutomationDefinition) => undefined);
  const onCancel = vi.fn();
  const view = mount(<AutomationEditor initial={initial} automationId={automationId} onCancel={onCancel} onSave={onSave} />);
  await settle();
  return { root: view.container, onSave, onCancel };
}

const named = (name: string, fields: Partial<AutomationDefinition> = {}): AutomationDefinition => ({
  ...newAutomation(),
  name,
  steps: [{ ...(newStep('agent') as Extract<Step, { type: 'agent' }>), instruction: 'Resume.' }],
  ...fields,
});

const submit = async (root: HTMLElement) => {
  act(() => root.querySelector('form')!.requestSubmit());
  await settle();
};

describe('trigger card', () => {
  it('offers the trigger types and disables the webhook without a signed-in user', async () => {
    backend.account = null;
    const { root } = await showEditor();
    const type = field<HTMLSelectElement>(root, 'Cuando');
    expect(optionTexts(type)).toEqual([
      'Llega un archivo a una carpeta',
      'Llega un aviso de otro sistema (webhook) · requiere iniciar sesión',
      'Según un horario',
      'Manualmente (botón «Ejecutar ahora»)',
    ]);
    expect(type.options[1]?.disabled).toBe(true);
  });

  it('edits a file trigger: folder, when and kinds', async () => {
    const { root, onSave } = await showEditor(named('Actas'));
    const folder = field<HTMLSelectElement>(root, 'Carpeta');
    expect(optionTexts(folder)).toEqual(['Carpeta principal', 'entrada/', 'documentos/']);
    setValue(folder, 'entrada');
    setValue(field<HTMLSelectElement>(root, 'Cuándo'), 'created_or_changed');
    expect(optionTexts(field<HTMLSelectElement>(root, 'Cuándo'))).toEqual(['Solo al crearse', 'Al crearse o cambiar']);
    click(field(root, 'PDF'));
    click(field(root, 'Word'));
    await submit(root);
    expect(onSave.mock.calls[0]?.[0].trigger).toEqual({ type: 'file', folder: 'entrada', on: 'created_or_changed', kinds: ['pdf'] });
  });

  it('edits a schedule: every, weekday, time and the guaranteed box, which needs a signed-in user', async () => {
    const { root, onSave } = await showEditor(named('Diario'));
    setValue(field<HTMLSelectElement>(root, 'Cuando'), 'schedule');
    const guaranteed = field(root, 'Garantizado');
    expect(guaranteed.checked).toBe(true);
    expect(field<HTMLInputElement>(root, 'Hora').value).toBe('08:00');
    setValue(field<HTMLSelectElement>(root, 'Cada cuánto'), 'weekly');
    const day = field<HTMLSelectElement>(root, 'Día');
    expect(optionTexts(day)).toEqual(['lunes', 'martes', 'miércoles', 'jueves', 'viernes', 'sábado', 'domingo']);
    setValue(day, '3');
    setValue(field(root, 'Hora'), '17:45');
    click(guaranteed);
    await submit(root);
    expect(onSave.mock.calls[0]?.[0].trigger).toEqual({ type: 'schedule', every: 'weekly', weekday: 3, time: '17:45', guaranteed: false });
  });

  it('keeps the guaranteed box off and explains why when signed out', async () => {
    backend.account = null;
    const { root } = await showEditor(named('Diario'));
    setValue(field<HTMLSelectElement>(root, 'Cuando'), 'schedule');
    const guaranteed = field(root, 'Garantizado');
    expect([guaranteed.checked, guaranteed.disabled]).toEqual([false, true]);
    const label = guaranteed.closest('label')!;
    expect(label.textContent).toBe('Garantizado: aunque el equipo esté apagado, queda listo al abrir la app (requiere iniciar sesión)');
    expect(label.title).toBe('Inicia sesión en Ajustes › Cuenta para usarlo');
  });
});

describe('conditions card', () => {
  it('adds file-name conditions up to 10, keeps them on a folder change and drops them on a schedule', async () => {
    const { root, onSave } = await showEditor(named('Actas'));
    expect(root.textContent).toContain('Si (opcional): el nombre del archivo…');
    click(buttonByText(root, 'Agregar condición'));
    expect(optionTexts(field<HTMLSelectElement>(root, 'Comparación'))).toEqual(['es igual a', 'contiene', 'empieza por', 'termina en']);
    setValue(field(root, 'Valor'), 'acta');
    setValue(field<HTMLSelectElement>(root, 'Carpeta'), 'entrada');
    expect(field(root, 'Valor').value).toBe('acta');
    for (let i = 1; i < 10; i++) click(buttonByText(root, 'Agregar condición'));
    expect(root.querySelectorAll('.automation-condition')).toHaveLength(10);
    expect(buttonByText(root, 'Agregar condición')).toBeUndefined();
    click(byTitle(root.querySelector('.automation-condition')!, 'Quitar'));
    expect(buttonByText(root, 'Agregar condición')).toBeDefined();

    setValue(field<HTMLSelectElement>(root, 'Cuando'), 'schedule');
    expect(root.textContent).not.toContain('Si (opcional)');
    setValue(field<HTMLSelectElement>(root, 'Cuando'), 'file');
    expect(root.querySelectorAll('.automation-condition')).toHaveLength(0);
    await submit(root);
    expect(onSave.mock.calls[0]?.[0].conditions).toEqual([]);
  });

  it('edits webhook conditions by the notice field name, with "viene en el aviso" and no value for it', async () => {
    const { root, onSave } = await showEditor(named('Avisos', { trigger: { type: 'webhook' } }));
    expect(root.textContent).toContain('Si (opcional): un campo del aviso…');
    click(buttonByText(root, 'Agregar condición'));
    const name = field(root, 'Campo del aviso');
    expect([name.value, name.placeholder]).toEqual(['', 'campo']);
    setValue(name, ' empresa ');
    const op = field<HTMLSelectElement>(root, 'Comparación');
    expect(optionTexts(op)).toContain('viene en el aviso');
    setValue(op, 'exists');
    expect(root.querySelector('[aria-label="Valor"]')).toBeNull();
    await submit(root);
    expect(onSave.mock.calls[0]?.[0].conditions).toEqual([{ field: 'evento. empresa ', op: 'exists', value: '' }]);
  });
});

describe('steps card', () => {
  it('adds, moves and removes steps; the add buttons disappear at 10 steps', async () => {
    const { root } = await showEditor(named('Pasos'));
    const heads = () => [...root.querySelectorAll('.automation-step-head strong')].map((head) => head.textContent);
    expect(byLabel(root, 'Quitar').at(-1)?.disabled).toBe(true);
    click(buttonByText(root, 'Pasar a PDF'));
    click(buttonByText(root, 'Preparar un correo'));
    expect(heads()).toEqual(['1. El asistente redacta', '2. Pasar a PDF', '3. Preparar un correo']);
    expect([byLabel(root, 'Subir')[0]?.disabled, byLabel(root, 'Bajar')[2]?.disabled]).toEqual([true, true]);
    click(byLabel(root, 'Subir')[2]);
    expect(heads()).toEqual(['1. El asistente redacta', '2. Preparar un correo', '3. Pasar a PDF']);
    click(byLabel(root, 'Bajar')[0]);
    expect(heads()).toEqual(['1. Preparar un correo', '2. El asistente redacta', '3. Pasar a PDF']);
    click(byLabel(root, 'Quitar')[0]);
    expect(heads()).toEqual(['1. El asistente redacta', '2. Pasar a PDF']);
    for (let i = 0; i < 8; i++) click(buttonByText(root, 'Mover o renombrar'));
    expect(heads()).toHaveLength(10);
    for (const label of ['El asistente redacta', 'Pasar a PDF', 'Mover o renombrar', 'Preparar un correo']) {
      expect(buttonsWithText(root, label)).toEqual([]);
    }
  });

  it('edits an agent step: source, base document, output tokens, instruction, context files and research', async () => {
    const { root, onSave } = await showEditor(named('Agente'));
    const source = field<HTMLSelectElement>(root, 'Documento nuevo a partir de');
    expect(optionTexts(source)).toEqual([
      'Un documento en blanco',
      'Una copia del archivo que llegó (.docx)',
      'Una copia de otro documento del proyecto',
    ]);
    setValue(source, 'file');
    const base = field<HTMLSelectElement>(root, 'Documento base');
    expect(optionTexts(base)).toEqual(['Elige el documento…', 'documentos/base.docx']);
    setValue(base, 'documentos/base.docx');

    const output = field(root, 'Documento nuevo (ruta y nombre)');
    setValue(output, 'informes/resumen.docx');
    const tokens = [...root.querySelectorAll('.automation-step .token-buttons')][0]!;
    expect([...tokens.querySelectorAll('button')].map((button) => [button.textContent, button.title])).toEqual([
      ['+ Nombre del archivo', 'Inserta {{file.name}}'],
      ['+ Ruta del archivo', 'Inserta {{file.path}}'],
      ['+ Fecha', 'Inserta {{date}}'],
    ]);
    click(buttonByText(tokens, '+ Fecha'));
    expect(output.value).toBe('informes/resumen{{date}}.docx');

    expect(root.textContent).toContain('Instrucción para el asistente (el archivo que llega se le entrega como consulta)');
    setValue(field<HTMLTextAreaElement>(root, 'Instrucción para el asistente'), 'Resume el acta.');
    expect(root.querySelector('summary')?.textContent).toBe('Archivos de contexto adicionales (0)');
    click(field(root, 'contexto/tono.md'));
    expect(root.querySelector('summary')?.textContent).toBe('Archivos de contexto adicionales (1)');
    click(field(root, 'Puede investigar en la web'));
    await submit(root);
    expect(onSave.mock.calls[0]?.[0].steps[0]).toEqual({
      type: 'agent',
      source: 'file',
      file: 'documentos/base.docx',
      output: 'informes/resumen{{date}}.docx',
      instruction: 'Resume el acta.',
      contextFiles: ['contexto/tono.md'],
      research: true,
    });
    setValue(field<HTMLSelectElement>(root, 'Documento nuevo a partir de'), 'blank');
    expect(root.querySelector('[aria-label="Documento base"]')).toBeNull();
  });

  it('offers the file choices only with a file trigger', async () => {
    const { root } = await showEditor(named('Manual', { trigger: { type: 'manual' } }));
    click(buttonByText(root, 'Pasar a PDF'));
    click(buttonByText(root, 'Mover o renombrar'));
    expect(optionTexts(field<HTMLSelectElement>(root, 'Documento nuevo a partir de'))).not.toContain('Una copia del archivo que llegó (.docx)');
    expect(optionTexts(field<HTMLSelectElement>(root, 'Qué pasar a PDF'))).toEqual(['El documento del paso anterior']);
    expect(optionTexts(field<HTMLSelectElement>(root, 'Qué mover'))).toEqual(['El documento o PDF anterior']);
    expect(root.textContent).not.toContain('(el archivo que llega se le entrega como consulta)');
    expect(buttonsWithText(root, '+ Fecha')).toHaveLength(1);
    expect(buttonsWithText(root, '+ Nombre del archivo')).toHaveLength(0);
  });

  it('edits PDF and move steps', async () => {
    const { root, onSave } = await showEditor(named('Archivar'));
    click(buttonByText(root, 'Pasar a PDF'));
    click(buttonByText(root, 'Mover o renombrar'));
    const pdf = field<HTMLSelectElement>(root, 'Qué pasar a PDF');
    expect(optionTexts(pdf)).toEqual(['El documento del paso anterior', 'El archivo que llegó']);
    setValue(pdf, 'trigger');
    expect(optionTexts(field<HTMLSelectElement>(root, 'Qué mover'))).toEqual(['El archivo que llegó', 'El documento o PDF anterior']);
    const to = field(root, 'Destino');
    expect(to.placeholder).toBe('Carpeta de destino o ruta nueva');
    setValue(to, 'procesadas');
    expect(root.textContent).toContain('Una carpeta (p. ej. procesadas) conserva el nombre; una ruta con extensión lo renombra.');
    await submit(root);
    expect(onSave.mock.calls[0]?.[0].steps.slice(1)).toEqual([
      { type: 'pdf', source: 'trigger' },
      { type: 'move', source: 'trigger', to: 'procesadas' },
    ]);
  });

  it('edits an e-mail step: recipients as typed, tokens appended, attachment choice', async () => {
    const initial = named('Correo', {
      steps: [{ type: 'email', provider: 'smtp', to: ['ana@x.co', 'luis@y.co'], cc: [], subject: 'Acta', body: '', attach: 'pdf' }],
    });
    const { root, onSave } = await showEditor(initial);
    const to = field(root, 'Para (separa con comas)');
    expect(to.value).toBe('ana@x.co, luis@y.co');
    setValue(to, 'ana@x.co; mar@z.co,');
    expect(to.value).toBe('ana@x.co; mar@z.co,');
    setValue(field(root, 'CC'), ' jefe@x.co ');
    const [subjectTokens, bodyTokens] = [...root.querySelectorAll('.token-buttons')];
    expect([...subjectTokens!.querySelectorAll('button')].map((button) => button.textContent)).toEqual([
      '+ Nombre del archivo',
      '+ Ruta del archivo',
      '+ Fecha',
      '+ Documento generado',
      '+ PDF generado',
    ]);
    click(buttonByText(subjectTokens!, '+ Fecha'));
    setValue(field<HTMLTextAreaElement>(root, 'Mensaje'), 'Adjunto ');
    click(buttonByText(bodyTokens!, '+ PDF generado'));
    const attach = field<HTMLSelectElement>(root, 'Adjuntar');
    expect(optionTexts(attach)).toEqual(['PDF', 'Word (.docx)', 'PDF y Word']);
    setValue(attach, 'both');
    expect(root.textContent).toContain('Este paso no envía: su clic abre el diálogo de envío para que revises y pulses «Enviar».');
    await submit(root);
    expect(onSave.mock.calls[0]?.[0].steps[0]).toEqual({
      type: 'email',
      provider: 'smtp',
      to: ['ana@x.co', 'mar@z.co'],
      cc: ['jefe@x.co'],
      subject: 'Acta{{date}}',
      body: 'Adjunto {{pdf}}',
      attach: 'both',
    });
  });
});

describe('saving', () => {
  it('runs its own checks first and shows the problem under its card', async () => {
    const { root, onSave } = await showEditor(named('   '));
    await submit(root);
    expect(onSave).not.toHaveBeenCalled();
    expect(root.querySelector('.automation-error')?.textContent).toBe('Falta el nombre.');
  });

  it.each([
    ['name', 'Ya existe una automatización con ese nombre.', (root: HTMLElement) => field(root, 'Nombre').closest('label')!.nextElementSibling],
    ['trigger', 'La carpeta no existe.', (root: HTMLElement) => root.querySelectorAll('fieldset')[0]!.lastElementChild],
    ['steps[1]', 'Falta el destino.', (root: HTMLElement) => root.querySelectorAll('.automation-step')[1]!.lastElementChild],
    ['', 'No hay conexión', (root: HTMLElement) => buttonByText(root, 'Cancelar')!.parentElement!.previousElementSibling],
  ])('shows a save failure for card "%s" in its place and keeps the values', async (card, message, place) => {
    const { root, onSave } = await showEditor(named('Actas', { steps: [...named('x').steps, { type: 'move', source: 'trigger', to: 'x' }] }));
    onSave.mockRejectedValueOnce(card === '' ? new Error(message) : new BackendError(message, undefined, card));
    setValue(field(root, 'Nombre'), 'Actas nuevas');
    await submit(root);
    expect(root.querySelectorAll('.automation-error')).toHaveLength(1);
    expect(place(root)?.textContent).toBe(message);
    expect(field(root, 'Nombre').value).toBe('Actas nuevas');
  });

  it('disables both buttons while saving', async () => {
    let finish!: () => void;
    const { root, onSave } = await showEditor(named('Actas'));
    onSave.mockImplementationOnce(() => new Promise<undefined>((resolve) => (finish = () => resolve(undefined))));
    await submit(root);
    expect([buttonByText(root, 'Guardando…')?.disabled, buttonByText(root, 'Cancelar')?.disabled, byTitle(root, 'Volver a la lista')?.hasAttribute('disabled')]).toEqual([
      true,
      true,
      true,
    ]);
    await act(async () => finish());
    expect(buttonByText(root, 'Guardar')?.disabled).toBe(false);
  });

  it('creates through the page and closes; updates an existing one', async () => {
    const view = mount(<AutomationsPage />);
    await settle();
    const root = view.container;
    click(buttonByText(root, 'Nueva automatización'));
    await settle();
    setValue(field(root, 'Nombre'), 'Resúmenes');
    setValue(field<HTMLTextAreaElement>(root, 'Instrucción para el asistente'), 'Resume.');
    await submit(root);
    expect(backend.changes()).toEqual([
      'POST /api/projects/a/automations {"name":"Resúmenes","enabled":true,"trigger":{"type":"file","folder":"","on":"created","kinds":["docx"]},"conditions":[],"steps":[{"type":"agent","source":"blank","output":"documentos/{{date}}.docx","instruction":"Resume.","contextFiles":[],"research":false}]}',
    ]);
    expect(root.querySelector('li.automation-entry strong')?.textContent).toBe('Resúmenes');

    click(buttonByText(root, 'Editar'));
    await settle();
    setValue(field(root, 'Nombre'), 'Resúmenes diarios');
    await submit(root);
    expect(backend.changes()[1]?.startsWith('PUT /api/projects/a/automations/n1 {"name":"Resúmenes diarios"')).toBe(true);
    expect(root.querySelector('form')).toBeNull();
  });
});

describe('webhooks', () => {
  async function createWebhook() {
    backend.webhook = { url: 'http://127.0.0.1:8089/hooks/abc123', lastFields: ['nombre', 'empresa'], lastReceivedAt: '2024-05-03T10:00:00Z' };
    const view = mount(<AutomationsPage />);
    await settle();
    const root = view.container;
    click(buttonByText(root, 'Nueva automatización'));
    await settle();
    setValue(field(root, 'Nombre'), 'CRM');
    setValue(field<HTMLSelectElement>(root, 'Cuando'), 'webhook');
    expect(root.textContent).toContain('Al guardar se crea una URL secreta. Pégala en el formulario, CRM o plataforma que debe avisar a Quillory.');
    setValue(field<HTMLTextAreaElement>(root, 'Instrucción para el asistente'), 'Prepara la propuesta.');
    await submit(root);
    return root;
  }

  it('stays open after creating a webhook automation and shows its address, latest notice and curl example', async () => {
    const root = await createWebhook();
    expect(root.querySelector('h2')?.textContent).toBe('Editar «CRM»');
    const url = field(root, 'URL del webhook');
    expect([url.value, url.readOnly, url.getAttribute('spellcheck')]).toEqual(['http://127.0.0.1:8089/hooks/abc123', true, 'false']);
    expect(root.textContent).toContain(
      'Quien tenga esta URL puede disparar la automatización: compártela solo con el sistema que la usa. Cada aviso prepara una ejecución que espera tu clic.',
    );
    expect(root.textContent).toContain('Esta dirección solo responde a programas de este equipo y se mantiene al reiniciar Quillory.');
    expect(root.querySelector('[role="status"]')).toBeNull();
    expect(root.textContent).toContain(`Último aviso: ${shortDateTime('2024-05-03T10:00:00Z')} · campos: nombre, empresa`);
    const curl = root.querySelector('pre')!.textContent!;
    expect(curl.split('\n')).toHaveLength(3);
    expect(curl).toContain('http://127.0.0.1:8089/hooks/abc123');
    expect(curl).toContain('Content-Type: application/json');
    expect(curl).toMatch(/"nombre".*"empresa"/);
    expect([...root.querySelectorAll('.token-buttons')][0]!.textContent).toContain('+ Aviso: empresa');
    expect(byTitle(root, 'Inserta {{evento.nombre}}')).not.toBeNull();
  });

  it('says so when the address changed because its port was taken', async () => {
    const notice = 'El puerto 21000 de los avisos estaba ocupado por otro programa; desde ahora llegan por el puerto 22000. Pega la dirección nueva en el otro sistema.';
    backend.webhook = { url: 'http://127.0.0.1:22000/api/hooks/abc123', notice };
    const stored: Automation = { id: 'w1', name: 'CRM', enabled: true, trigger: { type: 'webhook' }, conditions: [], steps: named('x').steps, createdAt: '', updatedAt: '' };
    const { root } = await showEditor(named('CRM', { trigger: { type: 'webhook' } }), stored.id);
    expect(root.querySelector('[role="status"]')?.textContent).toBe(notice);
    expect(field(root, 'URL del webhook').value).toBe('http://127.0.0.1:22000/api/hooks/abc123');
  });

  it('reads the webhook again when the number of pending runs changes', async () => {
    const root = await createWebhook();
    const reads = backend.count('GET', '/api/projects/a/automations/n1/webhook');
    backend.webhook = { ...backend.webhook, lastFields: ['telefono'], lastReceivedAt: '2024-05-04T10:00:00Z' };
    act(() => useAppStore.setState({ pendingAutomations: [{ projectId: 'a', projectName: 'A', automationName: 'CRM', run: { id: 'r', status: 'pending' } }] }));
    await settle();
    expect(backend.count('GET', '/api/projects/a/automations/n1/webhook')).toBe(reads + 1);
    expect(root.textContent).toContain('campos: telefono');
  });

  it('regenerates the address after confirmation', async () => {
    const root = await createWebhook();
    click(buttonByText(root, 'Regenerar'));
    expect(await answerDialogWith(true)).toEqual({
      title: 'Regenerar la URL',
      message: 'La URL actual dejará de funcionar: tendrás que pegar la nueva en el otro sistema.',
      confirmLabel: 'Regenerar',
      danger: true,
    });
    expect(field(root, 'URL del webhook').value).toBe('http://127.0.0.1:8089/hooks/fresh456');
    expect(root.textContent).toContain('campos: nombre, empresa');
  });

  it('copies the address and says so for 2 seconds', async () => {
    const writeText = vi.fn(async (_text: string) => undefined);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    const root = await createWebhook();
    fakeTimeouts();
    click(buttonByText(root, 'Copiar'));
    await settle();
    expect(writeText).toHaveBeenCalledWith('http://127.0.0.1:8089/hooks/abc123');
    expect(buttonByText(root, 'Copiada')).toBeDefined();
    await act(async () => vi.advanceTimersByTime(2000));
    expect(buttonByText(root, 'Copiar')).toBeDefined();
  });

  it('shows a failed read as the webhook error, and the sign-in hint when signed out', async () => {
    backend.fail('GET', '/api/projects/a/automations/w1/webhook', 'No existe la automatización.');
    const stored: Automation = { id: 'w1', name: 'CRM', enabled: true, trigger: { type: 'webhook' }, conditions: [], steps: named('x').steps, createdAt: '', updatedAt: '' };
    const { root } = await showEditor(named('CRM', { trigger: { type: 'webhook' } }), stored.id);
    expect(root.querySelector('fieldset .automation-error')?.textContent).toBe('No existe la automatización.');
    unmountAll();
    backend.account = null;
    const signedOut = await showEditor(named('CRM', { trigger: { type: 'webhook' } }), stored.id);
    expect(signedOut.root.textContent).toContain('Inicia sesión en Ajustes › Cuenta para recibir avisos de otros sistemas.');
  });
});
