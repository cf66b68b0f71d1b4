// Research end to end, in a network namespace of its own: the real core-engine searches a
// loopback SearXNG stand-in, reads the pages of a public-looking site through the real
// page reader, has a loopback model extract and check the facts, and ends in an answer
// that cites its sources. Run once with each judge.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { repoRoot, buildDir } from '../scripts/lib/paths.mjs';
import { enginePath } from './backend-harness.mjs';
import { makeNamespace, namespaceSkipReason, removeNamespace, runScenario } from './lib/netns.mjs';

const namespace = `qr-research-${process.pid}`;
const probe = path.join(buildDir('native'), 'shell', 'renderer', 'quillory_reader_probe');
const scenario = path.join(repoRoot, 'e2e', 'research-netns-scenario.mjs');
const SITE = 'http://100.128.0.10';

let skipReason = namespaceSkipReason([probe, enginePath]);
let made = false;
before(() => {
  if (skipReason) return;
  skipReason = makeNamespace(namespace, ['100.128.0.10/32']);
  made = !skipReason;
});

after(() => {
  if (made) removeNamespace(namespace);
});

const phaseLine = (event) =>
  event.type === 'research.started' ? `research.started ${event.level}` : `${event.phase} ${event.done}/${event.total}`;

test('a research run emits every phase with its counts and ends in a cited answer', { timeout: 300000 }, async (t) => {
  if (skipReason) {
    t.skip(skipReason);
    return;
  }
  const report = await runScenario(namespace, scenario, [probe], 280000);
  assert.equal(report.error, undefined, report.error);

  for (const [judge, expected] of [
    ['zelk', { judgeModel: 'stand-in', captures: 1 }],
    ['modelo_barato', { judgeModel: 'gpt-4o-mini', captures: 0 }],
  ]) {
    const run = report[judge];
    const types = run.events.map((event) => event.type);
    assert.equal(types.at(-1), 'run.completed', JSON.stringify(run.events.at(-1)));
    assert.equal(run.events.at(-1).stopReason, 'end_turn');

    // The investigate step, its research events in order, then its summary.
    const started = run.events.find((event) => event.type === 'step.started');
    assert.deepEqual(started.tool.input, { goal: 'Precio y condiciones del plan básico' });
    const research = run.events.filter((event) => event.type.startsWith('research.'));
    assert.deepEqual(research.map(phaseLine), [
      'research.started investigacion',
      'buscar 0/2', 'buscar 1/2', 'buscar 2/2',
      'leer 0/2', 'leer 1/2', 'leer 2/2',
      'extraer 0/2', 'extraer 1/2', 'extraer 2/2',
      'comprobar 0/3', 'comprobar 1/3', 'comprobar 2/3', 'comprobar 3/3',
    ]);
    assert.ok(types.indexOf('step.started') < types.indexOf('research.started'));
    const completed = run.events.find((event) => event.type === 'step.completed');
    assert.ok(types.indexOf('step.completed') > types.lastIndexOf('research.phase'));
    assert.equal(completed.ok, true);
    assert.equal(completed.summary, 'Investigó «Precio y condiciones del plan básico»: 2 de 3 datos comprobados en 2 fuentes');

    // What the services saw: two queries in SearXNG's JSON, the two pages through the reader
    // (the price list again for the capture of the judge that looks at captures).
    assert.deepEqual(run.searches, [
      { path: '/search', q: 'precio plan básico', format: 'json' },
      { path: '/search', q: 'condiciones plan básico', format: 'json' },
    ]);
    const pageLoads = run.publicRequests.filter((url) => url === '/tarifas' || url === '/condiciones');
    assert.deepEqual(pageLoads, ['/tarifas', '/condiciones', ...Array(expected.captures).fill('/tarifas')]);
    const checks = run.asked.filter((entry) => entry.kind === 'comprobar');
    assert.equal(checks.length, 2);
    assert.ok(checks.every((entry) => entry.model === expected.judgeModel), JSON.stringify(checks));
    assert.equal(checks.filter((entry) => entry.image).length, expected.captures);
    assert.ok(run.asked.filter((entry) => entry.kind === 'extraer').every((entry) => entry.model === 'stand-in'));

    // The model got a cited summary and answered with its citations.
    assert.match(run.toolResult, /1\. El plan básico cuesta 12 euros al mes \[1\]\n   «El plan básico cuesta 12 euros al mes, sin permanencia\.»/);
    assert.match(run.toolResult, /2\. El alta es gratuita \[2\]/);
    assert.match(run.toolResult, /- El plan básico incluye fibra de 1 Gb \[1\]: la cita no aparece en la fuente/);
    assert.match(run.toolResult, new RegExp(`\\[1\\] Tarifas 2025 — ${SITE}/tarifas\\n\\[2\\] Condiciones — ${SITE}/condiciones`));
    assert.equal(
      run.answer,
      `El plan básico cuesta 12 euros al mes [1]. El alta es gratuita [2].\n\nFuentes: [1] ${SITE}/tarifas · [2] ${SITE}/condiciones`,
    );
    t.diagnostic(`${judge}: events ${JSON.stringify(run.events.map((event) => (event.type.startsWith('research.') ? phaseLine(event) : event.type)))}`);
    t.diagnostic(`${judge}: step.completed ${JSON.stringify(completed.summary)}; model asked ${JSON.stringify(run.asked)}`);
    t.diagnostic(`${judge}: searches ${JSON.stringify(run.searches)}; pages served ${JSON.stringify(run.publicRequests)}`);
    t.diagnostic(`${judge}: answer ${JSON.stringify(run.answer)}`);
  }
});
