import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DocxEditor } from './editor';
import { extendEditor, editorExtensions } from './extensions';
import { toEditorImage } from './results';
import { FakeSession, para } from './testing/fake-session';
import { closeEditors, eventsNamed, openEditor, press, typeText } from './testing/editor-fixture';
import { setEngineReady } from './testing/ready-engine';

vi.mock('./docx-session', () => import('./testing/fake-session'));
vi.mock('./engine-loader', () => import('./testing/ready-engine'));

afterEach(() => {
  closeEditors();
  delete editorExtensions.loadPdfExporter;
});

const open = openEditor;

describe('creation', () => {
  it('refuses construction before the engine has loaded', () => {
    setEngineReady(false);
    expect(() => new DocxEditor(document.createElement('div'))).toThrow('docx-editor: await initEngine() or use DocxEditor.create()');
  });

  it.each([
    ['es', 'Editor del documento', 'Página 1 de 1'],
    ['fr', 'Document editor', 'Page 1 of 1'],
    ['', 'Document editor', 'Page 1 of 1'],
  ])('locale %j gives its labels', async (locale, editorLabel, pageLabel) => {
    const { editor, textarea } = await open({ main: [para('Hola')] }, { locale });
    expect(textarea.getAttribute('aria-label')).toBe(editorLabel);
    expect(editor.root.querySelector('.docx-editor-page-label')?.textContent).toBe(pageLabel);
  });

  it('single labels can be overridden', async () => {
    const { editor } = await open({ main: [para('')] }, { labels: { clickToFormat: 'Elige texto.' } });
    expect(editor.labels.clickToFormat).toBe('Elige texto.');
    expect(editor.labels.untitled).toBe('documento.docx');
  });
});

describe('documents', () => {
  it('sends load after the first render and change after every edit', async () => {
    const o = await open({ main: [para('Hola')] });
    expect(eventsNamed(o, 'load')).toEqual([{ fileName: 'prueba.docx' }]);
    expect(o.editor.root.querySelectorAll('canvas.docx-editor-canvas')).toHaveLength(1);
    o.editor.select({ paragraph: 0, offset: 4 });
    o.textarea.value = '!';
    o.textarea.dispatchEvent(new InputEvent('input'));
    expect(eventsNamed(o, 'change')).toHaveLength(1);
    expect(o.editor.text()).toBe('Hola!');
    expect(o.editor.canUndo).toBe(true);
  });

  it('names a blob document after the blob, and its PDF after it', async () => {
    const o = await open({ main: [para('Hola')] });
    const exportPdf = vi.fn(async () => new Uint8Array([37, 80, 68, 70]));
    extendEditor({ loadPdfExporter: async () => ({ exportPdf }) });
    const blob = Object.assign(new Blob([new Uint8Array([0x50, 0x4b])]), { name: 'Informe.docx' });
    await o.editor.open(blob);
    expect(o.editor.fileName).toBe('Informe.docx');
    const offered: string[] = [];
    URL.createObjectURL = vi.fn(() => 'blob:x');
    URL.revokeObjectURL = vi.fn();
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      offered.push(this.download);
    });
    await o.editor.downloadPdf();
    o.editor.download();
    expect(offered).toEqual(['Informe.pdf', 'Informe.docx']);
    expect(exportPdf).toHaveBeenCalledWith(expect.objectContaining({ total_pages: 1 }), { title: 'Informe', watermark: true });
  });

  it('a failed open keeps the current document', async () => {
    const o = await open({ main: [para('Hola')] });
    await expect(o.editor.open(new Uint8Array([1, 2]))).rejects.toBe('El archivo no es un paquete .docx válido.');
    expect(o.editor.hasDocument).toBe(true);
    expect(o.session.live).toBe(true);
    expect(o.editor.text()).toBe('Hola');
  });

  it('opening another document frees the previous session; close forgets everything', async () => {
    const o = await open({ main: [para('Hola')] });
    o.editor.select({ paragraph: 0, offset: 1 });
    o.editor.openSample();
    expect(o.session.live).toBe(false);
    expect(o.editor.fileName).toBe('contrato_ejemplo.docx');
    o.editor.close();
    expect(o.editor.hasDocument).toBe(false);
    expect(o.editor.selection).toBeNull();
    expect(o.editor.root.querySelector('.docx-editor-pages')?.childElementCount).toBe(0);
    expect(o.editor.stats()).toBeNull();
    expect(o.editor.structure()).toEqual([]);
    expect(o.editor.canUndo).toBe(false);
    for (const call of [() => o.editor.save(), () => o.editor.text(), () => o.editor.insertText('x')]) {
      expect(call).toThrow('docx-editor: no document is open');
    }
  });

  it('openBlank uses the page size, the untitled label and puts the caret at the start', async () => {
    const o = await open({ main: [para('Hola')] }, { locale: 'en' });
    o.editor.openBlank({ pageSize: 'letter', focus: false });
    const blank = FakeSession.created[FakeSession.created.length - 1]!;
    expect(blank.callsOf('new_blank')).toEqual([['letter']]);
    expect(o.editor.fileName).toBe('document.docx');
    expect(o.editor.selection?.focus).toEqual({ paragraph: 0, offset: 0 });
  });

  it('saves the engine bytes, as a blob of the .docx type too', async () => {
    const { editor } = await open({ main: [para('Hola')] });
    expect(new TextDecoder().decode(editor.save())).toBe('["Hola"]');
    expect(editor.saveBlob().type).toBe('application/vnd.openxmlformats-officedocument.wordprocessingml.document');
  });

  it('destroy removes the root and stops listening', async () => {
    const o = await open({ main: [para('Hola')] });
    o.editor.destroy();
    expect(o.host.childElementCount).toBe(0);
    expect(o.session.live).toBe(false);
    document.dispatchEvent(new MouseEvent('mousemove', { buttons: 1 }));
  });
});

