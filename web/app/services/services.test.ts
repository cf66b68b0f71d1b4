// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFetch, testBackend as b } from '../testing/fakeFetch';
import { accountApi, skillsApi } from './accountApi';
import { agentRunsApi, fetchRemoteImage } from './agentRunsApi';
import { automationsApi } from './automationsApi';
import { googleApi } from './googleApi';
import { libraryApi } from './libraryApi';
import { llmApi } from './llmApi';
import { mailApi } from './mailApi';
import { onboardingApi, profileApi } from './profileApi';
import { projectsApi } from './projectsApi';
import type { Conversation } from './records';

afterEach(() => vi.unstubAllGlobals());

// Ids with "/", "?" and a space must stay one path segment.
const id = 'p 1/x?';
const P = '/api/projects/p%201%2Fx%3F';
const rel = 'documentos/a b/c?.docx';
const relQ = '?path=documentos%2Fa%20b%2Fc%3F.docx';
const JSON_TYPE = 'application/json';
const TEXT_TYPE = 'text/markdown; charset=utf-8';
const BYTES_TYPE = 'application/octet-stream';
const conversation: Conversation = { id: 'c/1', title: 't', createdAt: 'a', updatedAt: 'b', messages: [] };

interface Case {
  call: () => Promise<unknown>;
  method: string;
  path: string;
  body?: unknown;
  type?: string;
  reply?: string;
  result?: unknown;
}

const json = (value: unknown) => JSON.stringify(value);

