import { act } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../app/store/appStore';
import { byTitle } from '../work-view/testKit';
import { buttonByText, click, installBridge, mount, unmountAll } from '../../app/testing/render';
import { cleanUpStore, withOpenProject } from '../../app/testing/storeKit';
import { useDialogStore } from '../../app/ui/dialogs';
import { installProjectBackend, type FakeProjectBackend } from '../explorer/fakeProjectBackend';
import { answerDialogWith, settle, until } from '../work-view/testKit';
import { ContextFilePane } from './ContextFilePane';
import { crepeInstances, liveEditors, resetCrepe, warmUpEditorLoader } from './fakeCrepe';

// Whole views mount here; a busy machine can take seconds for the first one.
vi.setConfig({ testTimeout: 20_000 });

vi.mock('@milkdown/crepe', async () => ({ Crepe: (await import('./fakeCrepe')).FakeCrepe }));

let backend: FakeProjectBackend;
const state = () => useAppStore.getState();

async function openPane(projectPath = '/p/a') {
  backend = installProjectBackend({ files: { 'contexto/cliente.md': '# Cliente\n' } });
  backend.meta = { ...backend.meta, pinned: ['cliente.md'] };
  withOpenProject({ project: { id: 'a', name: 'Proyecto A', path: projectPath, exists: true }, projectMeta: backend.meta });
  await act(() => state().refreshDir('contexto'));
  act(() => state().openTab('ctx:cliente.md'));
  const view = mount(<ContextFilePane />);
  await until(() => liveEditors().length === 1);
  backend.requests.length = 0;
  return view.container;
}

beforeAll(warmUpEditorLoader);
beforeEach(resetCrepe);

afterEach(async () => {
  unmountAll();
  useDialogStore.setState({ request: null });
  delete window.quilloryNative;
  await cleanUpStore();
});

describe('ContextFilePane', () => {
  it('asks for a context file while none is active', () => {
    installProjectBackend();
    withOpenProject();
    const { container } = mount(<ContextFilePane />);
    expect(container.textContent).toBe('Abre un archivo de contexto desde el explorador.');
  });

  it('hands typing to the store without rebuilding, and rebuilds when the text changes elsewhere', async () => {
    const root = await openPane();
    expect(root.querySelector('.fake-crepe')?.textContent).toBe('# Cliente\n');
    act(() => crepeInstances[0]!.type('# Cliente\n\nNIT 900'));
    expect(state().contextFiles[0]!.content).toBe('# Cliente\n\nNIT 900');
    expect(crepeInstances).toHaveLength(1);

    act(() => state().appendToContext('cliente.md', 'Dato del asistente'));
    await until(() => liveEditors().length === 1 && crepeInstances.length === 2);
    expect(crepeInstances[0]!.destroyed).toBe(true);
    expect(root.querySelector('.fake-crepe')?.textContent).toBe('# Cliente\n\nNIT 900\n\nDato del asistente\n');
    // Updates of the replaced editor are ignored.
    act(() => crepeInstances[0]!.type('viejo'));
    expect(state().contextFiles[0]!.content).toContain('Dato del asistente');
  });

  it('hands over unreported typing when another file is shown, but not over a change made elsewhere', async () => {
    await openPane();
    act(() => state().appendToContextByName('tono', 'Formal'));
    // A new note raises the revision, so the shown editor is rebuilt first.
    await until(() => liveEditors().length === 1 && crepeInstances.length === 2);
    act(() => liveEditors()[0]!.typeUnreported('# Cliente\n\nÚltimo dato'));
    act(() => state().openTab('ctx:tono.md'));
    expect(state().contextFiles.find((file) => file.id === 'cliente.md')?.content).toBe('# Cliente\n\nÚltimo dato');

    await until(() => liveEditors().length === 1 && liveEditors()[0]!.defaultValue.startsWith('# tono'));
    act(() => liveEditors()[0]!.typeUnreported('# tono\n\nescrito'));
    act(() => state().appendToContext('tono.md', 'Del asistente'));
    await until(() => liveEditors().length === 1 && liveEditors()[0]!.defaultValue.includes('Del asistente'));
    expect(state().contextFiles.find((file) => file.id === 'tono.md')?.content).toBe('# tono\n\nFormal\n\nDel asistente\n');
  });

  it('toggles the pin for the assistant', async () => {
    const root = await openPane();
    const pin = byTitle(root, 'Fijado: se envía siempre al asistente')!;
    expect(pin.getAttribute('aria-pressed')).toBe('true');
    click(pin);
    await settle();
    expect(backend.meta.pinned).toEqual([]);
    expect(pin.title).toBe('Fijar para enviarlo siempre al asistente');
  });

  it('moves the file to the trash after confirming, closing its tab', async () => {
    const root = await openPane();
    click(byTitle(root, 'Mover a la papelera'));
    expect(await answerDialogWith(true)).toEqual({
      title: 'Mover cliente.md a la papelera del proyecto',
      message: 'Va a la papelera del proyecto; no se borra del todo.',
      confirmLabel: 'Mover a la papelera',
      danger: true,
    });
    expect(backend.changes()[0]).toBe('DELETE /api/projects/a/files/contexto/cliente.md');
    expect([state().tabs, state().contextFiles]).toEqual([[], []]);
    expect(root.textContent).toBe('Abre un archivo de contexto desde el explorador.');
  });

  it('reveals the file inside the shell, joining a backslash project path with backslashes', async () => {
    const bridge = installBridge({ 'plugin:opener|reveal_item_in_dir': () => null });
    const root = await openPane('C:\\Datos\\Acme');
    click(buttonByText(root, 'Mostrar en Finder'));
    await settle();
    expect(bridge.calls).toEqual([{ cmd: 'plugin:opener|reveal_item_in_dir', args: { paths: ['C:\\Datos\\Acme\\contexto\\cliente.md'] } }]);
  });
});
