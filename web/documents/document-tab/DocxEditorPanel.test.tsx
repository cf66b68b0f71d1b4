import { StrictMode, act, createRef } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../app/store/appStore';
import { buttonByText, click, flush, mount, mouseDown, press, unmountAll } from '../../app/testing/render';
import { cleanUpStore, deferred, resetStore, withOpenProject } from '../../app/testing/storeKit';
import type { DocxEditor } from '../../docx-editor';
import type { DocumentTabApi } from './documentTabApi';
import { DocxEditorPanel } from './DocxEditorPanel';
import { createPanelEditor } from './editorFactory';
import { documentTabSlots } from './panelSlots';
import { FakeEditor, asDocxEditor, makeMarkers } from './testing/fakeEditor';

vi.mock('./editorFactory', () => ({ createPanelEditor: vi.fn() }));

const create = vi.mocked(createPanelEditor);
const store = () => useAppStore.getState();

let editors: FakeEditor[];

function editorsOnDemand() {
  create.mockImplementation(async () => {
    const editor = new FakeEditor();
    editors.push(editor);
    return asDocxEditor(editor);
  });
}

async function mountPanel() {
  const ref = createRef<DocumentTabApi | null>();
  const view = mount(<DocxEditorPanel ref={ref} />);
  await flush();
  return { ...view, ref };
}

const text = (root: ParentNode) => root.textContent ?? '';
const menuItems = () => [...document.querySelectorAll('[role="menuitem"]')] as HTMLButtonElement[];

beforeEach(() => {
  editors = [];
  create.mockReset();
  resetStore();
});
afterEach(async () => {
  unmountAll();
  documentTabSlots.EmailDialog = null;
  documentTabSlots.mountToolbar = null;
  await cleanUpStore();
});

describe('creation', () => {
  it('shows the loading overlay, then a blank letter document named sin_titulo.docx, not dirty', async () => {
    const pending = deferred<DocxEditor>();
    create.mockReturnValue(pending.promise);
    const { container, ref } = await mountPanel();
    expect(text(container)).toContain('Abriendo el documento…');
    expect(ref.current).not.toBeNull();
    const editor = new FakeEditor();
    pending.resolve(asDocxEditor(editor));
    await flush();
    expect(text(container)).not.toContain('Abriendo el documento…');
    expect(editor.lastPageSize).toBe('letter');
    expect(editor.document?.fileName).toBe('sin_titulo.docx');
    expect(container.querySelector('.panel-title')?.textContent).toBe('sin_titulo.docx');
    expect(store().currentDoc.dirty).toBe(false);
    expect(create).toHaveBeenCalledWith(container.querySelector('.docx-editor-mount'));
  });

  it('shows a failed creation with "Reintentar carga", and retrying creates the editor again', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    create.mockRejectedValueOnce(new Error('No se pudo cargar el motor.'));
    const { container, ref } = await mountPanel();
    expect(text(container)).toContain('Algo salió mal con el documento');
    expect(text(container)).toContain('No se pudo cargar el motor.');
    expect(String(error.mock.calls[0]![0])).toMatch(/^\[DocxEditor\] Fallo al inicializar/);
    expect(ref.current!.insertParagraphs([{ text: 'x' }], 'end')).toEqual({ first: -1, count: 0 });
    editorsOnDemand();
    click(buttonByText(container, 'Reintentar carga'));
    await flush();
    expect(text(container)).not.toContain('Algo salió mal');
    expect(editors).toHaveLength(1);
    expect(ref.current!.structure()).toHaveLength(1);
  });

  it('destroys an editor whose creation finishes after the panel is gone, and its own at unmount', async () => {
    const pending = deferred<DocxEditor>();
    create.mockReturnValue(pending.promise);
    const first = await mountPanel();
    first.unmount();
    const late = new FakeEditor();
    pending.resolve(asDocxEditor(late));
    await flush();
    expect(late.destroy).toHaveBeenCalled();
    editorsOnDemand();
    const second = await mountPanel();
    second.unmount();
    expect(editors[0]!.destroy).toHaveBeenCalled();
  });

  it('keeps one live editor and follows project switches under strict mode', async () => {
    editorsOnDemand();
    withOpenProject();
    const { container } = mount(
      <StrictMode>
        <DocxEditorPanel />
      </StrictMode>,
    );
    await flush();
    expect(editors.filter((editor) => editor.destroy.mock.calls.length === 0)).toHaveLength(1);
    act(() => store().setCurrentDoc({ name: 'a.docx', path: 'documentos/a.docx' }));
    act(() => useAppStore.setState({ project: null, currentDoc: { name: null, dirty: false, changedOnDisk: false } }));
    await flush();
    expect(container.querySelector('.panel-title')?.textContent).toBe('a.docx');
  });

  it('mounts the toolbar through its slot and destroys it with the panel', async () => {
    editorsOnDemand();
    const destroy = vi.fn();
    documentTabSlots.mountToolbar = vi.fn(() => ({ destroy }));
    const { container, unmount } = await mountPanel();
    expect(documentTabSlots.mountToolbar).toHaveBeenCalledWith(editors[0], container.querySelector('.docx-toolbar-container'));
    unmount();
    expect(destroy).toHaveBeenCalled();
  });
});

