// Helpers for the behaviour tests of the work view, the explorer, the panes and the project page.
import { act } from 'react';
import { vi } from 'vitest';
import type { EditorRef } from '../../app/frame/editorRef';
import { useAppStore } from '../../app/store/appStore';
import { answerDialog, useDialogStore, type ConfirmOptions, type PromptOptions } from '../../app/ui/dialogs';
import type { WorkspaceEditor } from './editorOps';

/** Lets every pending reply and state update run; works with faked timeouts too. */
export async function settle(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 8; i++) await new Promise((resolve) => setImmediate(resolve));
  });
}

/** Fakes timeouts and intervals only, so replies of the fake backend still arrive. */
export function fakeTimeouts(): void {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
}

/** Answers the open prompt or confirmation and returns what it asked. */
export async function answerDialogWith(value: string | boolean | null): Promise<PromptOptions | ConfirmOptions> {
  for (let i = 0; i < 20 && !useDialogStore.getState().request; i++) await settle();
  const request = useDialogStore.getState().request;
  if (!request) throw new Error('no dialog is open');
  act(() => answerDialog(request, value));
  await settle();
  return request.options;
}

/** The five operations the work view calls, as mocks; the ref carries only them. */
export function fakeEditor(overrides: Partial<WorkspaceEditor> = {}) {
  const editor = {
    openDocument: vi.fn<WorkspaceEditor['openDocument']>(
      overrides.openDocument ??
        (async (path) => {
          useAppStore.getState().setCurrentDoc({ path, name: path.slice(path.lastIndexOf('/') + 1), dirty: false });
        }),
    ),
    newFromTemplate: vi.fn<WorkspaceEditor['newFromTemplate']>(overrides.newFromTemplate ?? (async () => undefined)),
    newBlank: vi.fn<WorkspaceEditor['newBlank']>(
      overrides.newBlank ??
        (async () => {
          useAppStore.getState().setCurrentDoc({ name: null, path: undefined, dirty: false });
        }),
    ),
    save: vi.fn<WorkspaceEditor['save']>(overrides.save ?? (async () => undefined)),
    insertImage: vi.fn<WorkspaceEditor['insertImage']>(overrides.insertImage ?? (async () => true)),
  };
  const ref = { current: editor } as unknown as EditorRef;
  return { editor, ref };
}

export function typeInto(field: HTMLInputElement, text: string): void {
  act(() => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set;
    setter?.call(field, text);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

export function byTitle(root: ParentNode, title: string): HTMLElement | null {
  return [...root.querySelectorAll<HTMLElement>('[title]')].find((element) => element.title === title) ?? null;
}

/** Settles until `condition` holds (the lazily loaded editor takes a while the first time). */
export async function until(condition: () => boolean): Promise<void> {
  for (let i = 0; i < 100 && !condition(); i++) await settle();
  if (!condition()) throw new Error('condition never held');
}

/** jsdom has no object URLs; these hand out "blob:1", "blob:2"… and record revocations. */
export function stubObjectUrls() {
  let next = 0;
  const create = vi.fn((_blob: Blob) => `blob:${++next}`);
  const revoke = vi.fn((_url: string) => undefined);
  Object.defineProperty(URL, 'createObjectURL', { value: create, configurable: true, writable: true });
  Object.defineProperty(URL, 'revokeObjectURL', { value: revoke, configurable: true, writable: true });
  return { create, revoke };
}
