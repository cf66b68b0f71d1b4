import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import { googleApi } from '../../app/services/googleApi';
import { projectsApi } from '../../app/services/projectsApi';
import type { TreeEntry } from '../../app/services/records';
import { useAppStore } from '../../app/store/appStore';
import { installBridge } from '../../app/testing/render';
import { cleanUpStore, projectB, metaOf, withOpenProject } from '../../app/testing/storeKit';
import { docFileName } from './docNames';
import { DocumentTabController } from './documentTabController';
import { answerDialogs } from './testing/dialogAnswers';
import { DOCX_BYTES, FakeEditor, PDF_BYTES, asPanelEditor } from './testing/fakeEditor';

const store = () => useAppStore.getState();
const folder = (path: string): TreeEntry => ({ path, kind: 'folder' });
const file = (path: string, modified = '2026-03-01T10:00:00.000Z'): TreeEntry => ({ path, kind: 'docx', modified });

let view: { setLoading: ReturnType<typeof vi.fn>; setError: ReturnType<typeof vi.fn>; showNotice: ReturnType<typeof vi.fn> };
let controller: DocumentTabController;
let editor: FakeEditor;
let tree: TreeEntry[];
let write: MockInstance<typeof projectsApi.writeRel>;
let dialogs: ReturnType<typeof answerDialogs> | null;

function answer(...answers: (string | boolean | null)[]) {
  dialogs = answerDialogs(answers);
  return dialogs.asked;
}

beforeEach(() => {
  tree = [folder('documentos'), file('documentos/informe.docx')];
  withOpenProject({ tree });
  view = { setLoading: vi.fn(), setError: vi.fn(), showNotice: vi.fn() };
  controller = new DocumentTabController(view);
  editor = new FakeEditor();
  controller.attach(asPanelEditor(editor));
  editor.openBlank({ fileName: 'sin_titulo.docx', pageSize: 'letter' });
  vi.spyOn(projectsApi, 'tree').mockImplementation(async () => ({ entries: tree, truncated: false }));
  vi.spyOn(projectsApi, 'files').mockResolvedValue([]);
  write = vi.spyOn(projectsApi, 'writeRel').mockImplementation(async (_b, _id, path) => {
    if (!tree.some((entry) => entry.path === path)) tree = [...tree, file(path, new Date().toISOString())];
  });
  dialogs = null;
});
afterEach(async () => {
  dialogs?.stop();
  await cleanUpStore();
  delete window.quilloryNative;
});

const written = () => write.mock.calls.map((call) => [call[2], call[3]]);

describe('docFileName', () => {
  it.each([
    ['a/b:c', 'a-b-c.docx'],
    ['..informe', 'informe.docx'],
    ['Informe.DOCX', 'Informe.DOCX'],
    ['  acta \\ final ', 'acta - final.docx'],
    ['...', ''],
    ['   ', ''],
  ])('%j gives %j', (typed, name) => {
    expect(docFileName(typed)).toBe(name);
  });
});

