import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  fakeDocumentTab,
  makeMarker,
  paragraphBlock as p,
  section,
  tableBlock as t,
} from '../../documents/document-tab/testing/fakeDocumentTab';
import { useAppStore } from '../../app/store/appStore';
import { cleanUpStore, resetStore } from '../../app/testing/storeKit';
import { executeTool, pendingCountsBySection } from './executeTool';

const run = (name: string, input: Record<string, unknown>, editor: Parameters<typeof executeTool>[1]) =>
  executeTool({ id: 'call-1', name, input }, editor);

/** The text the tab would keep in the store after an edit: `count` paragraphs. */
const documentOf = (count: number) => Array.from({ length: count }, (_, i) => `párrafo ${i + 1}`).join('\n\n');

beforeEach(() => resetStore());
afterEach(cleanUpStore);

describe('common rules', () => {
  it.each(['insert_content', 'insert_table', 'insert_image', 'replace_section', 'fill_variables', 'fill_pending', 'replace_text', 'prepare_email'])(
    '%s without the document tab fails with "El editor no está listo."',
    async (name) => {
      expect(await run(name, {}, undefined)).toEqual({
        ok: false,
        summary: 'El editor no está listo.',
        output: 'El editor no está listo.',
        docSteps: 0,
      });
    },
  );

  it.each(['borrar_todo', 'toString', '__proto__'])('an unknown tool %s fails by name', async (name) => {
    const outcome = await run(name, {}, fakeDocumentTab());
    expect(outcome.output).toBe(`Herramienta desconocida: ${name}`);
    expect(outcome.ok).toBe(false);
  });

  it('turns an error thrown by the tab into a failure with its message', async () => {
    const tab = fakeDocumentTab();
    tab.replaceText.mockImplementation(() => {
      throw new Error('docx-editor: motor caído');
    });
    expect(await run('replace_text', { search: 'a', replacement: 'b' }, tab)).toMatchObject({
      ok: false,
      output: 'docx-editor: motor caído',
      docSteps: 0,
    });
  });

  it('reads input that is not an object as empty input', async () => {
    const outcome = await executeTool({ id: 'x', name: 'fill_variables', input: null as never }, fakeDocumentTab());
    expect(outcome.output).toBe('No se encontraron esos marcadores en el documento.');
  });
});

describe('document status after an edit', () => {
  it.each([
    [[], ''],
    [[makeMarker({ paragraph: 1 })], ' Queda 1 marca por completar.'],
    [[makeMarker({ paragraph: 1 }), makeMarker({ paragraph: 2 }), makeMarker({ paragraph: 3, kind: 'field' })], ' Quedan 2 marcas por completar.'],
  ])('appends the paragraph count and the pending markers (%#)', async (markers, pendingText) => {
    useAppStore.setState({ document: { ...useAppStore.getState().document, extractedText: documentOf(7) } });
    const tab = fakeDocumentTab({ markers });
    tab.replaceText.mockReturnValue(2);
    expect((await run('replace_text', { search: 'a', replacement: 'b' }, tab)).output).toBe(
      `2 reemplazos hechos. El documento tiene ahora 7 párrafos.${pendingText}`,
    );
  });
});

