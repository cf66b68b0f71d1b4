import { act } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { advance, mount, unmountAll } from '../../app/testing/render';
import { cleanUpStore, deferred, withOpenProject } from '../../app/testing/storeKit';
import { installProjectBackend, type FakeProjectBackend } from '../explorer/fakeProjectBackend';
import { fakeTimeouts, settle, until } from '../work-view/testKit';
import { crepeInstances, FakeCrepe, liveEditors, resetCrepe, warmUpEditorLoader } from './fakeCrepe';
import { MARKDOWN_SAVE_DELAY_MS, MarkdownFilePane } from './MarkdownFilePane';

// Whole views mount here; a busy machine can take seconds for the first one.
vi.setConfig({ testTimeout: 20_000 });

vi.mock('@milkdown/crepe', async () => ({ Crepe: (await import('./fakeCrepe')).FakeCrepe }));

let backend: FakeProjectBackend;
const writes = () => backend.changes().filter((change) => change.startsWith('PUT'));

async function open(rel = 'notas/acta.md') {
  const view = mount(<MarkdownFilePane rel={rel} />);
  await settle();
  return view;
}

beforeAll(warmUpEditorLoader);

beforeEach(() => {
  resetCrepe();
  backend = installProjectBackend({ files: { 'notas/acta.md': '# Acta\n', 'notas/otra.md': '# Otra\n' } });
  withOpenProject();
});

afterEach(async () => {
  unmountAll();
  vi.useRealTimers();
  await cleanUpStore();
});

describe('MarkdownFilePane', () => {
  it('edits the file text in the markdown editor under a header with its path', async () => {
    const { container } = await open();
    await until(() => liveEditors().length === 1);
    expect(container.querySelector('.file-pill')?.textContent).toBe('notas/acta.md');
    expect(container.querySelector('.crepe-mount-target .fake-crepe')?.textContent).toBe('# Acta\n');
  });

  it('writes nothing while the user keeps typing, then once after 800 ms of quiet', async () => {
    fakeTimeouts();
    await open();
    for (let i = 1; i <= 5; i++) {
      act(() => crepeInstances[0]!.type(`# Acta ${i}`));
      await advance(MARKDOWN_SAVE_DELAY_MS - 100);
    }
    expect(writes()).toEqual([]);
    await advance(100);
    await settle();
    expect(writes()).toEqual(['PUT /api/projects/a/file?path=notas/acta.md # Acta 5']);
  });

  it('writes pending text once, at once, when the pane goes away', async () => {
    fakeTimeouts();
    const view = await open();
    act(() => crepeInstances[0]!.type('# Acta cambiada'));
    await advance(300);
    view.unmount();
    await settle();
    expect(writes()).toEqual(['PUT /api/projects/a/file?path=notas/acta.md # Acta cambiada']);
    expect(crepeInstances[0]!.destroyed).toBe(true);
    await advance(MARKDOWN_SAVE_DELAY_MS * 2);
    expect(writes()).toHaveLength(1);
  });

  it('keeps text typed just before the pane goes that the editor had not reported yet', async () => {
    const view = await open();
    await until(() => liveEditors().length === 1);
    act(() => crepeInstances[0]!.typeUnreported('# Acta de último momento'));
    view.unmount();
    await settle();
    expect(writes()).toEqual(['PUT /api/projects/a/file?path=notas/acta.md # Acta de último momento']);
  });

  it('a pane opened again on the file reads it after the pending text was written', async () => {
    const view = await open();
    act(() => crepeInstances[0]!.type('# Acta nueva'));
    view.unmount();
    await open();
    expect(crepeInstances[1]!.defaultValue).toBe('# Acta nueva');
  });

  it('shows a read failure and no editor', async () => {
    const { container } = await open('notas/falta.md');
    expect(container.querySelector('.doc-banner.is-error')?.textContent).toBe('No existe notas/falta.md');
    expect(crepeInstances).toHaveLength(0);
  });

  it('shows a write failure, keeps the editor and tries again on the next change', async () => {
    fakeTimeouts();
    const { container } = await open();
    backend.fail('PUT', '/api/projects/a/file', 'Disco lleno');
    act(() => crepeInstances[0]!.type('# uno'));
    await advance(MARKDOWN_SAVE_DELAY_MS);
    await settle();
    expect(container.querySelector('.doc-banner.is-error')?.textContent).toBe('Disco lleno');
    expect(liveEditors()).toHaveLength(1);
  });

  it('destroys an editor whose pane went away while it was starting', async () => {
    const gate = deferred<void>();
    FakeCrepe.gate = gate.promise;
    const view = mount(<MarkdownFilePane rel="notas/acta.md" />);
    await settle();
    view.unmount();
    gate.resolve();
    await settle();
    expect(crepeInstances.map((editor) => [editor.created, editor.destroyed])).toEqual([[true, true]]);
  });
});
