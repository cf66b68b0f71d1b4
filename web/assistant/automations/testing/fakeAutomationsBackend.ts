// Test double of the backend's automation routes, with just enough of the project routes for
// switching projects and copying files. Everything is kept in memory for the tests to read.
import { installFetch, jsonReply, type RecordedRequest } from '../../../app/testing/fakeFetch';
import { metaOf, projectA, projectB } from '../../../app/testing/storeKit';
import type { Automation, PendingAutomation, ProjectRecord, TreeEntry } from '../../../app/services/records';
import type { AutomationRun } from '../automationModel';

export interface FakeAutomationsBackend {
  automations: Automation[];
  runs: AutomationRun[];
  pending: PendingAutomation[];
  /** What the next step start answers with (`{}` for a reply without a step). */
  startReply: Record<string, unknown>;
  webhook: { url: string; lastFields?: string[]; lastReceivedAt?: string; notice?: string };
  account: { email: string } | null;
  projects: ProjectRecord[];
  tree: TreeEntry[];
  files: Map<string, Uint8Array>;
  requests: RecordedRequest[];
  /** Requests whose method is `method` and whose path starts with `path` fail with `message`. */
  fail(method: string, path: string, message: string, card?: string): void;
  /** Every request but the reads, as "METHOD path body". */
  changes(): string[];
  /** Reads of one route, counted. */
  count(method: string, path: string): number;
}

const decoder = new TextDecoder();

export function installAutomationsBackend(): FakeAutomationsBackend {
  const failures: { method: string; path: string; message: string; card?: string }[] = [];
  let nextId = 1;
  const fake: FakeAutomationsBackend = {
    automations: [],
    runs: [],
    pending: [],
    startReply: {},
    webhook: { url: 'http://127.0.0.1:8089/hooks/abc123' },
    account: { email: 'ana@example.com' },
    projects: [projectA, projectB],
    tree: [],
    files: new Map(),
    requests: [],
    fail: (method, path, message, card) => failures.push({ method, path, message, card }),
    changes: () =>
      fake.requests
        .filter((request) => request.method !== 'GET')
        .map((request) => {
          const url = new URL(request.url);
          const body = request.body && !request.headers['Content-Type']?.startsWith('application/octet') ? ` ${request.body}` : '';
          return `${request.method} ${decodeURIComponent(url.pathname + url.search)}${body}`;
        }),
    count: (method, path) =>
      fake.requests.filter((request) => request.method === method && new URL(request.url).pathname === path).length,
  };

  const answer = async (request: RecordedRequest): Promise<Response> => {
    const url = new URL(request.url);
    const path = decodeURIComponent(url.pathname);
    const failure = failures.find((item) => item.method === request.method && path.startsWith(item.path));
    if (failure) return jsonReply({ message: failure.message, ...(failure.card ? { card: failure.card } : {}) }, 400);
    const body = () => JSON.parse(request.body ?? '{}') as Record<string, unknown>;
    const method = request.method;

    if (method === 'GET' && path === '/api/automations/pending') return jsonReply({ pending: fake.pending });
    if (method === 'GET' && path === '/api/account') return jsonReply({ account: fake.account });
    if (method === 'GET' && path === '/api/projects') return jsonReply({ projects: fake.projects, defaultBaseDir: '/p', active: null });

    const project = /^\/api\/projects\/([^/]+)(\/.*)?$/.exec(path);
    if (!project) return jsonReply({ message: `ruta no prevista: ${method} ${path}` }, 404);
    const [, projectId, rest = ''] = project;
    const record = fake.projects.find((item) => item.id === projectId);
    if (!record) return jsonReply({ message: 'No existe el proyecto' }, 404);
    const key = `${method} ${rest}`;

    if (key === 'POST /activate' || key === 'GET ') return jsonReply({ project: record, meta: metaOf(record.name) });
    if (key === 'GET /tree') return jsonReply({ entries: fake.tree, truncated: false });
    if (key === 'GET /conversations') return jsonReply({ conversations: [] });
    if (method === 'GET' && rest.startsWith('/files/')) return jsonReply({ files: [] });
    if (key === 'GET /file') {
      const bytes = fake.files.get(url.searchParams.get('path') ?? '');
      return bytes ? new Response(bytes as Uint8Array<ArrayBuffer>) : jsonReply({ message: 'No existe' }, 404);
    }
    if (key === 'PUT /file') {
      fake.files.set(url.searchParams.get('path') ?? '', new Uint8Array(await new Response(request.body).arrayBuffer()));
      return new Response(null, { status: 204 });
    }

    if (key === 'GET /automations') return jsonReply({ automations: fake.automations });
    if (key === 'GET /automations/runs') return jsonReply({ runs: fake.runs });
    if (key === 'POST /automations') {
      const stored = { ...body(), id: `n${nextId++}`, createdAt: '2024-05-01T10:00:00Z', updatedAt: '2024-05-01T10:00:00Z' } as Automation;
      fake.automations = [...fake.automations, stored];
      return jsonReply(stored);
    }
    const one = /^\/automations\/([^/]+)(\/.*)?$/.exec(rest);
    if (one && !rest.startsWith('/automations/runs/')) {
      const [, aid, tail = ''] = one;
      if (method === 'PUT' && tail === '') {
        const stored = { ...fake.automations.find((item) => item.id === aid), ...body(), id: aid } as Automation;
        fake.automations = fake.automations.map((item) => (item.id === aid ? stored : item));
        return jsonReply(stored);
      }
      if (method === 'DELETE' && tail === '') {
        fake.automations = fake.automations.filter((item) => item.id !== aid);
        return new Response(null, { status: 204 });
      }
      if (method === 'GET' && tail === '/webhook') return jsonReply(fake.webhook);
      if (method === 'POST' && tail === '/webhook/regenerate') {
        fake.webhook = { ...fake.webhook, url: 'http://127.0.0.1:8089/hooks/fresh456' };
        return jsonReply({ url: fake.webhook.url });
      }
      if (method === 'POST' && tail === '/run') return jsonReply({});
    }
    if (/^POST \/automations\/runs\/[^/]+\/steps\/\d+\/start$/.test(key)) return jsonReply(fake.startReply);
    if (/^POST \/automations\/runs\/[^/]+\/(steps\/\d+\/(result|skip)|stop)$/.test(key)) return new Response(null, { status: 204 });
    return jsonReply({ message: `ruta no prevista: ${key}` }, 404);
  };

  fake.requests = installFetch(answer).requests;
  return fake;
}

export const bytesText = (bytes: Uint8Array | undefined) => (bytes ? decoder.decode(bytes) : undefined);
