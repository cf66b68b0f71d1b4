import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { jsonReply } from '../../app/testing/fakeFetch';
import { cleanUpStore } from '../../app/testing/storeKit';
import type { ChatMessage } from '../../app/services/records';
import { useAppStore } from '../../app/store/appStore';
import { welcomeMessage } from '../../app/store/conversationRecords';
import { replyOf, type ChatReply } from './chatRecords';
import { ChatRunner } from './chatRunner';
import {
  chatStore,
  fakeDocumentTab,
  fakeToolkit,
  handStream,
  installRunBackend,
  keyProvider,
  llmState,
  outcome,
} from './chatTestKit';

const store = () => useAppStore.getState();
const lastReply = (): ChatReply => replyOf(store().messages[store().messages.length - 1] as ChatMessage);

function setUp(answers: Parameters<typeof fakeToolkit>[0] = {}) {
  const tools = fakeToolkit(answers);
  const document = fakeDocumentTab();
  const runner = new ChatRunner(tools.toolkit, () => document.editor);
  return { runner, ...tools, ...document };
}

beforeEach(() => chatStore());
afterEach(async () => {
  vi.useRealTimers();
  await cleanUpStore();
  vi.unstubAllGlobals();
});

describe('a run from start to finish', () => {
  it('streams text, answers tool requests, records steps and changes and saves the conversation', async () => {
    const backend = installRunBackend({
      streams: [
        [
          { type: 'run.started', qualityLevel: 3, model: 'deepseek-v3' },
          { type: 'text.delta', text: 'Voy a ' },
          { type: 'text.delta', text: 'leer.' },
          { type: 'tool.request', tool: { id: 'call_1', name: 'read_document', input: { mode: 'range' } } },
          { type: 'text.delta', text: 'Leído.' },
          { type: 'plan.updated', plan: { title: 'Plan', steps: [{ title: 'A', status: 'hecho' }, { title: 'B', status: 'pendiente' }] } },
          { type: 'text.delta', text: ' Sigo.' },
          { type: 'step.started', tool: { id: 's1', name: 'fetch_url', input: { url: 'https://ejemplo.org/x' } } },
          { type: 'step.completed', tool: { id: 's1' }, summary: 'Leyó ejemplo.org', ok: true },
          { type: 'tool.request', tool: { id: 'call_2', name: 'insert_content', input: { paragraphs: [] } } },
          { type: 'notice', message: 'Revisando el documento…' },
          { type: 'run.completed', stopReason: 'end_turn', reviewed: true, reviewCorrections: 2 },
        ],
      ],
    });
    const { runner, executeTool, tab } = setUp({
      read_document: outcome({ summary: 'Leyó los párrafos 1–3', output: '[1] Hola' }),
      insert_content: outcome({ summary: '2 párrafos insertados al final', output: 'insertados.', docSteps: 1 }),
    });
    useAppStore.setState({ documentRevision: 7 });

    const result = await runner.send('  Revisa el documento  ');

    expect(result).toEqual({ ok: true, tools: 2, stopReason: 'end_turn' });
    const reply = lastReply();
    expect(reply).toMatchObject({
      role: 'assistant',
      status: 'done',
      runId: 'r1',
      level: 3,
      model: 'deepseek-v3',
      content: 'Voy a leer.\n\nLeído. Sigo.',
      notices: ['Revisando el documento…'],
      reviewCorrections: 2,
      documentRevision: 7,
    });
    expect(reply.steps).toEqual([
      { id: 'call_1', label: 'Leyó los párrafos 1–3', ok: true, kind: 'read' },
      { id: 'plan_6', label: 'Plan actualizado: 1 de 2 pasos hechos', ok: true, kind: 'read' },
      { id: 's1', label: 'Leyó ejemplo.org', ok: true, running: false, kind: 'web', url: 'https://ejemplo.org/x' },
    ]);
    expect(reply.changes).toEqual([
      { tool: { id: 'call_2', name: 'insert_content', input: { paragraphs: [] } }, ok: true, summary: '2 párrafos insertados al final', docSteps: 1 },
    ]);
    expect(store().messages.map((message) => [message.role, message.content]).slice(1, 2)).toEqual([['user', 'Revisa el documento']]);
    expect(store().plan).toMatchObject({ title: 'Plan' });
    expect(backend.bodies('/tool-results')).toEqual([
      { callId: 'call_1', ok: true, output: '[1] Hola' },
      { callId: 'call_2', ok: true, output: 'insertados.' },
    ]);
    expect(executeTool).toHaveBeenCalledWith({ id: 'call_1', name: 'read_document', input: { mode: 'range' } }, tab);
    expect(tab.endActivity).toHaveBeenCalledOnce();
    expect(store().agentBusy).toBe(false);
    expect(runner.getSnapshot()).toMatchObject({ busy: false, progress: { done: { stop: 'end_turn' } } });
    const saved = backend.bodies('/conversations/' + store().conversationId);
    expect(saved).toHaveLength(1);
    expect(saved[0].messages.map((message: ChatMessage) => message.status ?? 'user')).toEqual(['user', 'done']);
  });

  it('sends the conversation, document, pinned context, images and level in the run request', async () => {
    const backend = installRunBackend({ streams: [[{ type: 'run.completed' }]] });
    useAppStore.setState({
      messages: [
        welcomeMessage(),
        { id: 'user_1', role: 'user', content: 'Hola', timestamp: '10:00' },
        { id: 'bot_1', role: 'assistant', content: 'Falló', timestamp: '10:00', status: 'error' },
        { id: 'bot_2', role: 'assistant', content: '  ', timestamp: '10:00', status: 'done' },
        { id: 'bot_3', role: 'assistant', content: 'Respuesta', timestamp: '10:00', status: 'done' },
      ],
      currentDoc: { name: 'contrato.docx', dirty: false, changedOnDisk: false },
      document: { ...store().document, extractedText: 'Texto', variables: ['NOMBRE'] },
      contextFiles: [
        { id: 'a.md', name: 'a.md', title: 'a', content: 'fijado', includeInContext: true },
        { id: 'b.md', name: 'b.md', title: 'b', content: 'suelto', includeInContext: false },
      ],
      projectFiles: { documentos: [], plantillas: [], imagenes: [{ name: 'logo.png' }] },
      projectMeta: { name: 'Proyecto A', pinned: [], semanticSearch: true, level: 3 },
      conversationId: 'c42',
    });
    const { runner } = setUp();
    await runner.send('Nuevo');
    expect(backend.startBodies()).toEqual([
      {
        provider: 'quillory',
        messages: [
          { role: 'user', content: 'Hola' },
          { role: 'assistant', content: 'Respuesta' },
          { role: 'user', content: 'Nuevo' },
        ],
        document: { name: 'contrato.docx', text: 'Texto', variables: ['NOMBRE'], outline: 'esquema del documento', pending: [{ section: '1', count: 2 }] },
        contextFiles: [{ name: 'a.md', content: 'fijado' }],
        images: ['logo.png'],
        conversationId: 'c42',
        level: 3,
      },
    ]);
  });

  it.each([
    ['the own provider with no model uses the project level', {}, { level: 3 }],
    ['a provider with a key sends its model and no level', { llm: llmState({ providers: [keyProvider], defaultProvider: 'openai' }) }, { provider: 'openai', model: 'gpt-4o' }],
    ['no project level falls back to the general one', { projectMeta: null }, { level: 2 }],
  ])('%s', async (_name, data, expected) => {
    useAppStore.setState({ projectMeta: { name: 'A', pinned: [], semanticSearch: true, level: 3 }, ...data });
    const backend = installRunBackend({ streams: [[{ type: 'run.completed' }]] });
    await setUp().runner.send('Hola');
    const body = backend.startBodies()[0];
    expect(body).toMatchObject(expected);
    if (!('level' in expected)) expect(body).not.toHaveProperty('level');
  });

  it('refuses a blank text, a send during a run and a send without provider', async () => {
    const stream = handStream();
    const backend = installRunBackend({ streams: [stream.script] });
    const { runner } = setUp();
    expect(await runner.send('   ')).toBeUndefined();
    const first = runner.send('Uno');
    await stream.ready;
    expect(await runner.send('Dos')).toBeUndefined();
    stream.push([{ id: 1, type: 'run.completed' }]);
    await first;
    useAppStore.setState({ llm: llmState({ providers: [{ ...keyProvider, configured: false }] }) });
    expect(await runner.send('Tres')).toBeUndefined();
    expect(backend.startBodies()).toHaveLength(1);
  });
});

