// Helpers of the editor's jsdom tests. The test file replaces the engine:
//   vi.mock('./docx-session', () => import('./testing/fake-session'));
//   vi.mock('./engine-loader', () => import('./testing/ready-engine'));
// and calls `closeEditors` after each test.
import { vi } from 'vitest';
import { DocxEditor } from '../editor';
import type { DocxEditorOptions, EditorEventDetails, EditorEventName } from '../types';
import { FakeSession, type FakeImage, type FakeParagraph } from './fake-session';

export interface Opened {
  editor: DocxEditor;
  session: FakeSession;
  textarea: HTMLTextAreaElement;
  events: Array<{ name: EditorEventName; detail: unknown }>;
  host: HTMLElement;
}

const EVENTS: EditorEventName[] = ['load', 'change', 'selectionchange', 'imageselect', 'readonlychange', 'message', 'activity'];

const openEditors: Opened[] = [];

/** Destroys the editors the test opened and forgets the sessions it made. */
export function closeEditors(): void {
  for (const opened of openEditors.splice(0)) {
    opened.editor.destroy();
    opened.host.remove();
  }
  FakeSession.created = [];
  vi.restoreAllMocks();
}

/** A new editor in the page with the given document open. */
export async function openEditor(
  document_: { main: FakeParagraph[]; textBox?: FakeParagraph[]; headerFooter?: FakeParagraph[]; images?: FakeImage[] },
  options: DocxEditorOptions = {},
): Promise<Opened> {
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
  FakeSession.template = document_;
  const host = document.createElement('div');
  document.body.append(host);
  const editor = await DocxEditor.create(host, options);
  const events: Opened['events'] = [];
  for (const name of EVENTS) editor.addEventListener(name, (event) => events.push({ name, detail: (event as CustomEvent).detail }));
  await editor.open(new Uint8Array([0x50, 0x4b]), { fileName: 'prueba.docx' });
  const session = FakeSession.created[FakeSession.created.length - 1]!;
  const textarea = editor.root.querySelector<HTMLTextAreaElement>('textarea.canvas-editor-input')!;
  const opened = { editor, session, textarea, events, host };
  openEditors.push(opened);
  return opened;
}

export function eventsNamed<K extends EditorEventName>(opened: Opened, name: K): Array<EditorEventDetails[K]> {
  return opened.events.filter((event) => event.name === name).map((event) => event.detail as EditorEventDetails[K]);
}

export function press(target: HTMLElement, key: string, modifiers: Partial<KeyboardEventInit> = {}): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...modifiers });
  target.dispatchEvent(event);
  return event;
}

/** Text arriving through the text area, as a browser's input event delivers it. */
export function typeText(textarea: HTMLTextAreaElement, text: string): void {
  for (const char of Array.from(text)) {
    textarea.value = char;
    textarea.dispatchEvent(new InputEvent('input', { bubbles: true, data: char }));
  }
}

export function clipboardEvent(type: 'copy' | 'cut' | 'paste', text = ''): { event: Event; data: Map<string, string> } {
  const data = new Map<string, string>([['text/plain', text]]);
  const event = new Event(type, { bubbles: true, cancelable: true });
  Object.defineProperty(event, 'clipboardData', {
    value: { getData: (kind: string) => data.get(kind) ?? '', setData: (kind: string, value: string) => data.set(kind, value) },
  });
  return { event, data };
}

/** A primary-button press on the first page's canvas at page point (x, y). */
export function pressCanvas(editor: DocxEditor, x: number, y: number, init: Partial<MouseEventInit> = {}): void {
  const canvas = editor.root.querySelector<HTMLCanvasElement>('canvas.docx-editor-canvas')!;
  canvas.dispatchEvent(
    new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: 0, buttons: 1, clientX: x * editor.zoom, clientY: y * editor.zoom, ...init }),
  );
}
