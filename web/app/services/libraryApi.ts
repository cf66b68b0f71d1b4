import type { BackendInfo } from '../backend/backendInfo';
import { apiRequest } from '../backend/client';
import type { EmbeddingSettings, ModelChoice } from './records';
import { projectPath } from './requestParts';

export interface IndexStatus {
  files: number;
  chunks: number;
  /** Files whose passages still wait for vectors; 0 when no vectors are made for the project. */
  pending: number;
  embedded: number;
  indexing: boolean;
  /** The embeddings provider in use for the project, or empty. */
  provider: string;
  semanticSearch: boolean;
  errors: string[];
}

export interface ProjectMap {
  available: boolean;
  reason?: string;
  nodes: unknown[];
  edges: unknown[];
  pending?: number;
  excluded?: number;
  projects?: { id: string; name: string }[];
  truncated?: boolean;
}

export const libraryApi = {
  embeddings: (backend: BackendInfo) => apiRequest<EmbeddingSettings>(backend, 'GET', '/api/library/embeddings'),

  setEmbeddings: (backend: BackendInfo, setting: Omit<EmbeddingSettings, 'defaultModel'>) =>
    apiRequest<EmbeddingSettings>(backend, 'PUT', '/api/library/embeddings', setting),

  embeddingModels: async (backend: BackendInfo, provider: string): Promise<ModelChoice[]> => {
    const reply = await apiRequest<{ models?: ModelChoice[] } | undefined>(
      backend,
      'GET',
      `/api/llm/providers/${provider}/models?type=embedding`,
    );
    return reply?.models ?? [];
  },

  status: (backend: BackendInfo, id: string) => apiRequest<IndexStatus>(backend, 'GET', `${projectPath(id)}/index`),

  rebuild: async (backend: BackendInfo, id: string): Promise<void> => {
    await apiRequest(backend, 'POST', `${projectPath(id)}/index/rebuild`);
  },

  map: (backend: BackendInfo, id: string) => apiRequest<ProjectMap>(backend, 'GET', `${projectPath(id)}/map`),

  globalMap: (backend: BackendInfo) => apiRequest<ProjectMap>(backend, 'GET', '/api/map'),
};