describe('queries', () => {
  it('stats add the page count of the last layout', async () => {
    const { editor } = await open({ main: [para('Hola mundo')] });
    expect(editor.stats()).toMatchObject({ paragraph_count: 1, page_count: 1 });
  });

  it('structure lists paragraphs with heading levels and tables with their number and size', async () => {
    const heading = { ...para('Título'), outline_level: 0 };
    const { editor } = await open({
      main: [heading, para('Texto'), para('a', '0:0:0'), para('b', '0:0:1'), para('c', '0:1:0')],
    });
    expect(editor.structure()).toEqual([
      { kind: 'paragraph', paragraph: 0, text: 'Título', headingLevel: 1 },
      { kind: 'paragraph', paragraph: 1, text: 'Texto', headingLevel: null },
      { kind: 'table', index: 0, first: 2, last: 4, rows: 2, cols: 2 },
    ]);
  });

  it('fonts lists each family once with whether it is substituted', async () => {
    const { editor } = await open({
      main: [para('a', 'body', { font_family: 'Calibri' }), para('b', 'body', { font_family: 'Calibri' }), para('c', 'body', { font_family: ' ' })],
    });
    expect(editor.fonts()).toEqual([{ name: 'Calibri', substitute: true }]);
  });

  it('pictures become EditorImage records', () => {
    expect(
      toEditorImage({
        paragraph: 3,
        index: 1,
        anchored: true,
        behind_text: true,
        h_relative: 'page',
        h_offset: 10,
        h_align: null,
        v_relative: 'paragraph',
        v_offset: 0,
        v_align: 'top',
        shape: { geometry: 'rect', fill: 'FF0000', stroke: null, stroke_width: 1 },
        offset: 4,
      }),
    ).toEqual({
      paragraph: 3,
      index: 1,
      kind: 'picture',
      width: 0,
      height: 0,
      wrap: 'behind',
      wrapSide: null,
      anchored: true,
      horizontal: { relativeTo: 'page', offset: 10, align: null },
      vertical: { relativeTo: 'paragraph', offset: 0, align: 'top' },
      distance: { top: 0, bottom: 0, left: 0, right: 0 },
      alt: '',
      text: '',
      shape: { geometry: 'rect', fill: '#FF0000', stroke: null, strokeWidth: 1 },
      textOffset: 4,
      bounds: null,
    });
    expect(toEditorImage({ paragraph: 0, index: 0 })).toMatchObject({ wrap: 'inline', horizontal: null, vertical: null });
  });

  it('selectImage refuses an unknown picture', async () => {
    const { editor } = await open({ main: [para('Hola')] });
    expect(() => editor.selectImage({ paragraph: 0, index: 3 })).toThrow('docx-editor: no such picture');
  });
});

