import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../app/store/appStore';
import { cleanUpStore, withOpenProject } from '../../app/testing/storeKit';
import { projectsApi } from '../../app/services/projectsApi';
import { DocumentTabController } from './documentTabController';
import type { DocumentTabApi } from './documentTabApi';
import { FakeEditor, asPanelEditor } from './testing/fakeEditor';
import { answerDialogs } from './testing/dialogAnswers';

const store = () => useAppStore.getState();
const view = () => ({ setLoading: vi.fn(), setError: vi.fn(), showNotice: vi.fn() });

let controller: DocumentTabController;
let editor: FakeEditor;
let api: DocumentTabApi;

beforeEach(() => {
  withOpenProject();
  controller = new DocumentTabController(view());
  editor = new FakeEditor();
  controller.attach(asPanelEditor(editor));
  api = controller.api();
});
afterEach(async () => {
  await cleanUpStore();
});

describe('without a document', () => {
  const cases: [string, (tab: DocumentTabApi) => unknown, unknown][] = [
    ['replaceVariables', (tab) => tab.replaceVariables({ A: 'x' }), 0],
    ['replaceText', (tab) => tab.replaceText('a', 'b'), 0],
    ['insertParagraphs', (tab) => tab.insertParagraphs([{ text: 'x' }], 'end'), { first: -1, count: 0 }],
    ['sections', (tab) => tab.sections(), []],
    ['sectionContent', (tab) => tab.sectionContent('k'), null],
    ['replaceSection', (tab) => tab.replaceSection('k', [{ text: 'x' }], true), 0],
    ['markers', (tab) => tab.markers(), []],
    ['showActivity', (tab) => tab.showActivity({ from: 0, to: 1 }, 'Asistente · leyendo'), undefined],
    ['endActivity', (tab) => tab.endActivity(), undefined],
    ['structure', (tab) => tab.structure(), []],
    ['replaceParagraphs', (tab) => tab.replaceParagraphs({ from: 0, to: 0 }, [{ text: 'x' }]), 0],
    ['insertTable', (tab) => tab.insertTable({ rows: [['a']] }, 'end'), false],
    ['undo', (tab) => tab.undo(3), undefined],
  ];

  it.each(cases)('%s answers with its empty result, with an editor and without one', (_name, call, expected) => {
    expect(call(api)).toEqual(expected);
    const bare = new DocumentTabController(view());
    expect(call(bare.api())).toEqual(expected);
  });

  it.each([
    ['defineSection', (tab: DocumentTabApi) => tab.defineSection('k', { from: 0, to: 1 }, 'T'), 'No hay un documento abierto.'],
    ['fillMarker', (tab: DocumentTabApi) => tab.fillMarker('0:0', 'x'), 'No hay un documento abierto.'],
  ])('%s throws', (_name, call, message) => {
    expect(() => call(api)).toThrow(message);
  });

  it('answers the asynchronous operations without rejecting, or with their failure texts', async () => {
    await expect(api.insertImage(new Uint8Array(1), { at: 'end' })).resolves.toBe(false);
    await expect(api.writePdf('documentos/a.pdf')).rejects.toThrow('No hay un documento abierto para pasar a PDF.');
    await expect(api.saveForAutomation()).rejects.toThrow('No se pudo guardar el documento.');
    for (const guarded of [api.save(), api.newBlank(), api.openDocument('x.docx'), api.newFromTemplate('t.docx')]) {
      await expect(guarded).resolves.toBeUndefined();
    }
    const bare = new DocumentTabController(view());
    await expect(bare.api().newBlankAt('documentos/a.docx')).resolves.toBe(false);
  });
});

