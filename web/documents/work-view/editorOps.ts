// The few operations of the document tab's interface that the work view, the explorer and
// the image pane call. The tab publishes its interface through the ref once its editor
// exists; until then (or when it failed to start) every call is a no-op.
import type { EditorRef } from '../../app/frame/editorRef';

export interface InsertImageOptions {
  at: 'cursor';
  alt: string;
}

export interface WorkspaceEditor {
  openDocument(path: string): Promise<void>;
  newFromTemplate(name: string): Promise<void>;
  newBlank(): Promise<void>;
  save(): Promise<void>;
  insertImage(bytes: Uint8Array, options: InsertImageOptions): Promise<boolean>;
}

type Operation = keyof WorkspaceEditor;

function operation<K extends Operation>(ref: EditorRef, name: K): WorkspaceEditor[K] | undefined {
  const target = ref.current as Partial<Record<Operation, unknown>> | null | undefined;
  if (typeof target !== 'object' || target === null) return undefined;
  const method = target[name];
  return typeof method === 'function' ? (method.bind(target) as WorkspaceEditor[K]) : undefined;
}

/** Calls through the ref as it is at call time, so a tab that starts later is still reached. */
export function workspaceEditor(ref: EditorRef): WorkspaceEditor {
  return {
    openDocument: async (path) => operation(ref, 'openDocument')?.(path),
    newFromTemplate: async (name) => operation(ref, 'newFromTemplate')?.(name),
    newBlank: async () => operation(ref, 'newBlank')?.(),
    save: async () => operation(ref, 'save')?.(),
    insertImage: async (bytes, options) => (await operation(ref, 'insertImage')?.(bytes, options)) ?? false,
  };
}