/** Animation frames run only when the test says so. */
function stubFrames() {
  const frames = new Map<number, FrameRequestCallback>();
  let next = 0;
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.set(++next, callback) && next);
  vi.stubGlobal('cancelAnimationFrame', (id: number) => frames.delete(id));
  const runFrames = () => {
    for (const [id, frame] of [...frames]) {
      frames.delete(id);
      frame(0);
    }
  };
  return { frames, runFrames };
}

describe('opening', () => {
  it('reads the element list only once the first page is on screen, unless something asks for it first', async () => {
    const { runFrames } = stubFrames();
    try {
      const o = await open({ main: [para('Hola'), para('mundo')] });
      const reads = () => o.session.calls.filter((call) => call.name === 'get_document_elements_json').length;
      expect(reads()).toBe(0);
      // The frame that shows the page, then the one after it.
      runFrames();
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(reads()).toBe(0);
      runFrames();
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(reads()).toBe(1);

      const early = await open({ main: [para('uno')] });
      expect(early.editor.structure()).toHaveLength(1);
      expect(early.session.calls.filter((call) => call.name === 'get_document_elements_json')).toHaveLength(1);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe('typing', () => {
  it('applies each key at once and lays out and paints once for all keys of a frame', async () => {
    const { frames, runFrames } = stubFrames();
    try {
      const o = await open({ main: [para('Hola'), para('mundo')] });
      // The frames after which the open reads the element list.
      while (frames.size > 0) runFrames();
      o.editor.select({ paragraph: 0, offset: 4 });
      const names = () => o.session.calls.map((call) => call.name);
      const layouts = () => names().filter((name) => name === 'compute_canvas_layout_json').length;
      const before = layouts();
      const changes = eventsNamed(o, 'change').length;
      typeText(o.textarea, 'abc');
      expect(o.editor.text()).toContain('Holaabc');
      expect(o.editor.selection?.focus).toEqual({ paragraph: 0, offset: 7 });
      expect(eventsNamed(o, 'change').length).toBe(changes + 3);
      expect([layouts(), frames.size]).toEqual([before, 1]);
      runFrames();
      expect([layouts(), frames.size]).toEqual([before + 1, 0]);
      // A key that asks the layout where the caret's line ends lays the waiting keys out first.
      typeText(o.textarea, 'd');
      press(o.textarea, 'End');
      expect([layouts(), frames.size]).toEqual([before + 2, 0]);
      expect(names().lastIndexOf('compute_canvas_layout_json')).toBeLessThan(names().lastIndexOf('caret_box'));
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe('view state', () => {
  it('setZoom clamps to 0.25 … 3 and lays out again', async () => {
    const { editor, session } = await open({ main: [para('Hola')] });
    const layouts = session.callsOf('compute_canvas_layout_json').length;
    editor.setZoom(5);
    expect(editor.zoom).toBe(3);
    editor.setZoom(0.1);
    expect(editor.zoom).toBe(0.25);
    expect(session.callsOf('compute_canvas_layout_json').length).toBe(layouts + 2);
  });

  it('setReadOnly sends one readonlychange per change of state', async () => {
    const o = await open({ main: [para('Hola')] });
    o.editor.setReadOnly(true);
    o.editor.setReadOnly(true);
    o.editor.setReadOnly(false);
    expect(eventsNamed(o, 'readonlychange')).toEqual([{ readOnly: true }, { readOnly: false }]);
    expect(o.editor.root.classList.contains('read-only')).toBe(false);
  });

  it('selectionchange carries the format at the caret', async () => {
    const o = await open({ main: [{ ...para('ab', 'body', { bold: true, color: '1f2937' }), align: 'justify' }] });
    o.editor.select({ paragraph: 0, offset: 1 });
    expect(eventsNamed(o, 'selectionchange').at(-1)).toEqual({
      selection: { anchor: { paragraph: 0, offset: 1 }, focus: { paragraph: 0, offset: 1 }, start: { paragraph: 0, offset: 1 }, end: { paragraph: 0, offset: 1 }, collapsed: true },
      format: { bold: true, italic: false, underline: false, color: '#1F2937', align: 'both' },
    });
  });

  it('mod+B, mod+I and mod+U format, except read-only or with Shift', async () => {
    const o = await open({ main: [para('Hola')] });
    o.editor.select({ paragraph: 0, offset: 0 }, { paragraph: 0, offset: 4 });
    press(o.textarea, 'b', { ctrlKey: true });
    press(o.textarea, 'I', { ctrlKey: true, shiftKey: true });
    expect(o.session.paragraph(0)!.runs).toMatchObject([{ text: 'Hola', bold: true, italic: false }]);
    o.editor.setReadOnly(true);
    press(o.textarea, 'u', { ctrlKey: true });
    expect(o.session.callsOf('update_paragraphs_runs')).toHaveLength(1);
  });

  it('PDF export is refused clearly while no exporter is plugged in', async () => {
    const { editor } = await open({ main: [para('Hola')] });
    await expect(editor.exportPdf()).rejects.toThrow('docx-editor: PDF export is not available in this build');
  });
});

beforeEach(() => {
  setEngineReady(true);
});

describe('the activity layer plugged in', () => {
  function recordingLayer() {
    const calls: Array<[string, ...unknown[]]> = [];
    let count = 0;
    const layer = {
      add: (kind: string, target: unknown, options: unknown) => {
        calls.push(['add', kind, target, options]);
        count += 1;
        return `a${count}`;
      },
      remove: (id: string) => (calls.push(['remove', id]), true),
      list: () => [],
      paint: () => void calls.push(['paint']),
      reveal: () => true,
      has: () => true,
      size: () => count,
      update: () => true,
      remap: (change: unknown) => void calls.push(['remap', change]),
      clear: () => void calls.push(['clear']),
      destroy: () => void calls.push(['destroy']),
    };
    return { calls, layer };
  }

  afterEach(() => {
    delete editorExtensions.createActivityLayer;
  });

  it('flashes inserted paragraphs, moves targets after a change and paints after every render', async () => {
    const { calls, layer } = recordingLayer();
    extendEditor({ createActivityLayer: () => layer });
    const { editor } = await open({ main: [para('uno'), para('dos')] });
    const handle = editor.markActivity({ from: 1, to: 1 }, { label: 'Revisando' });
    expect(handle.id).toBe('a1');
    calls.length = 0;
    editor.insertParagraphs(['x', 'y'], { at: { paragraph: 0, offset: 3 } });
    expect(calls).toEqual([
      ['remap', { head: 1, tail: 1, oldLength: 2, delta: 2 }],
      ['paint'],
      ['add', 'flash', { from: 1, to: 2 }, { label: '', ttl: 1800 }],
    ]);
    handle.done();
    editor.close();
    editor.destroy();
    expect(calls.slice(-4)).toEqual([['remove', 'a1'], ['clear'], ['clear'], ['destroy']]);
  });

  it('draws no flashes with the option flash 0', async () => {
    const { calls, layer } = recordingLayer();
    extendEditor({ createActivityLayer: () => layer });
    const { editor } = await open({ main: [para('uno')] }, { flash: 0 });
    editor.insertText('dos');
    expect(calls.filter((call) => call[0] === 'add')).toEqual([]);
  });
});
