import { act } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../app/store/appStore';
import { buttonByText, click, mount, unmountAll } from '../../app/testing/render';
import { cleanUpStore, withOpenProject } from '../../app/testing/storeKit';
import { installProjectBackend, type FakeProjectBackend } from '../explorer/fakeProjectBackend';
import { crepeInstances, resetCrepe, warmUpEditorLoader } from '../panes/fakeCrepe';
import { fakeEditor, settle, stubObjectUrls, until } from './testKit';
import { WorkView } from './WorkView';

// Whole views mount here; a busy machine can take seconds for the first one.
vi.setConfig({ testTimeout: 20_000 });

vi.mock('@milkdown/crepe', async () => ({ Crepe: (await import('../panes/fakeCrepe')).FakeCrepe }));
// The document tab is tested on its own; here it stands still and the test's editor answers.
vi.mock('../document-tab', async () => {
  const { forwardRef } = await import('react');
  return { DocxEditorPanel: forwardRef(() => <div className="document-tab-stand-in" />) };
});

let backend: FakeProjectBackend;
let editor: ReturnType<typeof fakeEditor>['editor'];
const state = () => useAppStore.getState();

async function setUp(tabs: string[], activeTab: string) {
  withOpenProject();
  await act(async () => {
    await Promise.all([state().refreshTree(), state().refreshDir('contexto')]);
  });
  act(() => useAppStore.setState({ tabs, activeTab }));
  const fake = fakeEditor();
  editor = fake.editor;
  const view = mount(<WorkView editorRef={fake.ref} />);
  await settle();
  return view.container;
}

const shownTabs = (root: ParentNode) =>
  [...root.querySelectorAll('.tab-bar .tab')].map((tab) => `${tab.classList.contains('is-active') ? '*' : ''}${tab.querySelector('.tab-label')?.textContent}`);
const tabElement = (root: ParentNode, id: string) => root.querySelector<HTMLElement>(`.tab[data-tab="${id}"]`)!;
const closeButton = (root: ParentNode, id: string) => tabElement(root, id).querySelector<HTMLElement>('.tab-close')!;
const visiblePanes = (root: ParentNode) => root.querySelectorAll('.tab-pane.is-visible');

beforeAll(warmUpEditorLoader);

beforeEach(() => {
  resetCrepe();
  stubObjectUrls();
  backend = installProjectBackend({
    files: { 'notas/a.md': '# A\n', 'notas/c.md': '# C\n', 'imagenes/b.png': 'PNG', 'contexto/cliente.md': '# Cliente\n' },
    folders: ['notas', 'imagenes', 'contexto'],
  });
});

afterEach(async () => {
  unmountAll();
  await cleanUpStore();
});

describe('tab bar', () => {
  it('shows the open tabs in order with their labels, and switches on click', async () => {
    const root = await setUp(['doc', 'project', 'ctx:cliente.md', 'md:notas/a.md', 'img:imagenes/b.png'], 'img:imagenes/b.png');
    const bar = root.querySelector('.tab-bar')!;
    expect([bar.getAttribute('role'), bar.getAttribute('aria-label')]).toEqual(['tablist', 'Archivos abiertos']);
    expect(shownTabs(root)).toEqual(['Sin título', 'Proyecto', 'cliente.md', 'a.md', '*b.png']);
    expect(tabElement(root, 'img:imagenes/b.png').querySelector('[role="tab"]')?.getAttribute('aria-selected')).toBe('true');
    click(tabElement(root, 'md:notas/a.md').querySelector('[role="tab"]'));
    expect(state().activeTab).toBe('md:notas/a.md');
    expect(shownTabs(root)[3]).toBe('*a.md');
  });

  it('marks a dirty document', async () => {
    const root = await setUp(['doc'], 'doc');
    act(() => state().setCurrentDoc({ name: 'informe.docx', path: 'informe.docx', dirty: true }));
    const mark = tabElement(root, 'doc').querySelector('.tab-dirty')!;
    expect([shownTabs(root), mark.textContent, mark.getAttribute('title')]).toEqual([['*informe.docx'], '•', 'Cambios sin guardar']);
  });

  it('closing the active image activates the tab before it; closing the only tab activates the document', async () => {
    const root = await setUp(['doc', 'md:notas/a.md', 'img:imagenes/b.png'], 'img:imagenes/b.png');
    click(closeButton(root, 'img:imagenes/b.png'));
    expect([state().tabs, state().activeTab]).toEqual([['doc', 'md:notas/a.md'], 'md:notas/a.md']);
    act(() => useAppStore.setState({ tabs: ['project'], activeTab: 'project' }));
    click(closeButton(root, 'project'));
    expect([state().tabs, state().activeTab]).toEqual([[], 'doc']);
  });

  it('hides a tab whose file left the tree and shows the last tab instead', async () => {
    const root = await setUp(['doc', 'img:imagenes/b.png', 'md:notas/a.md'], 'md:notas/a.md');
    backend.files.delete('notas/a.md');
    await act(() => state().refreshTree());
    expect(shownTabs(root)).toEqual(['Sin título', '*b.png']);
    expect(state().activeTab).toBe('md:notas/a.md');
    expect(visiblePanes(root)[0]?.querySelector('.image-view')).not.toBeNull();
  });
});

