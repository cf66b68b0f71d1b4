// A loopback stand-in of an OpenAI-compatible chat-completions server that streams scripted
// turns, and the settings calls that point the engine's "openai" provider at it.
import { createServer } from 'node:http';

const chunk = (delta, finish = null) => `data: ${JSON.stringify({ choices: [{ index: 0, delta, finish_reason: finish }] })}\n\n`;

/**
 * `turns` are played in order, one per request ({ text, tool: { id, name, input } });
 * `received` keeps every request body. An empty script answers "ok".
 */
export async function startChatStandIn() {
  const turns = [];
  const received = [];
  const server = createServer((request, response) => {
    let body = '';
    request.on('data', (part) => { body += part; });
    request.on('end', () => {
      try {
        received.push(JSON.parse(body));
      } catch {
        response.writeHead(400).end();
        return;
      }
      const turn = turns.shift() ?? { text: 'ok' };
      response.writeHead(200, { 'Content-Type': 'text/event-stream' });
      response.write(chunk({ role: 'assistant' }));
      if (turn.text) response.write(chunk({ content: turn.text }));
      if (turn.tool) {
        const call = { index: 0, id: turn.tool.id, type: 'function', function: { name: turn.tool.name, arguments: JSON.stringify(turn.tool.input) } };
        response.write(chunk({ tool_calls: [call] }));
      }
      response.end(chunk({}, turn.tool ? 'tool_calls' : 'stop') + 'data: [DONE]\n\n');
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const endpoint = `http://127.0.0.1:${server.address().port}/v1`;

  /** Makes the stand-in the engine's default provider through its settings API. */
  async function configure(engine, { key = 'sk-e2e-not-a-real-key', model = 'stand-in' } = {}) {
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
    turns,
    received,
    configure,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(resolve);
      }),
  };
}
