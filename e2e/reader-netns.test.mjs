// The page reader end to end, in a network namespace of its own: a TEST-NET address plays
// a public web server, private listeners must receive nothing, and the reader's answers
// carry the real title, markup and a 1280×900 PNG screenshot.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { repoRoot, buildDir } from '../scripts/lib/paths.mjs';
import { makeNamespace, namespaceSkipReason, removeNamespace, runScenario } from './lib/netns.mjs';

const namespace = `qr-reader-${process.pid}`;
const probe = path.join(buildDir('native'), 'shell', 'renderer', 'quillory_reader_probe');
const scenario = path.join(repoRoot, 'e2e', 'reader-netns-scenario.mjs');

let skipReason = namespaceSkipReason([probe]);
let made = false;
before(() => {
  if (skipReason) return;
  skipReason = makeNamespace(namespace, ['198.51.100.10/32', '10.20.30.40/32']);
  made = !skipReason;
});

after(() => {
  if (made) removeNamespace(namespace);
});

function pngSize(base64) {
  const bytes = Buffer.from(base64, 'base64');
  assert.equal(bytes.subarray(0, 8).toString('hex'), '89504e470d0a1a0a');
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

test('the page reader reads a public page and reaches no private address', { timeout: 180000 }, async (t) => {
  if (skipReason) {
    t.skip(skipReason);
    return;
  }
  const report = await runScenario(namespace, scenario, [probe], 150000);
  assert.equal(report.error, undefined, report.error);
  assert.match(report.reader.url, /^http:\/\/127\.0\.0\.1:\d+$/);
  assert.equal(report.reader.tokenLength, 64);

  assert.deepEqual(report.beforeReady, {
    status: 503,
    type: 'application/json',
    body: { message: 'la app aún no está lista' },
  });
  assert.equal(report.wrongToken.status, 401);

  const page = report.page;
  assert.equal(page.status, 200, JSON.stringify(page.body));
  assert.deepEqual(Object.keys(page.body), ['url', 'title', 'html', 'screenshot']);
  assert.equal(page.body.url, 'http://198.51.100.10/');
  assert.equal(page.body.title, 'Página pública');
  assert.match(page.body.html, /^<html><head>/);
  assert.match(page.body.html, /<h1>Noticias de prueba<\/h1>/);
  assert.deepEqual(pngSize(page.body.screenshot), { width: 1280, height: 900 });

  assert.equal(report.arrayForm.status, 200);
  assert.deepEqual(Object.keys(report.arrayForm.body), ['url', 'title', 'html']);

  assert.deepEqual(report.privateTarget, {
    status: 502,
    type: 'application/json',
    body: { message: 'por seguridad solo se abren direcciones http(s) públicas' },
  });
  // Sub-resources of the public host load; those of private hosts never connect.
  assert.ok(report.publicRequests.includes('/self.png'));
  // The redirect was asked for, but its private target was never reached.
  assert.ok(report.publicRequests.includes('/redirect'));
  assert.notEqual(report.redirect.body.url, 'http://10.20.30.40:8080/secret');
  assert.deepEqual(report.privateHits, []);
});
