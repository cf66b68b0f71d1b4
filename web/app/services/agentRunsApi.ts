import type { BackendInfo } from '../backend/backendInfo';
import { apiRawRequest, apiRequest } from '../backend/client';
import type { RunRequest, ToolResult } from './records';
import { bodyBytes, segment } from './requestParts';

const runPath = (runId: string) => `/api/agent/runs/${segment(runId)}`;

export const agentRunsApi = {
  start: (backend: BackendInfo, request: RunRequest) =>
    apiRequest<{ runId: string; model?: string }>(backend, 'POST', '/api/agent/runs', request),

  toolResult: async (backend: BackendInfo, runId: string, result: ToolResult): Promise<void> => {
    await apiRequest(backend, 'POST', `${runPath(runId)}/tool-results`, result);
  },

  cancel: async (backend: BackendInfo, runId: string): Promise<void> => {
    await apiRequest(backend, 'POST', `${runPath(runId)}/cancel`);
  },
};

/** The backend fetches the picture so the page never reaches outside addresses itself. */
export async function fetchRemoteImage(backend: BackendInfo, url: string): Promise<Uint8Array> {
  return bodyBytes(await apiRawRequest(backend, 'POST', '/api/images/fetch', JSON.stringify({ url }), 'application/json'));
}
