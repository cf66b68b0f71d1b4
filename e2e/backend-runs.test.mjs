// An assistant run as the page drives it: the real core-engine talks to a loopback
// stand-in of a chat-completions server; the test starts the run, reads the run stream
// with the page's reader, answers the tool request and cancels.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { events, haveEngine, startEngine } from './backend-harness.mjs';

const skip = !haveEngine && 'core-engine not built';
const key = 'sk-e2e-not-a-real-key';

let engine;
let provider;
let providerUrl;
const received = [];  // {auth, body} of every chat request
const turns = [];     // scripted replies, played in order

const chunk = (delta, finish = null) => `data: ${JSON.stringify({ choices: [{ index: 0, delta, finish_reason: finish }] })}\n\n`;

before(async () => {
  if (!haveEngine) return;
  provider = createServer((request, response) => {
    let body = '';
    request.on('data', (part) => { body += part; });
    request.on('end', () => {
      received.push({ auth: request.headers.authorization, body: JSON.parse(body) });
      const turn = turns.shift() ?? { text: 'ok' };
      response.writeHead(200, { 'Content-Type': 'text/event-stream' });
      const stream = [chunk({ role: 'assistant' })];
      if (turn.text) stream.push(chunk({ content: turn.text }));
      if (turn.tool) {
        stream.push(chunk({ tool_calls: [{ index: 0, id: turn.tool.id, type: 'function', function: { name: turn.tool.name, arguments: JSON.stringify(turn.tool.input) } }] }));
      }
      if (turn.hang) {
        response.write(stream.join(''));
        request.socket.on('close', () => response.end());
        return;
      }
      stream.push(chunk({}, turn.tool ? 'tool_calls' : 'stop'), 'data: [DONE]\n\n');
      // Split inside a multi-byte character on purpose.
      const bytes = Buffer.from(stream.join(''));
      response.write(bytes.subarray(0, 41));
      setTimeout(() => response.end(bytes.subarray(41)), 5);
    });
  });
  await new Promise((resolve) => provider.listen(0, '127.0.0.1', resolve));
  providerUrl = `http://127.0.0.1:${provider.address().port}/v1`;
  engine = await startEngine();
  const put = (path, body) => fetch(`${engine.base}${path}`, { method: 'PUT', headers: engine.headers('application/json'), body: JSON.stringify(body) });
  assert.equal((await put('/api/llm/preferences', { endpoints: { openai: providerUrl } })).status, 204);
  assert.equal((await put('/api/llm/providers/openai/key', { apiKey: key })).status, 204);
  assert.equal((await put('/api/llm/preferences', { models: { openai: 'stand-in' } })).status, 204);
});

after(async () => {
  await engine?.stop();
  provider?.close();
});

async function startRun(text) {
  const reply = await fetch(`${engine.base}/api/agent/runs`, {
    method: 'POST',
    headers: engine.headers('application/json'),
    body: JSON.stringify({ provider: 'openai', messages: [{ role: 'user', content: text }], document: { name: 'a.docx', text: '', variables: [], outline: '', pending: [] }, contextFiles: [], images: [], conversationId: 'c1' }),
  });
  assert.equal(reply.status, 200);
  return reply.json();
}

const post = (path, body) => fetch(`${engine.base}${path}`, { method: 'POST', headers: engine.headers(body ? 'application/json' : undefined), body: body ? JSON.stringify(body) : undefined });

test('a run streams its text, asks the page for a tool and hands the answer to the model', { skip }, async () => {
  turns.push({ text: 'Leo el documento… ', tool: { id: 'call_1', name: 'read_document', input: { mode: 'outline' } } }, { text: 'Listo ✓' });
  const { runId, model } = await startRun('Revisa el documento');
  assert.equal(model, 'stand-in');
  const seen = [];
  const stream = await fetch(`${engine.base}/api/agent/runs/${encodeURIComponent(runId)}/events?after=0`, { headers: engine.headers() });
  for await (const event of events(stream)) {
    seen.push(event);
    if (event.type === 'tool.request') {
      assert.equal(event.tool.name, 'read_document');
      const answered = await post(`/api/agent/runs/${runId}/tool-results`, { callId: event.tool.id, ok: true, output: '«a.docx», 0 párrafos' });
      assert.equal(answered.status, 204);
      assert.equal((await post(`/api/agent/runs/${runId}/tool-results`, { callId: event.tool.id, ok: true, output: 'otra' })).status, 409);
    }
  }
  assert.deepEqual(seen.map((event) => event.id), seen.map((_, index) => index + 1));
  assert.equal(seen.filter((event) => event.type === 'text.delta').map((event) => event.text).join(''), 'Leo el documento… Listo ✓');
  assert.equal(seen.at(-1).type, 'run.completed');
  assert.equal(seen.at(-1).stopReason, 'end_turn');
  assert.equal(received.length, 2);
  assert.equal(received[0].auth, `Bearer ${key}`);
  assert.ok(!JSON.stringify(received[0].body).includes(key));
  const toolMessage = received[1].body.messages.find((message) => message.role === 'tool');
  assert.deepEqual(toolMessage, { role: 'tool', tool_call_id: 'call_1', content: '«a.docx», 0 párrafos' });
});

test('cancel ends a run whose model is still talking as "cancelled"', { skip }, async () => {
  turns.push({ text: 'Pensando', hang: true });
  const { runId } = await startRun('Escribe mucho');
  const stream = await fetch(`${engine.base}/api/agent/runs/${encodeURIComponent(runId)}/events?after=0`, { headers: engine.headers() });
  let last;
  for await (const event of events(stream)) {
    if (event.type === 'text.delta') assert.equal((await post(`/api/agent/runs/${runId}/cancel`)).status, 204);
    last = event;
  }
  assert.equal(last.type, 'run.completed');
  assert.equal(last.stopReason, 'cancelled');
  assert.equal((await post('/api/agent/runs/run_desconocido/cancel')).status, 404);
});
