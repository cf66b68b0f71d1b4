import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Automation } from '../../app/services/records';
import { useAppStore } from '../../app/store/appStore';
import { buttonByText, click, mount, unmountAll } from '../../app/testing/render';
import { cleanUpStore, resetStore, withOpenProject } from '../../app/testing/storeKit';
import { answerDialogWith, settle } from '../../documents/work-view/testKit';
import type { AutomationRun } from './automationModel';
import { runDescription, shortDateTime } from './automationTexts';
import { AutomationsPage } from './AutomationsPage';
import { field, optionTexts, setValue } from './testing/dom';
import { installAutomationsBackend, type FakeAutomationsBackend } from './testing/fakeAutomationsBackend';

let backend: FakeAutomationsBackend;
const store = () => useAppStore.getState();

function automation(id: string, name: string, trigger: Record<string, unknown>, fields: Record<string, unknown> = {}): Automation {
  return {
    id,
    name,
    enabled: true,
    trigger: trigger as Automation['trigger'],
    conditions: [],
    steps: [{ type: 'pdf', source: 'trigger' }],
    createdAt: '2024-05-01T10:00:00Z',
    updatedAt: '2024-05-01T10:00:00Z',
    ...fields,
  };
}

const fileAutomation = automation('f1', 'Actas', { type: 'file', folder: 'entrada', on: 'created', kinds: ['docx', 'pdf'] });
const manualAutomation = automation('m1', 'Informe', { type: 'manual' }, { enabled: false, steps: [{ type: 'pdf' }, { type: 'pdf' }] });
const scheduleAutomation = automation('s1', 'Diario', { type: 'schedule', every: 'day', time: '07:00', guaranteed: false });

beforeEach(() => {
  backend = installAutomationsBackend();
  withOpenProject();
});

afterEach(async () => {
  unmountAll();
  await cleanUpStore();
});

async function showPage() {
  const view = mount(<AutomationsPage />);
  await settle();
  return view.container;
}

const entryNamed = (root: HTMLElement, name: string) =>
  [...root.querySelectorAll<HTMLElement>('li.automation-entry')].find((entry) => entry.querySelector('strong')?.textContent === name)!;

