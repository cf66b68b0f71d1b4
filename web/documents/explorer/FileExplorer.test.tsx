import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DriveLink } from '../../app/services/googleApi';
import { useAppStore } from '../../app/store/appStore';
import { buttonByText, click, installBridge, mount, unmountAll } from '../../app/testing/render';
import { cleanUpStore, resetStore, withOpenProject } from '../../app/testing/storeKit';
import { useDialogStore } from '../../app/ui/dialogs';
import { answerDialogWith, byTitle, fakeEditor, settle, stubObjectUrls, typeInto } from '../work-view/testKit';
import { installProjectBackend, type FakeProjectBackend } from './fakeProjectBackend';
import { registerDriveSync } from './driveSync';
import { FileExplorer } from './FileExplorer';
import { PATH_DRAG_TYPE } from './TreeRows';

// Whole views mount here; a busy machine can take seconds for the first one.
vi.setConfig({ testTimeout: 20_000 });

let backend: FakeProjectBackend;
let editor: ReturnType<typeof fakeEditor>['editor'];

const STARTING_FILES = {
  'documentos/informe.docx': 'docx',
  'documentos/anexos/anexo1.docx': 'docx',
  'plantillas/carta.docx': 'docx',
  'contexto/cliente.md': '# cliente\n',
  'notas/acta.md': '# acta\n',
  'imagenes/logo.png': 'png',
  'entregas/final.pdf': 'pdf',
  'datos.xlsx': 'xlsx',
};
const STARTING_FOLDERS = ['documentos', 'documentos/anexos', 'plantillas', 'contexto', 'notas', 'imagenes', 'entregas'];

async function setUp(files: Record<string, string> = STARTING_FILES, folders = STARTING_FOLDERS, links: DriveLink[] = []) {
  backend = installProjectBackend({ files, folders });
  backend.links = links;
  withOpenProject();
  await act(async () => {
    await Promise.all([useAppStore.getState().refreshTree(), useAppStore.getState().refreshDir('contexto')]);
  });
  const fake = fakeEditor();
  editor = fake.editor;
  const view = mount(<FileExplorer editorRef={fake.ref} />);
  await settle();
  backend.requests.length = 0;
  return view.container;
}

const row = (root: ParentNode, path: string) => root.querySelector<HTMLElement>(`[data-path="${path}"]`)!;
const openButton = (root: ParentNode, path: string) => row(root, path).querySelector<HTMLElement>('.tree-open, .tree-toggle')!;
const action = (root: ParentNode, path: string, label: string) => byTitle(row(root, path), label);
const state = () => useAppStore.getState();

beforeEach(() => {
  vi.stubGlobal('open', vi.fn());
});

afterEach(async () => {
  unmountAll();
  useDialogStore.setState({ request: null });
  await cleanUpStore();
  vi.unstubAllGlobals();
});

