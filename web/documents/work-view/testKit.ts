// Helpers for the behaviour tests of the work view, the explorer, the panes and the project page.
import { act } from 'react';
import { vi } from 'vitest';
import type { EditorRef } from '../../app/frame/editorRef';
import { useAppStore } from '../../app/store/appStore';
import { answerDialog, useDialogStore, type ConfirmOptions, type PromptOptions } from '../../app/ui/dialogs';
import type { WorkspaceEditor } from './editorOps';

/** Lets every pending reply, timer of 0 ms and state update run. */
export async function settle(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 8; i++) await new Promise((resolve) => setTimeout(resolve, 0));
  });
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

export function fakeEditor(overrides: Partial<WorkspaceEditor> = {}) {
  const editor = {
    openDocument: vi.fn(async (path: string) => {
      useAppStore.getState().setCurrentDoc({ path, name: path.slice(path.lastIndexOf('/') + 1), dirty: false });
    }),
    newFromTemplate: vi.fn(async () => undefined),
    newBlank: vi.fn(async () => {
      useAppStore.getState().setCurrentDoc({ name: null, path: undefined, dirty: false });
    }),
    save: vi.fn(async () => undefined),
    insertImage: vi.fn(async () => true),
    ...overrides,
  };
  const ref: EditorRef = { current: editor };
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
