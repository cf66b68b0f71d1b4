// The page's side of the native command bridge (protocol in ../BRIDGE.md).
import type { BackendInfo } from '../backend/backendInfo';

/** What the shell defines on `window` before the page's scripts run. */
export interface NativeBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<string>;
}

declare global {
  interface Window {
    quilloryNative?: NativeBridge;
  }
}

export const FALLBACK_BACKEND: Readonly<BackendInfo> = Object.freeze({
  host: '127.0.0.1',
  port: 8089,
  token: '',
  pid: 0,
});

function bridge(): NativeBridge | undefined {
  if (typeof window === 'undefined') return undefined;
  const candidate = window.quilloryNative;
  return candidate && typeof candidate.invoke === 'function' ? candidate : undefined;
}

/** True inside the desktop shell, false in a plain browser. */
export function isShell(): boolean {
  return bridge() !== undefined;
}

function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

/**
 * Calls a native command. Resolves to the command's JSON result; rejects with the
 * command's error message as text.
 */
export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const native = bridge();
  if (!native) throw `el comando ${cmd} solo existe dentro de la aplicación de escritorio`;
  let text: string;
  try {
    text = await native.invoke(cmd, args);
  } catch (error) {
    throw errorText(error);
  }
  try {
    return JSON.parse(text) as T;
  } catch {
    throw `respuesta ilegible del comando ${cmd}`;
  }
}

function isBackendInfo(value: unknown): value is BackendInfo {
  if (typeof value !== 'object' || value === null) return false;
  const { host, port, token, pid } = value as Record<string, unknown>;
  return (
    typeof host === 'string' &&
    host !== '' &&
    Number.isInteger(port) &&
    (port as number) > 0 &&
    (port as number) < 65536 &&
    typeof token === 'string' &&
    Number.isInteger(pid)
  );
}

/** Where the backend listens. Never fails: any trouble gives the fixed fallback. */
export async function discoverBackend(): Promise<BackendInfo> {
  if (!isShell()) return { ...FALLBACK_BACKEND };
  try {
    const info = await invoke<unknown>('get_backend_info');
    if (!isBackendInfo(info)) throw 'descriptor del motor local no válido';
    const { host, port, token, pid } = info;
    return { host, port, token, pid };
  } catch (error) {
    console.warn(`get_backend_info falló: ${errorText(error)}`);
    return { ...FALLBACK_BACKEND };
  }
}
