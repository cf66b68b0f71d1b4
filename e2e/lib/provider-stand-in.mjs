// A loopback stand-in of an OpenAI-compatible provider: chat completions stream scripted
// turns, embeddings are letter counts (alike texts get alike vectors), and the models list
// names one model of each kind. `configure` points the engine's "openai" provider at it.
import { createServer } from 'node:http';

const CHAT_MODEL = 'stand-in';
const EMBEDDING_MODEL = 'stand-in-embedding';

/** 26 letter counts plus one, so no vector is all zeros. */
function letterCounts(text) {
  const counts = new Array(27).fill(0);
  counts[26] = 1;
  for (const letter of String(text).toLowerCase().normalize('NFD')) {
    const at = letter.charCodeAt(0) - 97;
    if (at >= 0 && at < 26) counts[at] += 1;
  }
  return counts;
}

const chunk = (delta, finish = null) => `data: ${JSON.stringify({ choices: [{ index: 0, delta, finish_reason: finish }] })}\n\n`;

/**
 * `turns` are played in order, one per chat request ({ text, tool: { id, name, input }, hang }:
 * with `hang` the stream stays open after the text until the client leaves; a turn may also
 * be a function of the request body that returns one); `received` keeps every chat request
 * body and `embeddingInputs` every text it made a vector for. An empty script answers "ok".
 */
export async function startProviderStandIn() {
  const turns = [];
  const received = [];
  const embeddingInputs = [];
  const answerJson = (response, value) => response.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(value));
  const server = createServer((request, response) => {
    if (request.method === 'GET' && request.url === '/v1/models') {
      answerJson(response, { object: 'list', data: [CHAT_MODEL, EMBEDDING_MODEL].map((id) => ({ id, object: 'model' })) });
      return;
    }
    let body = '';
    request.on('data', (part) => { body += part; });
    request.on('end', () => {
      let parsed;
      try {
        parsed = JSON.parse(body);
      } catch {
        response.writeHead(400).end();
        return;
      }
      if (request.url === '/v1/embeddings') {
        const inputs = Array.isArray(parsed.input) ? parsed.input : [parsed.input];
        embeddingInputs.push(...inputs);
        answerJson(response, { object: 'list', data: inputs.map((text, index) => ({ object: 'embedding', index, embedding: letterCounts(text) })) });
        return;
      }
      if (request.url !== '/v1/chat/completions') {
        response.writeHead(404).end();
        return;
      }
      received.push(parsed);
      const next = turns.shift() ?? { text: 'ok' };
      const turn = typeof next === 'function' ? next(parsed) : next;
      response.writeHead(200, { 'Content-Type': 'text/event-stream' });
      response.write(chunk({ role: 'assistant' }));
      if (turn.text) response.write(chunk({ content: turn.text }));
      if (turn.tool) {
        const call = { index: 0, id: turn.tool.id, type: 'function', function: { name: turn.tool.name, arguments: JSON.stringify(turn.tool.input) } };
        response.write(chunk({ tool_calls: [call] }));
      }
      if (turn.hang) {
        request.socket.on('close', () => response.end());
        return;
      }
      response.end(chunk({}, turn.tool ? 'tool_calls' : 'stop') + 'data: [DONE]\n\n');
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const endpoint = `http://127.0.0.1:${server.address().port}/v1`;

  /** Makes the stand-in the engine's default provider through its settings API. */
  async function configure(engine, { key = 'sk-e2e-not-a-real-key', model = CHAT_MODEL } = {}) {
    const put = async (apiPath, body) => {
      const reply = await fetch(`http://127.0.0.1:${engine.port}${apiPath}`, {
        method: 'PUT',
        headers: { 'X-Auth-Token': engine.token, 'Content-Type': 'application/json' },
        body: JSON.stringify(body),
      });
      if (reply.status !== 204) throw new Error(`PUT ${apiPath} answered ${reply.status}: ${await reply.text()}`);
    };
    await put('/api/llm/preferences', { endpoints: { openai: endpoint } });
    await put('/api/llm/providers/openai/key', { apiKey: key });
    await put('/api/llm/preferences', { models: { openai: model } });
    await put('/api/llm/preferences', { defaultProvider: 'openai' });
  }

  return {
    embeddingModel: EMBEDDING_MODEL,
    turns,
    received,
    embeddingInputs,
    configure,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(resolve);
      }),
  };
}
