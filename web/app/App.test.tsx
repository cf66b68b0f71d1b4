import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AutomationRunEvent, FileEvent } from './backend/backendEvents';
import { App } from './App';
import { automationsTooltip, mapTooltip, pendingBadge } from './frame/frameTexts';
import type { PendingAutomation } from './services/records';
import { initialAppData, useAppStore } from './store/appStore';
import { advance, click, flush, installBridge, mount, press, unmountAll } from './testing/render';
import { projectA, resetStore } from './testing/storeKit';

const follower = vi.hoisted(() => ({
  calls: [] as { onFile: (event: FileEvent) => void; onRun?: (event: AutomationRunEvent) => void; stop: () => void }[],
}));

vi.mock('./backend/backendEvents', () => ({
  followBackendEvents: (_backend: unknown, onFile: (event: FileEvent) => void, onRun?: (event: AutomationRunEvent) => void) => {
    const stop = vi.fn();
    follower.calls.push({ onFile, onRun, stop });
    return stop;
  },
}));

vi.mock('./frame/startup', () => ({ startUp: vi.fn(async () => {}) }));

const statusBar = () => document.querySelector('.status-bar')!;
const pending = (count: number): PendingAutomation[] =>
  Array.from({ length: count }, (_, i) => ({ projectId: 'a', projectName: 'A', automationName: `n${i}`, run: { id: `r${i}`, status: 'waiting' } }));

beforeEach(() => {
  vi.useFakeTimers();
  follower.calls = [];
  resetStore({ backend: null, backendOnline: false });
  useAppStore.setState({ loadPendingAutomations: vi.fn(async () => {}), handleFileChange: vi.fn() });
});

afterEach(() => {
  unmountAll();
  delete window.quilloryNative;
  vi.useRealTimers();
});

describe('frame layout', () => {
  it('mounts the three main views at once and shows only the current one', () => {
    mount(<App />);
    const sections = () => [...document.querySelectorAll<HTMLElement>('.workspace-main > .main-view')];
    const visible = () => sections().map((section) => [section.dataset.view, section.className, section.getAttribute('aria-hidden')]);
    expect(visible()).toEqual([
      ['work', 'main-view is-visible', null],
      ['automations', 'main-view', 'true'],
      ['settings', 'main-view', 'true'],
    ]);
    click(document.querySelector('[aria-label="Ajustes"]'));
    expect(visible()).toEqual([
      ['work', 'main-view', 'true'],
      ['automations', 'main-view', 'true'],
      ['settings', 'main-view is-visible', null],
    ]);
    expect(document.querySelector('[aria-label="Ajustes"]')?.getAttribute('aria-current')).toBe('page');
    expect(document.querySelector('[aria-label="Trabajo"]')?.getAttribute('aria-current')).toBeNull();
  });

  it('shows the offline status bar while probing, with the warning first and "Sin proyecto"', () => {
    mount(<App />);
    const items = [...statusBar().children].map((child) => child.textContent);
    expect(items.slice(0, 2)).toEqual(['Sin conexión con el asistente', 'Sin proyecto']);
    expect(items.slice(-3)).toEqual(['sin_titulo.docx', '1 pág.', '0 palabras']);
  });

  it('shows the project, the dirty document, the grouped counts and the shell version', async () => {
    installBridge({ 'plugin:app|version': () => '1.4.0' });
    resetStore({
      backendOnline: true,
      project: projectA,
      currentDoc: { ...initialAppData().currentDoc, name: 'Contrato.docx', dirty: true },
      document: { ...initialAppData().document, pageCount: 12, wordCount: 12345 },
    });
    useAppStore.setState({ loadPendingAutomations: vi.fn(async () => {}) });
    mount(<App />);
    await flush();
    const items = [...statusBar().children].map((child) => child.textContent);
    expect(items[0]).toBe('Proyecto A');
    expect(statusBar().children[0]?.getAttribute('title')).toBe('/p/a');
    expect(items.slice(-4)).toEqual(['Contrato.docx •', '12 pág.', '12.345 palabras', 'v1.4.0']);
    expect(statusBar().lastElementChild?.getAttribute('title')).toBe('Versión de Quillory');
    click(statusBar().children[0]);
    expect([useAppStore.getState().mainView, useAppStore.getState().activeTab]).toEqual(['work', 'project']);
  });

  it.each([
    [0, undefined, 'Automatizaciones'],
    [1, '1', 'Automatizaciones: 1 pendiente'],
    [9, '9', 'Automatizaciones: 9 pendientes'],
    [10, '9+', 'Automatizaciones: 10 pendientes'],
  ])('with %i pending runs the automations button shows badge %j and tooltip %j', (count, badge, tooltip) => {
    expect(automationsTooltip(count)).toBe(tooltip);
    if (badge !== undefined) expect(pendingBadge(count)).toBe(badge);
    useAppStore.setState({ pendingAutomations: pending(count) });
    mount(<App />);
    const button = document.querySelector('[aria-label="Automatizaciones"]')!;
    expect(button.getAttribute('title')).toBe(tooltip);
    expect(button.querySelector('.activity-badge')?.textContent).toBe(badge);
  });

  it('enables the map only with an open project and shows it as an overlay', () => {
    mount(<App />);
    const map = () => document.querySelector<HTMLButtonElement>('[aria-label="Mapa"]')!;
    expect([map().disabled, map().title]).toEqual([true, mapTooltip(false)]);
    act(() => useAppStore.setState({ project: projectA }));
    expect([map().disabled, map().title]).toEqual([false, 'Mapa: cómo se relacionan tus archivos y conversaciones']);
    click(map());
    expect(document.querySelector('.project-map')).not.toBeNull();
    expect(map().className).toContain('is-active');
  });
});