describe('tree', () => {
  it('shows folders first with their file counts, and files with their tooltips', async () => {
    const root = await setUp();
    const names = [...root.querySelectorAll('.explorer-tree > .tree-folder-group > .tree-folder .tree-name, .explorer-tree > .tree-row .tree-name')].map(
      (element) => element.textContent,
    );
    expect(names).toEqual(['contexto', 'documentos', 'entregas', 'imagenes', 'notas', 'plantillas', 'datos.xlsx']);
    expect(row(root, 'documentos').querySelector('.tree-count')?.textContent).toBe('1');
    expect(row(root, 'documentos/anexos').querySelector('.tree-count')?.textContent).toBe('1');
    expect(openButton(root, 'plantillas/carta.docx').title).toBe('Nuevo documento desde esta plantilla');
    expect(openButton(root, 'entregas/final.pdf').title).toBe('Mostrar en el Finder');
    expect(openButton(root, 'datos.xlsx').title).toBe('Este tipo de archivo no se abre en Quillory: se muestra en el Finder');
    expect(row(root, 'datos.xlsx').classList.contains('is-muted')).toBe(true);
    expect(openButton(root, 'documentos/informe.docx').title).toMatch(/^Abrir · .+/);
    expect(action(root, 'plantillas/carta.docx', 'Enviar por correo')).toBeNull();
    expect(action(root, 'entregas/final.pdf', 'Enviar por correo')).not.toBeNull();
  });

  it('collapses and expands a folder', async () => {
    const root = await setUp();
    const toggle = openButton(root, 'documentos');
    expect(toggle.getAttribute('aria-expanded')).toBe('true');
    click(toggle);
    expect(toggle.getAttribute('aria-expanded')).toBe('false');
    expect(row(root, 'documentos/informe.docx')).toBeNull();
    click(toggle);
    expect(row(root, 'documentos/informe.docx')).not.toBeNull();
  });

  it('searches files by path and says when nothing matches', async () => {
    const root = await setUp();
    const input = root.querySelector<HTMLInputElement>('.explorer-search input')!;
    expect(input.placeholder).toBe('Buscar archivo…');
    typeInto(input, 'INF');
    expect([...root.querySelectorAll('.tree-row .tree-name')].map((element) => element.textContent)).toEqual(['documentos/informe.docx']);
    expect(root.querySelector('.tree-folder')).toBeNull();
    typeInto(input, 'nada');
    expect(root.textContent).toContain('Sin coincidencias.');
  });

  it('tells an empty project and a cut list apart', async () => {
    const root = await setUp({}, []);
    expect(root.textContent).toContain('El proyecto está vacío. Crea un documento, una nota o una carpeta.');
    act(() => useAppStore.setState({ treeTruncated: true }));
    expect(root.textContent).toContain('El proyecto tiene demasiados archivos: la lista está incompleta.');
  });

  it('offers a project when none is open, and says when the assistant is offline', async () => {
    installProjectBackend();
    resetStore();
    const { container } = mount(<FileExplorer editorRef={{ current: null }} />);
    click(buttonByText(container, 'Crear o abrir un proyecto'));
    expect([state().tabs, state().activeTab]).toEqual([['project'], 'project']);
    act(() => useAppStore.setState({ backendOnline: false }));
    expect(container.textContent).toContain('Sin conexión con el asistente.');
    expect(container.querySelector('.project-switcher')).toBeNull();
  });
});

describe('opening files', () => {
  it('opens each kind in its tab', async () => {
    const root = await setUp();
    click(openButton(root, 'documentos/informe.docx'));
    await settle();
    expect(editor.openDocument).toHaveBeenCalledWith('documentos/informe.docx');
    expect(state().activeTab).toBe('doc');
    expect(row(root, 'documentos/informe.docx').classList.contains('is-active')).toBe(true);

    click(openButton(root, 'plantillas/carta.docx'));
    await settle();
    expect(editor.newFromTemplate).toHaveBeenCalledWith('carta.docx');

    click(openButton(root, 'contexto/cliente.md'));
    expect([state().activeTab, state().activeContextId]).toEqual(['ctx:cliente.md', 'cliente.md']);
    expect(row(root, 'contexto/cliente.md').classList.contains('is-active')).toBe(true);

    click(openButton(root, 'notas/acta.md'));
    expect(state().activeTab).toBe('md:notas/acta.md');

    click(openButton(root, 'imagenes/logo.png'));
    expect(state().activeTab).toBe('img:imagenes/logo.png');
    expect(state().tabs).toEqual(['doc', 'ctx:cliente.md', 'md:notas/acta.md', 'img:imagenes/logo.png']);
  });

  it('opens a PDF in a new window in a plain browser', async () => {
    const root = await setUp();
    const urls = stubObjectUrls();
    click(openButton(root, 'entregas/final.pdf'));
    await settle();
    expect(window.open).toHaveBeenCalledWith('blob:1', '_blank', 'noopener');
    expect((urls.create.mock.calls[0]![0] as Blob).type).toBe('application/pdf');
  });

  it('sends a document by e-mail with its name as subject', async () => {
    const root = await setUp();
    click(action(root, 'documentos/informe.docx', 'Enviar por correo'));
    expect(state().emailDraft).toEqual({ files: ['documentos/informe.docx'], subject: 'informe' });
  });

  it('pins a context file for the assistant', async () => {
    const root = await setUp();
    const pin = row(root, 'contexto/cliente.md').querySelector<HTMLElement>('.tree-pin')!;
    expect([pin.getAttribute('aria-pressed'), pin.title]).toEqual(['false', 'Fijar para enviarlo siempre al asistente']);
    click(pin);
    await settle();
    expect(backend.meta.pinned).toEqual(['cliente.md']);
    expect(pin.title).toBe('Fijado: se envía siempre al asistente');
  });
});

