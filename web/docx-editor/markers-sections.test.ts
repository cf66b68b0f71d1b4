import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import './editor-extras';
import { closeEditors, openEditor, type Opened } from './testing/editor-fixture';
import { para, scanned, TemplateSession } from './testing/fake-templates';
import type { FakeParagraph } from './testing/fake-session';
import type { SectionInfo } from './types';

vi.mock('./docx-session', () => import('./testing/fake-templates'));
vi.mock('./engine-loader', () => import('./testing/ready-engine'));

const TB = 16777216;
const HF = 33554432;

function section(key: string, first: number | null, last: number | null, depth = 0, parent: string | null = null): SectionInfo {
  return { key, title: key === 'intro' ? 'Introducción' : key, first, last, depth, parent, locked: false };
}

function open(main: FakeParagraph[], more: Parameters<typeof openEditor>[0] extends infer T ? Partial<T> : never = {}): Promise<Opened> {
  return openEditor({ main, ...more });
}

beforeEach(() => {
  scanned.length = 0;
  TemplateSession.sections = [];
});

afterEach(closeEditors);

function session(opened: Opened): TemplateSession {
  return opened.session as unknown as TemplateSession;
}

describe('markers', () => {
  it('scans only paragraphs with a brace or bracket and builds the editor records', async () => {
    TemplateSession.sections = [section('partes', 0, 3), section('firma', 2, 3, 1, 'partes')];
    const opened = await open(
      [para('Sin nada'), para('Cliente: {{CLIENTE: nombre}} y [Ciudad]'), para('a', '0:0:0'), para('Firma {{FIRMA}}', '0:0:1')],
      { textBox: [para('{{CAJA}}')], headerFooter: [para('Pie [Fecha]')], images: [{ paragraph: 0, index: 0, text_box: true }] },
    );
    const markers = opened.editor.markers();
    expect(scanned).toEqual([['Cliente: {{CLIENTE: nombre}} y [Ciudad]', 'Firma {{FIRMA}}', '{{CAJA}}', 'Pie [Fecha]']]);
    expect(markers[0]).toEqual({
      id: '1:9',
      kind: 'field',
      syntax: 'double',
      raw: '{{CLIENTE: nombre}}',
      key: 'CLIENTE',
      hint: 'nombre',
      paragraph: 1,
      offset: 9,
      length: 19,
      place: 'body',
      section: 'partes',
    });
    expect(markers.map((marker) => [marker.id, marker.kind, marker.place, marker.section])).toEqual([
      ['1:9', 'field', 'body', 'partes'],
      ['1:31', 'pending', 'body', 'partes'],
      ['3:6', 'field', 'table', 'firma'],
      [`${TB}:0`, 'field', 'textbox', null],
      [`${HF}:4`, 'pending', 'headerFooter', null],
    ]);
  });

  it('filters by kind and by the deepest section', async () => {
    TemplateSession.sections = [section('partes', 0, 2), section('firma', 2, 2, 1, 'partes')];
    const opened = await open([para('{{A}}'), para('[Nota]'), para('{{B}}')]);
    expect(opened.editor.markers({ kind: 'pending' }).map((marker) => marker.raw)).toEqual(['[Nota]']);
    expect(opened.editor.markers({ section: 'partes' }).map((marker) => marker.raw)).toEqual(['{{A}}', '[Nota]']);
    expect(opened.editor.markers({ section: 'firma' }).map((marker) => marker.raw)).toEqual(['{{B}}']);
  });

  it('calls no engine function for a document without braces or brackets', async () => {
    const opened = await open([para('Hola'), para('mundo')]);
    expect(opened.editor.markers()).toEqual([]);
    expect(opened.editor.variables()).toEqual([]);
    expect(scanned).toEqual([]);
    expect(session(opened).callsOf('sections_json')).toEqual([]);
  });

  it('lists the distinct field spellings in order of first appearance', async () => {
    const opened = await open([para('{{B}} [x y] {{A}}'), para('{{B}} {{ A }}')]);
    expect(opened.editor.variables()).toEqual(['{{B}}', '{{A}}', '{{ A }}']);
  });
});

