import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeSession, para } from './testing/fake-session';
import { closeEditors, eventsNamed, openEditor, type Opened } from './testing/editor-fixture';

vi.mock('./docx-session', () => import('./testing/fake-session'));
vi.mock('./engine-loader', () => import('./testing/ready-engine'));


afterEach(closeEditors);

const open = openEditor;

const json = (value: unknown) => JSON.parse(String(value)) as unknown;
const lastCall = (session: FakeSession, name: string) => session.callsOf(name).at(-1)!;
const changes = (o: Opened) => eventsNamed(o, 'change').length;

describe('character and paragraph formatting', () => {
  it('toggleBold with the caret in a partly bold paragraph makes it all bold, then all plain', async () => {
    const o = await open({
      main: [{ container: 'body', runs: [{ text: 'Ho', bold: true, color: '' }, { text: 'la', bold: false, color: '' }] }],
    });
    o.editor.select({ paragraph: 0, offset: 1 });
    o.editor.toggleBold();
    expect(json(lastCall(o.session, 'update_paragraphs_runs')[0])).toEqual([
      { index: 0, runs: [{ text: 'Hola', bold: true, color: '' }], align: 'left' },
    ]);
    o.editor.toggleBold();
    expect(o.session.paragraph(0)!.runs).toEqual([{ text: 'Hola', bold: false, color: '' }]);
    expect(changes(o)).toBe(2);
  });

  it('formats only the selected characters across paragraphs, merging equal neighbours', async () => {
    const { editor, session } = await open({ main: [para('uno dos'), para('tres')] });
    editor.select({ paragraph: 0, offset: 4 }, { paragraph: 1, offset: 2 });
    editor.toggleItalic();
    expect(session.paragraph(0)!.runs.map((run) => [run.text, run.italic])).toEqual([
      ['uno ', false],
      ['dos', true],
    ]);
    expect(session.paragraph(1)!.runs.map((run) => [run.text, run.italic])).toEqual([
      ['tr', true],
      ['es', false],
    ]);
  });

  it('setColor stores the colour in upper case without "#"', async () => {
    const { editor, session } = await open({ main: [para('Hola')] });
    editor.select({ paragraph: 0, offset: 0 }, { paragraph: 0, offset: 4 });
    editor.setColor('#1f2937');
    expect(session.paragraph(0)!.runs[0]!.color).toBe('1F2937');
  });

  it('without a selection or document formatting asks for a click; failures become messages', async () => {
    const o = await open({ main: [para('Hola')] });
    o.editor.toggleUnderline();
    o.editor.setAlignment('center');
    o.editor.select({ paragraph: 0, offset: 0 });
    o.session.respond.update_paragraphs_runs = () => {
      throw 'JSON deserialization error: bad';
    };
    o.editor.toggleBold();
    expect(eventsNamed(o, 'message')).toEqual([
      { message: 'Haz clic en el texto para aplicar formato.', error: false },
      { message: 'Haz clic en el texto para aplicar formato.', error: false },
      { message: 'JSON deserialization error: bad', error: true },
    ]);
    expect(changes(o)).toBe(0);
  });

  it('setAlignment sends every selected paragraph with its runs unchanged', async () => {
    const { editor, session } = await open({ main: [para('a'), para('b'), para('c')] });
    editor.select({ paragraph: 0, offset: 1 }, { paragraph: 1, offset: 0 });
    editor.setAlignment('both');
    expect((json(lastCall(session, 'update_paragraphs_runs')[0]) as Array<{ index: number; align: string }>).map((u) => [u.index, u.align])).toEqual([
      [0, 'both'],
      [1, 'both'],
    ]);
  });
});

