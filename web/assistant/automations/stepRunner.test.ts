import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PendingAutomation } from '../../app/services/records';
import { useAppStore } from '../../app/store/appStore';
import { cleanUpStore, projectA, withOpenProject } from '../../app/testing/storeKit';
import { settle } from '../../documents/work-view/testKit';
import type { AutomationRun, PreparedStep } from './automationModel';
import {
  EDITOR_UNAVAILABLE,
  PROJECT_UNAVAILABLE,
  runAutomationStep,
  runNextStep,
  UNSAVED_CHANGES_KEPT,
} from './stepRunner';
import { bytesText, installAutomationsBackend, type FakeAutomationsBackend } from './testing/fakeAutomationsBackend';
import { fakeTab } from './testing/fakeTab';

let backend: FakeAutomationsBackend;
const store = () => useAppStore.getState();

const run = (fields: Partial<AutomationRun> = {}): AutomationRun => ({
  id: 'r1',
  status: 'pending',
  next: 1,
  steps: [
    { type: 'move', status: 'done' },
    { type: 'agent', status: 'pending' },
  ],
  ...fields,
});
const entry = (projectId = 'a', fields: Partial<AutomationRun> = {}): PendingAutomation => ({
  projectId,
  projectName: projectId === 'a' ? 'Proyecto A' : 'Proyecto B',
  automationName: 'Actas',
  run: run(fields),
});
const ref = { projectId: 'a', runId: 'r1', step: 1 };

beforeEach(() => {
  backend = installAutomationsBackend();
  withOpenProject({ tabs: ['project'], activeTab: 'project', sidePanelOpen: false, sidePanelTab: 'context', mainView: 'automations' });
});

afterEach(async () => {
  await cleanUpStore();
});

/** Waits for the chat request the runner put into the store and answers it. */
async function answerChat(outcome = { ok: true, tools: 3, stopReason: 'end_turn' }) {
  await vi.waitFor(() => expect(store().automationChat).not.toBeNull());
  const request = store().automationChat!;
  store().setAutomationChat(null);
  request.done(outcome);
  return request;
}

describe('runAutomationStep: agent steps', () => {
  it('makes a blank document at the output, hands the instruction to a new chat and saves after it', async () => {
    const { tab, api } = fakeTab();
    store().addMessage({ id: 'old', role: 'user', content: 'hola', timestamp: 'x' });
    const prepared: PreparedStep = { type: 'agent', output: 'documentos/2024-05-03.docx', instruction: 'Redacta el acta.' };
    const result = runAutomationStep(entry(), 1, prepared, api);
    const request = await answerChat({ ok: true, tools: 3, stopReason: 'end_turn' });

    expect(await result).toEqual({ ok: true, tools: 3, stopReason: 'end_turn' });
    expect(tab.newBlankAt).toHaveBeenCalledWith('documentos/2024-05-03.docx');
    expect(tab.openForAutomation).not.toHaveBeenCalled();
    expect([request.ref, request.instruction]).toEqual([ref, 'Redacta el acta.']);
    expect(tab.saveForAutomation).toHaveBeenCalledTimes(1);
    expect(store().messages.map((message) => message.id)).toEqual(['welcome']);
    expect([store().activeTab, store().mainView, store().sidePanelOpen, store().sidePanelTab]).toEqual(['doc', 'work', true, 'assistant']);
  });

  it('copies the base document to the output and opens the copy', async () => {
    backend.files.set('plantillas/acta.docx', new TextEncoder().encode('bytes del acta'));
    const { tab, api } = fakeTab();
    const prepared: PreparedStep = { type: 'agent', base: 'plantillas/acta.docx', output: 'documentos/acta (2).docx', instruction: 'x' };
    const result = runAutomationStep(entry(), 1, prepared, api);
    await answerChat();
    await result;
    expect(bytesText(backend.files.get('documentos/acta (2).docx'))).toBe('bytes del acta');
    expect(tab.openForAutomation).toHaveBeenCalledWith('documentos/acta (2).docx');
    expect(tab.newBlankAt).not.toHaveBeenCalled();
    expect(backend.count('GET', '/api/projects/a/tree')).toBeGreaterThan(0);
  });

  it.each([
    ['a blank document', { newBlankAt: async () => false }, undefined],
    ['a copy', { openForAutomation: async () => false }, 'plantillas/acta.docx'],
  ])('fails without asking the chat when the user keeps unsaved changes (%s)', async (_case, overrides, base) => {
    backend.files.set('plantillas/acta.docx', new Uint8Array([1]));
    const { tab, api } = fakeTab(overrides);
    const prepared: PreparedStep = { type: 'agent', base, output: 'documentos/n.docx', instruction: 'x' };
    await expect(runAutomationStep(entry(), 1, prepared, api)).rejects.toThrow(UNSAVED_CHANGES_KEPT);
    expect(store().automationChat).toBeNull();
    expect(tab.saveForAutomation).not.toHaveBeenCalled();
  });

  it('lets a failed save after the chat fail the step', async () => {
    const { api } = fakeTab({ saveForAutomation: async () => Promise.reject(new Error('No se pudo guardar el documento.')) });
    const result = runAutomationStep(entry(), 1, { type: 'agent', output: 'd.docx', instruction: 'x' }, api);
    await answerChat();
    await expect(result).rejects.toThrow('No se pudo guardar el documento.');
  });
});