describe('creating', () => {
  it('creates a note at the root with only its heading and opens it', async () => {
    const root = await setUp();
    click(byTitle(root, 'Nueva nota (.md) en la carpeta principal'));
    const asked = await answerDialogWith('  ideas ');
    expect(asked).toEqual({ title: 'Nueva nota (.md)', label: 'En la carpeta principal del proyecto', defaultValue: 'notas.md', confirmLabel: 'Crear' });
    expect(backend.files.get('ideas.md')).toBe('# ideas\n\n');
    expect(state().activeTab).toBe('md:ideas.md');
    expect(row(root, 'ideas.md')).not.toBeNull();
  });

  it('creates a note in contexto as a pinned context file', async () => {
    const root = await setUp();
    click(action(root, 'contexto', 'Nueva nota (.md) aquí'));
    expect(await answerDialogWith('tono')).toMatchObject({ label: 'Dentro de contexto' });
    expect(backend.files.get('contexto/tono.md')).toBe('# tono\n\nEscribe aquí tu contexto o configuración...\n');
    expect(backend.meta.pinned).toEqual(['tono.md']);
    expect(state().activeTab).toBe('ctx:tono.md');
  });

  it('refuses a note that exists in another letter case', async () => {
    const root = await setUp();
    click(action(root, 'notas', 'Nueva nota (.md) aquí'));
    await answerDialogWith('ACTA.md');
    expect(state().projectError).toBe('Ya existe ACTA.md');
    expect(backend.changes()).toEqual([]);
    expect(root.querySelector('.doc-banner.is-error')?.textContent).toContain('Ya existe ACTA.md');
    click(byTitle(root.querySelector('.doc-banner')!, 'Cerrar'));
    expect(state().projectError).toBeNull();
  });

  it('creates folders with cleaned names and refuses names made of dots', async () => {
    const root = await setUp();
    click(byTitle(root, 'Nueva carpeta en la carpeta principal'));
    expect(await answerDialogWith('2024/Q1')).toMatchObject({ title: 'Nueva carpeta', defaultValue: 'nueva carpeta' });
    expect(backend.changes()).toEqual(['POST /api/projects/a/folder {"path":"2024-Q1"}']);

    click(action(root, 'documentos', 'Nueva carpeta aquí'));
    await answerDialogWith('..');
    expect(state().projectError).toBe('El nombre «..» no es válido.');
    expect(backend.changes()).toHaveLength(1);
  });

  it('ends silently on a cancelled prompt', async () => {
    const root = await setUp();
    click(byTitle(root, 'Nueva carpeta en la carpeta principal'));
    await answerDialogWith(null);
    expect([backend.changes(), state().projectError]).toEqual([[], null]);
  });

  it('starts a new blank document', async () => {
    const root = await setUp();
    act(() => useAppStore.setState({ mainView: 'settings' }));
    click(byTitle(root, 'Nuevo documento Word'));
    await settle();
    expect([state().mainView, state().activeTab, editor.newBlank.mock.calls.length]).toEqual(['work', 'doc', 1]);
  });

  it('adds pictures to imagenes/, asking before replacing one', async () => {
    const root = await setUp();
    const input = root.querySelector<HTMLInputElement>('input[type="file"]')!;
    expect(input.accept).toBe('image/png,image/jpeg,image/gif');
    // jsdom's File has no arrayBuffer; the web view's has.
    const picture = (text: string, name: string) =>
      Object.assign(new File([text], name), { arrayBuffer: async () => new TextEncoder().encode(text).buffer });
    const files = [picture('nuevo', 'logo.png'), picture('foto', '..mi:foto.jpg'), picture('x', 'LOGO.PNG')];
    Object.defineProperty(input, 'files', { value: files, configurable: true });
    act(() => input.dispatchEvent(new Event('change', { bubbles: true })));
    expect(await answerDialogWith(false)).toEqual({
      title: 'Reemplazar logo.png',
      message: 'Ya existe una imagen con ese nombre en imagenes/.',
      confirmLabel: 'Reemplazar',
    });
    expect(await answerDialogWith(true)).toMatchObject({ title: 'Reemplazar LOGO.PNG' });
    expect(backend.changes().map((change) => change.split(' ').slice(0, 2).join(' '))).toEqual([
      'PUT /api/projects/a/file?path=imagenes/mi-foto.jpg',
      'PUT /api/projects/a/file?path=imagenes/LOGO.PNG',
    ]);
    expect([backend.files.get('imagenes/logo.png'), backend.files.get('imagenes/mi-foto.jpg')]).toEqual(['png', 'foto']);
    expect(row(root, 'imagenes/mi-foto.jpg')).not.toBeNull();
  });
});