describe('text paragraphs', () => {
  it.each([
    ['after a tool request a new paragraph starts', { type: 'tool.request', tool: { id: 't', name: 'replace_text', input: {} } }, 'Antes\n\nDespués'],
    ['after a started step a new paragraph starts', { type: 'step.started', tool: { id: 't', name: 'web_search', input: {} } }, 'Antes\n\nDespués'],
    ['after a plan update the text goes on', { type: 'plan.updated', plan: { steps: [] } }, 'AntesDespués'],
    ['a failed step without summary starts a new paragraph', { type: 'step.completed', tool: { id: 'x' }, ok: false }, 'Antes\n\nDespués'],
  ])('%s', async (_name, middle, content) => {
    installRunBackend({
      streams: [[{ type: 'text.delta', text: 'Antes' }, middle, { type: 'text.delta', text: 'Después' }, { type: 'run.completed' }]],
    });
    await setUp().runner.send('Hola');
    expect(lastReply().content).toBe(content);
  });

  it('a tool request before any text adds no blank line', async () => {
    installRunBackend({
      streams: [[{ type: 'tool.request', tool: { id: 't', name: 'replace_text', input: {} } }, { type: 'text.delta', text: 'Hecho' }, { type: 'run.completed' }]],
    });
    await setUp().runner.send('Hola');
    expect(lastReply().content).toBe('Hecho');
  });
});

