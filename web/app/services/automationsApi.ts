import type { BackendInfo } from '../backend/backendInfo';
import { apiRequest } from '../backend/client';
import type { Automation, AutomationDefinition, AutomationRun, PendingAutomation } from './records';
import { projectPath, segment } from './requestParts';

const DEFAULT_RUNS_LIMIT = 50;

const automationsPath = (id: string) => `${projectPath(id)}/automations`;
const automationPath = (id: string, aid: string) => `${automationsPath(id)}/${segment(aid)}`;
const runPath = (id: string, rid: string) => `${automationsPath(id)}/runs/${segment(rid)}`;
const stepPath = (id: string, rid: string, step: number) => `${runPath(id, rid)}/steps/${step}`;

export interface WebhookInfo {
  url: string;
  lastFields?: unknown;
  lastReceivedAt?: string | null;
  /** Why the address changed at this start (its port was taken), when it did. */
  notice?: string;
}

export const automationsApi = {
  list: async (backend: BackendInfo, id: string): Promise<Automation[]> =>
    (await apiRequest<{ automations: Automation[] }>(backend, 'GET', automationsPath(id))).automations,

  create: (backend: BackendInfo, id: string, definition: AutomationDefinition) =>
    apiRequest<Automation>(backend, 'POST', automationsPath(id), definition),

  update: (backend: BackendInfo, id: string, aid: string, definition: AutomationDefinition) =>
    apiRequest<Automation>(backend, 'PUT', automationPath(id, aid), definition),

  remove: async (backend: BackendInfo, id: string, aid: string): Promise<void> => {
    await apiRequest(backend, 'DELETE', automationPath(id, aid));
  },

  prepare: async (backend: BackendInfo, id: string, aid: string, test: boolean, file?: string): Promise<void> => {
    await apiRequest(backend, 'POST', `${automationPath(id, aid)}/run`, { test, file });
  },

  runs: async (
    backend: BackendInfo,
    id: string,
    automationId?: string,
    limit = DEFAULT_RUNS_LIMIT,
  ): Promise<AutomationRun[]> => {
    const filter = automationId === undefined ? '' : `&automation=${segment(automationId)}`;
    const reply = await apiRequest<{ runs: AutomationRun[] }>(
      backend,
      'GET',
      `${automationsPath(id)}/runs?limit=${limit}${filter}`,
    );
    return reply.runs;
  },

  start: (backend: BackendInfo, id: string, rid: string, step: number) =>
    apiRequest<{ step?: unknown }>(backend, 'POST', `${stepPath(id, rid, step)}/start`),

  result: async (backend: BackendInfo, id: string, rid: string, step: number, outcome: unknown): Promise<void> => {
    await apiRequest(backend, 'POST', `${stepPath(id, rid, step)}/result`, outcome);
  },

  skip: async (backend: BackendInfo, id: string, rid: string, step: number): Promise<void> => {
    await apiRequest(backend, 'POST', `${stepPath(id, rid, step)}/skip`);
  },

  stop: async (backend: BackendInfo, id: string, rid: string): Promise<void> => {
    await apiRequest(backend, 'POST', `${runPath(id, rid)}/stop`);
  },

  webhook: (backend: BackendInfo, id: string, aid: string) =>
    apiRequest<WebhookInfo>(backend, 'GET', `${automationPath(id, aid)}/webhook`),

  regenerateWebhook: (backend: BackendInfo, id: string, aid: string) =>
    apiRequest<{ url: string; notice?: string }>(backend, 'POST', `${automationPath(id, aid)}/webhook/regenerate`),

  pending: async (backend: BackendInfo): Promise<PendingAutomation[]> =>
    (await apiRequest<{ pending: PendingAutomation[] }>(backend, 'GET', '/api/automations/pending')).pending,
};