describe('insert_content', () => {
  const blocks = [p(0, 'Intro', 1), p(1, 'texto'), p(2, 'Cierre', 1), p(3, 'fin')];

  it('inserts styled paragraphs, shows the writing activity and counts one step', async () => {
    const tab = fakeDocumentTab({ blocks });
    const outcome = await run('insert_content', { paragraphs: [{ text: 'A', style: 'heading' }, { text: 'B' }], position: 'end' }, tab);
    expect(tab.insertParagraphs).toHaveBeenCalledWith([{ text: 'A', style: 'Heading1' }, { text: 'B', align: 'both' }], 'end');
    expect(tab.showActivity).toHaveBeenCalledWith({ from: 10, to: 11 }, 'Asistente · redactando');
    expect(outcome).toMatchObject({ ok: true, summary: '2 párrafos insertados al final', docSteps: 1 });
    expect(outcome.output).toBe('2 párrafos insertados al final. El documento tiene ahora 0 párrafos.');
  });

  it('at the end with a new section inserts one extra empty paragraph and marks only the written ones', async () => {
    const tab = fakeDocumentTab({ blocks });
    const outcome = await run(
      'insert_content',
      { paragraphs: [{ text: 'A' }, { text: 'B' }], position: 'end', new_section: { key: 'anexo', title: 'Anexo' } },
      tab,
    );
    expect(tab.insertParagraphs.mock.calls[0]![0]).toHaveLength(3);
    expect(tab.defineSection).toHaveBeenCalledWith('anexo', { from: 10, to: 11 }, 'Anexo');
    expect(outcome.summary).toBe('2 párrafos insertados al final');
    expect(outcome.output).toMatch(/^2 párrafos insertados al final\. Sección «Anexo» marcada con la clave anexo\./);
    expect(outcome.docSteps).toBe(2);
  });

  it.each([
    ['the cursor', { position: 'cursor' }, [], ' No se marcó como sección: la posición es la del cursor.'],
    ['an existing key', { position: 'end' }, [section('anexo', 0, 1)], ' La sección «anexo» ya existía: no se marcó de nuevo.'],
    ['a place inside a section', { position: 'start' }, [section('intro', 0, 1, 0, 'Introducción')], ' Quedó dentro de la sección «Introducción» [intro]: no se marcó como sección nueva.'],
  ])('with a new section at %s marks nothing', async (_name, input, sections, note) => {
    const tab = fakeDocumentTab({ blocks, sections });
    const outcome = await run('insert_content', { paragraphs: [{ text: 'A' }], new_section: { key: 'anexo', title: 'Anexo' }, ...input }, tab);
    expect(tab.defineSection).not.toHaveBeenCalled();
    expect(tab.insertParagraphs.mock.calls[0]![0]).toHaveLength(1);
    expect(outcome.output.split(' El documento')[0]).toMatch(new RegExp(`${note.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`));
    expect(outcome.docSteps).toBe(1);
  });

  it('keeps the paragraphs and says so when marking the section fails', async () => {
    const tab = fakeDocumentTab({ blocks });
    tab.defineSection.mockImplementation(() => {
      throw new Error('docx-editor: solapa otra sección');
    });
    const outcome = await run('insert_content', { paragraphs: [{ text: 'A' }], position: 'start', new_section: { key: 'k', title: 'T' } }, tab);
    expect(outcome.ok).toBe(true);
    expect(outcome.docSteps).toBe(1);
    expect(outcome.output).toContain('1 párrafo insertado al inicio. No se pudo marcar la sección «k»: docx-editor: solapa otra sección');
  });

  it('names the logical section the new paragraphs landed in', async () => {
    const tab = fakeDocumentTab({ blocks, sections: [section('cierre', 2, 3, 0, 'Cierre')] });
    const outcome = await run('insert_content', { paragraphs: [{ text: 'A' }], position: 'end' }, tab);
    expect(outcome.output).toContain('1 párrafo insertado al final. Quedó dentro de la sección «Cierre» [cierre]. El documento');
  });

  it('fails without a document and reports nothing inserted for an empty list', async () => {
    const tab = fakeDocumentTab({ blocks });
    tab.insertParagraphs.mockReturnValue({ first: -1, count: 0 });
    expect((await run('insert_content', { paragraphs: [{ text: 'A' }], position: 'end' }, tab)).output).toBe('No hay un documento abierto.');
    expect(await run('insert_content', { paragraphs: [], position: 'end' }, tab)).toEqual({
      ok: false,
      summary: '0 párrafos insertados al final',
      output: '0 párrafos insertados al final.',
      docSteps: 0,
    });
  });

  it('fails with the section list when the section does not exist', async () => {
    const outcome = await run('insert_content', { paragraphs: [{ text: 'A' }], position: 'after_section', section: 'Precios' }, fakeDocumentTab({ blocks }));
    expect(outcome.output).toBe('No existe la sección «Precios». Secciones: 1 Intro; 2 Cierre');
  });
});

