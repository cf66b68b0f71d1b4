import type { BackendInfo } from '../backend/backendInfo';
import { apiRequest } from '../backend/client';
import type { LlmState, ModelChoice, PreferenceChange } from './records';

// Provider ids are fixed names chosen by the backend and go into paths as they are.
export const llmApi = {
  providers: (backend: BackendInfo) => apiRequest<LlmState>(backend, 'GET', '/api/llm/providers'),

  setKey: async (backend: BackendInfo, provider: string, apiKey: string): Promise<void> => {
    await apiRequest(backend, 'PUT', `/api/llm/providers/${provider}/key`, { apiKey });
  },

  deleteKey: async (backend: BackendInfo, provider: string): Promise<void> => {
    await apiRequest(backend, 'DELETE', `/api/llm/providers/${provider}/key`);
  },

  models: async (backend: BackendInfo, provider: string): Promise<ModelChoice[]> => {
    const reply = await apiRequest<{ models?: ModelChoice[] } | undefined>(
      backend,
      'GET',
      `/api/llm/providers/${provider}/models`,
    );
    return reply?.models ?? [];
  },

  /** Sends only the one preference being changed. */
  updatePreferences: async (backend: BackendInfo, change: PreferenceChange): Promise<void> => {
    await apiRequest(backend, 'PUT', '/api/llm/preferences', change);
  },
};
