import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  fakeDocumentTab,
  makeMarker,
  paragraphBlock as p,
  section,
  tableBlock as t,
} from '../../documents/document-tab/testing/fakeDocumentTab';
import { useAppStore } from '../../app/store/appStore';
import { cleanUpStore, resetStore } from '../../app/testing/storeKit';
import { executeTool } from './executeTool';
import { markerExcerpt } from './readDocument';

const read = (input: Record<string, unknown>, editor = fakeDocumentTab()) =>
  executeTool({ id: 'r', name: 'read_document', input }, editor);

function withText(paragraphs: string[], name: string | null = 'informe.docx') {
  useAppStore.setState({
    document: { ...useAppStore.getState().document, fileName: 'respaldo.docx', extractedText: paragraphs.join('\n\n') },
    currentDoc: { ...useAppStore.getState().currentDoc, name },
  });
}

const numbered = (count: number) => Array.from({ length: count }, (_, i) => `texto ${i + 1}`);

beforeEach(() => resetStore());
afterEach(cleanUpStore);

describe('read_document ranges', () => {
  it.each([
    [{ from: 5 }, 200, 5, 124],
    [{ from: 5 }, 30, 5, 30],
    [{ from: 10, to: 3 }, 200, 10, 129],
    [{ from: 2, to: 4 }, 200, 2, 4],
    [{ from: 0, to: 2 }, 200, 1, 2],
    [{ from: 'x', to: 'y' }, 200, 1, 120],
    [{ mode: 'raro', from: 3.9, to: 3.2 }, 200, 3, 3],
  ])('%j over %i paragraphs reads %i to %i', async (input, count, start, end) => {
    withText(numbered(count));
    const outcome = await read(input);
    const lines = outcome.output.split('\n');
    expect(lines[0]).toBe(`«informe.docx», ${count} párrafos:`);
    expect(lines[1]).toBe(`[${start}] texto ${start}`);
    expect(lines.at(-1)).toBe(`[${end}] texto ${end}`);
    expect(outcome.summary).toBe(start === end ? `Leyó el párrafo ${start}` : `Leyó los párrafos ${start}–${end}`);
    expect(outcome.docSteps).toBe(0);
  });

  it('keeps empty pieces as paragraphs and names the document by its summary when unbound', async () => {
    withText(['a', '', 'c'], null);
    expect((await read({})).output).toBe('«respaldo.docx», 3 párrafos:\n[1] a\n[2] \n[3] c');
  });

  it('fails when the range starts after the last paragraph', async () => {
    withText(numbered(3));
    expect(await read({ from: 4 })).toMatchObject({ ok: false, output: 'El documento solo tiene 3 párrafos.' });
  });

  it('answers an empty document with the empty text', async () => {
    withText(['  \n ']);
    expect(await read({ mode: 'outline' })).toEqual({
      ok: true,
      summary: 'Leyó el documento (vacío)',
      output: '«informe.docx» está vacío.',
      docSteps: 0,
    });
  });

  it('cuts an output above 40,000 UTF-16 units and adds the note', async () => {
    withText(['😀'.repeat(15_000), 'b'.repeat(20_000)]);
    const { output } = await read({});
    const [kept, note] = [output.slice(0, output.lastIndexOf('\n')), output.slice(output.lastIndexOf('\n') + 1)];
    expect(note).toBe('… (recortado; lee un rango más pequeño)');
    expect(kept.length).toBeLessThanOrEqual(40_000);
    expect(kept.length).toBeGreaterThanOrEqual(39_999);
  });
});