describe('replaceVariables', () => {
  it('replaces every spelling of a key, longest first, and flashes the paragraphs that held them', async () => {
    const opened = await open([para('Sr. {{CLIENTE}}'), para('nada'), para('Don {{ CLIENTE }} y {CLIENTE}')], {});
    const result = opened.editor.replaceVariables({ CLIENTE: 'Ana', FECHA: undefined });
    const pairs = JSON.parse(String(session(opened).callsOf('batch_replace')[0]![0])) as Array<{ key: string; value: string }>;
    expect(pairs).toEqual([
      { key: '{{ CLIENTE }}', value: 'Ana' },
      { key: '{{CLIENTE}}', value: 'Ana' },
      { key: '{CLIENTE}', value: 'Ana' },
      { key: '{{FECHA}}', value: '' },
    ]);
    expect(result).toEqual({ occurrences_replaced: 3, affected_files: ['word/document.xml'], message: '3' });
    expect(opened.editor.text()).toBe('Sr. Ana\nnada\nDon Ana y Ana');
    expect(opened.editor.activities().map((activity) => [activity.kind, activity.from, activity.to])).toEqual([
      ['flash', 0, 0],
      ['flash', 2, 2],
    ]);
  });

  it('takes a key with a brace as the exact text, accepts a list of pairs and counts as a change with nothing replaced', async () => {
    const opened = await open([para('{{A}} y {{ A }}')]);
    opened.editor.replaceVariables([
      { key: '{{ A }}', value: 1 },
      { key: '', value: 'ignored' },
    ]);
    expect(JSON.parse(String(session(opened).callsOf('batch_replace')[0]![0]))).toEqual([{ key: '{{ A }}', value: '1' }]);
    expect(opened.editor.text()).toBe('{{A}} y 1');
    const changes = opened.events.filter((event) => event.name === 'change').length;
    const result = opened.editor.replaceVariables({ NADA: 'x' });
    expect(result.occurrences_replaced).toBe(0);
    expect(opened.events.filter((event) => event.name === 'change').length).toBe(changes + 1);
  });
});

describe('fillMarker', () => {
  it('finds the marker at its new offset after text was added before it and returns the caret', async () => {
    const opened = await open([para('Nombre: {{N}}.')]);
    const marker = opened.editor.markers()[0]!;
    opened.editor.findReplace('Nombre', 'Su nombre');
    const result = opened.editor.fillMarker(marker, 'Ana\r\nPérez');
    expect(session(opened).callsOf('edit')[0]!.slice(0, 5)).toEqual([0, 11, 0, 16, 'Ana\nPérez']);
    expect(result).toEqual({ paragraph: 0, offset: 11, end: { paragraph: 1, offset: 5 } });
    expect(opened.editor.text()).toBe('Su nombre: Ana\nPérez.');
    expect(opened.editor.activities().map((activity) => [activity.from, activity.to])).toEqual([[0, 1]]);
  });

  it('flashes the filled text within the paragraph when the caret stays there', async () => {
    const opened = await open([para('x {{N}} y')]);
    opened.editor.fillMarker('0:2', 'Ana');
    expect(opened.editor.text()).toBe('x Ana y');
    const flash = opened.editor.activities()[0]!;
    expect([flash.kind, flash.from, flash.to]).toEqual(['flash', 0, 0]);
  });

  it.each([
    ['an unknown id', '4:0', 'docx-editor: fillMarker: unknown marker 4:0'],
    ['a record without raw', { paragraph: 0 }, 'docx-editor: fillMarker: unknown marker {"paragraph":0}'],
  ])('refuses %s', async (_name, marker, message) => {
    const opened = await open([para('{{N}}')]);
    expect(() => opened.editor.fillMarker(marker as never, 'x')).toThrow(message);
  });

  it('refuses a marker that was already filled, before calling the engine', async () => {
    const opened = await open([para('a {{N}}')]);
    const marker = opened.editor.markers()[0]!;
    opened.editor.fillMarker(marker, 'b');
    expect(() => opened.editor.fillMarker(marker, 'c')).toThrow('docx-editor: fillMarker: {{N}} is no longer in paragraph 0');
    expect(session(opened).callsOf('edit')).toHaveLength(1);
  });

  it('wraps an engine failure and sends no change', async () => {
    const opened = await open([para('{{N}}')]);
    session(opened).respond.edit = () => {
      throw 'El párrafo 0 está bloqueado.';
    };
    const changes = opened.events.length;
    expect(() => opened.editor.fillMarker('0:0', 'x')).toThrow('docx-editor: El párrafo 0 está bloqueado.');
    expect(opened.events.slice(changes).filter((event) => event.name === 'change')).toEqual([]);
  });
});