describe('replace_section', () => {
  const blocks = [p(0, '1. Objeto', 1), p(1, 'a'), t(2, 5), p(6, 'Precio', 1), p(7, 'b')];

  it('rewrites a logical section through the tab', async () => {
    const tab = fakeDocumentTab({ blocks, sections: [section('obj', 0, 5, 0, 'Objeto')] });
    const outcome = await run('replace_section', { section: 'obj', paragraphs: [{ text: 'x' }], keep_heading: 'no' }, tab);
    expect(tab.replaceSection).toHaveBeenCalledWith('obj', [{ text: 'x', align: 'both' }], true);
    expect(tab.showActivity).toHaveBeenCalledWith('obj', 'Asistente · redactando');
    expect(outcome).toMatchObject({ ok: true, summary: 'Sección «Objeto» [obj] reescrita (1 párrafo)', docSteps: 1 });
  });

  it.each([
    [true, { from: 1, to: 5 }],
    [false, { from: 0, to: 5 }],
  ])('replaces a heading section’s blocks (keep_heading %s)', async (keep, range) => {
    const tab = fakeDocumentTab({ blocks });
    const outcome = await run('replace_section', { section: '1', paragraphs: [{ text: 'x' }, { text: 'y' }], keep_heading: keep }, tab);
    expect(tab.replaceParagraphs).toHaveBeenCalledWith(range, expect.any(Array));
    expect(tab.showActivity).toHaveBeenCalledWith({ from: range.from, to: range.from + 1 }, 'Asistente · redactando');
    expect(outcome.summary).toBe('Sección «1. Objeto» reescrita (2 párrafos)');
  });

  it('writes after a heading that has nothing under it', async () => {
    const tab = fakeDocumentTab({ blocks: [p(0, 'Solo', 1), p(1, 'Otro', 1)] });
    await run('replace_section', { section: 'Solo', paragraphs: [{ text: 'x' }] }, tab);
    expect(tab.insertParagraphs).toHaveBeenCalledWith([{ text: 'x', align: 'both' }], { paragraph: 0, offset: 4 });
    expect(tab.replaceParagraphs).not.toHaveBeenCalled();
  });

  it('reports nothing written as not done', async () => {
    const tab = fakeDocumentTab({ blocks });
    tab.replaceParagraphs.mockReturnValue(0);
    expect(await run('replace_section', { section: '2', paragraphs: [{ text: 'x' }] }, tab)).toEqual({
      ok: false,
      summary: 'Sección «2 Precio» reescrita (0 párrafos)',
      output: 'Sección «2 Precio» reescrita (0 párrafos).',
      docSteps: 0,
    });
    expect(tab.showActivity).not.toHaveBeenCalled();
  });
});

