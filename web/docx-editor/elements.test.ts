import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DocxEditorElement, fileNameFromUrl } from './elements';
import { editorExtensions } from './extensions';
import { FakeSession, para } from './testing/fake-session';

vi.mock('./docx-session', () => import('./testing/fake-session'));
vi.mock('./engine-loader', () => import('./testing/ready-engine'));

let host: HTMLElement;

beforeEach(() => {
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
  FakeSession.template = { main: [para('Hola')] };
  host = document.createElement('div');
  document.body.append(host);
});

afterEach(() => {
  host.remove();
  FakeSession.created = [];
  delete editorExtensions.createToolbar;
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

function make(attributes: Record<string, string>): DocxEditorElement {
  const element = document.createElement('docx-editor') as DocxEditorElement;
  for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, value);
  return element;
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('<docx-editor>', () => {
  it('creates its editor with English labels without a locale, sends ready and opens the sample', async () => {
    const element = make({ sample: '', zoom: '0', readonly: 'false' });
    const ready = new Promise<CustomEvent>((resolve) => element.addEventListener('ready', (event) => resolve(event as CustomEvent)));
    host.append(element);
    const editor = await element.whenReady();
    expect((await ready).detail.editor).toBe(editor);
    expect(element.editor).toBe(editor);
    expect(editor.options.locale).toBe('');
    expect(editor.labels.editor).toBe('Document editor');
    expect(editor.zoom).toBe(1);
    expect(editor.readOnly).toBe(false);
    expect(editor.fileName).toBe('contrato_ejemplo.docx');
  });

  it('re-sends the editor events from itself, bubbling, and follows attribute changes', async () => {
    const element = make({ blank: '', 'page-size': 'letter' });
    host.append(element);
    const editor = await element.whenReady();
    const seen: string[] = [];
    host.addEventListener('readonlychange', (event) => seen.push(`readonly ${(event as CustomEvent).detail.readOnly}`));
    element.setAttribute('readonly', '');
    element.setAttribute('zoom', '2');
    element.removeAttribute('readonly');
    expect(seen).toEqual(['readonly true', 'readonly false']);
    expect(editor.zoom).toBe(2);
    expect(FakeSession.created.at(-1)!.callsOf('new_blank')).toEqual([['letter']]);
  });

  it('loads its src with the decoded file name, and reports a failing address', async () => {
    const fetch = vi.fn(async (url: string) =>
      url.includes('falta')
        ? new Response('', { status: 404, statusText: 'Not Found' })
        : new Response(new Uint8Array([0x50, 0x4b]), { status: 200 }),
    );
    vi.stubGlobal('fetch', fetch);
    const element = make({ src: '/docs/Mi%20informe.docx?v=2' });
    const messages: unknown[] = [];
    host.addEventListener('message', (event) => messages.push((event as CustomEvent).detail));
    host.append(element);
    const editor = await element.whenReady();
    expect(editor.fileName).toBe('Mi informe.docx');
    element.setAttribute('src', '/docs/falta.docx');
    await flush();
    expect(messages).toEqual([{ message: '/docs/falta.docx: 404 Not Found', error: true }]);
    expect(editor.fileName).toBe('Mi informe.docx');
  });

  it('keeps its editor when moved within the page and drops it when removed', async () => {
    const element = make({ sample: '' });
    host.append(element);
    const editor = await element.whenReady();
    const other = document.createElement('section');
    document.body.append(other);
    other.append(element);
    await flush();
    expect(element.editor).toBe(editor);
    element.remove();
    await flush();
    expect(element.editor).toBeNull();
    expect(editor.root.isConnected).toBe(false);
    other.remove();
  });
});

describe('<docx-toolbar>', () => {
  it('warns without an editor element and builds the plugged-in toolbar for its editor', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const lonely = document.createElement('docx-toolbar');
    host.append(lonely);
    expect(warn).toHaveBeenCalledWith('docx-toolbar: no <docx-editor> found; set for="editor-id"');

    const createToolbar = vi.fn(() => ({ destroy: vi.fn() }));
    editorExtensions.createToolbar = createToolbar;
    const element = make({ id: 'ed', sample: '' });
    const toolbar = document.createElement('docx-toolbar');
    toolbar.setAttribute('for', 'ed');
    toolbar.setAttribute('items', 'bold, italic  |');
    host.append(toolbar, element);
    toolbar.remove();
    host.append(toolbar);
    const editor = await element.whenReady();
    await flush();
    expect(createToolbar).toHaveBeenCalledTimes(1);
    expect(createToolbar).toHaveBeenCalledWith(editor, toolbar, { items: ['bold', 'italic', '|'], locale: undefined });
  });

  it('takes the file name from the last path segment', () => {
    expect(fileNameFromUrl('https://x.test/a/b/Contrato%20final.docx?token=1#p')).toBe('Contrato final.docx');
  });
});