describe('read_document outline', () => {
  it('lists heading sections with their own counts and the logical sections', async () => {
    withText(numbered(9));
    const tab = fakeDocumentTab({
      blocks: [p(0, '1. Objeto', 1), p(1, 'dos palabras'), p(2, '  '), p(3, 'Sub', 2), t(4, 7), p(8, 'Otro', 1)],
      sections: [section('obj', 0, 7, 0, 'Objeto'), section('sub', 3, 3, 1, 'Sub'), section('vacia', null, null, 0, 'Vacía')],
    });
    expect(await read({ mode: 'outline' }, tab)).toEqual({
      ok: true,
      summary: 'Revisó el esquema del documento',
      output: [
        '«informe.docx», 9 párrafos en 3 secciones:',
        'Secciones lógicas:',
        '[obj] Objeto (párrafos 1–8)',
        '  [sub] Sub (párrafo 4)',
        '[vacia] Vacía (vacía)',
        '',
        '1. Objeto — 1 párrafo, 2 palabras',
        '  1.1 Sub — 0 párrafos, 0 palabras, 1 tabla',
        '2 Otro — 0 párrafos, 0 palabras',
      ].join('\n'),
      docSteps: 0,
    });
  });

  it('lists every paragraph, cut to 90 characters, when there are no headings', async () => {
    withText(['corto', 'x'.repeat(91)]);
    expect((await read({ mode: 'outline' }, fakeDocumentTab({ blocks: [p(0, 'corto')] }))).output).toBe(
      `«informe.docx», 2 párrafos:\n[1] corto\n[2] ${'x'.repeat(90)}…`,
    );
  });
});

describe('read_document section', () => {
  it('reads a logical section through the tab and shows the reading activity', async () => {
    withText(numbered(3));
    const tab = fakeDocumentTab({ sections: [section('precio', 1, 2, 0, 'Precio')] });
    tab.sectionContent.mockReturnValue({ text: 'uno\ndos' });
    const outcome = await read({ mode: 'section', section: ' precio ' }, tab);
    expect(outcome.output).toBe('«informe.docx», sección «Precio» [precio]:\n\nuno\ndos');
    expect(outcome.summary).toBe('Leyó la sección «Precio»');
    expect(tab.showActivity).toHaveBeenCalledWith('precio', 'Asistente · leyendo');
  });

  it('reads a heading section with tables described and blank paragraphs dropped', async () => {
    withText(numbered(3));
    const tab = fakeDocumentTab({ blocks: [p(0, 'Alcance', 1), p(1, ' '), t(2, 5, 3, 2), p(6, 'fin'), p(7, 'Otro', 1)] });
    const outcome = await read({ mode: 'section', section: 'alcance' }, tab);
    expect(outcome.output).toBe('«informe.docx», sección «1 Alcance»:\n\nAlcance\n\n[Tabla de 3 filas × 2 columnas]\n\nfin');
    expect(tab.showActivity).toHaveBeenCalledWith({ from: 0, to: 6 }, 'Asistente · leyendo');
  });

  it('cuts a long heading section with its own note', async () => {
    withText(numbered(3));
    const tab = fakeDocumentTab({ blocks: [p(0, 'Largo', 1), p(1, 'y'.repeat(50_000))] });
    expect((await read({ mode: 'section', section: '1' }, tab)).output.endsWith('\n… (recortado; lee sus subsecciones por separado)')).toBe(true);
  });

  it('fails on a document without headings', async () => {
    withText(numbered(3));
    expect((await read({ mode: 'section', section: 'x' })).output).toMatch(/^El documento no tiene títulos/);
  });
});