describe('opening', () => {
  it('binds a project file with the tree’s modification time', async () => {
    const read = vi.spyOn(projectsApi, 'readRelBytes').mockResolvedValue(DOCX_BYTES);
    await controller.openFromProject('documentos/informe.docx');
    expect(read).toHaveBeenCalledWith(expect.anything(), 'a', 'documentos/informe.docx');
    expect(store().currentDoc).toEqual({
      name: 'informe.docx',
      path: 'documentos/informe.docx',
      dirty: false,
      modified: '2026-03-01T10:00:00.000Z',
      changedOnDisk: false,
    });
    expect(store().document.fileName).toBe('informe.docx');
    expect(view.setLoading.mock.calls).toEqual([[true], [false]]);
  });

  it('keeps the previous document and binding when the file does not open, and shows why', async () => {
    store().setCurrentDoc({ name: 'informe.docx', path: 'documentos/informe.docx' });
    vi.spyOn(projectsApi, 'readRelBytes').mockResolvedValue(DOCX_BYTES);
    editor.openFailure = new Error('El archivo no es un paquete .docx válido.');
    await controller.api().openDocument('documentos/roto.docx');
    expect(view.setError).toHaveBeenCalledWith('El archivo no es un paquete .docx válido.');
    expect(store().currentDoc.path).toBe('documentos/informe.docx');
    expect(editor.document?.fileName).toBe('sin_titulo.docx');
    expect(view.setLoading).toHaveBeenLastCalledWith(false);
  });

  it('opens a template as an unbound copy', async () => {
    store().setCurrentDoc({ name: 'informe.docx', path: 'documentos/informe.docx' });
    const read = vi.spyOn(projectsApi, 'readBytes').mockResolvedValue(DOCX_BYTES);
    await controller.newFromTemplate('Contrato.DOCX');
    expect(read).toHaveBeenCalledWith(expect.anything(), 'a', 'plantillas', 'Contrato.DOCX');
    expect(editor.document?.fileName).toBe('Contrato - copia.docx');
    expect(store().currentDoc).toMatchObject({ name: null, path: undefined, dirty: false });
    expect(store().document.fileName).toBe('Contrato - copia.docx');
  });

  it('asks before discarding changes and does nothing when refused', async () => {
    store().setCurrentDoc({ dirty: true });
    const asked = answer(false);
    await controller.newBlank();
    await controller.openSample();
    expect(asked.map((request) => request.options)).toEqual([
      { title: 'Hay cambios sin guardar', message: 'Los cambios de sin_titulo.docx se perderán.', confirmLabel: 'Descartar cambios', danger: true },
      { title: 'Hay cambios sin guardar', message: 'Los cambios de sin_titulo.docx se perderán.', confirmLabel: 'Descartar cambios', danger: true },
    ]);
    expect(store().currentDoc.dirty).toBe(true);
  });

  it('opens the sample unbound; its load event refreshes the summary without making it dirty', async () => {
    const revision = store().documentRevision;
    await controller.openSample();
    expect(store().documentRevision).toBe(revision + 1);
    expect(store().currentDoc.dirty).toBe(false);
    expect(store().document.fileName).toBe('contrato_ejemplo.docx');
  });

  it('opens a file from the computer under its name', async () => {
    const chosen = new File([DOCX_BYTES], 'Carta.docx');
    // jsdom's File cannot read itself; the web view's can.
    Object.defineProperty(chosen, 'arrayBuffer', { value: async () => DOCX_BYTES.buffer });
    await controller.openFromComputer(chosen);
    expect(editor.document?.fileName).toBe('Carta.docx');
    expect(store().document.fileName).toBe('Carta.docx');
  });
});