describe('assistant panel toggle', () => {
  it.each([
    ['Control+J', { ctrlKey: true }, 'j', true],
    ['Control+Shift+J', { ctrlKey: true, shiftKey: true }, 'J', true],
    ['Command+J', { metaKey: true }, 'j', true],
    ['J alone', {}, 'j', false],
    ['Control+K', { ctrlKey: true }, 'k', false],
  ])('%s flips the panel: %s', (_name, modifiers, key, flips) => {
    mount(<App />);
    const field = document.createElement('input');
    document.body.appendChild(field);
    const before = useAppStore.getState().sidePanelOpen;
    const event = press(field, key, modifiers);
    expect(useAppStore.getState().sidePanelOpen).toBe(flips ? !before : before);
    expect(event.defaultPrevented).toBe(flips);
    field.remove();
  });

  it('the activity bar toggle shows and flips the flag', () => {
    mount(<App />);
    const toggle = document.querySelector('[aria-label="Mostrar u ocultar asistente"]')!;
    expect(toggle.getAttribute('title')).toBe('Mostrar/ocultar asistente (⌘J)');
    const start = useAppStore.getState().sidePanelOpen;
    expect(toggle.getAttribute('aria-pressed')).toBe(String(start));
    click(toggle);
    expect(useAppStore.getState().sidePanelOpen).toBe(!start);
    expect(toggle.getAttribute('aria-pressed')).toBe(String(!start));
  });
});

describe('general event stream', () => {
  it('follows the stream only while online and stops it when going offline', () => {
    mount(<App />);
    expect(follower.calls.length).toBe(0);
    act(() => useAppStore.setState({ backend: { host: '127.0.0.1', port: 1, token: 't', pid: 1 }, backendOnline: true }));
    expect(follower.calls.length).toBe(1);
    expect(useAppStore.getState().loadPendingAutomations).toHaveBeenCalledTimes(1);
    act(() => useAppStore.setState({ backendOnline: false }));
    expect(follower.calls[0]?.stop).toHaveBeenCalled();
    expect(follower.calls.length).toBe(1);
  });

  it('hands file events to the store and shows omitted-run notices for 10 s, newest first', async () => {
    resetStore({ backendOnline: true });
    useAppStore.setState({ loadPendingAutomations: vi.fn(async () => {}), handleFileChange: vi.fn() });
    mount(<App />);
    const [{ onFile, onRun }] = follower.calls as [(typeof follower.calls)[0]];
    act(() => onFile({ type: 'file.changed', projectId: 'a', dir: 'documentos', path: 'x.docx' }));
    expect(useAppStore.getState().handleFileChange).toHaveBeenCalledWith('a', 'documentos');

    const notice = () => document.querySelector('.status-bar [role="status"]')?.textContent ?? null;
    act(() => onRun?.({ type: 'automation.run', status: 'queued' }));
    expect(notice()).toBeNull();
    act(() => onRun?.({ type: 'automation.run', status: 'omitted', reason: 'daily_limit' }));
    expect(notice()).toBe('Una automatización llegó a su límite de ejecuciones de hoy.');
    await advance(6000);
    act(() => onRun?.({ type: 'automation.run', status: 'omitted', reason: 'paused' }));
    await advance(4500);
    // The first notice's timer has run out; the newer one stays its own 10 s.
    expect(notice()).toBe('Llegó un aviso para una automatización en pausa: no se preparó nada.');
    act(() => onRun?.({ type: 'automation.run', status: 'omitted', reason: 'mystery' }));
    expect(notice()).toBe('Una automatización tiene demasiadas ejecuciones pendientes: termina o detén alguna.');
    act(() => onRun?.({ type: 'automation.run', status: 'omitted', reason: 'conditions' }));
    expect(notice()).toBe('Llegó un aviso que no cumple las condiciones de su automatización.');
    await advance(10000);
    expect(notice()).toBeNull();
    // Once on going online, then once per run event.
    expect(useAppStore.getState().loadPendingAutomations).toHaveBeenCalledTimes(6);
  });
});

describe('onboarding chip', () => {
  const steps = (done: number) =>
    Object.fromEntries(['cuenta', 'perfil', 'proyecto'].map((id, i) => [id, i < done ? 'hecho' : 'pendiente'])) as Record<string, 'hecho'>;

  it.each([
    ['no onboarding state yet', null, null, null],
    ['the wizard open', { closed: false, steps: steps(1) }, 'perfil', null],
    ['every step done', { closed: true, steps: steps(3) }, null, null],
    ['one step of three done', { closed: true, steps: steps(1) }, null, 'Configuración: 1 de 3'],
  ] as const)('with %s shows %j', (_name, onboarding, step, text) => {
    useAppStore.setState({ onboarding: onboarding as never, onboardingStep: step });
    mount(<App />);
    const chip = document.querySelector<HTMLButtonElement>('.status-bar [title="Retomar la configuración"]');
    expect(chip?.textContent ?? null).toBe(text);
    if (!chip) return;
    click(chip);
    expect(useAppStore.getState().onboardingStep).toBe('perfil');
    expect(document.querySelector('.status-bar [title="Retomar la configuración"]')).toBeNull();
  });
});