describe('document tab', () => {
  it('closing a dirty document removes the tab only when the changes were discarded', async () => {
    const root = await setUp(['doc', 'project'], 'doc');
    act(() => state().setCurrentDoc({ name: 'informe.docx', dirty: true }));
    // Refused: the document keeps its changes.
    editor.newBlank.mockImplementationOnce(async () => undefined);
    click(closeButton(root, 'doc'));
    await settle();
    expect(state().tabs).toEqual(['doc', 'project']);
    // "Descartar cambios": a blank document replaces it.
    click(closeButton(root, 'doc'));
    await settle();
    expect(editor.newBlank).toHaveBeenCalledTimes(2);
    expect([state().tabs, state().activeTab, state().currentDoc.name]).toEqual([['project'], 'project', null]);
  });

  it('comes back, in the work view, when the document is opened or changed while its tab is closed', async () => {
    await setUp(['project'], 'project');
    act(() => useAppStore.setState({ mainView: 'automations' }));
    act(() => state().setCurrentDoc({ name: 'contrato.docx', path: 'documentos/contrato.docx' }));
    expect([state().mainView, state().tabs, state().activeTab]).toEqual(['work', ['project', 'doc'], 'doc']);

    act(() => useAppStore.setState({ tabs: ['project'], activeTab: 'project', currentDoc: { name: null, dirty: false, changedOnDisk: false } }));
    act(() => state().setCurrentDoc({ dirty: true }));
    expect(state().activeTab).toBe('doc');
  });

  it('offers a new document when no tab can be shown', async () => {
    const root = await setUp(['md:notas/gone.md'], 'md:notas/gone.md');
    expect(root.querySelector('.tab-body')?.textContent).toContain('Abre un archivo desde el explorador o crea un documento.');
    expect(visiblePanes(root)).toHaveLength(0);
    click(buttonByText(root, 'Nuevo documento'));
    await settle();
    expect([state().activeTab, editor.newBlank.mock.calls.length]).toEqual(['doc', 1]);
  });
});

describe('tab body', () => {
  it('keeps the document and context panes mounted and mounts the others only while active', async () => {
    const root = await setUp(['doc', 'project', 'ctx:cliente.md'], 'project');
    expect(root.querySelectorAll('.tab-pane')).toHaveLength(3);
    expect(visiblePanes(root)[0]?.querySelector('.project-page')).not.toBeNull();
    click(tabElement(root, 'ctx:cliente.md').querySelector('[role="tab"]'));
    await until(() => crepeInstances.length === 1);
    expect(root.querySelectorAll('.tab-pane')).toHaveLength(2);
    expect(root.querySelector('.project-page')).toBeNull();
    expect(visiblePanes(root)[0]?.textContent).toContain('cliente.md');
  });

  it('switching between two markdown tabs re-creates the pane and writes pending text on the way out', async () => {
    const root = await setUp(['md:notas/a.md', 'md:notas/c.md'], 'md:notas/a.md');
    const editorOf = (text: string) => crepeInstances.find((instance) => instance.defaultValue === text);
    await until(() => editorOf('# A\n') !== undefined);
    act(() => editorOf('# A\n')!.type('# A cambiada'));
    click(tabElement(root, 'md:notas/c.md').querySelector('[role="tab"]'));
    await until(() => editorOf('# C\n') !== undefined);
    expect(backend.files.get('notas/a.md')).toBe('# A cambiada');
    expect(editorOf('# A\n')!.destroyed).toBe(true);
  });
});
