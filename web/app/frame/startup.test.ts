import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { OnboardingState } from '../services/records';
import { useAppStore } from '../store/appStore';
import { projectA, resetStore } from '../testing/storeKit';
import { HEALTH_PROBES, PROBE_INTERVAL_MS, startUp, waitForBackend } from './startup';

const fallback = { host: '127.0.0.1', port: 8089, token: '', pid: 0 };

/** Health probes that fail until the given attempt (1-based); never answers when Infinity. */
function healthAnswersOn(attempt: number) {
  let probes = 0;
  const fetchMock = vi.fn(async (url: string, init?: RequestInit) => {
    expect(url).toBe('http://127.0.0.1:8089/api/health');
    expect(init?.headers).toBeUndefined();
    probes++;
    if (probes < attempt) throw new TypeError('connection refused');
    return new Response('{"status":"ok"}', { status: 200 });
  });
  vi.stubGlobal('fetch', fetchMock);
  return () => probes;
}

function stubLoads(onboarding: OnboardingState | null, project = null as typeof projectA | null) {
  const loads = {
    refreshProviders: vi.fn(async () => {}),
    loadProjects: vi.fn(async () => {
      useAppStore.setState({ project });
    }),
    loadProfile: vi.fn(async () => {}),
    loadOnboarding: vi.fn(async () => {
      useAppStore.setState({ onboarding });
      return onboarding;
    }),
  };
  useAppStore.setState(loads);
  return loads;
}

beforeEach(() => {
  vi.useFakeTimers();
  resetStore({ backend: null, backendOnline: false, activeTab: 'doc', tabs: [] });
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('waitForBackend', () => {
  it.each([
    [1, true, 1, 0],
    [HEALTH_PROBES, true, HEALTH_PROBES, (HEALTH_PROBES - 1) * PROBE_INTERVAL_MS],
    [HEALTH_PROBES + 1, false, HEALTH_PROBES, (HEALTH_PROBES - 1) * PROBE_INTERVAL_MS],
  ])('with a backend answering on probe %i: %s after %i probes and %i ms', async (answerOn, ready, probes, elapsed) => {
    const probeCount = healthAnswersOn(answerOn);
    const started = Date.now();
    const result = waitForBackend(fallback);
    await vi.runAllTimersAsync();
    await expect(result).resolves.toBe(ready);
    expect(probeCount()).toBe(probes);
    expect(Date.now() - started).toBe(elapsed);
  });

  it('waits 500 ms between probes', async () => {
    const probeCount = healthAnswersOn(Infinity);
    void waitForBackend(fallback);
    await vi.advanceTimersByTimeAsync(0);
    expect(probeCount()).toBe(1);
    await vi.advanceTimersByTimeAsync(499);
    expect(probeCount()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(probeCount()).toBe(2);
  });
});

describe('startUp', () => {
  const unfinished: OnboardingState = { closed: false, steps: { cuenta: 'hecho', perfil: 'pendiente', proyecto: 'pendiente' } };

  it('ends offline with the descriptor kept after 30 failed probes, and loads nothing', async () => {
    healthAnswersOn(Infinity);
    const loads = stubLoads(null);
    const done = startUp();
    await vi.runAllTimersAsync();
    await done;
    expect(useAppStore.getState().backend).toEqual(fallback);
    expect(useAppStore.getState().backendOnline).toBe(false);
    expect(loads.loadProjects).not.toHaveBeenCalled();
  });

  it('goes online on the 30th probe, loads the first state, opens the project page and the wizard', async () => {
    healthAnswersOn(HEALTH_PROBES);
    const loads = stubLoads(unfinished);
    const done = startUp();
    await vi.runAllTimersAsync();
    await done;
    const state = useAppStore.getState();
    expect([state.backend, state.backendOnline]).toEqual([fallback, true]);
    for (const load of Object.values(loads)) expect(load).toHaveBeenCalledTimes(1);
    expect([state.mainView, state.activeTab, state.tabs]).toEqual(['work', 'project', ['project']]);
    expect(state.onboardingStep).toBe('perfil');
  });

  it.each<[string, OnboardingState | null, typeof projectA | null, string, string | null]>([
    ['a closed onboarding never opens the wizard', { closed: true, steps: { cuenta: 'pendiente' } }, null, 'project', null],
    ['an onboarding with every step done', { closed: false, steps: { cuenta: 'hecho', perfil: 'hecho' } }, null, 'project', null],
    ['no onboarding state', null, null, 'project', null],
    ['an open project keeps its tab', null, projectA, 'doc', null],
  ])('%s', async (_name, onboarding, project, activeTab, step) => {
    healthAnswersOn(1);
    stubLoads(onboarding, project);
    await startUp();
    expect(useAppStore.getState().activeTab).toBe(activeTab);
    expect(useAppStore.getState().onboardingStep).toBe(step);
  });

  it('does nothing more once it is no longer wanted', async () => {
    healthAnswersOn(3);
    const loads = stubLoads(null);
    let wanted = true;
    const done = startUp(() => wanted);
    await vi.advanceTimersByTimeAsync(600);
    wanted = false;
    await vi.runAllTimersAsync();
    await done;
    expect(useAppStore.getState().backend).toBeNull();
    expect(loads.refreshProviders).not.toHaveBeenCalled();
  });
});
