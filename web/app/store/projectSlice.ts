import { pendingSaves } from '../services/pendingSaves';
import { projectsApi } from '../services/projectsApi';
import type { ProjectReply, TreeEntry } from '../services/records';
import type { CurrentDoc, GetState, ListedFolder, ProjectActions, SetState } from './appState';
import { reloadContextNotes } from './contextNoteLoader';
import { newConversationId, welcomeMessage } from './conversationRecords';
import { freshCurrentDoc, isStillCurrent, messageOf, requireProject } from './storeHelpers';

const LISTED_FOLDERS: readonly string[] = ['documentos', 'plantillas', 'imagenes'] satisfies ListedFolder[];
const DISK_CHANGE_TOLERANCE_MS = 1000;

/** Whether the tree reports the open document as written after it was loaded. */
function changedOnDisk(doc: CurrentDoc, tree: TreeEntry[]): boolean {
  if (doc.path === undefined) return false;
  const entry = tree.find((item) => item.path === doc.path);
  const onDisk = Date.parse(entry?.modified ?? '');
  const loaded = Date.parse(doc.modified ?? '');
  return Number.isFinite(onDisk) && Number.isFinite(loaded) && onDisk - loaded > DISK_CHANGE_TOLERANCE_MS;
}

export function projectSlice(set: SetState, get: GetState): ProjectActions {
  const reloadProjects = async () => {
    const { backend } = get();
    if (!backend) return;
    set({ projects: (await projectsApi.list(backend)).projects });
  };

  const openLoadedProject = async ({ project, meta }: ProjectReply) => {
    // Pending note saves belong to the project that is closing.
    await pendingSaves.flushAll();
    set({
      messages: [welcomeMessage()],
      conversationId: newConversationId(),
      conversationCreatedAt: new Date().toISOString(),
      project,
      projectMeta: meta,
      projectError: null,
      contextFiles: [],
      activeContextId: '',
      contextRevision: get().contextRevision + 1,
      tabs: [],
      activeTab: 'doc',
      projectFiles: { documentos: [], plantillas: [], imagenes: [] },
      currentDoc: freshCurrentDoc(),
      conversations: [],
      // The closing project's tree must not show while the new one loads.
      tree: [],
      treeTruncated: false,
    });
    const { refreshDir, refreshTree, refreshConversations } = get();
    await Promise.all([
      refreshDir('contexto'),
      ...LISTED_FOLDERS.map((folder) => refreshDir(folder)),
      refreshTree(),
      refreshConversations(),
    ]);
  };

  return {
    loadProjects: async () => {
      const { backend } = get();
      if (!backend) return;
      try {
        const list = await projectsApi.list(backend);
        set({ projects: list.projects, defaultBaseDir: list.defaultBaseDir });
        const active = list.projects.find((item) => item.id === list.active && item.exists !== false);
        if (active && get().project?.id !== active.id) {
          await openLoadedProject(await projectsApi.get(backend, active.id));
        }
      } catch (error) {
        set({ projectError: messageOf(error) });
      }
    },

    openProject: async (path, create, name) => {
      const { backend } = get();
      if (!backend) throw new Error('El motor local no está disponible.');
      await openLoadedProject(await projectsApi.add(backend, path, create, name));
      await reloadProjects();
    },

    switchProject: async (id) => {
      const { backend } = get();
      if (!backend) return;
      await openLoadedProject(await projectsApi.activate(backend, id));
      await reloadProjects();
    },

    forgetProject: async (id) => {
      const { backend } = get();
      if (!backend) return;
      await projectsApi.remove(backend, id);
      if (get().project?.id === id) {
        set({
          project: null,
          projectMeta: null,
          contextFiles: [],
          activeContextId: '',
          currentDoc: freshCurrentDoc(),
          tabs: ['project'],
          activeTab: 'project',
        });
      }
      await reloadProjects();
    },

    renameProject: async (name) => {
      const { backend, project } = requireProject(get);
      const reply = await projectsApi.updateMeta(backend, project.id, { name });
      set({ project: reply.project ?? get().project, projectMeta: reply.meta });
      await reloadProjects();
    },

    reloadProjectMeta: async () => {
      const { backend, project } = get();
      if (!backend || !project) return;
      try {
        const reply = await projectsApi.get(backend, project.id);
        if (!isStillCurrent(get, project.id)) return;
        set({ projectMeta: reply.meta });
        await reloadContextNotes(set, get);
      } catch (error) {
        set({ projectError: messageOf(error) });
      }
    },

    refreshDir: async (folder) => {
      const { backend, project } = get();
      if (!backend || !project) return;
      try {
        if (folder === 'contexto') {
          await reloadContextNotes(set, get);
        } else if (LISTED_FOLDERS.includes(folder)) {
          const files = await projectsApi.files(backend, project.id, folder as ListedFolder);
          if (isStillCurrent(get, project.id)) set({ projectFiles: { ...get().projectFiles, [folder]: files } });
        }
      } catch (error) {
        set({ projectError: messageOf(error) });
      }
    },

    refreshTree: async () => {
      const { backend, project } = get();
      if (!backend || !project) return;
      try {
        const reply = await projectsApi.tree(backend, project.id);
        if (!isStillCurrent(get, project.id)) return;
        set({ tree: reply.entries, treeTruncated: reply.truncated });
        const { currentDoc } = get();
        if (changedOnDisk(currentDoc, reply.entries)) set({ currentDoc: { ...currentDoc, changedOnDisk: true } });
      } catch (error) {
        set({ projectError: messageOf(error) });
      }
    },

    handleFileChange: (projectId, folder) => {
      if (get().project?.id !== projectId) return;
      if (folder) void get().refreshDir(folder);
      void get().refreshTree();
    },

    clearProjectError: () => set({ projectError: null }),
  };
}
