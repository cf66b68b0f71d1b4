import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { llmApi } from '../services/llmApi';
import { onboardingApi } from '../services/profileApi';
import type { OnboardingState } from '../services/records';
import { cleanUpStore, resetStore } from '../testing/storeKit';
import type { OnboardingStep } from './appState';
import { useAppStore } from './appStore';

const store = () => useAppStore.getState();

beforeEach(() => resetStore());
afterEach(cleanUpStore);

describe('tabs', () => {
  it.each<[string, string[], string, string, string[], string]>([
    ['the only tab', ['project'], 'project', 'project', [], 'doc'],
    ['the first of several, active', ['a', 'b', 'c'], 'a', 'a', ['b', 'c'], 'b'],
    ['a middle one, active', ['a', 'b', 'c'], 'b', 'b', ['a', 'c'], 'a'],
    ['the last one, active', ['a', 'b', 'c'], 'c', 'c', ['a', 'b'], 'b'],
    ['one that is not active', ['a', 'b', 'c'], 'c', 'a', ['b', 'c'], 'c'],
  ])('closing %s', (_name, tabs, activeTab, closed, expectedTabs, expectedActive) => {
    resetStore({ tabs, activeTab });
    store().closeTab(closed);
    expect(store().tabs).toEqual(expectedTabs);
    expect(store().activeTab).toBe(expectedActive);
  });

  it('opens a tab once, shows the work view and follows context tabs', () => {
    resetStore({ mainView: 'settings' });
    store().openTab('ctx:notas.md');
    store().openTab('md:a.md');
    store().openTab('ctx:notas.md');
    expect(store()).toMatchObject({ mainView: 'work', tabs: ['ctx:notas.md', 'md:a.md'], activeTab: 'ctx:notas.md', activeContextId: 'notas.md' });
    resetStore({ tabs: ['ctx:uno.md', 'md:a.md'], activeTab: 'md:a.md', activeContextId: '' });
    store().closeTab('md:a.md');
    expect(store()).toMatchObject({ activeTab: 'ctx:uno.md', activeContextId: 'uno.md' });
  });

  it('keeps the settings tab unless one is given and opens the side panel with its tab', () => {
    store().openSettings('integraciones');
    store().openSettings();
    expect(store()).toMatchObject({ mainView: 'settings', settingsTab: 'integraciones' });
    resetStore({ sidePanelOpen: false });
    store().setSidePanelTab('context');
    expect(store()).toMatchObject({ sidePanelTab: 'context', sidePanelOpen: true });
  });

  it('merges document fields and counts revisions', () => {
    store().setCurrentDoc({ name: 'a.docx', path: 'documentos/a.docx' });
    store().setCurrentDoc({ dirty: true });
    store().bumpDocumentRevision();
    expect(store().currentDoc).toEqual({ name: 'a.docx', path: 'documentos/a.docx', dirty: true, changedOnDisk: false });
    expect(store().documentRevision).toBe(1);
  });
});

describe('backend and settings actions', () => {
  it('keeps the last providers when a reload fails', async () => {
    const llm = { providers: [], defaultProvider: 'x', levels: [], level: 2, research: { orchestrator: false, judge: 'zelk' } };
    const providers = vi.spyOn(llmApi, 'providers').mockResolvedValueOnce(llm).mockRejectedValueOnce(new Error('caído'));
    await store().refreshProviders();
    expect(store()).toMatchObject({ llm, llmError: null });
    await store().refreshProviders();
    expect(store()).toMatchObject({ llm, llmError: 'caído' });
    expect(providers).toHaveBeenCalledTimes(2);
  });

  const onboarding = (steps: OnboardingState['steps']): OnboardingState => ({ closed: false, steps });

  it.each<[string, OnboardingState | null, OnboardingStep | undefined, OnboardingStep]>([
    ['a given step', onboarding({}), 'proyecto', 'proyecto'],
    ['no known state', null, undefined, 'cuenta'],
    ['the first step not done', onboarding({ cuenta: 'hecho', perfil: 'saltado' }), undefined, 'perfil'],
    ['a step missing from the record', onboarding({ cuenta: 'hecho', perfil: 'hecho' }), undefined, 'proyecto'],
    ['every step done', onboarding({ cuenta: 'hecho', perfil: 'hecho', proyecto: 'hecho' }), undefined, 'listo'],
  ])('opens onboarding on %s', (_name, state, step, expected) => {
    resetStore({ onboarding: state });
    store().openOnboarding(step);
    expect(store().onboardingStep).toBe(expected);
  });

  it('closes onboarding at once and stores the new state; failures change nothing else', async () => {
    const closed = { closed: true, steps: {} };
    const update = vi.spyOn(onboardingApi, 'update').mockResolvedValueOnce(closed).mockRejectedValueOnce(new Error('x'));
    resetStore({ onboardingStep: 'perfil' });
    const closing = store().closeOnboarding();
    expect(store().onboardingStep).toBeNull();
    await closing;
    expect(update).toHaveBeenCalledWith(expect.anything(), { closed: true });
    expect(store().onboarding).toEqual(closed);
    await expect(store().closeOnboarding()).resolves.toBeUndefined();
    expect(store().onboarding).toEqual(closed);
  });

  it('loads onboarding only with a descriptor and returns null on failure', async () => {
    vi.spyOn(onboardingApi, 'get').mockRejectedValue(new Error('x'));
    expect(await store().loadOnboarding()).toBeNull();
    resetStore({ backend: null });
    expect(await store().loadOnboarding()).toBeNull();
    expect(onboardingApi.get).toHaveBeenCalledTimes(1);
  });
});