describe('document state', () => {
  beforeEach(editorsOnDemand);

  it('marks the document dirty on a change and shows the dot', async () => {
    const { container } = await mountPanel();
    const revision = store().documentRevision;
    act(() => void editors[0]!.insertParagraphs([{ text: 'hola' }]));
    await flush();
    expect(store().currentDoc.dirty).toBe(true);
    expect(store().documentRevision).toBe(revision + 1);
    expect(container.querySelector('.dirty-dot')).not.toBeNull();
    expect(store().document.extractedText).toBe('\n\nhola');
  });

  it('shows the external-change banner and keeps the user’s version', async () => {
    withOpenProject({ tree: [{ path: 'documentos/a.docx', kind: 'docx', modified: 't2' }] });
    const { container } = await mountPanel();
    act(() => useAppStore.setState({ currentDoc: { name: 'a.docx', path: 'documentos/a.docx', dirty: false, changedOnDisk: true, modified: 't1' } }));
    await flush();
    expect(text(container)).toContain('a.docx cambió fuera de la app.');
    click(buttonByText(container, 'Mantener mi versión'));
    await flush();
    expect(store().currentDoc).toMatchObject({ changedOnDisk: false, modified: 't2' });
    expect(container.querySelector('.doc-banner')).toBeNull();
  });

  it('shows "sin guardar" for an unbound document only with a project', async () => {
    const { container } = await mountPanel();
    expect(container.querySelector('.file-pill')).toBeNull();
    act(() => useAppStore.setState({ project: { id: 'a', name: 'A', path: '/p/a', exists: true } }));
    await flush();
    expect(container.querySelector('.file-pill')?.textContent).toBe('sin guardar');
  });

  it('saves with Ctrl+S and Cmd+S, not with Shift', async () => {
    await mountPanel();
    const event = press(window, 's', { ctrlKey: true });
    await flush();
    expect(event.defaultPrevented).toBe(true);
    expect(editors[0]!.download).toHaveBeenCalledWith('sin_titulo.docx');
    press(window, 'S', { metaKey: true });
    press(window, 's', { ctrlKey: true, shiftKey: true });
    await flush();
    expect(editors[0]!.download).toHaveBeenCalledTimes(2);
  });

  it('shows a failed action in the error overlay; "Cerrar" clears it and the document stays', async () => {
    withOpenProject();
    const { container } = await mountPanel();
    const editor = editors[0]!;
    editor.exportPdf.mockRejectedValue(new Error('docx-editor: PDF export is not available in this build'));
    act(() => store().setCurrentDoc({ name: 'a.docx', path: 'documentos/a.docx' }));
    await flush();
    click(container.querySelector('[title="Más acciones"]'));
    click(menuItems().find((item) => item.textContent?.includes('Exportar a PDF')));
    await flush();
    expect(text(container)).toContain('docx-editor: PDF export is not available in this build');
    expect(buttonByText(container, 'Reintentar carga')).toBeUndefined();
    click(buttonByText(container, 'Cerrar'));
    expect(container.querySelector('[role="alert"]')).toBeNull();
    expect(editor.hasDocument).toBe(true);
  });
});