describe('saving', () => {
  it('downloads under the display name without a project', async () => {
    useAppStore.setState({ project: null });
    store().setCurrentDoc({ name: null });
    await controller.save();
    expect(editor.download).toHaveBeenCalledWith('sin_titulo.docx');
    expect(write).not.toHaveBeenCalled();
  });

  it('asks for a name for an unbound document, proposing the display name, and binds it', async () => {
    const asked = answer('a/b:c');
    await controller.save();
    expect(asked[0]!.options).toEqual({
      title: 'Guardar documento',
      label: 'En Proyecto A › documentos',
      defaultValue: 'sin_titulo.docx',
      confirmLabel: 'Guardar',
    });
    expect(written()).toEqual([['documentos/a-b-c.docx', DOCX_BYTES]]);
    expect(store().currentDoc).toMatchObject({ name: 'a-b-c.docx', path: 'documentos/a-b-c.docx', dirty: false, changedOnDisk: false });
    expect(view.showNotice).toHaveBeenCalledWith('Guardado');
  });

  it.each([['...'], [null]])('ends the save silently for the answer %j', async (typed) => {
    answer(typed);
    await controller.save();
    expect(write).not.toHaveBeenCalled();
    expect(view.showNotice).not.toHaveBeenCalled();
    expect(view.setError).not.toHaveBeenCalled();
  });

  it('asks before replacing a file whose name differs only in case, and writes nothing when refused', async () => {
    const asked = answer('INFORME', false);
    await controller.saveAs();
    expect(asked[1]!.options).toEqual({ title: 'Ya existe INFORME.docx', message: '¿Quieres reemplazarlo?', confirmLabel: 'Reemplazar', danger: true });
    expect(write).not.toHaveBeenCalled();
    expect(store().currentDoc.path).toBeUndefined();
  });

  it('saves at the project root when there is no documentos folder', async () => {
    tree = [];
    useAppStore.setState({ tree });
    const asked = answer('nota');
    await controller.save();
    expect(asked[0]!.options.title).toBe('Guardar documento');
    expect((asked[0]!.options as { label: string }).label).toBe('En Proyecto A › carpeta principal');
    expect(written()).toEqual([['nota.docx', DOCX_BYTES]]);
  });

  it('saving a bound document raises no external-change banner although the tree is refreshed', async () => {
    store().setCurrentDoc({ name: 'informe.docx', path: 'documentos/informe.docx', dirty: true, modified: '2026-03-01T10:00:00.000Z' });
    write.mockImplementation(async () => {
      // the backend stamps the file a little after the tab's own clock
      tree = [folder('documentos'), file('documentos/informe.docx', new Date(Date.now() + 900).toISOString())];
    });
    await controller.save();
    expect(store().currentDoc.changedOnDisk).toBe(false);
    expect(store().currentDoc.dirty).toBe(false);
    expect(store().currentDoc.modified).toBe(tree[1]!.modified);
  });

  it('keeps the old binding and shows the failure when the write is refused', async () => {
    store().setCurrentDoc({ name: 'informe.docx', path: 'documentos/informe.docx', dirty: true, modified: 'm0' });
    write.mockRejectedValue(new Error('Permiso denegado'));
    answer('otro');
    await controller.api().save();
    store().setCurrentDoc({ path: undefined, name: null });
    await controller.runGuarded(() => controller.saveAs());
    expect(view.setError).toHaveBeenCalledWith('Permiso denegado');
    expect(store().currentDoc).toMatchObject({ name: null, path: undefined, dirty: true });
  });

  it('saves a template into plantillas/ and stays bound to its own file', async () => {
    store().setCurrentDoc({ name: 'informe.docx', path: 'documentos/informe.docx' });
    answer('Informe (plantilla).docx');
    await controller.saveAsTemplate();
    expect(written()).toEqual([['plantillas/Informe (plantilla).docx', DOCX_BYTES]]);
    expect(store().currentDoc.path).toBe('documentos/informe.docx');
    expect(view.showNotice).toHaveBeenCalledWith('Plantilla guardada: Informe (plantilla).docx');
  });

  it('proposes the template name from the document name', async () => {
    store().setCurrentDoc({ name: 'Acta.DOCX', path: 'documentos/Acta.DOCX' });
    const asked = answer(null);
    await controller.saveAsTemplate();
    expect(asked[0]!.options).toMatchObject({ title: 'Guardar como plantilla', defaultValue: 'Acta (plantilla).docx', confirmLabel: 'Guardar plantilla' });
  });
});