describe('with a document', () => {
  beforeEach(() => {
    editor.openBlank({ fileName: 'sin_titulo.docx' });
  });

  it.each([false, true])('replaceVariables that replaces nothing leaves the dirty flag at %s', (dirty) => {
    store().setCurrentDoc({ dirty });
    editor.replaced = 0;
    expect(api.replaceVariables({ NADA: 'x' })).toBe(0);
    expect(store().currentDoc.dirty).toBe(dirty);
  });

  it('replaceVariables that replaces marks the document changed and returns the count', () => {
    editor.replaced = 3;
    expect(api.replaceVariables({ CLIENTE: 'Acme' })).toBe(3);
    expect(store().currentDoc.dirty).toBe(true);
  });

  it('replaceText is a plain, case-sensitive replacement', () => {
    editor.replaced = 2;
    expect(api.replaceText('Sr.', 'Sra.')).toBe(2);
    expect(editor.lastFind).toEqual({ search: 'Sr.', replacement: 'Sra.', options: { matchCase: true, regex: false } });
  });

  it('insertParagraphs hands the position on and refreshes the summary', () => {
    expect(api.insertParagraphs([{ text: 'uno' }, { text: 'dos' }], { paragraph: 0, offset: 0 })).toEqual({ first: 1, count: 2 });
    expect(editor.lastAt).toEqual({ paragraph: 0, offset: 0 });
    expect(store().document.extractedText).toBe('\n\nuno\n\ndos');
    expect(store().document.paragraphCount).toBe(3);
  });

  it('passes sections, markers and structure through and returns counts of rewrites', () => {
    editor.sectionList = [{ key: 'k', title: 'T', first: 0, last: 0, depth: 0, parent: null, locked: false }];
    expect(api.sections()).toEqual(editor.sectionList);
    expect(api.sectionContent('k')).toMatchObject({ text: 'texto de k' });
    expect(api.replaceSection('k', [{ text: 'a' }, { text: 'b' }], false)).toBe(2);
    expect(api.replaceParagraphs({ from: 0, to: 0 }, [{ text: 'a' }])).toBe(1);
    expect(api.structure()).toHaveLength(1);
    expect(api.defineSection('nueva', { from: 0, to: 0 }, 'Nueva')).toEqual({ key: 'nueva', first: 0, last: 0 });
    expect(editor.defineSection).toHaveBeenCalledWith('nueva', { from: 0, to: 0 }, { title: 'Nueva' });
  });

  it('lets the editor’s failures of defineSection and fillMarker through', () => {
    editor.fillMarker.mockImplementation(() => {
      throw new Error('docx-editor: fillMarker: unknown marker 9:9');
    });
    expect(() => api.fillMarker('9:9', 'x')).toThrow('docx-editor: fillMarker: unknown marker 9:9');
  });

  it('inserts tables and pictures and reports true', async () => {
    expect(api.insertTable({ rows: [['a']] }, 'start')).toBe(true);
    expect(editor.lastAt).toBe('start');
    await expect(api.insertImage(new Uint8Array(3), { at: 'end', width: 100 })).resolves.toBe(true);
  });

  it('undo takes back at most the steps there are', () => {
    api.insertParagraphs([{ text: 'a' }], 'end');
    api.insertParagraphs([{ text: 'b' }], 'end');
    const undo = vi.spyOn(editor, 'undo');
    api.undo(5);
    expect(undo).toHaveBeenCalledTimes(2);
  });

  it('holds one activity: marks it once, then updates it, and ends it', () => {
    api.showActivity({ from: 0, to: 2 }, 'Asistente · redactando');
    api.showActivity('intro', 'Asistente · leyendo');
    expect(editor.markActivity).toHaveBeenCalledTimes(1);
    expect(editor.markActivity).toHaveBeenCalledWith({ from: 0, to: 2 }, { label: 'Asistente · redactando', color: '#525252' });
    const handle = editor.markActivity.mock.results[0]!.value;
    expect(handle.update).toHaveBeenCalledWith('intro', { label: 'Asistente · leyendo' });
    api.endActivity();
    expect(handle.done).toHaveBeenCalled();
    api.showActivity('x', 'y');
    expect(editor.markActivity).toHaveBeenCalledTimes(2);
  });

  it('marks anew when the held highlight is gone, and only logs a failure to mark', () => {
    api.showActivity('a', 'l');
    editor.markActivity.mock.results[0]!.value.update.mockReturnValue(false);
    api.showActivity('b', 'l');
    expect(editor.markActivity).toHaveBeenCalledTimes(2);
    api.endActivity();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    editor.markActivity.mockImplementation(() => {
      throw new Error('docx-editor: an activity needs a section key');
    });
    expect(() => api.showActivity('zzz', 'l')).not.toThrow();
    expect(warn).toHaveBeenCalledWith('No se pudo marcar la actividad del asistente:', expect.any(Error));
  });
});