describe('fill_variables and replace_text', () => {
  it.each([
    ['fill_variables', { values: [{ name: 'CLIENTE', value: 'Acme' }, { name: 'FECHA', value: 5 }] }, 'replaceVariables', 3, '3 marcadores rellenados.'],
    ['fill_variables', { values: [{ name: 'CLIENTE', value: 'Acme' }] }, 'replaceVariables', 1, '1 marcador rellenado.'],
    ['replace_text', { search: 'Sr.', replacement: 'Sra.' }, 'replaceText', 1, '1 reemplazo hechos.'],
  ] as const)('%s %j', async (name, input, method, count, output) => {
    const tab = fakeDocumentTab();
    tab[method].mockReturnValue(count);
    const outcome = await run(name, input, tab);
    expect(outcome.output.split(' El documento')[0]).toBe(output);
    expect(outcome.docSteps).toBe(1);
  });

  it('passes the values as a name to text map', async () => {
    const tab = fakeDocumentTab();
    tab.replaceVariables.mockReturnValue(2);
    await run('fill_variables', { values: [{ name: 'A', value: 1 }, { name: 'B' }, { value: 'sin nombre' }] }, tab);
    expect(tab.replaceVariables).toHaveBeenCalledWith({ A: '1', B: '' });
  });

  it.each([
    ['fill_variables', { values: [{ name: 'NADA', value: 'x' }] }, 'No se encontraron esos marcadores en el documento.'],
    ['fill_variables', { values: 'CLIENTE=Acme' }, 'No se encontraron esos marcadores en el documento.'],
    ['replace_text', { search: 'zzz', replacement: 'y' }, 'El texto a reemplazar no aparece en el documento.'],
    ['replace_text', { search: '', replacement: 'y' }, 'El texto a reemplazar no aparece en el documento.'],
  ])('%s %j fails', async (name, input, text) => {
    expect(await run(name, input, fakeDocumentTab())).toEqual({ ok: false, summary: text, output: text, docSteps: 0 });
  });
});

describe('fill_pending', () => {
  const markers = [
    makeMarker({ paragraph: 2, offset: 0 }),
    makeMarker({ paragraph: 2, offset: 30 }),
    makeMarker({ paragraph: 9, offset: 4, place: 'table' }),
    makeMarker({ paragraph: 16_777_300, offset: 0, place: 'headerFooter' }),
  ];
  const items = markers.map((marker, i) => ({ id: marker.id, text: `valor ${i}` }));

  it('fills from the last marker to the first and shows the filling activity over body and table markers', async () => {
    const tab = fakeDocumentTab({ markers });
    const outcome = await run('fill_pending', { items }, tab);
    expect(tab.fillMarker.mock.calls.map(([marker]) => (marker as { id: string }).id)).toEqual(['16777300:0', '9:4', '2:30', '2:0']);
    expect(tab.showActivity).toHaveBeenCalledWith({ from: 2, to: 9 }, 'Asistente · completando');
    expect(outcome).toMatchObject({ ok: true, summary: '4 marcas completadas', docSteps: 4 });
  });

  it('fills nothing when an id is stale', async () => {
    const tab = fakeDocumentTab({ markers });
    const outcome = await run('fill_pending', { items: [...items, { id: '40:1', text: 'x' }, { id: '41:0', text: 'y' }] }, tab);
    expect(tab.fillMarker).not.toHaveBeenCalled();
    expect(outcome.output).toBe(
      'No existen las marcas 40:1, 41:0: el documento cambió. Vuelve a listarlas con read_document mode=pending.',
    );
  });

  it('stops at the first failure and counts the markers already filled', async () => {
    const tab = fakeDocumentTab({ markers });
    tab.fillMarker.mockImplementationOnce(() => {}).mockImplementationOnce(() => {
      throw new Error('docx-editor: fillMarker: [x] is no longer in paragraph 9');
    });
    expect(await run('fill_pending', { items }, tab)).toEqual({
      ok: false,
      summary: '1 marca completada; la marca 9:4 falló: docx-editor: fillMarker: [x] is no longer in paragraph 9',
      output:
        '1 marca completada; la marca 9:4 falló: docx-editor: fillMarker: [x] is no longer in paragraph 9. Vuelve a listarlas con read_document mode=pending.',
      docSteps: 1,
    });
  });

  it('shows no activity when only header markers were filled', async () => {
    const tab = fakeDocumentTab({ markers });
    await run('fill_pending', { items: [items[3]] }, tab);
    expect(tab.showActivity).not.toHaveBeenCalled();
  });
});