describe('renaming, moving and trashing', () => {
  it('renames a file keeping its extension and closes its tab', async () => {
    const root = await setUp();
    click(openButton(root, 'notas/acta.md'));
    click(action(root, 'notas/acta.md', 'Renombrar'));
    expect(await answerDialogWith('acta final')).toEqual({ title: 'Renombrar', defaultValue: 'acta.md', confirmLabel: 'Renombrar' });
    expect(backend.files.has('notas/acta final.md')).toBe(true);
    expect(state().tabs).toEqual([]);
    expect(state().activeTab).toBe('doc');
  });

  it('moving the open document folder keeps the document bound at its new place', async () => {
    const root = await setUp();
    click(openButton(root, 'documentos/anexos/anexo1.docx'));
    await settle();
    click(action(root, 'documentos', 'Renombrar carpeta'));
    expect(await answerDialogWith('docs.v2')).toMatchObject({ title: 'Renombrar carpeta', defaultValue: 'documentos' });
    expect(backend.changes()).toEqual(['POST /api/projects/a/move {"from":"documentos","to":"docs.v2"}']);
    expect(state().currentDoc).toMatchObject({ path: 'docs.v2/anexos/anexo1.docx', name: 'anexo1.docx', dirty: false });
  });

  it('trashing the open document leaves it open, unbound and dirty', async () => {
    const root = await setUp();
    click(openButton(root, 'documentos/informe.docx'));
    await settle();
    click(action(root, 'documentos/informe.docx', 'Mover a la papelera'));
    expect(await answerDialogWith(true)).toEqual({
      title: 'Mover informe.docx a la papelera del proyecto',
      message: 'Va a la papelera del proyecto; no se borra del todo.',
      confirmLabel: 'Mover a la papelera',
      danger: true,
    });
    expect(backend.changes()).toEqual(['DELETE /api/projects/a/file?path=documentos/informe.docx']);
    expect(state().currentDoc).toEqual({ name: null, path: undefined, modified: undefined, dirty: true, changedOnDisk: false });
    expect(row(root, 'documentos/informe.docx')).toBeNull();
  });

  it('trashes folders through the folder route and context files through the store', async () => {
    const root = await setUp();
    click(action(root, 'notas', 'Mover la carpeta a la papelera'));
    expect(await answerDialogWith(true)).toMatchObject({
      message: 'La carpeta y todo lo que contiene van a la papelera del proyecto; no se borra del todo.',
    });
    click(openButton(root, 'contexto/cliente.md'));
    click(action(root, 'contexto/cliente.md', 'Mover a la papelera'));
    await answerDialogWith(true);
    expect(backend.changes()).toEqual([
      'DELETE /api/projects/a/folder?path=notas',
      'DELETE /api/projects/a/files/contexto/cliente.md',
    ]);
    expect([state().tabs, state().contextFiles]).toEqual([[], []]);
  });

  it('moves nothing when the trash is refused', async () => {
    const root = await setUp();
    click(action(root, 'documentos/informe.docx', 'Mover a la papelera'));
    await answerDialogWith(false);
    expect(backend.changes()).toEqual([]);
  });

  it('shows a failing move in the banner and keeps the tree', async () => {
    const root = await setUp();
    backend.fail('POST', '/api/projects/a/move', 'El destino ya existe');
    click(action(root, 'notas/acta.md', 'Renombrar'));
    await answerDialogWith('otra');
    expect(root.querySelector('.doc-banner.is-error')?.textContent).toBe('El destino ya existe');
    expect(row(root, 'notas/acta.md')).not.toBeNull();
  });
});

