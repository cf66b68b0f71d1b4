// Test and inspection page for the editor: loads the engine, opens a .docx (chosen with the
// file input, by `?doc=<address>`, or by a test through `window.harness`) and paints it.
// `?wasm=<address>` loads the engine from another place. With `?editor` the page runs the
// full DocxEditor instead of the bare page renderer (`window.harness.editor`, its events in
// `window.harness.events`).
import './editor.css';
import './editor-extras';
import { DocxSession } from './docx-session';
import { DocxEditor } from './editor';
import type { EditorEventName } from './types';
import { engineInstance, initEngine, onEngineFault } from './engine-loader';
import { PageRenderer } from './renderer';
import { canvasFont, fontStack, isSubstitutedFont, measureTextWidth } from './text-measure';

const status = document.getElementById('status')!;
const docStatus = document.getElementById('doc-status')!;
const root = document.getElementById('editor')!;
const column = root.querySelector<HTMLElement>('.docx-editor-pages')!;
const params = new URLSearchParams(location.search);
const editorMode = params.has('editor');

let session: DocxSession | null = null;
const messages: Array<{ text: string; error: boolean }> = [];
let renders = 0;
const renderer = new PageRenderer({
  container: column,
  scrollRoot: root,
  pageLabel: (number, count) => `Página ${number} de ${count}`,
  hooks: {
    message: (text, error) => messages.push({ text, error }),
    endRender: () => {
      renders += 1;
    },
  },
});

function show(opened: DocxSession, name: string): number {
  session?.free();
  session = opened;
  renderer.setSession(opened);
  const started = performance.now();
  renderer.render({ full: true });
  const elapsed = performance.now() - started;
  const pages = renderer.lastDisplayList?.total_pages ?? 0;
  docStatus.textContent = `${name}: ${pages} páginas`;
  return elapsed;
}

function openBytes(bytes: Uint8Array, name = 'documento.docx'): number {
  return show(new DocxSession(bytes), name);
}

const EDITOR_EVENTS: EditorEventName[] = ['load', 'change', 'selectionchange', 'imageselect', 'readonlychange', 'message', 'activity'];
let editor: DocxEditor | null = null;
const events: Array<{ name: EditorEventName; detail: unknown }> = [];

async function startEditor(): Promise<DocxEditor> {
  root.hidden = true;
  const host = document.createElement('div');
  host.id = 'editor-host';
  root.after(host);
  const made = await DocxEditor.create(host, { wasmUrl: params.get('wasm') ?? undefined, locale: params.get('locale') ?? 'es' });
  for (const name of EDITOR_EVENTS) {
    made.addEventListener(name, (event) => events.push({ name, detail: (event as CustomEvent).detail }));
  }
  made.addEventListener('load', () => {
    docStatus.textContent = made.fileName;
  });
  editor = made;
  return made;
}

const harness = {
  ready: editorMode ? startEditor().then(() => undefined) : initEngine(params.get('wasm') ?? undefined),
  /** The DocxEditor of `?editor` mode (null otherwise and until it is ready). */
  get editor() {
    return editor;
  },
  events,
  renderer,
  messages,
  get session() {
    return session;
  },
  /** Finished renders so far (font relayouts included). */
  get renders() {
    return renders;
  },
  openBytes,
  /** Whether the loaded engine module has an export (older builds lack some). */
  hasExport(name: string): boolean {
    return typeof engineInstance().module[`_${name}`] === 'function';
  },
  /** The loaded engine module, whose exports benchmarks time. */
  engineModule() {
    return engineInstance().module;
  },
  text: { canvasFont, fontStack, isSubstitutedFont, measureTextWidth },
  DocxSession,
  async openUrl(url: string): Promise<number> {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
    return openBytes(new Uint8Array(await response.arrayBuffer()), url.split('/').pop() ?? url);
  },
  openSample(): number {
    return show(DocxSession.new_sample(), 'ejemplo');
  },
  render(full = false): void {
    renderer.render({ full });
  },
  close(): void {
    session?.free();
    session = null;
    renderer.setSession(null);
    docStatus.textContent = '';
  },
};
declare global {
  interface Window {
    harness: typeof harness;
  }
}
window.harness = harness;

onEngineFault((error) => messages.push({ text: error.message, error: true }));

async function start(): Promise<void> {
  await harness.ready;
  status.textContent = 'motor listo';
  const doc = params.get('doc');
  if (doc && editor) {
    const response = await fetch(doc);
    if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
    await editor.open(new Uint8Array(await response.arrayBuffer()), { fileName: doc.split('/').pop() ?? doc });
  } else if (doc) await harness.openUrl(doc);
}

function report(error: unknown): void {
  const text = typeof error === 'string' ? error : error instanceof Error ? error.message : String(error);
  docStatus.textContent = `error: ${text}`;
}

document.getElementById('file')!.addEventListener('change', (event) => {
  const file = (event.target as HTMLInputElement).files?.[0];
  if (!file) return;
  const opening = editor ? editor.open(file) : file.arrayBuffer().then((buffer) => openBytes(new Uint8Array(buffer), file.name));
  opening.catch(report);
});
document.getElementById('sample')!.addEventListener('click', () => {
  try {
    if (editor) editor.openSample();
    else harness.openSample();
  } catch (error) {
    report(error);
  }
});

start().catch((error: unknown) => {
  if (status.textContent === 'cargando') {
    status.textContent = `error: ${error instanceof Error ? error.message : String(error)}`;
  } else {
    report(error);
  }
});
