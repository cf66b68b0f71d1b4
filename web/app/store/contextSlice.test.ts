import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { projectsApi } from '../services/projectsApi';
import { testBackend } from '../testing/fakeFetch';
import { cleanUpStore, metaOf, withOpenProject } from '../testing/storeKit';
import type { ContextFile } from './appState';
import { useAppStore } from './appStore';
import { makeNote } from './contextNoteRecords';

const store = () => useAppStore.getState();
const note = (name: string, content = `# ${name}`, pinned = false): ContextFile => makeNote(name, content, pinned);

beforeEach(() => {
  vi.useFakeTimers();
  withOpenProject({ contextFiles: [note('perfil.md'), note('Notas.md')], activeContextId: 'perfil.md' });
});
afterEach(async () => {
  await cleanUpStore();
  vi.useRealTimers();
});

describe('note saves', () => {
  it('writes once, 600 ms after the last of two changes 500 ms apart', async () => {
    const write = vi.spyOn(projectsApi, 'write').mockResolvedValue();
    store().updateContextContent('perfil.md', 'uno');
    await vi.advanceTimersByTimeAsync(500);
    store().updateContextContent('perfil.md', 'dos');
    await vi.advanceTimersByTimeAsync(599);
    expect(write).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(write.mock.calls).toEqual([[testBackend, 'a', 'contexto', 'perfil.md', 'dos']]);
  });

  it.each([
    ['a failed write', () => vi.spyOn(projectsApi, 'write').mockRejectedValue(new Error('disco lleno')), 'No se pudo guardar perfil.md: disco lleno'],
    ['no open project', () => useAppStore.setState({ project: null }), 'No se pudo guardar perfil.md: Abre un proyecto primero.'],
  ])('reports %s in the project error', async (_name, arrange, message) => {
    store().updateContextContent('perfil.md', 'cambio');
    arrange();
    await vi.advanceTimersByTimeAsync(600);
    expect(store().projectError).toBe(message);
  });

  it('ignores a change that leaves the text as it is', async () => {
    const write = vi.spyOn(projectsApi, 'write').mockResolvedValue();
    store().updateContextContent('perfil.md', '# perfil.md');
    store().updateContextContent('falta.md', 'x');
    await vi.advanceTimersByTimeAsync(600);
    expect(write).not.toHaveBeenCalled();
  });
});

describe('appending', () => {
  it('appends to a note found in any letter case after trimming both texts', async () => {
    vi.spyOn(projectsApi, 'write').mockResolvedValue();
    useAppStore.setState({ contextFiles: [note('Notas.md', '# Notas\n\n\n  ')] });
    const revision = store().contextRevision;
    expect(store().appendToContextByName(' notas ', '  dato nuevo \n')).toBe('Notas.md');
    expect(store().contextFiles[0]?.content).toBe('# Notas\n\ndato nuevo\n');
    expect(store().contextRevision).toBe(revision + 1);
  });

  it('creates a normalised, unpinned note when none matches', async () => {
    const write = vi.spyOn(projectsApi, 'write').mockResolvedValue();
    expect(store().appendToContextByName('notas/cliente', 'Es una pyme.')).toBe('notas-cliente.md');
    expect(store().contextFiles.at(-1)).toEqual(note('notas-cliente.md', '# notas-cliente\n\nEs una pyme.\n'));
    await vi.advanceTimersByTimeAsync(600);
    expect(write).toHaveBeenCalledWith(testBackend, 'a', 'contexto', 'notas-cliente.md', '# notas-cliente\n\nEs una pyme.\n');
  });
});