describe('paragraphs', () => {
  it('an empty list inserts nothing and sends no change', async () => {
    const o = await open({ main: [para('Hola')] });
    expect(o.editor.insertParagraphs([])).toEqual({ first: -1, count: 0 });
    expect(o.session.callsOf('insert_paragraphs')).toEqual([]);
    expect(changes(o)).toBe(0);
  });

  it('converts paragraph inputs and puts the caret after the new content', async () => {
    const o = await open({ main: [para('Hola'), para('fin')] });
    const result = o.editor.insertParagraphs(['uno', { text: 'dos', bold: true, fontSize: 14, align: 'center' }], { at: 'start' });
    const [paragraph, offset, list] = lastCall(o.session, 'insert_paragraphs');
    expect([paragraph, offset]).toEqual([0, 0]);
    expect(json(list)).toEqual([{ text: 'uno' }, { text: 'dos', bold: true, font_size: 14, align: 'center' }]);
    expect(result).toEqual({ first: 1, count: 2 });
    expect(o.editor.selection?.focus).toEqual({ paragraph: 2, offset: 3 });
    expect(changes(o)).toBe(1);
  });

  it.each([
    ['cursor with a selection is its end', 'cursor', [0, 2]],
    ['cursor without one is the end of the last body paragraph', undefined, [2, 3]],
    ['end', 'end', [2, 3]],
    ['a record with a negative offset', { paragraph: 1, offset: -4 }, [1, 0]],
  ] as const)('position: %s', async (_name, at, expected) => {
    const { editor, session } = await open({ main: [para('Hola'), para('x', '0:0:0'), para('fin')] });
    if (at === 'cursor') editor.select({ paragraph: 0, offset: 1 }, { paragraph: 0, offset: 2 });
    editor.insertParagraphs('nuevo', { at: at as never });
    expect(lastCall(session, 'insert_paragraphs').slice(0, 2)).toEqual(expected);
  });

  it('refuses a position that is no paragraph index', async () => {
    const { editor, session } = await open({ main: [para('Hola')] });
    expect(() => editor.insertParagraphs('x', { at: { paragraph: 1.5 } })).toThrow('docx-editor: at.paragraph must be a paragraph index');
    expect(session.callsOf('insert_paragraphs')).toEqual([]);
  });

  it('insertText makes one paragraph per line of any line-end style', async () => {
    const { editor, session } = await open({ main: [para('Hola')] });
    expect(editor.insertText('uno\r\ndos')).toEqual({ first: 1, count: 2 });
    expect(session.texts()).toEqual(['Hola', 'uno', 'dos']);
  });

  it('engine failures pass through unchanged and nothing is rendered', async () => {
    const o = await open({ main: [para('Hola')] });
    o.session.respond.insert_paragraphs = () => {
      throw 'El párrafo 7 no existe.';
    };
    expect(() => o.editor.insertParagraphs('x')).toThrow('El párrafo 7 no existe.');
    expect(changes(o)).toBe(0);
  });

  it('replaceParagraphs needs at least one paragraph and valid indices', async () => {
    const { editor, session } = await open({ main: [para('Hola')] });
    expect(() => editor.replaceParagraphs({ from: 0, to: 0 }, [])).toThrow('docx-editor: replaceParagraphs needs at least one paragraph');
    expect(() => editor.replaceParagraphs({ from: -1, to: 0 }, 'x')).toThrow(
      'docx-editor: replaceParagraphs: `from` must be an integer ≥ 0 (got -1)',
    );
    editor.replaceParagraphs({ from: 0, to: 0 }, 'nuevo');
    expect(lastCall(session, 'replace_paragraphs').slice(0, 3)).toEqual([0, 0, '[{"text":"nuevo"}]']);
  });
});