describe('the list', () => {
  it('renders nothing without a project', async () => {
    resetStore();
    expect((await showPage()).innerHTML).toBe('');
  });

  it('shows the header, each automation with its switch and summary, and its runs', async () => {
    backend.automations = [fileAutomation, manualAutomation];
    backend.runs = [
      { id: 'r2', automationId: 'f1', status: 'failed', createdAt: '2024-05-03T09:00:00Z' },
      { id: 'r1', automationId: 'f1', status: 'completed', createdAt: '2024-05-02T09:00:00Z' },
    ];
    const root = await showPage();
    expect(root.querySelector('h2')?.textContent).toBe('Automatizaciones de Proyecto A');
    expect(root.textContent).toContain(
      'Trabajos que se repiten: cuando llega un archivo o a una hora, Quillory prepara los pasos y cada uno corre con tu clic.',
    );
    const actas = entryNamed(root, 'Actas');
    expect(actas.querySelector('.text-muted')?.textContent).toBe(
      `Cuando llega un archivo a entrada/ · 1 paso · Última: falló (${shortDateTime('2024-05-03T09:00:00Z')})`,
    );
    const onSwitch = actas.querySelector('[role="switch"]')!;
    expect([onSwitch.getAttribute('aria-checked'), onSwitch.getAttribute('aria-label'), onSwitch.getAttribute('title')]).toEqual([
      'true',
      'Pausar Actas',
      'Activa',
    ]);
    expect([...actas.querySelectorAll('.automation-entry-actions button')].map((button) => button.textContent)).toEqual([
      'Probar con un archivo',
      'Editar',
      'Historial (2)',
      'Borrar',
    ]);
    const informe = entryNamed(root, 'Informe');
    expect(informe.querySelector('.text-muted')?.textContent).toBe('Manualmente, con «Ejecutar ahora» · 2 pasos');
    const offSwitch = informe.querySelector('[role="switch"]')!;
    expect([offSwitch.getAttribute('aria-checked'), offSwitch.getAttribute('aria-label'), offSwitch.getAttribute('title')]).toEqual([
      'false',
      'Activar Informe',
      'En pausa',
    ]);
    expect(buttonByText(informe, 'Historial (0)')).toBeDefined();
  });

  it('asks for the runs with the limit 500 and shows empty lists when the loads fail', async () => {
    backend.fail('GET', '/api/projects/a/automations', 'caído');
    const root = await showPage();
    expect(root.querySelectorAll('li.automation-entry')).toHaveLength(0);
    expect(backend.requests.some((request) => request.url.endsWith('/automations/runs?limit=500'))).toBe(true);
    expect(buttonByText(root, 'Nueva automatización')?.disabled).toBe(false);
  });

  it('reloads when the pending runs change', async () => {
    const root = await showPage();
    backend.automations = [scheduleAutomation];
    act(() => useAppStore.setState({ pendingAutomations: [] }));
    await settle();
    expect(entryNamed(root, 'Diario')).toBeDefined();
  });

  it('pauses an automation through the switch and reloads; a failure shows until the next toggle', async () => {
    backend.automations = [fileAutomation];
    const root = await showPage();
    click(entryNamed(root, 'Actas').querySelector('[role="switch"]'));
    await settle();
    const [change] = backend.changes();
    expect(change?.startsWith('PUT /api/projects/a/automations/f1 ')).toBe(true);
    const body = JSON.parse(change!.slice(change!.indexOf('{'))) as Record<string, unknown>;
    expect(body).toEqual({ name: 'Actas', enabled: false, trigger: fileAutomation.trigger, conditions: [], steps: fileAutomation.steps });
    expect(entryNamed(root, 'Actas').querySelector('[role="switch"]')?.getAttribute('aria-checked')).toBe('false');

    backend.fail('PUT', '/api/projects/a/automations/f1', 'No se pudo guardar');
    click(entryNamed(root, 'Actas').querySelector('[role="switch"]'));
    await settle();
    expect(root.querySelector('.automation-error')?.textContent).toBe('No se pudo guardar');
  });

  it('disables "Nueva automatización" from 30 automations on', async () => {
    backend.automations = Array.from({ length: 30 }, (_, i) => automation(`a${i}`, `A${i}`, { type: 'manual' }));
    const root = await showPage();
    expect(buttonByText(root, 'Nueva automatización')?.disabled).toBe(true);
  });
});

