// The frame's start-up: find the backend, wait for it, load the first state.
import type { BackendInfo } from '../backend/backendInfo';
import { checkHealth } from '../backend/client';
import { discoverBackend } from '../shell/bridge';
import { useAppStore } from '../store/appStore';

export const HEALTH_PROBES = 30;
export const PROBE_INTERVAL_MS = 500;

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Probes up to 30 times, 500 ms apart; true on the first answer. */
export async function waitForBackend(
  backend: BackendInfo,
  probe: (backend: BackendInfo) => Promise<unknown> = checkHealth,
  stillWanted: () => boolean = () => true,
): Promise<boolean> {
  for (let attempt = 1; attempt <= HEALTH_PROBES && stillWanted(); attempt++) {
    try {
      await probe(backend);
      return true;
    } catch {
      if (attempt < HEALTH_PROBES) await sleep(PROBE_INTERVAL_MS);
    }
  }
  return false;
}

/** Never raises: every failure ends with the descriptor stored and the backend offline. */
export async function startUp(stillWanted: () => boolean = () => true): Promise<void> {
  const backend = await discoverBackend();
  if (!stillWanted()) return;
  const store = useAppStore.getState;
  try {
    if (!(await waitForBackend(backend, checkHealth, stillWanted))) throw new Error('backend unreachable');
    if (!stillWanted()) return;
    store().setBackend(backend, true);
    const [, , , onboarding] = await Promise.all([
      store().refreshProviders(),
      store().loadProjects(),
      store().loadProfile(),
      store().loadOnboarding(),
    ]);
    if (!stillWanted()) return;
    if (!store().project) store().openTab('project');
    if (onboarding && !onboarding.closed && Object.values(onboarding.steps).some((step) => step !== 'hecho')) {
      store().openOnboarding();
    }
  } catch {
    if (stillWanted()) store().setBackend(backend, false);
  }
}
