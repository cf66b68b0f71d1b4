// Text prompts and confirmations any code can await; DialogHost draws them.
import { create } from 'zustand';

export interface PromptOptions {
  title: string;
  label?: string;
  defaultValue?: string;
  confirmLabel?: string;
}

export interface ConfirmOptions {
  title: string;
  message?: string;
  confirmLabel?: string;
  danger?: boolean;
}

export type DialogRequest =
  | { kind: 'text'; options: PromptOptions; resolve: (value: string | null) => void }
  | { kind: 'confirm'; options: ConfirmOptions; resolve: (value: boolean) => void };

export const useDialogStore = create<{ request: DialogRequest | null }>(() => ({ request: null }));

function cancelled(request: DialogRequest): void {
  if (request.kind === 'text') request.resolve(null);
  else request.resolve(false);
}

// A request replaced before it was answered counts as cancelled, so its caller never waits forever.
function show(request: DialogRequest): void {
  const earlier = useDialogStore.getState().request;
  useDialogStore.setState({ request });
  if (earlier) cancelled(earlier);
}

export function promptText(options: PromptOptions): Promise<string | null> {
  return new Promise((resolve) => show({ kind: 'text', options, resolve }));
}

export function confirmAction(options: ConfirmOptions): Promise<boolean> {
  return new Promise((resolve) => show({ kind: 'confirm', options, resolve }));
}

/** Clears the request when it is still the current one, then settles it. */
export function answerDialog(request: DialogRequest, value: string | boolean | null): void {
  if (useDialogStore.getState().request === request) useDialogStore.setState({ request: null });
  if (request.kind === 'text') request.resolve(typeof value === 'string' ? value.trim() : null);
  else request.resolve(value === true);
}

export function cancelDialog(request: DialogRequest): void {
  answerDialog(request, request.kind === 'text' ? null : false);
}

/** Where the initial selection of a prompt ends: before the extension of a file name. */
export function promptSelectionEnd(text: string): number {
  const dot = text.lastIndexOf('.');
  return dot > 0 ? dot : text.length;
}
