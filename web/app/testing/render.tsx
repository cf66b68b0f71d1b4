// Mounts components into jsdom for behaviour tests, with React's act around every step.
import { act, type ReactElement } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { vi } from 'vitest';
import type { NativeBridge } from '../shell/bridge';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface Mounted {
  container: HTMLElement;
  unmount(): void;
}

const mounted = new Set<Mounted>();

export function mount(element: ReactElement): Mounted {
  const container = document.createElement('div');
  document.body.appendChild(container);
  let root!: Root;
  act(() => {
    root = createRoot(container);
    root.render(element);
  });
  const handle: Mounted = {
    container,
    unmount: () => {
      if (!mounted.delete(handle)) return;
      act(() => root.unmount());
      container.remove();
    },
  };
  mounted.add(handle);
  return handle;
}

export function unmountAll(): void {
  for (const handle of [...mounted]) handle.unmount();
}

/** Runs pending promise callbacks (and, with fake timers, nothing else) inside act. */
export async function flush(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });
}

export async function advance(ms: number): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

export function click(element: Element | null | undefined): void {
  if (!element) throw new Error('nothing to click');
  act(() => {
    (element as HTMLElement).click();
  });
}

export function press(target: EventTarget, key: string, init: KeyboardEventInit = {}): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });
  act(() => {
    target.dispatchEvent(event);
  });
  return event;
}

export function mouseDown(target: EventTarget): void {
  act(() => {
    target.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }));
  });
}

export function buttonByText(root: ParentNode, text: string): HTMLButtonElement | undefined {
  return [...root.querySelectorAll('button')].find((button) => button.textContent?.trim() === text);
}

export type CommandHandler = (args: Record<string, unknown>) => unknown;

/**
 * Installs a stand-in for the shell's bridge object that answers like the real one: JSON text
 * results, Error rejections. Handlers return a value or throw a message.
 */
export function installBridge(handlers: Record<string, CommandHandler>) {
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];
  const bridge: NativeBridge = {
    invoke: vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
      calls.push({ cmd, args });
      const handler = handlers[cmd];
      if (!handler) throw new Error(`command ${cmd} not found`);
      try {
        return JSON.stringify((await handler(args)) ?? null);
      } catch (error) {
        throw new Error(String(error instanceof Error ? error.message : error));
      }
    }),
  };
  window.quilloryNative = bridge;
  return { calls, remove: () => delete window.quilloryNative };
}