// name -> request expected on the wire and what the operation hands back
const cases: Record<string, Case> = {
  'llm.providers': { call: () => llmApi.providers(b), method: 'GET', path: '/api/llm/providers', reply: json({ providers: [] }), result: { providers: [] } },
  'llm.setKey': { call: () => llmApi.setKey(b, 'openai', 'k'), method: 'PUT', path: '/api/llm/providers/openai/key', body: { apiKey: 'k' } },
  'llm.deleteKey': { call: () => llmApi.deleteKey(b, 'openai'), method: 'DELETE', path: '/api/llm/providers/openai/key' },
  'llm.models': { call: () => llmApi.models(b, 'openai'), method: 'GET', path: '/api/llm/providers/openai/models', reply: json({ models: [{ id: 'm', name: 'M' }] }), result: [{ id: 'm', name: 'M' }] },
  'llm.models without models': { call: () => llmApi.models(b, 'x'), method: 'GET', path: '/api/llm/providers/x/models', reply: json({}), result: [] },
  'llm.updatePreferences': { call: () => llmApi.updatePreferences(b, { level: 3 }), method: 'PUT', path: '/api/llm/preferences', body: { level: 3 } },

  'projects.list': { call: () => projectsApi.list(b), method: 'GET', path: '/api/projects', reply: json({ projects: [], active: null }), result: { projects: [], active: null } },
  'projects.add': { call: () => projectsApi.add(b, '/h/p', true, 'P'), method: 'POST', path: '/api/projects', body: { path: '/h/p', create: true, name: 'P' } },
  'projects.get': { call: () => projectsApi.get(b, id), method: 'GET', path: P },
  'projects.activate': { call: () => projectsApi.activate(b, id), method: 'POST', path: `${P}/activate` },
  'projects.remove': { call: () => projectsApi.remove(b, id), method: 'DELETE', path: P },
  'projects.updateMeta': { call: () => projectsApi.updateMeta(b, id, { pinned: ['a.md'], semanticSearch: false }), method: 'PUT', path: `${P}/meta`, body: { pinned: ['a.md'], semanticSearch: false } },
  'projects.files': { call: () => projectsApi.files(b, id, 'plantillas'), method: 'GET', path: `${P}/files/plantillas`, reply: json({ files: [{ name: 'a' }] }), result: [{ name: 'a' }] },
  'projects.readText': { call: () => projectsApi.readText(b, id, 'contexto', 'a b/c.md'), method: 'GET', path: `${P}/files/contexto/a%20b%2Fc.md`, reply: '# á', result: '# á' },
  'projects.readBytes': { call: () => projectsApi.readBytes(b, id, 'imagenes', 'x.png'), method: 'GET', path: `${P}/files/imagenes/x.png`, reply: 'AB', result: new Uint8Array([65, 66]) },
  'projects.write text': { call: () => projectsApi.write(b, id, 'contexto', 'n.md', '# n'), method: 'PUT', path: `${P}/files/contexto/n.md`, body: '# n', type: TEXT_TYPE },
  'projects.write bytes': { call: () => projectsApi.write(b, id, 'imagenes', 'i.png', new Uint8Array([67])), method: 'PUT', path: `${P}/files/imagenes/i.png`, body: 'C', type: BYTES_TYPE },
  'projects.deleteFile': { call: () => projectsApi.deleteFile(b, id, 'contexto', 'n.md'), method: 'DELETE', path: `${P}/files/contexto/n.md` },
  'projects.tree': { call: () => projectsApi.tree(b, id), method: 'GET', path: `${P}/tree`, reply: json({ entries: [], truncated: false }), result: { entries: [], truncated: false } },
  'projects.readRelText': { call: () => projectsApi.readRelText(b, id, rel), method: 'GET', path: `${P}/file${relQ}`, reply: 'x', result: 'x' },
  'projects.readRelBytes': { call: () => projectsApi.readRelBytes(b, id, rel), method: 'GET', path: `${P}/file${relQ}`, reply: 'x', result: new Uint8Array([120]) },
  'projects.writeRel': { call: () => projectsApi.writeRel(b, id, rel, new Uint8Array([1])), method: 'PUT', path: `${P}/file${relQ}`, body: '\u0001', type: BYTES_TYPE },
  'projects.trashRel file': { call: () => projectsApi.trashRel(b, id, rel), method: 'DELETE', path: `${P}/file${relQ}` },
  'projects.trashRel folder': { call: () => projectsApi.trashRel(b, id, rel, true), method: 'DELETE', path: `${P}/folder${relQ}` },
  'projects.move': { call: () => projectsApi.move(b, id, 'a/x.md', 'b/x.md'), method: 'POST', path: `${P}/move`, body: { from: 'a/x.md', to: 'b/x.md' } },
  'projects.makeFolder': { call: () => projectsApi.makeFolder(b, id, 'a/b'), method: 'POST', path: `${P}/folder`, body: { path: 'a/b' } },
  'projects.conversations': { call: () => projectsApi.conversations(b, id), method: 'GET', path: `${P}/conversations`, reply: json({ conversations: [1] }), result: [1] },
  'projects.readConversation': { call: () => projectsApi.readConversation(b, id, 'c/1'), method: 'GET', path: `${P}/conversations/c%2F1` },
  'projects.writeConversation': { call: () => projectsApi.writeConversation(b, id, conversation), method: 'PUT', path: `${P}/conversations/c%2F1`, body: conversation },
  'projects.deleteConversation': { call: () => projectsApi.deleteConversation(b, id, 'c/1'), method: 'DELETE', path: `${P}/conversations/c%2F1` },
  'projects.readPlan': { call: () => projectsApi.readPlan(b, id, 'c/1'), method: 'GET', path: `${P}/plans/c%2F1`, reply: json({ plan: { steps: [] } }), result: { steps: [] } },

  'automations.list': { call: () => automationsApi.list(b, id), method: 'GET', path: `${P}/automations`, reply: json({ automations: [2] }), result: [2] },
  'automations.create': { call: () => automationsApi.create(b, id, { trigger: { type: 'manual' } }), method: 'POST', path: `${P}/automations`, body: { trigger: { type: 'manual' } } },
  'automations.update': { call: () => automationsApi.update(b, id, 'a/1', { trigger: { type: 'manual' } }), method: 'PUT', path: `${P}/automations/a%2F1`, body: { trigger: { type: 'manual' } } },
  'automations.remove': { call: () => automationsApi.remove(b, id, 'a/1'), method: 'DELETE', path: `${P}/automations/a%2F1` },
  'automations.prepare': { call: () => automationsApi.prepare(b, id, 'a/1', true), method: 'POST', path: `${P}/automations/a%2F1/run`, body: { test: true } },
  'automations.prepare with file': { call: () => automationsApi.prepare(b, id, 'a', false, 'd/x.docx'), method: 'POST', path: `${P}/automations/a/run`, body: { test: false, file: 'd/x.docx' } },
  'automations.runs default limit': { call: () => automationsApi.runs(b, id), method: 'GET', path: `${P}/automations/runs?limit=50`, reply: json({ runs: [3] }), result: [3] },
  'automations.runs of one': { call: () => automationsApi.runs(b, id, 'a 1', 500), method: 'GET', path: `${P}/automations/runs?limit=500&automation=a%201`, reply: json({ runs: [] }), result: [] },
  'automations.start': { call: () => automationsApi.start(b, id, 'r/1', 2), method: 'POST', path: `${P}/automations/runs/r%2F1/steps/2/start` },
  'automations.result': { call: () => automationsApi.result(b, id, 'r', 0, { decision: 'sent', messageId: 'm' }), method: 'POST', path: `${P}/automations/runs/r/steps/0/result`, body: { decision: 'sent', messageId: 'm' } },
  'automations.skip': { call: () => automationsApi.skip(b, id, 'r', 1), method: 'POST', path: `${P}/automations/runs/r/steps/1/skip` },
  'automations.stop': { call: () => automationsApi.stop(b, id, 'r'), method: 'POST', path: `${P}/automations/runs/r/stop` },
  'automations.webhook': { call: () => automationsApi.webhook(b, id, 'a'), method: 'GET', path: `${P}/automations/a/webhook` },
  'automations.regenerateWebhook': { call: () => automationsApi.regenerateWebhook(b, id, 'a'), method: 'POST', path: `${P}/automations/a/webhook/regenerate` },
  'automations.pending': { call: () => automationsApi.pending(b), method: 'GET', path: '/api/automations/pending', reply: json({ pending: [4] }), result: [4] },

  'profile.get': { call: () => profileApi.get(b), method: 'GET', path: '/api/profile' },
  'profile.save': { call: () => profileApi.save(b, '# P'), method: 'PUT', path: '/api/profile', body: { markdown: '# P' } },
  'onboarding.get': { call: () => onboardingApi.get(b), method: 'GET', path: '/api/onboarding' },
  'onboarding.update': { call: () => onboardingApi.update(b, { skipped: ['cuenta'] }), method: 'PUT', path: '/api/onboarding', body: { skipped: ['cuenta'] } },

  'google.status': { call: () => googleApi.status(b), method: 'GET', path: '/api/integrations/google' },
  'google.connect': { call: () => googleApi.connect(b), method: 'POST', path: '/api/integrations/google/connect' },
  'google.disconnect': { call: () => googleApi.disconnect(b), method: 'POST', path: '/api/integrations/google/disconnect' },
  'google.pick': { call: () => googleApi.pick(b), method: 'POST', path: '/api/integrations/google/pick', body: { multiple: true }, reply: json({ items: [{ id: 'f' }] }), result: [{ id: 'f' }] },
  'google.import': { call: () => googleApi.import(b, id, ['f']), method: 'POST', path: `${P}/drive/import`, body: { fileIds: ['f'] } },
  'google.push': { call: () => googleApi.push(b, id, 'd/a.docx', 'copy'), method: 'POST', path: `${P}/drive/push`, body: { path: 'd/a.docx', mode: 'copy', force: false } },
  'google.pull': { call: () => googleApi.pull(b, id, 'd/a.docx', true), method: 'POST', path: `${P}/drive/pull`, body: { path: 'd/a.docx', force: true } },
  'google.export': { call: () => googleApi.export(b, id, 'd/a.docx'), method: 'POST', path: `${P}/drive/export`, body: { path: 'd/a.docx' } },
  'google.links': { call: () => googleApi.links(b, id), method: 'GET', path: `${P}/drive/links`, reply: json({ links: [5] }), result: [5] },

  'mail.smtp': { call: () => mailApi.smtp(b), method: 'GET', path: '/api/integrations/smtp' },
  'mail.saveSmtp': {
    call: () => mailApi.saveSmtp(b, { host: 'h', port: 465, security: 'tls', username: 'u', fromName: 'F', fromEmail: 'f@x' }),
    method: 'PUT', path: '/api/integrations/smtp', body: { host: 'h', port: 465, security: 'tls', username: 'u', fromName: 'F', fromEmail: 'f@x' },
  },
  'mail.removeSmtp': { call: () => mailApi.removeSmtp(b), method: 'DELETE', path: '/api/integrations/smtp' },
  'mail.testSmtp': { call: () => mailApi.testSmtp(b), method: 'POST', path: '/api/integrations/smtp/test' },
  'mail.send': {
    call: () => mailApi.send(b, id, { provider: 'smtp', to: ['a@x'], cc: [], subject: 's', body: 'b', attachments: ['d/a.pdf'] }),
    method: 'POST', path: `${P}/mail/send`, body: { provider: 'smtp', to: ['a@x'], cc: [], subject: 's', body: 'b', attachments: ['d/a.pdf'] },
  },
  'mail.sent': { call: () => mailApi.sent(b, id), method: 'GET', path: `${P}/mail/sent`, reply: json({ sent: [6] }), result: [6] },

  'library.embeddings': { call: () => libraryApi.embeddings(b), method: 'GET', path: '/api/library/embeddings' },
  'library.setEmbeddings': { call: () => libraryApi.setEmbeddings(b, { enabled: true, provider: 'openai' }), method: 'PUT', path: '/api/library/embeddings', body: { enabled: true, provider: 'openai' } },
  'library.embeddingModels': { call: () => libraryApi.embeddingModels(b, 'openai'), method: 'GET', path: '/api/llm/providers/openai/models?type=embedding', reply: json({}), result: [] },
  'library.status': { call: () => libraryApi.status(b, id), method: 'GET', path: `${P}/index` },
  'library.rebuild': { call: () => libraryApi.rebuild(b, id), method: 'POST', path: `${P}/index/rebuild` },
  'library.map': { call: () => libraryApi.map(b, id), method: 'GET', path: `${P}/map` },
  'library.globalMap': { call: () => libraryApi.globalMap(b), method: 'GET', path: '/api/map' },

  fetchRemoteImage: { call: () => fetchRemoteImage(b, 'https://x/a.png'), method: 'POST', path: '/api/images/fetch', body: { url: 'https://x/a.png' }, reply: 'PNG', result: new Uint8Array([80, 78, 71]) },

  'agentRuns.start': { call: () => agentRunsApi.start(b, { provider: 'p', messages: [], document: { name: 'd', text: '', variables: [], outline: '', pending: {} }, contextFiles: [], images: [], conversationId: 'c' }), method: 'POST', path: '/api/agent/runs', body: { provider: 'p', messages: [], document: { name: 'd', text: '', variables: [], outline: '', pending: {} }, contextFiles: [], images: [], conversationId: 'c' } },
  'agentRuns.toolResult': { call: () => agentRunsApi.toolResult(b, 'r/1', { callId: 'k', ok: true, output: 'o' }), method: 'POST', path: '/api/agent/runs/r%2F1/tool-results', body: { callId: 'k', ok: true, output: 'o' } },
  'agentRuns.cancel': { call: () => agentRunsApi.cancel(b, 'r/1'), method: 'POST', path: '/api/agent/runs/r%2F1/cancel' },

  'account.status': { call: () => accountApi.status(b), method: 'GET', path: '/api/account' },
  'account.sendCode': { call: () => accountApi.sendCode(b, 'a@x'), method: 'POST', path: '/api/account/code', body: { email: 'a@x' } },
  'account.verify': { call: () => accountApi.verify(b, 'a@x', '123456', true), method: 'POST', path: '/api/account/verify', body: { email: 'a@x', code: '123456', acceptTerms: true } },
  'account.logout': { call: () => accountApi.logout(b), method: 'POST', path: '/api/account/logout' },
  'account.remove': { call: () => accountApi.remove(b, '123456'), method: 'POST', path: '/api/account/delete', body: { code: '123456' } },

  'skills.list': { call: () => skillsApi.list(b), method: 'GET', path: '/api/skills', reply: json({ skills: [7] }), result: [7] },
  'skills.setEnabled': { call: () => skillsApi.setEnabled(b, 'web', false), method: 'PUT', path: '/api/skills/web', body: { enabled: false }, reply: json({ skills: [8] }), result: [8] },
};

describe('service operations', () => {
  it.each(Object.entries(cases))('%s', async (_name, c) => {
    const { requests } = installFetch(() => new Response(c.reply ?? json({ echoed: true })));
    const result = await c.call();
    expect(requests).toHaveLength(1);
    const [request] = requests;
    expect(request?.method).toBe(c.method);
    expect(request?.url).toBe(`http://127.0.0.1:8089${c.path}`);
    const sentBody = typeof c.body === 'string' || c.body === undefined ? c.body : JSON.stringify(c.body);
    expect(request?.body).toBe(sentBody);
    const expectedType = c.type ?? (c.body === undefined ? undefined : JSON_TYPE);
    expect(request?.headers['Content-Type']).toBe(expectedType);
    expect(request?.headers['X-Auth-Token']).toBe('secret');
    if ('result' in c) expect(result).toEqual(c.result);
  });
});