describe('copies and PDF', () => {
  beforeEach(() => {
    tree = [folder('documentos'), folder('documentos/contratos'), file('documentos/contratos/informe.docx'), file('documentos/contratos/informe.pdf')];
    useAppStore.setState({ tree });
    store().setCurrentDoc({ name: 'informe.docx', path: 'documentos/contratos/informe.docx' });
  });

  it('exports the PDF beside the document, asking before replacing it, and reveals it in the shell', async () => {
    const bridge = installBridge({ 'plugin:opener|reveal_item_in_dir': () => null });
    const asked = answer(true);
    await controller.exportPdfToProject();
    expect(asked[0]!.options.title).toBe('Ya existe informe.pdf');
    expect(written()).toEqual([['documentos/contratos/informe.pdf', PDF_BYTES]]);
    expect(bridge.calls).toEqual([{ cmd: 'plugin:opener|reveal_item_in_dir', args: { paths: ['/p/a/documentos/contratos/informe.pdf'] } }]);
    expect(view.showNotice.mock.calls).toEqual([['Generando PDF…'], ['PDF guardado: informe.pdf']]);
    expect(store().currentDoc.path).toBe('documentos/contratos/informe.docx');
  });

  it('downloads the PDF without a project', async () => {
    useAppStore.setState({ project: null });
    await controller.exportPdfToProject();
    expect(editor.downloadPdf).toHaveBeenCalledWith('informe.pdf');
  });

  it('saves a copy in the document’s folder and keeps editing the original', async () => {
    const asked = answer('informe - copia');
    await controller.saveCopy();
    expect(asked[0]!.options).toEqual({
      title: 'Guardar una copia',
      label: 'La copia queda en documentos/contratos; sigues editando el documento actual',
      defaultValue: 'informe - copia.docx',
      confirmLabel: 'Guardar copia',
    });
    expect(written()).toEqual([['documentos/contratos/informe - copia.docx', DOCX_BYTES]]);
    expect(store().currentDoc.path).toBe('documentos/contratos/informe.docx');
    expect(view.showNotice).toHaveBeenCalledWith('Copia guardada: informe - copia.docx');
  });

  it('prepares "both" attachments of a dirty bound document: saves it, writes the PDF, PDF first', async () => {
    store().setCurrentDoc({ dirty: true });
    await expect(controller.prepareDocument('both')).resolves.toEqual(['documentos/contratos/informe.pdf', 'documentos/contratos/informe.docx']);
    expect(written()).toEqual([
      ['documentos/contratos/informe.docx', DOCX_BYTES],
      ['documentos/contratos/informe.pdf', PDF_BYTES],
    ]);
    expect(store().currentDoc.dirty).toBe(false);
  });

  it.each([
    ['pdf', ['documentos/contratos/informe.pdf']],
    ['docx', ['documentos/contratos/informe.docx']],
  ] as const)('prepares only the %s', async (choice, paths) => {
    await expect(controller.prepareDocument(choice)).resolves.toEqual(paths);
  });

  it('never writes the PDF over a document whose name lacks .docx', async () => {
    store().setCurrentDoc({ name: 'acta', path: 'documentos/acta' });
    await expect(controller.prepareDocument('pdf')).resolves.toEqual(['documentos/acta.pdf']);
  });

  it('refuses to prepare without a document, or when the user does not save it', async () => {
    store().setCurrentDoc({ name: null, path: undefined });
    answer(null);
    await expect(controller.prepareDocument('pdf')).rejects.toThrow('Guarda el documento en el proyecto antes de enviarlo.');
    useAppStore.setState({ project: null });
    await expect(controller.prepareDocument('pdf')).rejects.toThrow('Abre el documento que quieres enviar.');
  });
});

describe('disk and project changes', () => {
  it('reloads from disk without asking, and "Mantener mi versión" takes the tree’s time', async () => {
    store().setCurrentDoc({ name: 'informe.docx', path: 'documentos/informe.docx', dirty: true, changedOnDisk: true, modified: 'viejo' });
    vi.spyOn(projectsApi, 'readRelBytes').mockResolvedValue(DOCX_BYTES);
    await controller.reloadFromDisk();
    expect(store().currentDoc).toMatchObject({ dirty: false, changedOnDisk: false, modified: '2026-03-01T10:00:00.000Z' });
    store().setCurrentDoc({ changedOnDisk: true, modified: 'viejo' });
    controller.keepMine();
    expect(store().currentDoc).toMatchObject({ changedOnDisk: false, modified: '2026-03-01T10:00:00.000Z' });
  });

  it('keeps showing the document under its old name after a project switch', () => {
    const stop = controller.watchProjectSwitch();
    store().setCurrentDoc({ name: 'informe.docx', path: 'documentos/informe.docx' });
    useAppStore.setState({ project: projectB, projectMeta: metaOf('Proyecto B'), currentDoc: { name: null, dirty: false, changedOnDisk: false } });
    expect(controller.fallbackName).toBe('informe.docx');
    expect(store().document.fileName).toBe('informe.docx');
    stop();
  });

  it('finds the Drive link of the document’s path and swallows failures', async () => {
    store().setCurrentDoc({ name: 'informe.docx', path: 'documentos/informe.docx' });
    vi.spyOn(googleApi, 'links').mockResolvedValueOnce([
      { path: 'documentos/otro.docx', name: 'Otro', mimeType: 'x' },
      { path: 'documentos/informe.docx', name: 'Informe (Drive)', mimeType: 'x' },
    ]).mockRejectedValueOnce(new Error('sin conexión'));
    await controller.refreshDriveLink();
    expect(controller.driveLink?.name).toBe('Informe (Drive)');
    await controller.refreshDriveLink();
    expect(controller.driveLink).toBeNull();
  });
});
