// Markers, variables and logical sections of DocxEditor over the real engine module, on
// the sample contract and on a blank document.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import './editor-extras';
import { DocxEditor } from './editor';
import { engineExports, loadRealEngine } from './testing/real-engine';

const hasSections = engineExports('docxsession_define_section');

describe.skipIf(!hasSections)('markers and sections over the engine module', () => {
  let host: HTMLElement;
  let editor: DocxEditor;

  beforeAll(loadRealEngine);

  beforeEach(() => {
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    host = document.createElement('div');
    document.body.append(host);
    editor = new DocxEditor(host);
  });

  afterEach(() => {
    editor.destroy();
    host.remove();
    vi.restoreAllMocks();
  });

  it("lists the sample's variables and fills them everywhere, in the body and in table cells", () => {
    editor.openSample();
    const fields = editor.markers({ kind: 'field' });
    expect(editor.variables()).toEqual(expect.arrayContaining(['{{CIUDAD}}', '{{NOMBRE_CLIENTE}}', '{{VALOR_PROYECTO}}']));
    const client = fields.find((marker) => marker.key === 'NOMBRE_CLIENTE')!;
    expect(client).toMatchObject({ kind: 'field', syntax: 'double', raw: '{{NOMBRE_CLIENTE}}', hint: null, place: 'body', section: null });
    expect(client.id).toBe(`${client.paragraph}:${client.offset}`);
    expect(fields.find((marker) => marker.key === 'VALOR_PROYECTO')?.place).toBe('table');
    const count = fields.filter((marker) => marker.key === 'NOMBRE_CLIENTE').length;

    const result = editor.replaceVariables({ NOMBRE_CLIENTE: 'Ana Pérez', VALOR_PROYECTO: '9.000 €' });
    expect(result.occurrences_replaced).toBe(count + 1);
    expect(editor.text()).toContain('Ana Pérez');
    expect(editor.variables()).not.toContain('{{NOMBRE_CLIENTE}}');
    expect(editor.structure().some((block) => block.kind === 'table')).toBe(true);
  });

  it('fills one marker and then refuses it as filled', () => {
    editor.openSample();
    const city = editor.markers().find((marker) => marker.key === 'CIUDAD')!;
    const filled = editor.fillMarker(city.id, 'Sevilla');
    expect(filled).toEqual({ paragraph: city.paragraph, offset: city.offset, end: { paragraph: city.paragraph, offset: city.offset + 7 } });
    expect(editor.text()).toContain('Sevilla');
    expect(() => editor.fillMarker(city, 'Cádiz')).toThrow(`docx-editor: fillMarker: {{CIUDAD}} is no longer in paragraph ${city.paragraph}`);
  });

  it('defines, reads, replaces and unwraps a section, with nested markers carrying its key', () => {
    editor.openBlank({ focus: false });
    editor.insertText('Introducción\nTexto para {{CLIENTE}}\nOtro párrafo\nFuera', { at: 'end' });
    const defined = editor.defineSection('introduccion', { from: 0, to: 2 }, { title: 'Introducción' });
    expect(defined).toEqual({ key: 'introduccion', title: 'Introducción', first: 0, last: 2, depth: 0, parent: null, locked: false });
    editor.defineSection('detalle', { from: 1, to: 1 });
    expect(editor.sections().map((section) => [section.key, section.depth, section.parent])).toEqual([
      ['introduccion', 0, null],
      ['detalle', 1, 'introduccion'],
    ]);
    expect(editor.markers({ section: 'detalle' }).map((marker) => marker.raw)).toEqual(['{{CLIENTE}}']);
    expect(editor.markers({ section: 'introduccion' })).toEqual([]);
    expect(editor.sectionContent('introduccion')).toMatchObject({
      first: 0,
      last: 2,
      text: 'Introducción\nTexto para {{CLIENTE}}\nOtro párrafo',
    });
    expect(() => editor.defineSection('introduccion', { from: 3, to: 3 })).toThrow(
      'docx-editor: Ya existe una sección con la clave «introduccion».',
    );

    editor.unwrapSection('detalle');
    const replaced = editor.replaceSection('introduccion', ['Nuevo primero', 'Nuevo segundo']);
    expect(replaced).toEqual({ first: 0, count: 2 });
    expect(editor.sectionContent('introduccion')?.text).toBe('Nuevo primero\nNuevo segundo');
    expect(editor.activities().some((activity) => activity.kind === 'flash' && activity.from === 0 && activity.to === 1)).toBe(true);
    editor.unwrapSection('introduccion');
    expect(editor.sections()).toEqual([]);
    expect(editor.text()).toContain('Fuera');
  });
});