describe('read_document pending', () => {
  const blocks = [p(0, 'Partes', 1), p(1, 'Entre [Nombre] y {{EMPRESA}}'), p(2, 'Precio', 1), p(3, 'Vale [monto]'), t(4, 7)];
  const markers = [
    makeMarker({ paragraph: 1, offset: 6, length: 8, raw: '[Nombre]' }),
    makeMarker({ paragraph: 1, offset: 17, length: 11, raw: '{{EMPRESA}}', kind: 'field', key: 'EMPRESA' }),
    makeMarker({ paragraph: 3, offset: 5, length: 7, raw: '[monto]', section: 'pago' }),
    makeMarker({ paragraph: 5, offset: 0, length: 3, raw: '[x]', place: 'table' }),
    makeMarker({ paragraph: 16_777_300, raw: '[pie]', place: 'headerFooter' }),
  ];

  it('lists every marker with its section and context', async () => {
    const outcome = await read({ mode: 'pending' }, fakeDocumentTab({ blocks, markers }));
    expect(outcome.summary).toBe('Revisó lo que falta por completar (5 marcas)');
    expect(outcome.output).toBe(
      [
        '«sin_titulo.docx»: 4 marcas por completar y 1 campo:',
        '- 1:6 · por completar · sección [1] · [Nombre] · «Entre [Nombre] y {{EMPRESA}}»',
        '- 1:17 · campo EMPRESA · sección [1] · {{EMPRESA}} · «Entre [Nombre] y {{EMPRESA}}»',
        '- 3:5 · por completar · sección [pago] · [monto] · «Vale [monto]»',
        '- 5:0 · por completar · sección [2] · [x] · en una tabla',
        '- 16777300:0 · por completar · fuera de secciones · [pie] · en el encabezado o el pie de página',
        'Rellena las marcas con fill_pending (id y texto). Los campos con el mismo nombre se rellenan juntos con fill_variables.',
      ].join('\n'),
    );
  });

  it.each([
    ['precio', ' en la sección «2 Precio»', ['3:5', '5:0']],
    ['pago', ' en la sección «Pago» [pago]', ['3:5']],
  ])('narrows to section %s', async (name, scope, ids) => {
    const sections = [section('pago', 3, 3, 0, 'Pago')];
    const { output } = await read({ mode: 'pending', section: name }, fakeDocumentTab({ blocks, markers, sections }));
    expect(output.split('\n')[0]).toMatch(new RegExp(`${scope.replace(/[[\]]/g, '\\$&')}:$`));
    expect(output.split('\n').filter((line) => line.startsWith('- ')).map((line) => line.split(' · ')[0]!.slice(2))).toEqual(ids);
  });

  it('says so when nothing is left, and an empty logical section holds nothing', async () => {
    const tab = fakeDocumentTab({ blocks, markers, sections: [section('vacia', null, null, 0, 'Vacía')] });
    expect(await read({ mode: 'pending', section: 'vacia' }, tab)).toEqual({
      ok: true,
      summary: 'Buscó lo que falta por completar',
      output: '«sin_titulo.docx» no tiene marcas por completar ni campos en la sección «Vacía» [vacia].',
      docSteps: 0,
    });
  });

  it('lists 100 markers and counts the rest', async () => {
    const many = Array.from({ length: 103 }, (_, i) => makeMarker({ paragraph: 1, offset: i }));
    const lines = (await read({ mode: 'pending' }, fakeDocumentTab({ blocks, markers: many }))).output.split('\n');
    expect(lines.filter((line) => line.startsWith('- '))).toHaveLength(100);
    expect(lines.at(-2)).toBe('… y 3 más: lee por secciones con section.');
  });

  it('needs the tab', async () => {
    expect((await executeTool({ id: 'r', name: 'read_document', input: { mode: 'pending' } }, undefined)).output).toBe('El editor no está listo.');
  });
});

describe('markerExcerpt', () => {
  it('takes 60 code points either side with ellipses where cut', () => {
    const text = `${'á'.repeat(70)}[M]${'😀'.repeat(70)}`;
    const excerpt = markerExcerpt(makeMarker({ paragraph: 0, offset: 70, length: 3 }), [p(0, text)]);
    expect(excerpt).toBe(`«…${'á'.repeat(60)}[M]${'😀'.repeat(60)}…»`);
    expect(markerExcerpt(makeMarker({ paragraph: 4 }), [p(0, text)])).toBe('');
    expect(markerExcerpt(makeMarker({ paragraph: 4, place: 'textbox' }), [])).toBe('en un cuadro de texto');
  });
});