describe('sections', () => {
  it('gives the content of a section over body paragraphs and half of a table', async () => {
    TemplateSession.sections = [section('intro', 0, 3), section('vacia', null, null)];
    const opened = await open([
      para('Título'),
      para('r0c0', '0:0:0'),
      para('r0c1', '0:0:1'),
      para('r0c1 bis', '0:0:1'),
      para('r1c0', '0:1:0'),
      para('r1c1', '0:1:1'),
    ]);
    const content = opened.editor.sectionContent('intro')!;
    expect(content.text).toBe('Título\nr0c0\tr0c1\nr0c1 bis');
    expect(content.blocks).toEqual([{ kind: 'paragraph', paragraph: 0, text: 'Título', headingLevel: null }]);
    expect(content).toMatchObject(section('intro', 0, 3));
    expect(opened.editor.sectionContent('vacia')).toEqual({ ...section('vacia', null, null), blocks: [], text: '' });
    expect(opened.editor.sectionContent('otra')).toBeNull();
    expect(opened.editor.sections()).toEqual(TemplateSession.sections);
  });

  it.each([
    ['sectionContent', (opened: Opened) => opened.editor.sectionContent('' as string)],
    ['defineSection', (opened: Opened) => opened.editor.defineSection(7 as never, { from: 0, to: 0 })],
    ['replaceSection', (opened: Opened) => opened.editor.replaceSection(undefined as never, 'x')],
    ['unwrapSection', (opened: Opened) => opened.editor.unwrapSection(null as never)],
  ])('%s refuses a key that is not a non-empty text', async (method, call) => {
    const opened = await open([para('a')]);
    const got = method === 'sectionContent' ? '' : method === 'defineSection' ? '7' : method === 'replaceSection' ? 'undefined' : 'null';
    expect(() => call(opened)).toThrow(
      `docx-editor: ${method}: \`key\` must be a non-empty string such as 'introduccion' (got ${got})`,
    );
  });

  it('defines a section with title, lock and selection, and checks the range first', async () => {
    const opened = await open([para('a'), para('b')]);
    expect(() => opened.editor.defineSection('intro', { from: -1, to: 1 })).toThrow(
      'docx-editor: defineSection: `from` must be an integer ≥ 0 (got -1)',
    );
    expect(session(opened).callsOf('define_section')).toEqual([]);
    const result = opened.editor.defineSection('intro', { from: 0, to: 1 }, { title: 'Introducción', locked: true });
    expect(session(opened).callsOf('define_section')).toEqual([['intro', 0, 1, 'Introducción', true, null]]);
    expect(result).toEqual({ key: 'intro', title: 'Introducción', first: 0, last: 1, depth: 0, parent: null, locked: true });
    opened.editor.defineSection('otra', { from: 1, to: 1 });
    expect(session(opened).callsOf('define_section')[1]).toEqual(['otra', 1, 1, null, false, null]);
  });

  it('replaces a section, moves the caret and flashes the new paragraphs', async () => {
    const opened = await open([para('a'), para('b'), para('c')]);
    expect(() => opened.editor.replaceSection('intro', [])).toThrow('docx-editor: replaceSection needs at least one paragraph');
    const result = opened.editor.replaceSection('intro', ['x', { text: 'y', bold: true }], { keepHeading: true });
    expect(result).toEqual({ first: 1, count: 2 });
    const call = session(opened).callsOf('replace_section')[0]!;
    expect([call[0], JSON.parse(String(call[1])).length, call[2]]).toEqual(['intro', 2, true]);
    expect(opened.editor.selection?.focus).toEqual({ paragraph: 2, offset: 3 });
    expect(opened.editor.activities().map((activity) => [activity.from, activity.to])).toEqual([[1, 2]]);
  });

  it.each(['defineSection', 'replaceSection', 'unwrapSection'] as const)(
    '%s turns an engine failure into a "docx-editor: " error and sends no change',
    async (method) => {
      const opened = await open([para('a')]);
      const engineName = { defineSection: 'define_section', replaceSection: 'replace_section', unwrapSection: 'unwrap_section' }[method];
      session(opened).respond[engineName] = () => {
        throw 'No existe la sección «intro»: el documento no tiene secciones.';
      };
      const before = opened.events.length;
      const run = {
        defineSection: () => opened.editor.defineSection('intro', { from: 0, to: 0 }),
        replaceSection: () => opened.editor.replaceSection('intro', 'x'),
        unwrapSection: () => opened.editor.unwrapSection('intro'),
      }[method];
      expect(run).toThrow('docx-editor: No existe la sección «intro»: el documento no tiene secciones.');
      expect(opened.events.slice(before).filter((event) => event.name === 'change')).toEqual([]);
    },
  );

  it('unwraps a section and counts it as a change', async () => {
    const opened = await open([para('a')]);
    const before = opened.events.length;
    opened.editor.unwrapSection('intro');
    expect(session(opened).callsOf('unwrap_section')).toEqual([['intro', null]]);
    expect(opened.events.slice(before).map((event) => event.name)).toContain('change');
  });

  it('answers empty lists without a document and needs one for the edits', async () => {
    const opened = await open([para('{{A}}')]);
    opened.editor.close();
    expect(opened.editor.markers()).toEqual([]);
    expect(opened.editor.sections()).toEqual([]);
    expect(opened.editor.sectionContent('intro')).toBeNull();
    expect(() => opened.editor.replaceVariables({ A: 1 })).toThrow('docx-editor: no document is open');
  });
});
