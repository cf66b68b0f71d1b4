import { afterEach, describe, expect, it } from 'vitest';
import type { PendingAutomation } from '../services/records';
import { initialAppData } from '../store/appStore';
import { installBridge } from '../testing/render';
import { isUpdateStatus, pollPeriodFor, restartBlocker, updaterApi, type RestartInputs, type UpdateStatus } from './updates';

afterEach(() => {
  delete window.quilloryNative;
});

const automation = (status: string): PendingAutomation => ({
  projectId: 'a',
  projectName: 'A',
  automationName: 'Resumen',
  run: { id: 'r1', status },
});

function inputs(change: Partial<RestartInputs> = {}): RestartInputs {
  const { currentDoc, document } = initialAppData();
  return { agentBusy: false, pendingAutomations: [], currentDoc, document, ...change };
}

describe('restartBlocker', () => {
  const dirty = (name: string | null, fileName = 'sin_titulo.docx') => ({
    currentDoc: { ...initialAppData().currentDoc, dirty: true, name },
    document: { ...initialAppData().document, fileName },
  });
  it.each<[string, Partial<RestartInputs>, string | null]>([
    ['nothing in the way', {}, null],
    ['a waiting automation only', { pendingAutomations: [automation('waiting')] }, null],
    ['an assistant run before everything', { agentBusy: true, pendingAutomations: [automation('running')], ...dirty('a.docx') }, 'Espera a que termine el asistente.'],
    ['a running automation before a dirty document', { pendingAutomations: [automation('waiting'), automation('running')], ...dirty('a.docx') }, 'Espera a que termine la automatización en curso.'],
    ['a dirty document by its tab name', dirty('Contrato.docx'), 'Guarda «Contrato.docx» antes de reiniciar.'],
    ['a dirty document by its file name', dirty(null, 'informe.docx'), 'Guarda «informe.docx» antes de reiniciar.'],
    ['a dirty document without a name', dirty(null, ''), 'Guarda «el documento» antes de reiniciar.'],
  ])('%s', (_name, change, expected) => {
    expect(restartBlocker(inputs(change))).toBe(expected);
  });
});

describe('update status', () => {
  it.each<[UpdateStatus, number]>([
    [{ state: 'none' }, 30000],
    [{ state: 'downloading', version: '2.0.0', progress: 40 }, 1000],
    [{ state: 'required', version: '2.0.0', progress: null, ready: false }, 1000],
    [{ state: 'required', version: '2.0.0', progress: 100, ready: true }, 1000],
    [{ state: 'ready', version: '2.0.0', notes: null }, 30000],
    [{ state: 'error', message: 'x' }, 30000],
  ])('polls %j every %i ms', (status, period) => {
    expect(isUpdateStatus(status)).toBe(true);
    expect(pollPeriodFor(status)).toBe(period);
  });

  it.each([null, 'none', {}, { state: 'ready' }, { state: 'downloading', version: '2', progress: '4' }, { state: 'required', version: '2', progress: 1 }, { state: 'error' }, { state: 'later' }])(
    'refuses %j',
    (value) => {
      expect(isUpdateStatus(value)).toBe(false);
    },
  );

  it('answers "none" outside the shell without calling anything', async () => {
    await expect(updaterApi.status()).resolves.toEqual({ state: 'none' });
    await expect(updaterApi.check()).resolves.toEqual({ state: 'none' });
  });

  it('asks the shell inside it and rejects a malformed status', async () => {
    const bridge = installBridge({
      update_status: () => ({ state: 'ready', version: '2.1.0', notes: 'Mejoras' }),
      update_check: () => ({ state: 'bogus' }),
    });
    await expect(updaterApi.status()).resolves.toEqual({ state: 'ready', version: '2.1.0', notes: 'Mejoras' });
    await expect(updaterApi.check()).rejects.toMatch(/update_check/);
    expect(bridge.calls.map((call) => call.cmd)).toEqual(['update_status', 'update_check']);
  });
});