describe('preparing runs', () => {
  it.each([
    [manualAutomation, 'Ejecutar ahora', '{"test":false}'],
    [scheduleAutomation, 'Probar ahora', '{"test":true}'],
    [automation('w1', 'Aviso', { type: 'webhook' }), 'Probar ahora', '{"test":true}'],
  ])('prepares %#: "%s" sends %s and reloads the pending runs', async (item, label, body) => {
    backend.automations = [item];
    const root = await showPage();
    const reloads = backend.count('GET', '/api/automations/pending');
    click(buttonByText(root, label));
    await settle();
    expect(backend.changes()).toEqual([`POST /api/projects/a/automations/${item.id}/run ${body}`]);
    expect(backend.count('GET', '/api/automations/pending')).toBe(reloads + 1);
  });

  it('offers the matching files of the trigger folder and prepares a test with the chosen one', async () => {
    backend.automations = [fileAutomation];
    const tree = [
      { path: 'entrada', kind: 'folder' },
      { path: 'entrada/sub', kind: 'folder' },
      { path: 'entrada/a.docx', kind: 'docx' },
      { path: 'entrada/b.pdf', kind: 'pdf' },
      { path: 'entrada/c.md', kind: 'md' },
      { path: 'entrada/sub/d.docx', kind: 'docx' },
      { path: 'e.docx', kind: 'docx' },
    ];
    withOpenProject({ tree });
    const root = await showPage();
    click(buttonByText(root, 'Probar con un archivo'));
    const picker = field<HTMLSelectElement>(root, 'Archivo de prueba');
    expect(optionTexts(picker)).toEqual(['entrada/a.docx', 'entrada/b.pdf']);
    expect(picker.value).toBe('entrada/a.docx');
    setValue(picker, 'entrada/b.pdf');
    click(buttonByText(root, 'Preparar prueba'));
    await settle();
    expect(backend.changes()).toEqual(['POST /api/projects/a/automations/f1/run {"test":true,"file":"entrada/b.pdf"}']);
    expect(root.querySelector('.automation-test-picker')).toBeNull();
  });

  it.each([
    ['entrada', 'No hay archivos de ese tipo en entrada/.'],
    ['', 'No hay archivos de ese tipo en la carpeta.'],
  ])('says when folder "%s" has no matching file and offers only "Cancelar"', async (folder, text) => {
    backend.automations = [automation('f2', 'Vacía', { type: 'file', folder, on: 'created', kinds: ['image'] })];
    withOpenProject({ tree: [{ path: 'entrada/a.docx', kind: 'docx' }] });
    const root = await showPage();
    click(buttonByText(root, 'Probar con un archivo'));
    const picker = root.querySelector('.automation-test-picker')!;
    expect(picker.textContent).toBe(`${text}Cancelar`);
    expect([...picker.querySelectorAll('button')].map((button) => button.textContent)).toEqual(['Cancelar']);
    click(buttonByText(picker, 'Cancelar'));
    expect(root.querySelector('.automation-test-picker')).toBeNull();
  });

  it('shows a failed preparation as the page error and clears it at the next preparation', async () => {
    backend.automations = [manualAutomation];
    backend.fail('POST', '/api/projects/a/automations/m1/run', 'La automatización está en pausa.');
    const root = await showPage();
    click(buttonByText(root, 'Ejecutar ahora'));
    await settle();
    expect(root.querySelector('.automation-error')?.textContent).toBe('La automatización está en pausa.');
    click(buttonByText(root, 'Ejecutar ahora'));
    expect(root.querySelector('.automation-error')).toBeNull();
    await settle();
  });
});

describe('history', () => {
  const runs: AutomationRun[] = [
    {
      id: 'r2',
      automationId: 'f1',
      reason: 'file',
      triggerFile: 'entrada/b.docx',
      status: 'failed',
      createdAt: '2024-05-03T09:00:00Z',
      steps: [
        { type: 'agent', status: 'done', durationMs: 90_000, waitMs: 4_000, tools: 5, stopReason: 'end_turn', output: { document: 'documentos/b.docx' } },
        { type: 'pdf', status: 'failed', waitMs: 2_000, error: 'No hay un documento abierto para pasar a PDF.' },
        { type: 'email', status: 'pending' },
      ],
    },
    {
      id: 'r1',
      automationId: 'f1',
      reason: 'test',
      status: 'completed',
      createdAt: '2024-05-02T09:00:00Z',
      steps: [
        { type: 'agent', status: 'done', durationMs: 30_000, waitMs: 6_000, tools: 2, stopReason: 'max_steps', output: { document: 'documentos/a.docx' } },
        { type: 'pdf', status: 'skipped' },
        { type: 'email', status: 'discarded', output: { pdf: 'x.pdf' } },
      ],
    },
    { id: 'other', automationId: 'm1', status: 'completed', createdAt: '2024-05-01T09:00:00Z', steps: [{ type: 'move', status: 'done' }] },
  ];

  it('toggles a table of step averages and the latest runs of one automation', async () => {
    backend.automations = [fileAutomation];
    backend.runs = runs;
    const root = await showPage();
    click(buttonByText(root, 'Historial (2)'));
    const history = root.querySelector('.automation-history')!;
    const rows = [...history.querySelectorAll('tr')].map((row) => [...row.children].map((cell) => cell.textContent));
    expect(rows).toEqual([
      ['Paso', 'Ejecutados', 'Saltados', 'Fallidos', 'Espera del clic', 'Duración'],
      ['El asistente redacta', '2', '0', '0', '5 s', '1 min'],
      ['Pasar a PDF', '0', '1', '1', '2 s', '—'],
      ['Preparar un correo', '0', '1', '0', '—', '—'],
    ]);
    expect(history.textContent).toContain('Promedios de 2 ejecuciones de «Actas».');
    const [latest] = [...history.querySelectorAll('.automation-run-list > li')];
    const lines = [...latest!.children].map((line) => line.textContent);
    expect(lines).toEqual([
      runDescription(runs[0]!),
      `Falló · ${shortDateTime('2024-05-03T09:00:00Z')}`,
      'El asistente redacta: ejecutado en 2 min (esperó 4 s) · 5 herramientas · documentos/b.docx',
      'Pasar a PDF: falló (esperó 2 s) · No hay un documento abierto para pasar a PDF.',
      'Preparar un correo: pendiente',
    ]);
    expect(latest!.children[3]?.className).toBe('automation-error');
    expect(history.textContent).toContain('El asistente redacta: ejecutado en 30 s (esperó 6 s) · 2 herramientas · terminó por max_steps · documentos/a.docx');
    expect(history.textContent).toContain('Preparar un correo: descartado · x.pdf');

    click(buttonByText(root, 'Ocultar historial'));
    expect(root.querySelector('.automation-history')).toBeNull();
  });

  it('says when an automation has no runs yet and keeps one history open at a time', async () => {
    backend.automations = [fileAutomation, manualAutomation];
    backend.runs = runs.slice(0, 1);
    const root = await showPage();
    click(buttonByText(entryNamed(root, 'Informe'), 'Historial (0)'));
    expect(entryNamed(root, 'Informe').querySelector('.automation-history')?.textContent).toBe('Aún no tiene ejecuciones.');
    click(buttonByText(entryNamed(root, 'Actas'), 'Historial (1)'));
    expect(root.querySelectorAll('.automation-history')).toHaveLength(1);
    expect(entryNamed(root, 'Actas').textContent).toContain('Promedios de 1 ejecución de «Actas».');
  });
});

