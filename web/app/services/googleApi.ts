import type { BackendInfo } from '../backend/backendInfo';
import { apiRequest } from '../backend/client';
import { projectPath } from './requestParts';

export interface GoogleStatus {
  connected: boolean;
  configured: boolean;
  email?: string | null;
}

export interface DriveLink {
  path: string;
  name: string;
  mimeType: string;
  webViewLink?: string;
}

export interface DriveImport {
  files: { path: string }[];
  skipped: { name: string; reason: string }[];
}

const drivePath = (id: string) => `${projectPath(id)}/drive`;

export const googleApi = {
  status: (backend: BackendInfo) => apiRequest<GoogleStatus>(backend, 'GET', '/api/integrations/google'),

  connect: async (backend: BackendInfo): Promise<void> => {
    await apiRequest(backend, 'POST', '/api/integrations/google/connect');
  },

  disconnect: async (backend: BackendInfo): Promise<void> => {
    await apiRequest(backend, 'POST', '/api/integrations/google/disconnect');
  },

  pick: async (backend: BackendInfo): Promise<{ id: string }[]> =>
    (await apiRequest<{ items: { id: string }[] }>(backend, 'POST', '/api/integrations/google/pick', { multiple: true }))
      .items,

  import: (backend: BackendInfo, id: string, fileIds: string[], folder?: string) =>
    apiRequest<DriveImport>(backend, 'POST', `${drivePath(id)}/import`, { fileIds, folder }),

  push: (backend: BackendInfo, id: string, path: string, mode: 'update' | 'copy', force = false) =>
    apiRequest<{ link: string }>(backend, 'POST', `${drivePath(id)}/push`, { path, mode, force }),

  pull: (backend: BackendInfo, id: string, path: string, force = false) =>
    apiRequest<{ changed: boolean }>(backend, 'POST', `${drivePath(id)}/pull`, { path, force }),

  export: (backend: BackendInfo, id: string, path: string, folderId?: string) =>
    apiRequest<{ link: string }>(backend, 'POST', `${drivePath(id)}/export`, { path, folderId }),

  links: async (backend: BackendInfo, id: string): Promise<DriveLink[]> =>
    (await apiRequest<{ links: DriveLink[] }>(backend, 'GET', `${drivePath(id)}/links`)).links,
};
