import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { PendingAutomation } from '../../app/services/records';
import { useAppStore } from '../../app/store/appStore';
import { buttonByText, click, mount, unmountAll } from '../../app/testing/render';
import { cleanUpStore, deferred, resetStore, withOpenProject } from '../../app/testing/storeKit';
import { settle } from '../../documents/work-view/testKit';
import type { AutomationRun } from './automationModel';
import { runDescription } from './automationTexts';
import { PendingAutomationsChip } from './PendingAutomationsChip';
import { PendingRunsList } from './PendingRunsList';
import { installAutomationsBackend, type FakeAutomationsBackend } from './testing/fakeAutomationsBackend';
import { fakeTab } from './testing/fakeTab';

let backend: FakeAutomationsBackend;
const store = () => useAppStore.getState();

function pendingEntry(id: string, fields: Partial<AutomationRun> = {}, automationName = 'Actas'): PendingAutomation {
  const run: AutomationRun = {
    id,
    status: 'pending',
    reason: 'file',
    triggerFile: 'entrada/acta.docx',
    next: 1,
    steps: [
      { type: 'agent', status: 'done' },
      { type: 'pdf', status: 'pending' },
      { type: 'email', status: 'pending' },
    ],
    ...fields,
  };
  return { projectId: 'a', projectName: 'Proyecto A', automationName, run };
}

/** Puts the entries in the store and in the fake, as a reload would find them. */
function havePending(entries: PendingAutomation[]) {
  backend.pending = entries;
  act(() => useAppStore.setState({ pendingAutomations: entries }));
}

beforeEach(() => {
  backend = installAutomationsBackend();
  withOpenProject();
});

afterEach(async () => {
  unmountAll();
  await cleanUpStore();
});

describe('PendingAutomationsChip', () => {
  it('is hidden without pending runs and counts them otherwise', () => {
    const view = mount(<PendingAutomationsChip />);
    expect(view.container.innerHTML).toBe('');
    havePending([pendingEntry('r1')]);
    expect(view.container.textContent).toBe('1 automatización pendiente');
    havePending([pendingEntry('r1'), pendingEntry('r2')]);
    const chip = view.container.querySelector('button')!;
    expect([chip.textContent, chip.title, chip.classList.contains('is-failed')]).toEqual([
      '2 automatizaciones pendientes',
      'Automatizaciones pendientes',
      false,
    ]);
  });

  it('warns when a run failed and opens the automations view', () => {
    resetStore({ mainView: 'work' });
    havePending([pendingEntry('r1'), pendingEntry('r2', { status: 'failed' })]);
    const view = mount(<PendingAutomationsChip />);
    const chip = view.container.querySelector('button')!;
    expect(chip.classList.contains('is-failed')).toBe(true);
    click(chip);
    expect(store().mainView).toBe('automations');
  });
});