describe('variables and pending markers', () => {
  beforeEach(editorsOnDemand);

  it('lists 12 pending markers, the count of the rest and the request to the assistant', async () => {
    const { container } = await mountPanel();
    const editor = editors[0]!;
    editor.markerList = makeMarkers(15);
    editor.variableList = ['{{CLIENTE}}', '{{FECHA}}'];
    act(() => editor.changed());
    await flush();
    expect(text(container.querySelector('.variables-bar')!)).toContain('15 por completar');
    expect([...container.querySelectorAll('.variable-chip')].map((chip) => chip.textContent)).toEqual(['{{CLIENTE}}', '{{FECHA}}']);
    click(container.querySelector('[title="Ver lo que falta por completar"]'));
    const items = menuItems();
    expect(items).toHaveLength(14);
    expect(items[0]!.textContent).toBe('Nombre 0');
    expect(items[1]!.textContent).toBe('Sin indicación');
    expect(items[12]!.textContent).toBe('y 3 más');
    expect(items[12]!.disabled).toBe(true);
    expect(document.querySelector('[role="menu"] [role="separator"]')).not.toBeNull();
    click(items[0]);
    expect(editor.select).toHaveBeenCalledWith({ paragraph: 0, offset: 4 }, { paragraph: 0, offset: 12 });
    click(container.querySelector('[title="Ver lo que falta por completar"]'));
    click(menuItems().at(-1));
    expect(store().chatDraft).toMatch(/^Completa las marcas \[por completar\] del documento/);
    expect(store().sidePanelTab).toBe('assistant');
  });
});

describe('menus and the e-mail dialog', () => {
  beforeEach(editorsOnDemand);

  it('lists templates and the first 12 documents', async () => {
    withOpenProject({
      projectFiles: {
        documentos: [...Array.from({ length: 13 }, (_, i) => ({ name: `d${i}.docx` })), { name: 'nota.md' }],
        plantillas: [{ name: 'Contrato.docx' }],
        imagenes: [],
      },
    });
    const { container } = await mountPanel();
    click(container.querySelector('[title="Documento nuevo"]'));
    expect(menuItems().map((item) => item.textContent)).toEqual(['Documento en blanco', 'ContratoPlantilla']);
    mouseDown(document.body);
    click(container.querySelector('[title="Abrir un documento"]'));
    const labels = menuItems().map((item) => item.textContent);
    expect(labels).toHaveLength(14);
    expect(labels.slice(11)).toEqual(['d11.docx', 'Ver los 13 documentos…', 'Abrir desde el equipo…']);
  });

  it('mounts the e-mail dialog while a draft is set and hands it prepareDocument', async () => {
    const seen: unknown[] = [];
    documentTabSlots.EmailDialog = (props) => {
      seen.push(props.prepareDocument);
      return <div className="email-dialog" />;
    };
    withOpenProject();
    const { container } = await mountPanel();
    expect(container.querySelector('.email-dialog')).toBeNull();
    click(container.querySelector('[title="Más acciones"]'));
    click(menuItems().find((item) => item.textContent?.includes('Enviar por correo…')));
    await flush();
    expect(store().emailDraft).toEqual({});
    expect(container.querySelector('.email-dialog')).not.toBeNull();
    expect(typeof seen[0]).toBe('function');
  });
});