describe('steps of the backend', () => {
  it('a failed step without summary adds an entry only for a tool not shown yet', async () => {
    installRunBackend({
      streams: [
        [
          { type: 'step.started', tool: { id: 'known', name: 'list_project_files', input: {} } },
          { type: 'step.completed', tool: { id: 'known' }, ok: false },
          { type: 'step.completed', tool: { id: 'other' }, ok: false, message: 'sin red' },
          { type: 'step.completed', tool: { id: 'third' }, ok: false },
          { type: 'run.completed' },
        ],
      ],
    });
    await setUp().runner.send('Hola');
    expect(lastReply().steps?.map(({ id, label, ok }) => [id, label, ok])).toEqual([
      ['known', 'Revisando los archivos del proyecto…', true],
      ['other', 'Un paso no se pudo completar: sin red', false],
      ['third', 'Un paso no se pudo completar', false],
    ]);
  });

  it('a failed step with a summary turns into an error entry', async () => {
    installRunBackend({
      streams: [
        [
          { type: 'step.started', tool: { id: 's', name: 'fetch_url', input: { url: 'https://a.example/p' } } },
          { type: 'step.completed', tool: { id: 's' }, summary: 'No se pudo leer', ok: false },
          { type: 'run.completed' },
        ],
      ],
    });
    await setUp().runner.send('Hola');
    expect(lastReply().steps).toEqual([{ id: 's', label: 'No se pudo leer', ok: false, running: false, kind: 'error', url: 'https://a.example/p' }]);
  });

  it('research events relabel the latest running step and the phase', async () => {
    const stream = handStream();
    installRunBackend({ streams: [stream.script] });
    const { runner } = setUp();
    const done = runner.send('Investiga');
    await stream.ready;
    stream.push([
      { id: 1, type: 'step.started', tool: { id: 'a', name: 'web_search', input: { query: 'x' } } },
      { id: 2, type: 'step.completed', tool: { id: 'a' }, summary: 'Buscó x', ok: true },
      { id: 3, type: 'step.started', tool: { id: 'b', name: 'investigate', input: { goal: 'precios' } } },
      { id: 4, type: 'research.started', level: 'extraccion' },
    ]);
    await vi.waitFor(() => expect(lastReply().steps?.[1]?.label).toBe('Investigando (extracción)…'));
    expect(runner.getSnapshot().progress?.phase).toBe('Investigando (extracción)');
    stream.push([{ id: 5, type: 'research.phase', phase: 'leer', done: 3, total: 8 }]);
    await vi.waitFor(() => expect(lastReply().steps?.[1]?.label).toBe('Investigando: páginas leídas 3 de 8…'));
    expect(lastReply().steps?.[0]?.label).toBe('Buscó x');
    stream.push([{ id: 6, type: 'run.completed' }]);
    await done;
  });
});

