// Stands in for the engine loader in editor tests: the engine counts as loaded once
// `initEngine` ran (or a test says so).
let ready = false;

export async function initEngine(): Promise<void> {
  ready = true;
}

export function isEngineReady(): boolean {
  return ready;
}

export function setEngineReady(value: boolean): void {
  ready = value;
}
