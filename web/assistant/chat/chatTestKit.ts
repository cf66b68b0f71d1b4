// Test doubles for the chat: a backend that plays scripted run streams, a tool executor
// and a document tab that record their calls.
import { vi } from 'vitest';
import { installFetch, jsonReply, openStream, streamReply, type RecordedRequest } from '../../app/testing/fakeFetch';
import { withOpenProject } from '../../app/testing/storeKit';
import type { LlmState } from '../../app/services/records';
import type { AppData } from '../../app/store/appState';
import type { DocumentTabApi } from '../../documents/document-tab/documentTabApi';
import type { ChatToolkit, ToolOutcome, ToolRequest } from './toolkit';

export type ScriptedEvent = { type: string; [key: string]: unknown };

export const sse = (events: { id: number }[]) => events.map((event) => `data: ${JSON.stringify(event)}\n\n`).join('');

/** Numbers the events from `first`, as the backend does. */
export function numbered(events: ScriptedEvent[], first = 1) {
  return events.map((event, index) => ({ id: first + index, ...event }));
}

export const ownProvider = { id: 'quillory', name: 'Quillory', model: '', configured: true, included: true };
export const keyProvider = { id: 'openai', name: 'OpenAI (GPT)', model: 'gpt-4o', configured: true, included: false };

export function llmState(change: Partial<LlmState> = {}): LlmState {
  return {
    providers: [ownProvider],
    defaultProvider: 'quillory',
    levels: [
      { id: 1, name: 'Rápido' },
      { id: 2, name: 'Equilibrado' },
      { id: 3, name: 'A fondo' },
    ],
    level: 2,
    research: { orchestrator: false, judge: 'zelk' },
    ...change,
  };
}

export function chatStore(data: Partial<AppData> = {}): void {
  withOpenProject({ llm: llmState(), ...data });
}

export type StreamScript = ScriptedEvent[] | ((request: RecordedRequest) => Response | Promise<Response>);

export interface RunBackendOptions {
  /** One entry per connection to the run stream, in order; plain lists are numbered from the cursor. */
  streams?: StreamScript[];
  start?: (request: RecordedRequest) => Response | Promise<Response>;
  cancel?: (request: RecordedRequest) => Response | Promise<Response>;
}

const noContent = () => new Response(null, { status: 204 });

/** A backend for runs: start, the run stream, tool results, cancel and conversation saves. */
export function installRunBackend(options: RunBackendOptions = {}) {
  const streams = [...(options.streams ?? [])];
  const fetched = installFetch(async (request) => {
    const url = new URL(request.url);
    const path = url.pathname;
    if (request.method === 'POST' && path === '/api/agent/runs') {
      return options.start ? options.start(request) : jsonReply({ runId: 'r1', model: 'stand-in' });
    }
    if (path.endsWith('/events')) {
      const script = streams.shift();
      if (!script) return jsonReply({ message: 'no quedan eventos' }, 500);
      if (typeof script === 'function') return script(request);
      const after = Number(url.searchParams.get('after'));
      return streamReply([sse(numbered(script, after + 1))]);
    }
    if (path.endsWith('/tool-results')) return noContent();
    if (path.endsWith('/cancel')) return options.cancel ? options.cancel(request) : noContent();
    if (path.includes('/conversations/') && request.method === 'PUT') return noContent();
    if (path.endsWith('/conversations')) return jsonReply({ conversations: [] });
    if (path.endsWith('/meta')) return jsonReply({ meta: { name: 'Proyecto A', pinned: [], semanticSearch: true } });
    return jsonReply({ message: `sin respuesta para ${request.method} ${path}` }, 404);
  });
  const bodies = (suffix: string) =>
    fetched.requests.filter((request) => new URL(request.url).pathname.endsWith(suffix)).map((request) => JSON.parse(request.body ?? 'null'));
  return {
    ...fetched,
    bodies,
    eventRequests: () => fetched.requests.filter((request) => new URL(request.url).pathname.endsWith('/events')),
    startBodies: () => fetched.requests.filter((request) => request.method === 'POST' && new URL(request.url).pathname === '/api/agent/runs').map((request) => JSON.parse(request.body ?? 'null')),
  };
}

/** A stream the test feeds by hand, once the chat has connected. */
export function handStream() {
  let feed: ReturnType<typeof openStream> | undefined;
  let connected!: () => void;
  const ready = new Promise<void>((resolve) => (connected = resolve));
  return {
    script: (request: RecordedRequest) => {
      feed = openStream(request.signal);
      connected();
      return feed.response;
    },
    ready,
    /** The backend closes the stream after the run's last event. */
    push: (events: ({ id: number } & ScriptedEvent)[]) => {
      feed?.push(sse(events));
      if (events.some((event) => event.type === 'run.completed' || event.type === 'run.failed')) feed?.close();
    },
    close: () => feed?.close(),
  };
}

export const outcome = (change: Partial<ToolOutcome> = {}): ToolOutcome => ({ ok: true, summary: 'hecho', output: 'hecho.', docSteps: 0, ...change });

export function fakeToolkit(answers: Record<string, ToolOutcome | ((request: ToolRequest) => ToolOutcome)> = {}) {
  const executeTool = vi.fn(async (request: ToolRequest): Promise<ToolOutcome> => {
    if (request.name === 'read_document' && request.input.mode === 'outline' && request.id === 'outline') {
      return outcome({ output: 'esquema del documento' });
    }
    const answer = answers[request.name] ?? outcome();
    return typeof answer === 'function' ? answer(request) : answer;
  });
  const pendingCountsBySection = vi.fn(() => [{ section: '1', count: 2 }]);
  const toolkit: ChatToolkit = { executeTool, pendingCountsBySection };
  return { toolkit, executeTool, pendingCountsBySection };
}

export function fakeDocumentTab() {
  const tab = { undo: vi.fn(), endActivity: vi.fn() };
  return { tab, editor: tab as unknown as DocumentTabApi };
}
