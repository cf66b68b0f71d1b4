import type { BackendInfo } from '../backend/backendInfo';
import { apiRawRequest, apiRequest, type RawBody } from '../backend/client';
import { pendingSaves } from './pendingSaves';
import type {
  Conversation,
  ConversationSummary,
  FileRecord,
  MetaChange,
  MetaReply,
  Plan,
  ProjectFolder,
  ProjectList,
  ProjectReply,
  ProjectTree,
} from './records';
import { bodyBytes, projectPath, rawBodyType, relPathQuery, segment } from './requestParts';

const filePath = (id: string, dir: ProjectFolder, name: string) => `${projectPath(id)}/files/${dir}/${segment(name)}`;
const relFilePath = (id: string, rel: string) => `${projectPath(id)}/file${relPathQuery(rel)}`;
const conversationPath = (id: string, cid: string) => `${projectPath(id)}/conversations/${segment(cid)}`;

export const projectsApi = {
  list: (backend: BackendInfo) => apiRequest<ProjectList>(backend, 'GET', '/api/projects'),

  add: (backend: BackendInfo, path: string, create: boolean, name: string) =>
    apiRequest<ProjectReply>(backend, 'POST', '/api/projects', { path, create, name }),

  get: (backend: BackendInfo, id: string) => apiRequest<ProjectReply>(backend, 'GET', projectPath(id)),

  activate: (backend: BackendInfo, id: string) =>
    apiRequest<ProjectReply>(backend, 'POST', `${projectPath(id)}/activate`),

  remove: async (backend: BackendInfo, id: string): Promise<void> => {
    await apiRequest(backend, 'DELETE', projectPath(id));
  },

  updateMeta: (backend: BackendInfo, id: string, change: MetaChange) =>
    apiRequest<MetaReply>(backend, 'PUT', `${projectPath(id)}/meta`, change),

  files: async (backend: BackendInfo, id: string, dir: ProjectFolder): Promise<FileRecord[]> =>
    (await apiRequest<{ files: FileRecord[] }>(backend, 'GET', `${projectPath(id)}/files/${dir}`)).files,

  readText: async (backend: BackendInfo, id: string, dir: ProjectFolder, name: string): Promise<string> =>
    (await apiRawRequest(backend, 'GET', filePath(id, dir, name))).text(),

  readBytes: async (backend: BackendInfo, id: string, dir: ProjectFolder, name: string): Promise<Uint8Array> =>
    bodyBytes(await apiRawRequest(backend, 'GET', filePath(id, dir, name))),

  write: async (backend: BackendInfo, id: string, dir: ProjectFolder, name: string, content: RawBody) => {
    await apiRawRequest(backend, 'PUT', filePath(id, dir, name), content, rawBodyType(content));
  },

  deleteFile: async (backend: BackendInfo, id: string, dir: ProjectFolder, name: string): Promise<void> => {
    await apiRequest(backend, 'DELETE', filePath(id, dir, name));
  },

  tree: (backend: BackendInfo, id: string) => apiRequest<ProjectTree>(backend, 'GET', `${projectPath(id)}/tree`),

  readRelText: async (backend: BackendInfo, id: string, rel: string): Promise<string> =>
    (await apiRawRequest(backend, 'GET', relFilePath(id, rel))).text(),

  readRelBytes: async (backend: BackendInfo, id: string, rel: string): Promise<Uint8Array> =>
    bodyBytes(await apiRawRequest(backend, 'GET', relFilePath(id, rel))),

  writeRel: async (backend: BackendInfo, id: string, rel: string, content: RawBody): Promise<void> => {
    await apiRawRequest(backend, 'PUT', relFilePath(id, rel), content, rawBodyType(content));
  },

  /** Moves the item to the project's trash; pending saves under it are written first. */
  trashRel: async (backend: BackendInfo, id: string, rel: string, folder = false): Promise<void> => {
    await pendingSaves.flushUnder(rel);
    await apiRequest(backend, 'DELETE', `${projectPath(id)}/${folder ? 'folder' : 'file'}${relPathQuery(rel)}`);
  },

  /** Pending saves under `from` are written before the move so nothing is left behind. */
  move: async (backend: BackendInfo, id: string, from: string, to: string): Promise<void> => {
    await pendingSaves.flushUnder(from);
    await apiRequest(backend, 'POST', `${projectPath(id)}/move`, { from, to });
  },

  makeFolder: async (backend: BackendInfo, id: string, path: string): Promise<void> => {
    await apiRequest(backend, 'POST', `${projectPath(id)}/folder`, { path });
  },

  conversations: async (backend: BackendInfo, id: string): Promise<ConversationSummary[]> =>
    (await apiRequest<{ conversations: ConversationSummary[] }>(backend, 'GET', `${projectPath(id)}/conversations`))
      .conversations,

  readConversation: (backend: BackendInfo, id: string, cid: string) =>
    apiRequest<Conversation>(backend, 'GET', conversationPath(id, cid)),

  writeConversation: async (backend: BackendInfo, id: string, conversation: Conversation): Promise<void> => {
    await apiRequest(backend, 'PUT', conversationPath(id, conversation.id), conversation);
  },

  deleteConversation: async (backend: BackendInfo, id: string, cid: string): Promise<void> => {
    await apiRequest(backend, 'DELETE', conversationPath(id, cid));
  },

  readPlan: async (backend: BackendInfo, id: string, cid: string): Promise<Plan | null> =>
    (await apiRequest<{ plan?: Plan | null }>(backend, 'GET', `${projectPath(id)}/plans/${segment(cid)}`)).plan ?? null,
};