describe('research as the backend reports it', () => {
  it('labels the research step with every phase and its counts, then with the summary', async () => {
    const stream = handStream();
    installRunBackend({ streams: [stream.script] });
    const { runner } = setUp();
    const done = runner.send('Investiga el precio');
    await stream.ready;
    const step = () => lastReply().steps?.[0];
    stream.push([
      { id: 1, type: 'step.started', tool: { id: 'r', name: 'investigate', input: { goal: 'Precio del plan básico' } } },
      { id: 2, type: 'research.started', level: 'investigacion' },
    ]);
    await vi.waitFor(() => expect(step()?.label).toBe('Investigando (investigación)…'));
    const phases: [string, number, number, string][] = [
      ['buscar', 1, 3, 'Investigando: búsquedas 1 de 3…'],
      ['leer', 2, 4, 'Investigando: páginas leídas 2 de 4…'],
      ['extraer', 4, 4, 'Investigando: páginas revisadas 4 de 4…'],
      ['comprobar', 5, 9, 'Investigando: datos comprobados 5 de 9…'],
    ];
    let id = 3;
    for (const [phase, count, total, label] of phases) {
      stream.push([{ id: id++, type: 'research.phase', phase, done: count, total }]);
      await vi.waitFor(() => expect(step()?.label).toBe(label));
      expect(runner.getSnapshot().progress?.phase).toBe(label.slice(0, -1));
      expect(step()?.running).toBe(true);
    }
    const summary = 'Investigó «Precio del plan básico»: 5 de 9 datos comprobados en 2 fuentes';
    stream.push([
      { id: id++, type: 'step.completed', tool: { id: 'r' }, summary, ok: true },
      { id: id++, type: 'run.completed', stopReason: 'end_turn' },
    ]);
    await done;
    expect(step()).toMatchObject({ label: summary, ok: true, running: false, kind: 'web' });
  });
});

