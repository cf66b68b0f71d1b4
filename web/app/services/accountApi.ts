import type { BackendInfo } from '../backend/backendInfo';
import { apiRequest } from '../backend/client';
import type { SearchServiceInput, Skill } from './records';
import { segment } from './requestParts';

export interface AccountStatus {
  account: { email: string; [key: string]: unknown } | null;
}

export const accountApi = {
  status: (backend: BackendInfo) => apiRequest<AccountStatus>(backend, 'GET', '/api/account'),

  sendCode: (backend: BackendInfo, email: string) =>
    apiRequest<{ sentTo: string }>(backend, 'POST', '/api/account/code', { email }),

  /** Fails with reason "terminos" while the terms have not been accepted. */
  verify: async (backend: BackendInfo, email: string, code: string, acceptTerms: boolean): Promise<void> => {
    await apiRequest(backend, 'POST', '/api/account/verify', { email, code, acceptTerms });
  },

  logout: async (backend: BackendInfo): Promise<void> => {
    await apiRequest(backend, 'POST', '/api/account/logout');
  },

  remove: async (backend: BackendInfo, code: string): Promise<void> => {
    await apiRequest(backend, 'POST', '/api/account/delete', { code });
  },
};

export const skillsApi = {
  list: async (backend: BackendInfo): Promise<Skill[]> =>
    (await apiRequest<{ skills: Skill[] }>(backend, 'GET', '/api/skills')).skills,

  setEnabled: async (backend: BackendInfo, skillId: string, enabled: boolean): Promise<Skill[]> =>
    (await apiRequest<{ skills: Skill[] }>(backend, 'PUT', `/api/skills/${segment(skillId)}`, { enabled })).skills,

  saveSearch: async (backend: BackendInfo, settings: SearchServiceInput): Promise<Skill[]> =>
    (await apiRequest<{ skills: Skill[] }>(backend, 'PUT', '/api/skills/web_search/settings', settings)).skills,

  removeSearch: async (backend: BackendInfo): Promise<Skill[]> =>
    (await apiRequest<{ skills: Skill[] }>(backend, 'DELETE', '/api/skills/web_search/settings')).skills,
};
