// DocxEditor over the real engine module (compiled from its .wasm in node): the editing
// methods reach the engine with arguments it accepts.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { DocxEditor } from './editor';
import { DocxSession } from './docx-session';
import { ElementView } from './element-view';
import { FOOTNOTE_PARAGRAPH_BASE } from './model';
import { typeText } from './testing/editor-fixture';
import { measureTextWidth } from './text-measure';
import type { PageRenderer } from './renderer';
import { engineExports, loadRealEngine } from './testing/real-engine';
// @ts-expect-error: the engine tests' own documents, a plain module without types.
import { generatedDocuments } from '../../engine/wasm/test/docx_fixtures.mjs';

const hasSessions = engineExports('docxsession_new_sample');

describe.skipIf(!hasSessions)('DocxEditor over the engine module', () => {
  let host: HTMLElement;
  let editor: DocxEditor;

  beforeAll(loadRealEngine);

  beforeEach(() => {
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    host = document.createElement('div');
    document.body.append(host);
    editor = new DocxEditor(host);
    editor.openBlank({ focus: false });
  });

  afterEach(() => {
    editor.destroy();
    host.remove();
    vi.restoreAllMocks();
  });

  it('formats the selection, replaces text and undoes, and the bytes open again', () => {
    editor.openSample();
    const formats: unknown[] = [];
    editor.addEventListener('selectionchange', (event) => formats.push((event as CustomEvent).detail.format));
    editor.select({ paragraph: 0, offset: 0 }, { paragraph: 0, offset: 8 });
    editor.toggleItalic();
    editor.setColor('#1f2937');
    editor.select({ paragraph: 0, offset: 2 });
    expect(formats.at(-1)).toMatchObject({ italic: true, color: '#1F2937' });
    const replaced = editor.findReplace('CONTRATO', 'ACUERDO', { matchCase: true });
    expect(replaced.occurrences_replaced).toBeGreaterThan(0);
    expect(editor.text()).toContain('ACUERDO');
    editor.undo();
    expect(editor.text()).not.toContain('ACUERDO');
    expect(editor.canUndo).toBe(true);
    const reopened = new DocxSession(editor.save());
    expect(reopened.get_raw_text()).toBe(editor.text());
    reopened.free();
  });

  it('inserts paragraphs and text at the end', () => {
    // The blank document's empty paragraph takes the first text; later text follows it.
    expect(editor.insertText('Título', { at: 'end' })).toEqual({ first: 0, count: 1 });
    expect(editor.insertText('Primera línea\r\nSegunda línea', { at: 'end' })).toEqual({ first: 1, count: 2 });
    expect(editor.selection?.focus).toEqual({ paragraph: 2, offset: 13 });
    expect(editor.structure().map((block) => block.kind === 'paragraph' && block.text)).toEqual([
      'Título',
      'Primera línea',
      'Segunda línea',
    ]);
    expect(editor.text()).toContain('Segunda línea');
  });

  it('passes engine refusals through unchanged', () => {
    let thrown: unknown;
    try {
      editor.replaceParagraphs({ from: 50, to: 60 }, 'x');
    } catch (error) {
      thrown = error;
    }
    expect(typeof thrown).toBe('string');
  });

  it('inserts and changes tables', () => {
    editor.insertText('Antes', { at: 'end' });
    const { first } = editor.insertTable({ rows: [['Nombre', 'Valor'], ['a', '1']] }, { at: 'end' });
    expect(first).toBe(1);
    expect(editor.tables()).toMatchObject([{ index: 0, rows: 2, cols: 2 }]);
    editor.setTableCell(0, 1, 1, 'dos');
    expect(editor.insertTableRows(0, 2, [['b', '3']])).toMatchObject({ count: 1 });
    editor.deleteTableRows(0, 1, 1);
    expect(editor.structure().find((block) => block.kind === 'table')).toMatchObject({ rows: 2, cols: 2 });
    expect(() => editor.setTableCell(7, 0, 0, 'x')).toThrow(/^docx-editor: /);
  });

  it('paints a long document from its first pages and lays the rest out behind, typing included, as a whole layout would', async () => {
    const lines = Array.from({ length: 260 }, (_, index) => `Párrafo ${index + 1} ` + 'con algo de texto '.repeat(12));
    editor.insertText(lines.join('\r\n'), { at: 'end' });
    const bytes = editor.save();
    const renderer = (editor as unknown as { renderer: PageRenderer }).renderer;
    const settled = async () => {
      for (let wait = 0; renderer.layoutPending && wait < 2000; wait++) await new Promise((resolve) => setTimeout(resolve, 5));
    };
    const whole = (document: Uint8Array) => {
      const fresh = new DocxSession(document);
      try {
        return JSON.parse(fresh.compute_canvas_layout_json(null, 0.2, measureTextWidth, false));
      } finally {
        fresh.free();
      }
    };
    const expected = whole(bytes);
    expect(expected.total_pages).toBeGreaterThan(12);

    const counts: number[] = [];
    editor.addEventListener('pages', (event) => counts.push((event as CustomEvent).detail.pageCount));
    await editor.open(bytes, { fileName: 'largo.docx' });
    expect(renderer.layoutPending).toBe(true);
    expect(editor.stats()?.page_count).toBeLessThan(expected.total_pages);
    // Keys typed on the first page while the end is still being laid out.
    editor.select({ paragraph: 1, offset: 0 });
    typeText(host.querySelector('textarea')!, 'abc ');
    await settled();
    expect(renderer.layoutPending).toBe(false);
    expect(editor.text()).toContain('abc Párrafo 2 ');
    expect(renderer.lastDisplayList).toEqual(whole(editor.save()));
    expect(editor.stats()?.page_count).toBe(renderer.lastDisplayList?.total_pages);
    // Told once, when the count became final.
    expect(counts).toEqual([renderer.lastDisplayList?.total_pages]);

    // Whatever needs every page (the PDF export) lays out the rest at once.
    await editor.open(bytes, { fileName: 'largo.docx' });
    expect(renderer.layoutPending).toBe(true);
    renderer.complete();
    expect(renderer.layoutPending).toBe(false);
    expect(renderer.lastDisplayList).toEqual(expected);
  });

  it('keeps a copy of the element list equal to the whole list through typing, splits, joins and undo', () => {
    editor.insertText('Uno\r\nDos\r\nTres', { at: 'end' });
    editor.insertTable({ rows: [['a', 'b']] }, { at: 'end' });
    editor.insertText('Después', { at: 'end' });
    const session = new DocxSession(editor.save());
    try {
      const view = new ElementView();
      const answers: Array<{ full: boolean; elements: unknown[] }> = [];
      const watched = {
        document_elements_changes_json(since?: number | null, sinceInfo?: number | null) {
          const text = session.document_elements_changes_json(since, sinceInfo);
          answers.push(JSON.parse(text) as { full: boolean; elements: unknown[] });
          return text;
        },
      };
      view.refresh(watched);
      const steps: Array<() => unknown> = [
        () => session.edit(1, 3, 1, 3, 'x', null, false),
        () => session.edit(1, 4, 1, 4, 'y', null, true),
        () => session.edit(0, 1, 0, 1, '\n', null, false),
        () => session.edit(0, 1, 1, 0, '', null, false),
        () => session.edit(2, 0, 2, 4, '', null, false),
        () => session.undo(),
      ];
      for (const [number, step] of steps.entries()) {
        step();
        view.refresh(watched);
        expect(view.elements, `step ${number}`).toEqual(JSON.parse(session.get_document_elements_json()));
      }
      // The typed characters came back as the one element they changed.
      expect(answers.slice(1, 3).map((answer) => [answer.full, answer.elements.length])).toEqual([
        [false, 1],
        [false, 1],
      ]);
    } finally {
      session.free();
    }
  });

  it('types into a footnote, whose paragraph the caret reaches in its own index space', async () => {
    const { sections } = generatedDocuments() as { sections: Uint8Array };
    await editor.open(new Uint8Array(sections));
    // The footnotes part holds two separator paragraphs, then the first note's paragraph.
    const note = FOOTNOTE_PARAGRAPH_BASE + 2;
    editor.select({ paragraph: note, offset: 28 });
    typeText(host.querySelector<HTMLTextAreaElement>('textarea.canvas-editor-input')!, '!');
    const reopened = new DocxSession(editor.save());
    const notes = JSON.parse(reopened.header_footer_paragraphs_json()) as Array<{ index: number; text: string }>;
    expect(notes.find((paragraph) => paragraph.index === note)?.text).toBe(' Nota de la primera sección.!');
    expect(reopened.get_raw_text()).toBe(editor.text());
    reopened.free();
  });

  it('inserts, moves and deletes a picture', async () => {
    // A 1 × 1 PNG.
    const png =
      'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';
    const picture = await editor.insertImage(png, { at: 'end', width: 40, height: 40 });
    expect(editor.images()).toMatchObject([{ paragraph: picture.paragraph, index: 0, anchored: false }]);
    const moved = editor.moveImage(picture, { dx: 10, dy: 5 });
    expect(moved?.anchored).toBe(true);
    editor.deleteImage(picture);
    expect(editor.images()).toEqual([]);
  });
});