describe('failures', () => {
  it('a failed run marks the reply with its message', async () => {
    installRunBackend({ streams: [[{ type: 'text.delta', text: 'Empiezo' }, { type: 'run.failed', message: 'El proveedor no respondió' }]] });
    const { runner } = setUp();
    const result = await runner.send('Hola');
    expect(result).toEqual({ ok: false, tools: 0, error: 'El proveedor no respondió' });
    expect(lastReply()).toMatchObject({ status: 'error', error: 'El proveedor no respondió', content: 'Empiezo' });
    expect(runner.getSnapshot().progress?.done?.stop).toBe('error');
  });

  it('a refused start marks the reply as failed, clears busy and still saves', async () => {
    const backend = installRunBackend({ start: () => jsonReply({ message: 'Sin crédito' }, 402) });
    const { runner } = setUp();
    const result = await runner.send('Hola');
    expect(result).toEqual({ ok: false, tools: 0, error: 'Sin crédito' });
    expect(lastReply()).toMatchObject({ status: 'error', error: 'Sin crédito' });
    expect(runner.getSnapshot()).toMatchObject({ busy: false, progress: { done: { stop: 'error' } } });
    expect(backend.bodies('/conversations/' + store().conversationId)).toHaveLength(1);
  });

  it('a failed tool result post is ignored and the run goes on', async () => {
    const backend = installRunBackend({
      streams: [[{ type: 'tool.request', tool: { id: 't', name: 'replace_text', input: {} } }, { type: 'text.delta', text: 'Sigo' }, { type: 'run.completed' }]],
    });
    const answer = backend.fetchMock.getMockImplementation();
    backend.fetchMock.mockImplementation(async (input, init) =>
      String(input).endsWith('/tool-results') ? jsonReply({ message: 'perdido' }, 500) : answer!(input, init),
    );
    const result = await setUp().runner.send('Hola');
    expect(result).toMatchObject({ ok: true, tools: 1 });
    expect(lastReply()).toMatchObject({ status: 'done', content: 'Sigo' });
  });

  it('answers a tool request that comes again from its recorded result, without applying it twice', async () => {
    const request = { type: 'tool.request', tool: { id: 't', name: 'replace_text', input: { search: 'a', replacement: 'b' } } };
    const backend = installRunBackend({ streams: [[request], [request, { type: 'run.completed' }]] });
    const { runner, executeTool } = setUp({ replace_text: outcome({ summary: '1 reemplazo', output: 'Reemplazado 1 vez.', docSteps: 1 }) });
    const result = await runner.send('Hola');
    expect(executeTool.mock.calls.filter(([call]) => call.name === 'replace_text')).toHaveLength(1);
    expect(backend.bodies('/tool-results')).toEqual([
      { callId: 't', ok: true, output: 'Reemplazado 1 vez.' },
      { callId: 't', ok: true, output: 'Reemplazado 1 vez.' },
    ]);
    expect(result).toMatchObject({ ok: true, tools: 1 });
    expect(lastReply().changes).toHaveLength(1);
  });

  it('reconnects from the last event id when the stream ends early', async () => {
    const backend = installRunBackend({
      streams: [[{ type: 'text.delta', text: 'Uno' }, { type: 'text.delta', text: ' dos' }], [{ type: 'text.delta', text: ' tres' }, { type: 'run.completed' }]],
    });
    await setUp().runner.send('Hola');
    expect(backend.eventRequests().map((request) => new URL(request.url).search)).toEqual(['?after=0', '?after=2']);
    expect(lastReply()).toMatchObject({ status: 'done', content: 'Uno dos tres' });
  });
});

describe('stopping', () => {
  it('cancels through the backend, which ends the run as cancelled', async () => {
    const stream = handStream();
    const backend = installRunBackend({ streams: [stream.script], cancel: () => (stream.push([{ id: 2, type: 'run.completed', stopReason: 'cancelled' }]), new Response(null, { status: 204 })) });
    const { runner } = setUp();
    const done = runner.send('Hola');
    await stream.ready;
    stream.push([{ id: 1, type: 'text.delta', text: 'Algo' }]);
    await vi.waitFor(() => expect(lastReply().content).toBe('Algo'));
    await runner.stop();
    expect(await done).toEqual({ ok: false, tools: 0, stopReason: 'cancelled', error: 'Se detuvo el asistente.' });
    expect(lastReply().status).toBe('stopped');
    expect(runner.getSnapshot().progress?.done?.stop).toBe('cancelled');
    expect(backend.requests.some((request) => request.url.endsWith('/api/agent/runs/r1/cancel') && request.method === 'POST')).toBe(true);
  });

  it('aborts locally when the cancel request fails', async () => {
    const stream = handStream();
    installRunBackend({ streams: [stream.script], cancel: () => jsonReply({ message: 'no' }, 500) });
    const { runner } = setUp();
    const done = runner.send('Hola');
    await stream.ready;
    await runner.stop();
    expect(await done).toEqual({ ok: false, tools: 0, error: 'Se detuvo el asistente.' });
    expect(lastReply().status).toBe('stopped');
    expect(runner.getSnapshot().progress?.done?.stop).toBe('cancelled');
  });

  it('a stop before the start reply neither follows nor cancels the run', async () => {
    let answerStart!: () => void;
    const started = new Promise<void>((resolve) => (answerStart = resolve));
    const backend = installRunBackend({ start: async () => (await started, jsonReply({ runId: 'r9', model: 'm' })) });
    const { runner } = setUp();
    const done = runner.send('Hola');
    await vi.waitFor(() => expect(runner.getSnapshot().busy).toBe(true));
    await runner.stop();
    answerStart();
    expect(await done).toEqual({ ok: false, tools: 0, error: 'Se detuvo el asistente.' });
    expect(lastReply().status).toBe('stopped');
    expect(backend.eventRequests()).toHaveLength(0);
    expect(backend.requests.some((request) => request.url.includes('/cancel'))).toBe(false);
  });
});