describe('drag and drop', () => {
  function drag(target: Element, type: string, data: Record<string, string>) {
    const event = new Event(type, { bubbles: true, cancelable: true });
    Object.defineProperty(event, 'dataTransfer', {
      value: {
        types: Object.keys(data),
        getData: (key: string) => data[key] ?? '',
        setData: (key: string, value: string) => (data[key] = value),
        effectAllowed: 'none',
      },
    });
    act(() => {
      target.dispatchEvent(event);
    });
    return event;
  }

  it('carries the path and moves it into the folder it is dropped on', async () => {
    const root = await setUp();
    const data: Record<string, string> = {};
    drag(row(root, 'notas/acta.md'), 'dragstart', data);
    expect(data).toEqual({ [PATH_DRAG_TYPE]: 'notas/acta.md' });
    const over = drag(row(root, 'documentos'), 'dragover', data);
    expect(over.defaultPrevented).toBe(true);
    expect(row(root, 'documentos').classList.contains('is-drop')).toBe(true);
    drag(row(root, 'documentos'), 'drop', data);
    await settle();
    expect(backend.changes()).toEqual(['POST /api/projects/a/move {"from":"notas/acta.md","to":"documentos/acta.md"}']);
    expect(root.querySelector('.is-drop')).toBeNull();
  });

  it('drops on the root and ignores drops into the item itself, its own folder or its subfolders', async () => {
    const root = await setUp();
    const path = { [PATH_DRAG_TYPE]: 'documentos' };
    drag(row(root, 'documentos/anexos'), 'drop', path);
    drag(row(root, 'documentos'), 'drop', path);
    drag(row(root, 'notas'), 'drop', { [PATH_DRAG_TYPE]: 'notas/acta.md' });
    drag(root.querySelector('.explorer-tree')!, 'drop', { [PATH_DRAG_TYPE]: 'datos.xlsx' });
    await settle();
    expect(backend.changes()).toEqual([]);
    drag(root.querySelector('.explorer-tree')!, 'drop', { [PATH_DRAG_TYPE]: 'documentos/anexos' });
    await settle();
    expect(backend.changes()).toEqual(['POST /api/projects/a/move {"from":"documentos/anexos","to":"anexos"}']);
  });

  it('refuses drags that carry no project path', async () => {
    const root = await setUp();
    const over = drag(row(root, 'documentos'), 'dragover', { Files: '' });
    expect(over.defaultPrevented).toBe(false);
    expect(row(root, 'documentos').classList.contains('is-drop')).toBe(false);
  });
});