describe('prepare_email', () => {
  it('opens the e-mail dialog with the draft and sends nothing', async () => {
    const outcome = await run(
      'prepare_email',
      { to: ['ana@example.com', 3], cc: [], subject: 'Contrato', body: 'Adjunto', attach: 'both' },
      fakeDocumentTab({ blocks: [p(0, 'x')] }),
    );
    expect(useAppStore.getState().emailDraft).toEqual({ to: ['ana@example.com'], cc: [], subject: 'Contrato', body: 'Adjunto', attach: 'both' });
    expect(outcome).toEqual({
      ok: true,
      summary: 'Correo preparado: revísalo y pulsa «Enviar»',
      output: 'Abrí el diálogo de envío con el correo preparado para que la persona lo revise y lo envíe; no se envió nada.',
      docSteps: 0,
    });
  });

  it('needs a document with content', async () => {
    expect((await run('prepare_email', { to: [] }, fakeDocumentTab())).output).toBe('Abre el documento que quieres enviar');
    expect(useAppStore.getState().emailDraft).toBeNull();
  });
});

describe('save_to_context', () => {
  it('creates a note and undoes by deleting it', async () => {
    const remove = vi.fn(async (_id: string) => {});
    useAppStore.setState({ removeContextFile: remove });
    const outcome = await run('save_to_context', { file_name: 'notas/cliente', markdown: 'Prefiere el correo.' }, undefined);
    expect(outcome).toMatchObject({ ok: true, summary: 'Guardado en notas-cliente.md', output: 'Texto añadido a contexto/notas-cliente.md.', docSteps: 0 });
    expect(useAppStore.getState().contextFiles.map((note) => note.content)).toEqual(['# notas-cliente\n\nPrefiere el correo.\n']);
    await outcome.undoContext!();
    expect(remove).toHaveBeenCalledWith('notas-cliente.md');
  });

  it('appends to an existing note in any letter case and undoes by restoring its text', async () => {
    useAppStore.setState({ contextFiles: [{ id: 'Cliente.md', name: 'Cliente.md', title: 'Cliente', content: '# Cliente\n', includeInContext: true }] });
    const outcome = await run('save_to_context', { file_name: 'cliente.MD', markdown: 'Dato nuevo' }, undefined);
    expect(outcome.summary).toBe('Guardado en Cliente.md');
    expect(useAppStore.getState().contextFiles[0]!.content).toBe('# Cliente\n\nDato nuevo\n');
    await outcome.undoContext!();
    expect(useAppStore.getState().contextFiles[0]!.content).toBe('# Cliente\n');
  });

  it('refuses a missing file name', async () => {
    expect((await run('save_to_context', { markdown: 'x' }, undefined)).ok).toBe(false);
    expect(useAppStore.getState().contextFiles).toEqual([]);
  });
});

describe('pendingCountsBySection', () => {
  it('counts pending markers per section in order of first occurrence', () => {
    const tab = fakeDocumentTab({
      blocks: [p(0, 'Uno', 1), p(1, 'a'), p(2, 'Dos', 1), p(3, 'b')],
      markers: [
        makeMarker({ paragraph: 3 }),
        makeMarker({ paragraph: 1 }),
        makeMarker({ paragraph: 3, offset: 20 }),
        makeMarker({ paragraph: 1, section: 'intro' }),
        makeMarker({ paragraph: 1, kind: 'field' }),
        makeMarker({ paragraph: 16_777_216, place: 'textbox' }),
      ],
    });
    expect(pendingCountsBySection(tab)).toEqual([
      { section: '2', count: 2 },
      { section: '1', count: 1 },
      { section: 'intro', count: 1 },
      { section: '', count: 1 },
    ]);
  });

  it('is empty without the tab or without pending markers', () => {
    expect(pendingCountsBySection(undefined)).toEqual([]);
    const tab = fakeDocumentTab({ markers: [makeMarker({ paragraph: 0, kind: 'field' })] });
    expect(pendingCountsBySection(tab)).toEqual([]);
    expect(tab.structure).not.toHaveBeenCalled();
  });
});
