// Runs inside a network namespace made by research-netns.test.mjs: 100.128.0.10 plays a
// public web site. The real core-engine, pointed at the page reader probe, researches
// with loopback stand-ins of a chat-completions provider and of a SearXNG instance; the
// report holds every run event, what the model and the search service were asked, and
// which pages the site served.
import http from 'node:http';
import { events, startEngine } from './backend-harness.mjs';
import { startProviderStandIn } from './lib/provider-stand-in.mjs';
import { listen } from './lib/netns.mjs';
import { startReaderProbe } from './lib/reader-probe.mjs';

const probePath = process.argv[2];
const PUBLIC = '100.128.0.10';
const GOAL = 'Precio y condiciones del plan básico';

const pages = {
  '/tarifas': `<!doctype html><html><head><meta charset="utf-8"><title>Tarifas 2025</title></head><body>
<h1>Planes</h1><table><tr><th>Plan</th><th>Precio</th></tr><tr><td>Básico</td><td>12 euros al mes</td></tr></table>
<p>El plan básico cuesta 12 euros al mes, sin permanencia.</p></body></html>`,
  '/condiciones': `<!doctype html><html><head><meta charset="utf-8"><title>Condiciones</title></head><body>
<h1>Condiciones del plan básico</h1><p>El alta es gratuita.</p><p>Se puede cancelar cuando se quiera.</p></body></html>`,
};
const publicRequests = [];
const site = http.createServer((req, res) => {
  publicRequests.push(req.url);
  const page = pages[req.url];
  if (page) res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(page);
  else res.writeHead(404).end();
});
await listen(site, 80, PUBLIC);

const searches = [];
const searx = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://x');
  searches.push({ path: url.pathname, q: url.searchParams.get('q'), format: url.searchParams.get('format') });
  res.writeHead(200, { 'Content-Type': 'application/json' }).end(
    JSON.stringify({
      query: url.searchParams.get('q'),
      results: [
        { url: `http://${PUBLIC}/tarifas`, title: 'Tarifas 2025', content: 'Planes y precios', engine: 'x' },
        { url: `http://${PUBLIC}/condiciones`, title: 'Condiciones', content: 'Alta y permanencia', engine: 'x' },
      ],
    }),
  );
});
const searxPort = await listen(searx, 0, '127.0.0.1');

// The model: the run's turns and each research question, answered by what is asked.
const asked = [];
function answer(body) {
  const system = body.messages[0]?.role === 'system' ? String(body.messages[0].content) : '';
  const last = body.messages.at(-1);
  const user = typeof last.content === 'string' ? last.content : last.content.map((part) => part.text ?? '').join('');
  const image = Array.isArray(last.content) && last.content.some((part) => part.type === 'image_url');
  const kind = system.startsWith('Preparas búsquedas') ? 'consultas'
    : system.startsWith('Eliges qué páginas') ? 'elegir'
    : system.startsWith('Extraes de una página') ? 'extraer'
    : system.startsWith('Compruebas si una fuente') ? 'comprobar'
    : 'conversación';
  asked.push({ kind, model: body.model, image });
  if (kind === 'consultas') return { text: '{"queries": ["precio plan básico", "condiciones plan básico"]}' };
  if (kind === 'elegir') return { text: '{"pages": [1, 2]}' };
  if (kind === 'extraer') {
    const facts = user.includes(`http://${PUBLIC}/tarifas`)
      ? [
          { claim: 'El plan básico cuesta 12 euros al mes', quote: 'El plan básico cuesta 12 euros al mes, sin permanencia.', figure: true },
          { claim: 'El plan básico incluye fibra de 1 Gb', quote: 'Incluye fibra de 1 Gb', figure: false },
        ]
      : [{ claim: 'El alta es gratuita', quote: 'El alta es gratuita.', figure: false }];
    return { text: JSON.stringify({ facts }) };
  }
  if (kind === 'comprobar') {
    // An honest judge: the quoted words must be in the fragment it was given.
    const quote = /Cita: «(.*)»/.exec(user)?.[1] ?? '';
    const fragment = user.slice(user.indexOf('Fragmento de la fuente:'));
    return { text: JSON.stringify({ supported: fragment.includes(quote), reason: 'Lo dice la página.' }) };
  }
  if (last.role === 'user') return { tool: { id: 'investigar_1', name: 'investigate', input: { goal: GOAL } } };
  // The answer cites the checked facts and their sources from the tool's summary.
  const facts = [...user.matchAll(/^\d+\. (.*) \[(\d+)\]$/gm)].map((match) => `${match[1]} [${match[2]}]`);
  const sources = [...user.matchAll(/^\[(\d+)\] .* — (\S+)$/gm)].map((match) => `[${match[1]}] ${match[2]}`);
  return { text: `${facts.join('. ')}.\n\nFuentes: ${sources.join(' · ')}` };
}

const report = {};
let probe;
let engine;
let provider;
try {
  probe = await startReaderProbe(probePath);
  probe.ready();
  provider = await startProviderStandIn();
  engine = await startEngine({ reader: probe.reader });
  await provider.configure(engine);
  const put = async (apiPath, body) => {
    const reply = await fetch(`${engine.base}${apiPath}`, { method: 'PUT', headers: engine.headers('application/json'), body: JSON.stringify(body) });
    if (!reply.ok) throw new Error(`PUT ${apiPath} answered ${reply.status}: ${await reply.text()}`);
  };
  await put('/api/skills/web_search/settings', { protocol: 'searxng', address: `http://127.0.0.1:${searxPort}` });

  for (const judge of ['zelk', 'modelo_barato']) {
    await put('/api/llm/preferences', { research: { orchestrator: true, judge } });
    asked.length = 0;
    searches.length = 0;
    publicRequests.length = 0;
    for (let i = 0; i < 12; i++) provider.turns.push(answer);
    const started = await fetch(`${engine.base}/api/agent/runs`, {
      method: 'POST',
      headers: engine.headers('application/json'),
      body: JSON.stringify({
        provider: 'openai',
        messages: [{ role: 'user', content: '¿Cuánto cuesta el plan básico y qué condiciones tiene?' }],
        document: { name: 'informe.docx', text: '', variables: [], outline: '', pending: [] },
        contextFiles: [],
        images: [],
        conversationId: `c-${judge}`,
      }),
    });
    const { runId } = await started.json();
    const seen = [];
    const stream = await fetch(`${engine.base}/api/agent/runs/${runId}/events?after=0`, { headers: engine.headers() });
    for await (const event of events(stream)) seen.push(event);
    const final = provider.received.at(-1);
    report[judge] = {
      events: seen,
      asked: [...asked],
      searches: [...searches],
      publicRequests: [...publicRequests],
      toolResult: final.messages.find((message) => message.role === 'tool')?.content ?? '',
      answer: seen.filter((event) => event.type === 'text.delta').map((event) => event.text).join(''),
    };
    provider.turns.length = 0;
  }
} catch (error) {
  report.error = String(error?.stack ?? error);
} finally {
  await engine?.stop();
  await provider?.close();
  await probe?.stop();
  site.close();
  searx.close();
}
process.stdout.write(JSON.stringify(report) + '\n');