describe('continuing a plan', () => {
  const openPlan = { title: 'P', steps: [{ title: 'A', status: 'hecho' }, { title: 'B', status: 'pendiente' }] };
  const maxSteps = [{ type: 'plan.updated', plan: openPlan }, { type: 'run.completed', stopReason: 'max_steps' }];

  it('sends "Continúa con el plan." 400 ms after a run stops at its step limit, at most three times', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    const backend = installRunBackend({ streams: [maxSteps, maxSteps, maxSteps, maxSteps, maxSteps] });
    const { runner } = setUp();
    await runner.send('Redacta todo');
    await vi.advanceTimersByTimeAsync(399);
    expect(backend.startBodies()).toHaveLength(1);
    for (let i = 0; i < 5; i++) await vi.advanceTimersByTimeAsync(400);
    await vi.waitFor(() => expect(runner.getSnapshot().busy).toBe(false));
    const texts = backend.startBodies().map((body) => body.messages.at(-1).content);
    expect(texts).toEqual(['Redacta todo', 'Continúa con el plan.', 'Continúa con el plan.', 'Continúa con el plan.']);
    // A new instruction from the user starts the count again.
    await runner.send('Otra vez');
    await vi.advanceTimersByTimeAsync(400);
    await vi.waitFor(() => expect(backend.startBodies()).toHaveLength(6));
  });

  it.each([
    ['a run for an automation', { automation: { projectId: 'a', runId: 'ar', step: 0 } }, maxSteps],
    ['a plan with every step done', {}, [{ type: 'plan.updated', plan: { steps: [{ title: 'A', status: 'hecho' }] } }, { type: 'run.completed', stopReason: 'max_steps' }]],
    ['another stop reason', {}, [{ type: 'plan.updated', plan: openPlan }, { type: 'run.completed', stopReason: 'end_turn' }]],
  ])('is not continued: %s', async (_name, options, events) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    const backend = installRunBackend({ streams: [events, events] });
    await setUp().runner.send('Hola', options);
    await vi.advanceTimersByTimeAsync(1000);
    expect(backend.startBodies()).toHaveLength(1);
  });
});

describe('automation requests', () => {
  it('runs the instruction with the step reference and hands back the outcome', async () => {
    const backend = installRunBackend({ streams: [[{ type: 'tool.request', tool: { id: 't', name: 'replace_text', input: {} } }, { type: 'run.completed' }]] });
    const done = vi.fn();
    const request = { ref: { projectId: 'a', runId: 'ar1', step: 2 }, instruction: 'Rellena', done };
    useAppStore.setState({ automationChat: request });
    await setUp().runner.serveAutomation(request);
    expect(store().automationChat).toBeNull();
    expect(backend.startBodies()[0]).toMatchObject({ automation: { projectId: 'a', runId: 'ar1', step: 2 } });
    expect(done).toHaveBeenCalledWith({ ok: true, tools: 1 });
  });

  it.each([
    ['without a provider', { llm: llmState({ providers: [] }) }, 'Configura el asistente en Ajustes › Asistente.'],
    ['with a blank instruction', {}, 'El asistente no pudo empezar.'],
  ])('answers at once %s', async (_name, data, error) => {
    installRunBackend();
    useAppStore.setState(data);
    const done = vi.fn();
    await setUp().runner.serveAutomation({ ref: { projectId: 'a', runId: 'x', step: 0 }, instruction: ' ', done });
    expect(done).toHaveBeenCalledWith({ ok: false, error, tools: 0 });
  });
});