describe('tables', () => {
  it('the short form appends a table with numbered headers', async () => {
    const o = await open({ main: [para('Hola')] });
    expect(o.editor.insertTable(2, 3)).toEqual({ first: -1 });
    expect(lastCall(o.session, 'add_table')).toEqual([2, 3, '["1","2","3"]']);
    expect(changes(o)).toBe(1);
  });

  it('converts table input: a header row by default, single values as rows, bytes as base64', async () => {
    const { editor, session } = await open({ main: [para('Hola')] });
    editor.insertTable({ rows: [['A', 2], 'solo', [null, { text: 'foto', image: new Uint8Array([1, 2, 3]), width: 10 }]] }, { at: 'start' });
    expect(json(lastCall(session, 'insert_table')[2])).toEqual({
      rows: [['A', '2'], ['solo'], ['', { text: 'foto', image: { data: 'AQID', width: 10 } }]],
      header: true,
    });
  });

  it.each([
    ['no rows', () => ({ rows: [] }), 'docx-editor: insertTable needs rows'],
    [
      'a blob picture',
      () => ({ rows: [[{ image: new Blob(['x']) }]] }),
      'docx-editor: insertTable needs image bytes or a data: URL; read the Blob first with await blob.arrayBuffer()',
    ],
  ])('refuses %s', async (_name, make, message) => {
    const { editor, session } = await open({ main: [para('Hola')] });
    expect(() => editor.insertTable(make() as never)).toThrow(message);
    expect(session.callsOf('insert_table')).toEqual([]);
  });

  it.each([
    ['setTableCell', (e: Opened['editor']) => e.setTableCell(0, -1, 0, 'x'), 'docx-editor: setTableCell: `row` must be an integer ≥ 0 (got -1)'],
    ['deleteTableRows', (e: Opened['editor']) => e.deleteTableRows(0, 0, 1.5), 'docx-editor: deleteTableRows: `count` must be an integer ≥ 0 (got 1.5)'],
    ['insertTableRows without rows', (e: Opened['editor']) => e.insertTableRows(0, 0, []), 'docx-editor: insertTableRows needs at least one row, e.g. [["A", "1"]]'],
    ['insertTableRows with a bad row', (e: Opened['editor']) => e.insertTableRows(0, 0, [['a'], 'b' as never]), 'docx-editor: insertTableRows: row 1 must be an array of cell texts'],
  ])('%s checks its input', async (_name, call, message) => {
    const { editor } = await open({ main: [para('Hola')] });
    expect(() => call(editor)).toThrow(message);
  });

  it('row and cell methods wrap engine texts; a cell change flashes its paragraphs', async () => {
    const o = await open({ main: [para('Hola'), para('a', '0:0:0'), para('b', '0:0:1')] });
    o.editor.setTableCell(0, 0, 1, 'uno\r\ndos');
    expect(lastCall(o.session, 'set_table_cell').slice(0, 4)).toEqual([0, 0, 1, 'uno\ndos']);
    o.session.respond.delete_table_rows = () => {
      throw 'La tabla 4 no existe.';
    };
    expect(() => o.editor.deleteTableRows(4, 0, 1)).toThrow(new Error('docx-editor: La tabla 4 no existe.'));
    o.editor.insertTableRows(0, 1, [['x', undefined as never]], { copyFormatFrom: 0 });
    expect(lastCall(o.session, 'insert_table_rows').slice(0, 4)).toEqual([0, 1, '[["x",""]]', 0]);
  });
});