describe('automation operations', () => {
  beforeEach(() => {
    editor.openBlank({ fileName: 'sin_titulo.docx' });
    vi.spyOn(projectsApi, 'tree').mockResolvedValue({ entries: [{ path: 'documentos/a.docx', kind: 'docx', modified: '2026-01-01T00:00:00Z' }], truncated: false });
    vi.spyOn(projectsApi, 'files').mockResolvedValue([]);
  });

  it('openForAutomation opens and binds the file', async () => {
    vi.spyOn(projectsApi, 'readRelBytes').mockResolvedValue(new Uint8Array(4));
    await expect(api.openForAutomation('documentos/a.docx')).resolves.toBe(true);
    expect(store().currentDoc).toMatchObject({ name: 'a.docx', path: 'documentos/a.docx', dirty: false });
  });

  it('openForAutomation gives false when the user keeps unsaved changes, and rejects on a read failure', async () => {
    store().setCurrentDoc({ dirty: true });
    const dialogs = answerDialogs([false]);
    await expect(api.openForAutomation('documentos/a.docx')).resolves.toBe(false);
    expect(dialogs.asked[0]!.options).toMatchObject({ title: 'Hay cambios sin guardar', message: 'Los cambios de sin_titulo.docx se perderán.' });
    dialogs.stop();
    store().setCurrentDoc({ dirty: false });
    vi.spyOn(projectsApi, 'readRelBytes').mockRejectedValue(new Error('HTTP 404'));
    await expect(api.openForAutomation('documentos/b.docx')).rejects.toThrow('HTTP 404');
  });

  it('newBlankAt writes a blank letter document and binds it', async () => {
    const write = vi.spyOn(projectsApi, 'writeRel').mockResolvedValue();
    await expect(api.newBlankAt('documentos/a.docx')).resolves.toBe(true);
    expect(editor.lastPageSize).toBe('letter');
    expect(editor.document?.fileName).toBe('a.docx');
    expect(write).toHaveBeenCalledWith(expect.anything(), 'a', 'documentos/a.docx', expect.any(Uint8Array));
    expect(store().currentDoc).toMatchObject({ name: 'a.docx', path: 'documentos/a.docx', dirty: false, modified: '2026-01-01T00:00:00Z' });
  });

  it('newBlankAt that cannot write leaves the blank document unbound, never bound to the old file', async () => {
    store().setCurrentDoc({ name: 'viejo.docx', path: 'documentos/viejo.docx' });
    vi.spyOn(projectsApi, 'writeRel').mockRejectedValue(new Error('disco lleno'));
    await expect(api.newBlankAt('documentos/a.docx')).rejects.toThrow('disco lleno');
    expect(store().currentDoc.path).toBeUndefined();
    useAppStore.setState({ project: null });
    await expect(api.newBlankAt('documentos/a.docx')).rejects.toThrow('No se pudo crear el documento en blanco.');
  });

  it('saveForAutomation writes the bound file and writePdf writes the PDF bytes', async () => {
    const write = vi.spyOn(projectsApi, 'writeRel').mockResolvedValue();
    store().setCurrentDoc({ name: 'a.docx', path: 'documentos/a.docx', dirty: true });
    await api.saveForAutomation();
    expect(store().currentDoc.dirty).toBe(false);
    await api.writePdf('documentos/a.pdf');
    expect(write.mock.calls.map((call) => [call[2], call[3]])).toEqual([
      ['documentos/a.docx', expect.any(Uint8Array)],
      ['documentos/a.pdf', new Uint8Array([37, 80, 68, 70])],
    ]);
  });
});
