// Test double of the backend's project API for project "a" and the project registry,
// kept in memory so tests can look at the files after each action.
import { installFetch, jsonReply, type RecordedRequest } from '../../app/testing/fakeFetch';
import { metaOf, projectA } from '../../app/testing/storeKit';
import type { DriveLink } from '../../app/services/googleApi';
import type { IndexStatus } from '../../app/services/libraryApi';
import type { SentMail } from '../../app/services/mailApi';
import type { ProjectMeta, ProjectRecord, TreeEntry } from '../../app/services/records';

const KINDS: [RegExp, string][] = [
  [/\.docx$/i, 'docx'],
  [/\.pdf$/i, 'pdf'],
  [/\.md$/i, 'md'],
  [/\.(png|jpe?g|gif)$/i, 'image'],
];

export function kindOf(path: string): string {
  return KINDS.find(([pattern]) => pattern.test(path))?.[1] ?? 'other';
}

const under = (path: string, root: string) => path === root || path.startsWith(`${root}/`);

export interface FakeProjectBackend {
  files: Map<string, string>;
  folders: Set<string>;
  requests: RecordedRequest[];
  projects: ProjectRecord[];
  meta: ProjectMeta;
  links: DriveLink[];
  sent: SentMail[];
  index: IndexStatus;
  /** Makes requests with this method whose path starts with `path` fail with `message`. */
  fail(method: string, path: string, message: string): void;
  /** Requests other than the background loads (tree, lists, links, conversations). */
  changes(): string[];
  entries(): TreeEntry[];
}

export function installProjectBackend(initial: { files?: Record<string, string>; folders?: string[] } = {}): FakeProjectBackend {
  const fake: FakeProjectBackend = {
    files: new Map(Object.entries(initial.files ?? {})),
    folders: new Set(initial.folders ?? []),
    requests: [],
    projects: [projectA],
    meta: metaOf('Proyecto A'),
    links: [],
    sent: [],
    index: { files: 2, chunks: 10, pending: 0, embedded: 10, indexing: false, provider: '', semanticSearch: true, errors: [] },
    fail: (method, path, message) => failures.push({ method, path, message }),
    changes: () =>
      fake.requests
        .filter((request) => request.method !== 'GET')
        .map((request) => {
          const url = new URL(request.url);
          return `${request.method} ${decodeURIComponent(url.pathname + url.search)}${request.body ? ` ${request.body}` : ''}`;
        }),
    entries: () => [
      ...[...fake.folders].map((path) => ({ path, kind: 'folder', modified: '2024-05-01T10:00:00Z' })),
      ...[...fake.files.keys()].map((path) => ({ path, kind: kindOf(path), modified: '2024-05-01T10:00:00Z' })),
    ],
  };
  const failures: { method: string; path: string; message: string }[] = [];

  const answer = (request: RecordedRequest): Response => {
    const url = new URL(request.url);
    const path = decodeURIComponent(url.pathname);
    const rel = url.searchParams.get('path') ?? '';
    const failure = failures.find((item) => item.method === request.method && `${path}${url.search}`.startsWith(item.path));
    if (failure) return jsonReply({ message: failure.message }, 500);
    const body = () => JSON.parse(request.body ?? '{}') as Record<string, unknown>;
    const key = `${request.method} ${path.replace(/^\/api\/projects\/a/, 'A')}`;

    if (key === 'GET /api/projects') return jsonReply({ projects: fake.projects, defaultBaseDir: '/home/ana/Proyectos', active: null });
    if (key === 'POST /api/projects') {
      const { path: folder, name } = body() as { path: string; name: string };
      const project = { id: 'n', name: name || folder, path: folder, exists: true };
      fake.projects = [...fake.projects, project];
      return jsonReply({ project, meta: metaOf(project.name) });
    }
    const projectRoute = /^(GET|POST|DELETE) \/api\/projects\/([^/]+)(\/activate)?$/.exec(`${request.method} ${path}`);
    if (projectRoute) {
      const project = fake.projects.find((item) => item.id === projectRoute[2]);
      if (!project) return jsonReply({ message: 'No existe el proyecto' }, 404);
      if (projectRoute[1] === 'DELETE') {
        fake.projects = fake.projects.filter((item) => item !== project);
        return jsonReply({});
      }
      return jsonReply({ project, meta: metaOf(project.name) });
    }

    switch (key) {
      case 'GET A/tree':
        return jsonReply({ entries: fake.entries(), truncated: false });
      case 'GET A/file': {
        const text = fake.files.get(rel);
        return text === undefined ? jsonReply({ message: `No existe ${rel}` }, 404) : new Response(text);
      }
      case 'PUT A/file':
        fake.files.set(rel, request.body ?? '');
        return new Response(null, { status: 204 });
      case 'DELETE A/file':
        fake.files.delete(rel);
        return jsonReply({});
      case 'DELETE A/folder':
        for (const item of [...fake.files.keys()]) if (under(item, rel)) fake.files.delete(item);
        for (const item of [...fake.folders]) if (under(item, rel)) fake.folders.delete(item);
        return jsonReply({});
      case 'POST A/folder':
        fake.folders.add(String(body().path));
        return jsonReply({});
      case 'POST A/move': {
        const { from, to } = body() as { from: string; to: string };
        const moved = (item: string) => to + item.slice(from.length);
        for (const [item, text] of [...fake.files]) {
          if (!under(item, from)) continue;
          fake.files.delete(item);
          fake.files.set(moved(item), text);
        }
        for (const item of [...fake.folders]) {
          if (!under(item, from)) continue;
          fake.folders.delete(item);
          fake.folders.add(moved(item));
        }
        return jsonReply({});
      }
      case 'PUT A/meta': {
        fake.meta = { ...fake.meta, ...body() };
        const { name } = body();
        if (typeof name === 'string') fake.projects = fake.projects.map((item) => (item.id === 'a' ? { ...item, name } : item));
        const project = fake.projects.find((item) => item.id === 'a');
        return jsonReply({ meta: fake.meta, ...(project ? { project } : {}) });
      }
      case 'GET A/drive/links':
        return jsonReply({ links: fake.links });
      case 'GET A/conversations':
        return jsonReply({ conversations: [] });
      case 'GET A/mail/sent':
        return jsonReply({ sent: fake.sent });
      case 'GET A/index':
        return jsonReply(fake.index);
      case 'POST A/index/rebuild':
        return jsonReply({});
    }

    const folderFile = /^(GET|PUT|DELETE) A\/files\/([a-z]+)(?:\/(.+))?$/.exec(key);
    if (folderFile) {
      const [, method, dir, name] = folderFile;
      if (name === undefined) {
        const names = [...fake.files.keys()].filter((item) => item.startsWith(`${dir}/`) && !item.slice(dir!.length + 1).includes('/'));
        return jsonReply({ files: names.map((item) => ({ name: item.slice(dir!.length + 1) })) });
      }
      const filePath = `${dir}/${name}`;
      if (method === 'PUT') fake.files.set(filePath, request.body ?? '');
      if (method === 'DELETE') fake.files.delete(filePath);
      if (method === 'GET') {
        const text = fake.files.get(filePath);
        return text === undefined ? jsonReply({ message: 'No existe' }, 404) : new Response(text);
      }
      return new Response(null, { status: 204 });
    }
    return jsonReply({ message: `ruta no prevista: ${key}` }, 404);
  };

  fake.requests = installFetch(answer).requests;
  return fake;
}
