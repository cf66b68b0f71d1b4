import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { projectsApi } from '../services/projectsApi';
import type { ProjectReply, ProjectTree } from '../services/records';
import { testBackend } from '../testing/fakeFetch';
import { cleanUpStore, deferred, metaOf, projectA, projectB, resetStore, withOpenProject } from '../testing/storeKit';
import { useAppStore } from './appStore';

const store = () => useAppStore.getState();
const reply = (project = projectB, pinned: string[] = []): ProjectReply => ({ project, meta: metaOf(project.name, pinned) });

/** Every read a project opening makes, answered with small fixed listings. */
function mockProjectReads() {
  return {
    files: vi.spyOn(projectsApi, 'files').mockImplementation(async (_b, id, dir) =>
      dir === 'contexto' ? [{ name: 'perfil.md' }, { name: 'notas.md' }] : [{ name: `${id}-${dir}` }],
    ),
    readText: vi.spyOn(projectsApi, 'readText').mockImplementation(async (_b, _id, _dir, name) => `# ${name}`),
    tree: vi.spyOn(projectsApi, 'tree').mockResolvedValue({ entries: [{ path: 'documentos', kind: 'folder' }], truncated: true }),
    conversations: vi.spyOn(projectsApi, 'conversations').mockResolvedValue([{ id: 'c1', title: 't', updatedAt: 'u' }]),
    list: vi.spyOn(projectsApi, 'list').mockResolvedValue({ projects: [projectA, projectB], defaultBaseDir: '/home', active: 'b' }),
  };
}

beforeEach(() => resetStore());
afterEach(cleanUpStore);

describe('opening projects', () => {
  it('loadProjects opens the active project and loads its notes, folders, tree and conversations', async () => {
    mockProjectReads();
    const get = vi.spyOn(projectsApi, 'get').mockResolvedValue(reply(projectB, ['notas.md']));
    resetStore({ tabs: ['doc', 'md:x.md'], activeTab: 'md:x.md', plan: null, currentDoc: { name: 'x', dirty: true, changedOnDisk: false } });
    const oldConversation = store().conversationId;
    await store().loadProjects();
    expect(get).toHaveBeenCalledWith(testBackend, 'b');
    expect(store()).toMatchObject({
      projects: [projectA, projectB],
      defaultBaseDir: '/home',
      project: projectB,
      projectError: null,
      tabs: [],
      activeTab: 'doc',
      currentDoc: { name: null, dirty: false, changedOnDisk: false },
      projectFiles: { documentos: [{ name: 'b-documentos' }], plantillas: [{ name: 'b-plantillas' }], imagenes: [{ name: 'b-imagenes' }] },
      tree: [{ path: 'documentos', kind: 'folder' }],
      treeTruncated: true,
      conversations: [{ id: 'c1', title: 't', updatedAt: 'u' }],
      activeContextId: 'perfil.md',
    });
    expect(store().contextFiles).toEqual([
      { id: 'perfil.md', name: 'perfil.md', title: 'perfil', content: '# perfil.md', includeInContext: false },
      { id: 'notas.md', name: 'notas.md', title: 'notas', content: '# notas.md', includeInContext: true },
    ]);
    expect(store().messages.map((m) => m.id)).toEqual(['welcome']);
    expect(store().conversationId).not.toBe(oldConversation);
  });

  it.each([
    ['is missing on disk', { ...projectB, exists: false }, 'b'],
    ['is already open', projectB, 'b'],
    ['is not listed', projectB, 'zz'],
  ])('loadProjects opens nothing when the active project %s', async (name, listed, active) => {
    const list = vi.spyOn(projectsApi, 'list').mockResolvedValue({ projects: [listed], defaultBaseDir: '', active });
    const get = vi.spyOn(projectsApi, 'get');
    if (name === 'is already open') resetStore({ project: projectB });
    await store().loadProjects();
    expect(list).toHaveBeenCalled();
    expect(get).not.toHaveBeenCalled();
  });

  it('loadProjects never raises: its failure becomes the project error', async () => {
    vi.spyOn(projectsApi, 'list').mockRejectedValue(new Error('sin motor'));
    await expect(store().loadProjects()).resolves.toBeUndefined();
    expect(store().projectError).toBe('sin motor');
  });

  it('openProject needs the backend and raises the failures of the user action', async () => {
    resetStore({ backend: null });
    await expect(store().openProject('/p', true, 'P')).rejects.toThrow('El motor local no está disponible.');
    resetStore();
    vi.spyOn(projectsApi, 'add').mockRejectedValue(new Error('Carpeta inválida'));
    await expect(store().openProject('/p', true, 'P')).rejects.toThrow('Carpeta inválida');
  });

  it('switching projects first writes the old project\'s pending note into the old project', async () => {
    const reads = mockProjectReads();
    const write = vi.spyOn(projectsApi, 'write').mockResolvedValue();
    vi.spyOn(projectsApi, 'activate').mockResolvedValue(reply(projectB));
    withOpenProject({ contextFiles: [{ id: 'n.md', name: 'n.md', title: 'n', content: 'viejo', includeInContext: false }] });
    store().updateContextContent('n.md', 'nuevo');
    await store().switchProject('b');
    expect(write).toHaveBeenCalledTimes(1);
    expect(write).toHaveBeenCalledWith(testBackend, 'a', 'contexto', 'n.md', 'nuevo');
    expect(store().project).toEqual(projectB);
    expect(reads.list).toHaveBeenCalled();
  });

  it('forgetting the open project empties the workspace', async () => {
    vi.spyOn(projectsApi, 'remove').mockResolvedValue();
    vi.spyOn(projectsApi, 'list').mockResolvedValue({ projects: [projectB], defaultBaseDir: '', active: null });
    withOpenProject({ tabs: ['doc'], activeContextId: 'x.md' });
    await store().forgetProject('a');
    expect(store()).toMatchObject({ project: null, projectMeta: null, contextFiles: [], activeContextId: '', tabs: ['project'], activeTab: 'project', projects: [projectB] });
  });

  it('renaming stores the returned project and meta', async () => {
    const renamed = { ...projectA, name: 'Nuevo' };
    const update = vi.spyOn(projectsApi, 'updateMeta').mockResolvedValue({ project: renamed, meta: metaOf('Nuevo') });
    vi.spyOn(projectsApi, 'list').mockResolvedValue({ projects: [renamed], defaultBaseDir: '', active: 'a' });
    resetStore();
    await expect(store().renameProject('Nuevo')).rejects.toThrow('Abre un proyecto primero.');
    withOpenProject();
    await store().renameProject('Nuevo');
    expect(update).toHaveBeenCalledWith(testBackend, 'a', { name: 'Nuevo' });
    expect(store()).toMatchObject({ project: renamed, projectMeta: metaOf('Nuevo'), projects: [renamed] });
  });
});