describe('runAutomationStep: other steps', () => {
  it('opens the source and writes the PDF for a PDF step', async () => {
    const { tab, api } = fakeTab();
    const result = await runAutomationStep(entry(), 1, { type: 'pdf', source: 'documentos/a.docx', pdf: 'documentos/a.pdf' }, api);
    expect(result).toEqual({ ok: true });
    expect(tab.openForAutomation).toHaveBeenCalledWith('documentos/a.docx');
    expect(tab.writePdf).toHaveBeenCalledWith('documentos/a.pdf');
    expect(store().activeTab).toBe('doc');
  });

  it('writes no PDF over a document whose unsaved changes the user kept', async () => {
    const { tab, api } = fakeTab({ openForAutomation: async () => false });
    await expect(runAutomationStep(entry(), 1, { type: 'pdf', source: 'a.docx', pdf: 'a.pdf' }, api)).rejects.toThrow(UNSAVED_CHANGES_KEPT);
    expect(tab.writePdf).not.toHaveBeenCalled();
  });

  it('opens the e-mail dialog with the prepared message and returns nothing to post', async () => {
    const { api } = fakeTab();
    const prepared: PreparedStep = {
      type: 'email',
      to: ['ana@x.co'],
      cc: [],
      subject: 'Acta',
      body: 'Adjunto el acta.',
      attachments: ['documentos/a.pdf'],
    };
    expect(await runAutomationStep(entry(), 1, prepared, api)).toBeNull();
    expect(store().emailDraft).toEqual({
      to: ['ana@x.co'],
      cc: [],
      subject: 'Acta',
      body: 'Adjunto el acta.',
      files: ['documentos/a.pdf'],
      automation: ref,
    });
  });

  it('does nothing for a step type it does not know', async () => {
    const { tab, api } = fakeTab();
    expect(await runAutomationStep(entry(), 1, { type: 'move', to: 'x' }, api)).toBeNull();
    expect(Object.values(tab).every((mock) => mock.mock.calls.length === 0)).toBe(true);
  });

  it('fails without the document tab', async () => {
    await expect(runAutomationStep(entry(), 1, { type: 'pdf', source: 'a', pdf: 'b' }, null)).rejects.toThrow(EDITOR_UNAVAILABLE);
  });
});

describe('runAutomationStep: the run of another project', () => {
  it('switches to that project first', async () => {
    const { tab, api } = fakeTab();
    await runAutomationStep(entry('b'), 1, { type: 'pdf', source: 'a.docx', pdf: 'a.pdf' }, api);
    expect(store().project?.id).toBe('b');
    expect(backend.changes()).toContain('POST /api/projects/b/activate');
    expect(tab.writePdf).toHaveBeenCalled();
  });

  it('fails when that project cannot be opened', async () => {
    backend.fail('POST', '/api/projects/b/activate', 'No existe la carpeta');
    const { tab, api } = fakeTab();
    await expect(runAutomationStep(entry('b'), 1, { type: 'pdf', source: 'a', pdf: 'b' }, api)).rejects.toThrow(PROJECT_UNAVAILABLE);
    expect(store().project).toEqual(projectA);
    expect(tab.openForAutomation).not.toHaveBeenCalled();
  });
});

describe('runNextStep', () => {
  const results = () => backend.changes().filter((line) => line.includes('/result'));

  it('starts the next step and posts the chat outcome for it', async () => {
    backend.startReply = { step: { type: 'agent', output: 'documentos/x.docx', instruction: 'Hazlo' } };
    const { ref: editorRef } = fakeTab();
    const done = runNextStep(entry(), editorRef.current);
    await answerChat({ ok: false, tools: 1, error: 'Configura el asistente en Ajustes › Asistente.' } as never);
    await done;
    expect(backend.changes()).toEqual([
      'POST /api/projects/a/automations/runs/r1/steps/1/start',
      'POST /api/projects/a/automations/runs/r1/steps/1/result {"ok":false,"tools":1,"error":"Configura el asistente en Ajustes › Asistente."}',
    ]);
  });

  it('posts a failure of the step as {ok false, error}', async () => {
    backend.startReply = { step: { type: 'pdf', source: 'a.docx', pdf: 'a.pdf' } };
    const { api } = fakeTab({ writePdf: async () => Promise.reject(new Error('No hay un documento abierto para pasar a PDF.')) });
    await runNextStep(entry(), api);
    expect(results()).toEqual([
      'POST /api/projects/a/automations/runs/r1/steps/1/result {"ok":false,"error":"No hay un documento abierto para pasar a PDF."}',
    ]);
  });

  it('uses step 0 when the run gives no next index, and posts nothing for an e-mail step', async () => {
    backend.startReply = { step: { type: 'email', to: ['a@b.co'], cc: [], subject: 's', body: '', attachments: [] } };
    await runNextStep(entry('a', { next: undefined }), fakeTab().api);
    expect(backend.changes()).toEqual(['POST /api/projects/a/automations/runs/r1/steps/0/start']);
    expect(store().emailDraft?.automation).toEqual({ ...ref, step: 0 });
  });

  it('ends quietly when the start reply has no step', async () => {
    backend.startReply = {};
    const { tab, api } = fakeTab();
    await runNextStep(entry(), api);
    expect(results()).toEqual([]);
    expect(tab.openForAutomation).not.toHaveBeenCalled();
  });

  it('ignores a failed post of the result but raises a failed start', async () => {
    backend.startReply = { step: { type: 'pdf', source: 'a.docx', pdf: 'a.pdf' } };
    backend.fail('POST', '/api/projects/a/automations/runs/r1/steps/1/result', 'ya terminó');
    await expect(runNextStep(entry(), fakeTab().api)).resolves.toBeUndefined();
    backend.fail('POST', '/api/projects/a/automations/runs/r1/steps/1/start', 'La ejecución ya terminó.');
    await expect(runNextStep(entry(), fakeTab().api)).rejects.toThrow('La ejecución ya terminó.');
    await settle();
  });
});