describe('taking back a reply', () => {
  const insert = { type: 'tool.request', tool: { id: 'c1', name: 'insert_content', input: {} } };
  const fill = { type: 'tool.request', tool: { id: 'c2', name: 'fill_pending', input: {} } };
  const save = (id: string) => ({ type: 'tool.request', tool: { id, name: 'save_to_context', input: {} } });

  it('undoes the document steps of every change, a partial fill included, and marks the reply', async () => {
    const backend = installRunBackend({ streams: [[insert, fill, { type: 'run.completed' }]] });
    const { runner, tab } = setUp({
      insert_content: outcome({ docSteps: 1 }),
      fill_pending: outcome({ ok: false, summary: '2 marcas completadas; la marca m3 falló: no existe', docSteps: 2 }),
    });
    await runner.send('Hola');
    const reply = lastReply();
    expect(runner.blockedReason(reply)).toBeUndefined();
    await runner.undoReply(reply.id);
    expect(tab.undo).toHaveBeenCalledWith(3);
    expect(lastReply().undone).toBe(true);
    expect(backend.bodies('/conversations/' + store().conversationId)).toHaveLength(2);
  });

  it('runs the kept context undo actions in reverse order, once', async () => {
    installRunBackend({ streams: [[save('s1'), save('s2'), { type: 'run.completed' }]] });
    const order: string[] = [];
    const { runner, tab } = setUp({
      save_to_context: (request) => outcome({ summary: 'Guardado', undoContext: () => void order.push(request.id) }),
    });
    await runner.send('Guarda');
    const id = lastReply().id;
    await runner.undoReply(id);
    await runner.undoReply(id);
    expect(order).toEqual(['s2', 's1']);
    expect(tab.undo).not.toHaveBeenCalled();
  });

  it.each([
    ['while the reply is streaming', { status: 'streaming', changes: [] }, 'Aplicando cambios…'],
    [
      'a saved context change whose undo is no longer held',
      { status: 'done', changes: [{ tool: { id: 's', name: 'save_to_context', input: {} }, ok: true, summary: 'Guardado', docSteps: 0 }] },
      'Ya no se puede deshacer desde el chat.',
    ],
    [
      'a document change followed by another edit',
      { status: 'done', documentRevision: 4, changes: [{ tool: { id: 'i', name: 'insert_content', input: {} }, ok: true, summary: 'x', docSteps: 1 }] },
      'El documento cambió después; usa ⌘Z en el editor.',
    ],
    [
      'a document change still current',
      { status: 'done', documentRevision: 5, changes: [{ tool: { id: 'i', name: 'insert_content', input: {} }, ok: true, summary: 'x', docSteps: 1 }] },
      undefined,
    ],
    [
      'a failed context save',
      { status: 'done', changes: [{ tool: { id: 's', name: 'save_to_context', input: {} }, ok: false, summary: 'no', docSteps: 0 }] },
      undefined,
    ],
  ])('undo refusal %s', async (_name, fields, reason) => {
    useAppStore.setState({ documentRevision: 5 });
    const reply = { id: 'bot_1', role: 'assistant', content: '', timestamp: '10:00', ...fields } as ChatReply;
    const { runner, tab } = setUp();
    expect(runner.blockedReason(reply)).toBe(reason);
    if (reason) {
      useAppStore.setState({ messages: [welcomeMessage(), reply] });
      await runner.undoReply('bot_1');
      expect(tab.undo).not.toHaveBeenCalled();
      expect(lastReply().undone).toBeUndefined();
    }
  });
});