describe('adding, pinning and removing notes', () => {
  it('refuses a name that exists in other letter case', async () => {
    await expect(store().addContextFile('NOTAS')).rejects.toThrow('Ya existe NOTAS.md');
  });

  it('writes a new note at once, makes it active and pins it', async () => {
    const write = vi.spyOn(projectsApi, 'write').mockResolvedValue();
    const update = vi.spyOn(projectsApi, 'updateMeta').mockResolvedValue({ meta: metaOf('A', ['ideas.md']) });
    expect(await store().addContextFile('ideas: v2')).toBe('ideas- v2.md');
    expect(write).toHaveBeenCalledWith(testBackend, 'a', 'contexto', 'ideas- v2.md', '# ideas- v2\n\nEscribe aquí tu contexto o configuración...\n');
    expect(update).toHaveBeenCalledWith(testBackend, 'a', { pinned: ['ideas- v2.md'] });
    expect(store().activeContextId).toBe('ideas- v2.md');
    expect(store().contextFiles.at(-1)?.includeInContext).toBe(true);
  });

  it('keeps the flipped flag and reports a failed pin save', async () => {
    vi.spyOn(projectsApi, 'updateMeta').mockRejectedValue(new Error('HTTP 500'));
    await store().toggleContextInclusion('perfil.md');
    expect(store().contextFiles[0]?.includeInContext).toBe(true);
    expect(store().projectError).toBe('HTTP 500');
  });

  it('unpins by removing the name from the pinned list', async () => {
    withOpenProject({ projectMeta: metaOf('A', ['x.md', 'perfil.md']), contextFiles: [note('perfil.md', '', true)] });
    const update = vi.spyOn(projectsApi, 'updateMeta').mockResolvedValue({ meta: metaOf('A', ['x.md']) });
    await store().toggleContextInclusion('perfil.md');
    expect(update).toHaveBeenCalledWith(testBackend, 'a', { pinned: ['x.md'] });
    expect(store().projectMeta?.pinned).toEqual(['x.md']);
  });

  it.each([
    ['the active note', 'perfil.md', 'Notas.md'],
    ['the only note', 'perfil.md', ''],
    ['another note', 'Notas.md', 'perfil.md'],
  ])('removing %s', async (name, removed, active) => {
    if (name === 'the only note') useAppStore.setState({ contextFiles: [note('perfil.md')] });
    const remove = vi.spyOn(projectsApi, 'deleteFile').mockRejectedValue(new Error('ya no existe'));
    await store().removeContextFile(removed);
    expect(remove).toHaveBeenCalledWith(testBackend, 'a', 'contexto', removed);
    expect(store().contextFiles.map((n) => n.id)).not.toContain(removed);
    expect(store().activeContextId).toBe(active);
  });

  it('removing a note cancels its pending save and unpins it', async () => {
    withOpenProject({ projectMeta: metaOf('A', ['perfil.md']), contextFiles: [note('perfil.md', '', true)] });
    const write = vi.spyOn(projectsApi, 'write').mockResolvedValue();
    vi.spyOn(projectsApi, 'deleteFile').mockResolvedValue();
    const update = vi.spyOn(projectsApi, 'updateMeta').mockResolvedValue({ meta: metaOf('A') });
    store().updateContextContent('perfil.md', 'cambio');
    await store().removeContextFile('perfil.md');
    await vi.advanceTimersByTimeAsync(1000);
    expect(write).not.toHaveBeenCalled();
    expect(update).toHaveBeenCalledWith(testBackend, 'a', { pinned: [] });
  });
});

describe('reloading the notes', () => {
  it('keeps texts with a pending save, keeps unlisted pending notes and re-reads the rest', async () => {
    vi.spyOn(projectsApi, 'write').mockResolvedValue();
    withOpenProject({
      projectMeta: metaOf('A', ['perfil.md']),
      contextFiles: [note('perfil.md', 'viejo'), note('borrador.md', 'b'), note('Notas.md')],
      activeContextId: 'perfil.md',
    });
    store().updateContextContent('borrador.md', 'sin guardar');
    vi.spyOn(projectsApi, 'files').mockResolvedValue([{ name: 'perfil.md' }, { name: 'Notas.md' }]);
    const readText = vi.spyOn(projectsApi, 'readText').mockImplementation(async (_b, _p, _d, name) => `leído ${name}`);
    const revision = store().contextRevision;
    await store().refreshDir('contexto');
    expect(store().contextFiles).toEqual([
      note('perfil.md', 'leído perfil.md', true),
      note('Notas.md', 'leído Notas.md'),
      note('borrador.md', 'sin guardar'),
    ]);
    expect(readText).toHaveBeenCalledTimes(2);
    expect(store().contextRevision).toBe(revision + 1);
  });

  it.each([
    ['the active note is unchanged', ['perfil.md', 'Notas.md'], 'perfil.md', 0],
    ['the active note is gone', ['Notas.md'], 'Notas.md', 1],
  ])('tells the editor to reload only when needed: %s', async (_name, listed, active, bump) => {
    vi.spyOn(projectsApi, 'files').mockResolvedValue(listed.map((name) => ({ name })));
    vi.spyOn(projectsApi, 'readText').mockImplementation(async (_b, _p, _d, name) => `# ${name}`);
    const revision = store().contextRevision;
    await store().refreshDir('contexto');
    expect(store().activeContextId).toBe(active);
    expect(store().contextRevision).toBe(revision + bump);
  });
});