describe('PendingRunsList', () => {
  const show = () => mount(<PendingRunsList editorRef={fakeTab().ref} />).container;
  const entryOf = (root: HTMLElement, index: number) => root.querySelectorAll('li.pending-run')[index] as HTMLElement;

  it('renders nothing without a backend and says when nothing waits', () => {
    resetStore({ backend: null });
    expect(show().innerHTML).toBe('');
    resetStore();
    const root = show();
    expect(root.querySelector('h2')?.textContent).toBe('Pendientes');
    expect(root.textContent).toContain(
      'Ejecuciones de todos tus proyectos que esperan tu clic. Los pasos del asistente y del PDF se abren en la pestaña del documento.',
    );
    expect(root.textContent).toContain('No hay nada esperando.');
  });

  it('shows each run with its automation, project, description, next step and status', () => {
    const failed = pendingEntry('r2', { status: 'failed', next: 0, steps: [{ type: 'agent', status: 'failed', error: 'Sin proveedor' }] }, '');
    havePending([pendingEntry('r1'), failed]);
    const root = show();
    const first = entryOf(root, 0);
    expect(first.querySelector('.pending-run-head')?.textContent).toBe('ActasProyecto A');
    expect(first.textContent).toContain(runDescription(pendingEntry('r1').run as AutomationRun));
    expect(first.textContent).toContain('Paso 2 de 3: Pasar a PDF');
    expect(first.querySelector('.badge')?.textContent).toBe('Esperando a la persona');
    const second = entryOf(root, 1);
    expect(second.querySelector('strong')?.textContent).toBe('Automatización');
    expect(second.textContent).toContain('Paso 1 de 1: El asistente redacta');
    expect(second.querySelector('.automation-error')?.textContent).toBe('Sin proveedor');
    expect(second.querySelector('.badge')?.textContent).toBe('Falló');
  });

  it.each<[string, Partial<AutomationRun>, string]>([
    ['a waiting run', {}, 'Ejecutar'],
    ['a failed run', { status: 'failed' }, 'Reintentar'],
    ['an e-mail step', { next: 2 }, 'Revisar'],
  ])('labels the main button for %s', (_case, fields, label) => {
    havePending([pendingEntry('r1', fields)]);
    const buttons = [...entryOf(show(), 0).querySelectorAll('button')].map((button) => button.textContent);
    expect(buttons).toEqual([label, 'Saltar', 'Detener']);
  });

  it('shows a running run with only "Detener" and disables the other runs’ main buttons', () => {
    havePending([pendingEntry('r1', { status: 'running' }), pendingEntry('r2')]);
    const root = show();
    const running = entryOf(root, 0);
    expect(running.textContent).toContain('Paso 2 de 3: Pasar a PDF · en curso…');
    expect([...running.querySelectorAll('button')].map((button) => [button.textContent, button.disabled])).toEqual([['Detener', false]]);
    const other = entryOf(root, 1);
    expect(buttonByText(other, 'Ejecutar')?.disabled).toBe(true);
    expect(buttonByText(other, 'Saltar')?.disabled).toBe(false);
  });

  it.each([
    ['Saltar', 'POST /api/projects/a/automations/runs/r1/steps/1/skip'],
    ['Detener', 'POST /api/projects/a/automations/runs/r1/stop'],
  ])('"%s" calls the backend and reloads the pending runs', async (label, request) => {
    havePending([pendingEntry('r1')]);
    const root = show();
    backend.pending = [];
    click(buttonByText(entryOf(root, 0), label));
    await settle();
    expect(backend.changes()).toEqual([request]);
    expect(store().pendingAutomations).toEqual([]);
    expect(root.textContent).toContain('No hay nada esperando.');
  });

  it('marks the run as worked on while its step runs, then posts the result and reloads', async () => {
    const write = deferred<void>();
    const { ref } = fakeTab({ writePdf: () => write.promise });
    backend.startReply = { step: { type: 'pdf', source: 'documentos/a.docx', pdf: 'documentos/a.pdf' } };
    havePending([pendingEntry('r1'), pendingEntry('r2')]);
    const root = mount(<PendingRunsList editorRef={ref} />).container;
    click(buttonByText(entryOf(root, 0), 'Ejecutar'));
    await settle();
    const working = entryOf(root, 0);
    expect(buttonByText(working, 'Trabajando…')?.disabled).toBe(true);
    expect(buttonByText(working, 'Saltar')?.disabled).toBe(true);
    expect(buttonByText(working, 'Detener')?.disabled).toBe(true);
    expect(buttonByText(entryOf(root, 1), 'Ejecutar')?.disabled).toBe(true);
    const reloadsBefore = backend.count('GET', '/api/automations/pending');

    backend.pending = [pendingEntry('r1', { next: 2 }), pendingEntry('r2')];
    write.resolve();
    await settle();
    expect(backend.changes()).toEqual([
      'POST /api/projects/a/automations/runs/r1/steps/1/start',
      'POST /api/projects/a/automations/runs/r1/steps/1/result {"ok":true}',
    ]);
    expect(backend.count('GET', '/api/automations/pending')).toBe(reloadsBefore + 1);
    expect(buttonByText(entryOf(root, 0), 'Revisar')?.disabled).toBe(false);
  });

  it('shows a failed action under its run until the next action on it', async () => {
    havePending([pendingEntry('r1'), pendingEntry('r2')]);
    backend.fail('POST', '/api/projects/a/automations/runs/r1/steps/1/skip', 'No se puede saltar un paso en curso: detén la ejecución.');
    const root = show();
    click(buttonByText(entryOf(root, 0), 'Saltar'));
    await settle();
    expect(entryOf(root, 0).querySelector('.automation-error')?.textContent).toBe(
      'No se puede saltar un paso en curso: detén la ejecución.',
    );
    expect(entryOf(root, 1).querySelector('.automation-error')).toBeNull();

    click(buttonByText(entryOf(root, 0), 'Detener'));
    await settle();
    expect(entryOf(root, 0).querySelector('.automation-error')).toBeNull();
  });

  it('reviews an e-mail step in the dialog without posting a result', async () => {
    backend.startReply = { step: { type: 'email', to: ['ana@x.co'], cc: [], subject: 'Acta', body: '', attachments: ['a.pdf'] } };
    havePending([pendingEntry('r1', { next: 2 })]);
    const root = show();
    click(buttonByText(entryOf(root, 0), 'Revisar'));
    await settle();
    expect(store().emailDraft).toMatchObject({ to: ['ana@x.co'], files: ['a.pdf'], automation: { projectId: 'a', runId: 'r1', step: 2 } });
    expect(backend.changes()).toEqual(['POST /api/projects/a/automations/runs/r1/steps/2/start']);
  });

  it('keeps working when the reload fails', async () => {
    havePending([pendingEntry('r1')]);
    backend.fail('GET', '/api/automations/pending', 'caído');
    const root = show();
    click(buttonByText(entryOf(root, 0), 'Detener'));
    await settle();
    expect(buttonByText(entryOf(root, 0), 'Ejecutar')?.disabled).toBe(false);
  });
});