describe('refreshing the open project', () => {
  it('drops a tree and a listing that arrive after another project was opened', async () => {
    const tree = deferred<ProjectTree>();
    const files = deferred<{ name: string }[]>();
    vi.spyOn(projectsApi, 'tree').mockReturnValue(tree.promise);
    vi.spyOn(projectsApi, 'files').mockReturnValue(files.promise);
    withOpenProject();
    const refreshing = Promise.all([store().refreshTree(), store().refreshDir('documentos')]);
    useAppStore.setState({ project: projectB });
    tree.resolve({ entries: [{ path: 'viejo.docx', kind: 'docx' }], truncated: false });
    files.resolve([{ name: 'viejo.docx' }]);
    await refreshing;
    expect(store().tree).toEqual([]);
    expect(store().projectFiles.documentos).toEqual([]);
  });

  it.each([
    ['1,000 ms newer', '2026-01-01T10:00:01.000Z', false],
    ['1,001 ms newer', '2026-01-01T10:00:01.001Z', true],
    ['without a time', undefined, false],
  ])('a tree entry %s marks the open document changed: %s', async (_name, modified, changed) => {
    vi.spyOn(projectsApi, 'tree').mockResolvedValue({ entries: [{ path: 'documentos/a.docx', kind: 'docx', modified }], truncated: false });
    withOpenProject({ currentDoc: { name: 'a.docx', dirty: false, changedOnDisk: false, path: 'documentos/a.docx', modified: '2026-01-01T10:00:00.000Z' } });
    await store().refreshTree();
    expect(store().currentDoc.changedOnDisk).toBe(changed);
  });

  it('writes a failed refresh into the project error', async () => {
    vi.spyOn(projectsApi, 'tree').mockRejectedValue(new Error('HTTP 500'));
    withOpenProject();
    await expect(store().refreshTree()).resolves.toBeUndefined();
    expect(store().projectError).toBe('HTTP 500');
    store().clearProjectError();
    expect(store().projectError).toBeNull();
  });

  it('reacts to file events of the open project only', async () => {
    const files = vi.spyOn(projectsApi, 'files').mockResolvedValue([]);
    const tree = vi.spyOn(projectsApi, 'tree').mockResolvedValue({ entries: [], truncated: false });
    withOpenProject();
    store().handleFileChange('b', 'documentos');
    expect(files).not.toHaveBeenCalled();
    expect(tree).not.toHaveBeenCalled();
    store().handleFileChange('a', 'plantillas');
    store().handleFileChange('a');
    await vi.waitFor(() => expect(tree).toHaveBeenCalledTimes(2));
    expect(files).toHaveBeenCalledTimes(1);
    expect(files).toHaveBeenCalledWith(testBackend, 'a', 'plantillas');
  });
});