describe('deleting', () => {
  it('asks first and does nothing when the user says no', async () => {
    backend.automations = [fileAutomation];
    const root = await showPage();
    click(buttonByText(root, 'Borrar'));
    expect(await answerDialogWith(false)).toEqual({
      title: 'Borrar «Actas»',
      message: 'Sus ejecuciones pendientes se detienen. El historial se conserva.',
      confirmLabel: 'Borrar',
      danger: true,
    });
    expect(backend.changes()).toEqual([]);
  });

  it('deletes on yes, then reloads the page and the pending runs', async () => {
    backend.automations = [fileAutomation, manualAutomation];
    const root = await showPage();
    const reloads = backend.count('GET', '/api/automations/pending');
    click(buttonByText(entryNamed(root, 'Actas'), 'Borrar'));
    await answerDialogWith(true);
    expect(backend.changes()).toEqual(['DELETE /api/projects/a/automations/f1']);
    expect(root.querySelectorAll('li.automation-entry')).toHaveLength(1);
    expect(backend.count('GET', '/api/automations/pending')).toBe(reloads + 1);
  });

  it('shows a failed deletion as the page error', async () => {
    backend.automations = [fileAutomation];
    backend.fail('DELETE', '/api/projects/a/automations/f1', 'No existe la automatización.');
    const root = await showPage();
    click(buttonByText(root, 'Borrar'));
    await answerDialogWith(true);
    expect(root.querySelector('.automation-error')?.textContent).toBe('No existe la automatización.');
    expect(entryNamed(root, 'Actas')).toBeDefined();
  });
});

describe('opening the editor', () => {
  it('opens a new automation and an existing one, and returns to the list', async () => {
    backend.automations = [fileAutomation];
    const root = await showPage();
    click(buttonByText(root, 'Nueva automatización'));
    await settle();
    expect(root.querySelector('h2')?.textContent).toBe('Nueva automatización');
    click(buttonByText(root, 'Volver'));
    click(buttonByText(root, 'Editar'));
    await settle();
    expect(root.querySelector('h2')?.textContent).toBe('Editar «Actas»');
    expect(field(root, 'Nombre').value).toBe('Actas');
    click(buttonByText(root, 'Cancelar'));
    expect(entryNamed(root, 'Actas')).toBeDefined();
    expect(store().project?.id).toBe('a');
  });
});