describe('pictures', () => {
  const centred = {
    paragraph: 0,
    index: 0,
    anchored: true,
    h_relative: 'page',
    h_offset: 0,
    h_align: 'center',
    v_relative: 'paragraph',
    v_offset: 12,
    bounds: { page: 1, x: 358, y: 200, width: 100, height: 50 },
  };

  it('moveImage of a centred picture turns its horizontal placement into an offset from the page edge', async () => {
    const { editor, session } = await open({ main: [para('Hola')], images: [centred] });
    editor.moveImage({ paragraph: 0, index: 0 }, { dx: 10 });
    expect(json(lastCall(session, 'update_image')[2])).toEqual({ h_relative: 'page', h_offset: 368 });
    editor.moveImage({ paragraph: 0, index: 0 }, { y: 210 });
    expect(json(lastCall(session, 'update_image')[2])).toEqual({ v_relative: 'paragraph', v_offset: 22 });
  });

  it('moveImage floats an inline picture first; without a layout it refuses', async () => {
    const { editor, session } = await open({ main: [para('Hola')], images: [{ paragraph: 0, index: 0 }] });
    editor.moveImage({ paragraph: 0, index: 0 }, { dx: 5 });
    expect(session.callsOf('update_image').map((args) => json(args[2]))[0]).toEqual({ wrap: 'square' });
    session.respond.list_images = () => JSON.stringify([{ paragraph: 0, index: 0, anchored: true, bounds: null }]);
    expect(() => editor.moveImage({ paragraph: 0, index: 0 }, { dx: 5 })).toThrow('docx-editor: the picture has not been laid out yet');
  });

  it('resize, wrap and align convert their options', async () => {
    const { editor, session } = await open({ main: [para('Hola')], images: [centred, { paragraph: 0, index: 1, width: 40, height: 20 }] });
    const updates = () => session.callsOf('update_image').map((args) => json(args[2]));
    editor.resizeImage({ paragraph: 0, index: 0 }, { scale: 2 });
    editor.resizeImage({ paragraph: 0, index: 0 }, { width: 30 });
    editor.setImageWrap({ paragraph: 0, index: 0 }, 'tight', { side: 'left', distance: { top: 4 } });
    editor.alignImage({ paragraph: 0, index: 0 }, 'right');
    expect(updates()).toEqual([
      { width: 200, height: 100 },
      { width: 30, keep_ratio: true },
      { wrap: 'tight', wrap_side: 'left', dist_top: 4 },
      { h_relative: 'margin', h_align: 'right' },
    ]);
    editor.alignImage({ paragraph: 0, index: 1 }, 'center');
    expect(json(lastCall(session, 'update_paragraphs_runs')[0])).toMatchObject([{ index: 0, align: 'center' }]);
  });

  it('insertImage reads a data: URL without base64 as URL-encoded text and sends the placement only when floating', async () => {
    const { editor, session } = await open({ main: [para('Hola')] });
    const result = await editor.insertImage('data:image/svg+xml,%3Csvg%2F%3E', { at: 'start', width: 20, wrap: 'inline', alt: 'logo' });
    const [paragraph, offset, bytes, options] = lastCall(session, 'insert_image');
    expect([paragraph, offset]).toEqual([0, 0]);
    expect(new TextDecoder().decode(bytes as Uint8Array)).toBe('<svg/>');
    expect(json(options)).toEqual({ width: 20, alt: 'logo' });
    expect(result).toEqual({ paragraph: 0, index: 0 });
    await editor.insertImage('data:image/png;base64,AQID', { wrap: 'square', horizontal: { relativeTo: 'page', offset: 5, align: null } });
    expect([...(lastCall(session, 'insert_image')[2] as Uint8Array)]).toEqual([1, 2, 3]);
    expect(json(lastCall(session, 'insert_image')[3])).toEqual({ wrap: 'square', h_relative: 'page', h_offset: 5 });
    await expect(editor.insertImage(42 as never)).rejects.toThrow('docx-editor: insertImage needs a Uint8Array, ArrayBuffer, Blob or data: URL');
  });

  it('updating the selected picture re-sends it; deleting it drops the selection', async () => {
    const o = await open({ main: [para('Hola')], images: [centred] });
    o.editor.selectImage({ paragraph: 0, index: 0 });
    o.editor.updateImage({ paragraph: 0, index: 0 }, { alt: 'Logo' });
    expect(eventsNamed(o, 'imageselect').map((detail) => detail.image?.paragraph ?? null)).toEqual([0, 0]);
    o.editor.deleteImage({ paragraph: 0, index: 0 });
    expect(eventsNamed(o, 'imageselect').at(-1)).toEqual({ image: null });
    expect(o.editor.selectedImage).toBeNull();
  });
});

describe('background, watermark, find and replace', () => {
  it('findReplace signals a change only when something was replaced', async () => {
    const o = await open({ main: [para('Hola mundo')] });
    expect(o.editor.findReplace('adiós', 'x')).toMatchObject({ occurrences_replaced: 0 });
    expect(changes(o)).toBe(0);
    expect(o.editor.findReplace('mundo', 'amigo', { matchCase: true })).toMatchObject({ occurrences_replaced: 1 });
    expect(lastCall(o.session, 'find_and_replace')).toEqual(['mundo', 'amigo', true, false]);
    expect(changes(o)).toBe(1);
  });

  it('the watermark goes into the layout request only, without a change', async () => {
    const o = await open({ main: [para('Hola')] });
    o.editor.setWatermark('BORRADOR');
    expect(lastCall(o.session, 'compute_canvas_layout_json')).toEqual(['BORRADOR', 0.2, false]);
    o.editor.setWatermark('');
    expect(lastCall(o.session, 'compute_canvas_layout_json')).toEqual([null, 0.2, false]);
    o.editor.setBackgroundColor('F1F5F9');
    expect(lastCall(o.session, 'set_background_color')).toEqual(['F1F5F9']);
    expect(changes(o)).toBe(1);
  });
});

describe('pictures read from a blob', () => {
  it('refuse to insert when the document was closed during the read', async () => {
    const { editor, session } = await open({ main: [para('Hola')] });
    const pending = editor.insertImage(new Blob([new Uint8Array([1, 2, 3])]));
    editor.close();
    await expect(pending).rejects.toThrow('docx-editor: no document is open');
    expect(session.callsOf('insert_image')).toEqual([]);
  });
});