describe('Google Drive', () => {
  const link = { path: 'documentos/informe.docx', name: 'informe.docx', mimeType: 'x', webViewLink: 'https://drive/x' };

  const setUpLinked = () => setUp(STARTING_FILES, STARTING_FOLDERS, [link]);

  afterEach(() => registerDriveSync(null));

  it('marks linked files and keeps the import button disabled', async () => {
    const root = await setUpLinked();
    expect(row(root, 'documentos/informe.docx').querySelector('[aria-label="Vinculado con Google Drive"]')).not.toBeNull();
    expect(byTitle(root, 'Google Drive: en desarrollo')?.hasAttribute('disabled')).toBe(true);
    // Without the synchronisation module the per-file actions wait for it.
    expect(action(root, 'documentos/informe.docx', 'Guardar en Google Drive')?.hasAttribute('disabled')).toBe(true);
    click(action(root, 'documentos/informe.docx', 'Abrir en Google Drive'));
    expect(window.open).toHaveBeenCalledWith('https://drive/x', '_blank', 'noopener');
  });

  it('saves the dirty open document before pushing it, then tells so', async () => {
    const pushToDrive = vi.fn(async () => ({ link: 'x' }));
    registerDriveSync({ pushToDrive, pullFromDrive: vi.fn() });
    const root = await setUpLinked();
    act(() => state().setCurrentDoc({ name: 'informe.docx', path: 'documentos/informe.docx', dirty: true }));
    click(action(root, 'documentos/informe.docx', 'Guardar en Google Drive'));
    await settle();
    expect(editor.save.mock.invocationCallOrder[0]).toBeLessThan(pushToDrive.mock.invocationCallOrder[0]!);
    expect(pushToDrive).toHaveBeenCalledWith(link);
    expect(root.querySelector('.doc-banner')?.textContent).toBe('Guardado en Google Drive: informe.docx');
  });

  it('asks before pulling over unsaved changes and reopens the changed document', async () => {
    const pullFromDrive = vi.fn(async () => ({ changed: true }));
    registerDriveSync({ pushToDrive: vi.fn(), pullFromDrive });
    const root = await setUpLinked();
    act(() => state().setCurrentDoc({ name: 'informe.docx', path: 'documentos/informe.docx', dirty: true }));
    click(action(root, 'documentos/informe.docx', 'Actualizar desde Google Drive'));
    expect(await answerDialogWith(false)).toEqual({
      title: 'El documento tiene cambios sin guardar',
      message: 'Si traes la versión de Drive, esos cambios se pierden.',
      confirmLabel: 'Traer la de Drive',
      danger: true,
    });
    expect(pullFromDrive).not.toHaveBeenCalled();
    click(action(root, 'documentos/informe.docx', 'Actualizar desde Google Drive'));
    await answerDialogWith(true);
    expect(root.querySelector('.doc-banner')?.textContent).toBe('Actualizado desde Google Drive: informe.docx');
    expect(editor.openDocument).toHaveBeenCalledWith('documentos/informe.docx');

    pullFromDrive.mockResolvedValueOnce({ changed: false });
    click(action(root, 'documentos/informe.docx', 'Actualizar desde Google Drive'));
    await settle();
    expect(root.querySelector('.doc-banner')?.textContent).toBe('informe.docx ya estaba al día con Drive.');
  });
});

describe('inside the desktop shell', () => {
  afterEach(() => {
    delete window.quilloryNative;
  });

  it('shows PDFs and files of other kinds in the file manager', async () => {
    const bridge = installBridge({ 'plugin:opener|reveal_item_in_dir': () => null });
    const root = await setUp();
    click(openButton(root, 'entregas/final.pdf'));
    click(openButton(root, 'datos.xlsx'));
    await settle();
    expect(bridge.calls.map((call) => call.args)).toEqual([{ paths: ['/p/a/entregas/final.pdf'] }, { paths: ['/p/a/datos.xlsx'] }]);
    expect(window.open).not.toHaveBeenCalled();
  });
});
