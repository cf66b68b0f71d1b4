// Runs inside a network namespace made by reader-netns.test.mjs: 198.51.100.10 plays a
// public web server, 10.20.30.40 and 127.0.0.1 play private hosts that the reader's pages
// must never reach. Starts the page reader probe, drives it over HTTP and prints one JSON
// report on standard output.
import http from 'node:http';
import net from 'node:net';
import { listen } from './lib/netns.mjs';
import { startReaderProbe } from './lib/reader-probe.mjs';

const probePath = process.argv[2];
const PUBLIC = '198.51.100.10';
const PRIVATE = '10.20.30.40';

// Private listeners count every connection, whatever is sent on it.
const privateHits = [];
async function privateListener(host) {
  const server = net.createServer((socket) => {
    privateHits.push(`${host}`);
    socket.destroy();
  });
  const port = await listen(server, host === PRIVATE ? 8080 : 0, host);
  return { server, port };
}

const privateFar = await privateListener(PRIVATE);
const privateLoop = await privateListener('127.0.0.1');

const page = `<!doctype html><html><head><meta charset="utf-8"><title>Página pública</title></head>
<body><h1>Noticias de prueba</h1><p>Un texto que el lector debe extraer.</p>
<img src="/self.png" alt=""><img src="http://${PRIVATE}:8080/pixel.png" alt="">
<img src="http://127.0.0.1:${privateLoop.port}/pixel.png" alt="">
<iframe src="http://${PRIVATE}:8080/frame"></iframe>
<script>
  fetch('http://127.0.0.1:${privateLoop.port}/leak').catch(() => {});
  fetch('http://${PRIVATE}:8080/leak', { mode: 'no-cors' }).catch(() => {});
  try { new WebSocket('ws://${PRIVATE}:8080/socket'); } catch (e) {}
  window.open('http://${PRIVATE}:8080/popup');
</script></body></html>`;

const publicRequests = [];
const publicServer = http.createServer((req, res) => {
  publicRequests.push(req.url);
  if (req.url === '/redirect') {
    res.writeHead(302, { Location: `http://${PRIVATE}:8080/secret` }).end();
  } else if (req.url === '/') {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(page);
  } else {
    res.writeHead(404).end();
  }
});
await listen(publicServer, 80, PUBLIC);

const probe = await startReaderProbe(probePath);
const { reader } = probe;

async function post(body, token = reader.token, target = '/render') {
  const response = await fetch(reader.url + target, {
    method: 'POST',
    headers: { 'X-Renderer-Token': token, 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  return { status: response.status, type: response.headers.get('content-type'), body: await response.json() };
}

const report = { reader: { url: reader.url, tokenLength: reader.token.length } };
try {
  report.beforeReady = await post({ url: `http://${PUBLIC}/` });
  probe.ready();
  report.wrongToken = await post({ url: `http://${PUBLIC}/` }, 'f'.repeat(64));
  report.page = await post({ url: `http://${PUBLIC}/`, screenshot: true });
  report.arrayForm = await post([`http://${PUBLIC}/`]);
  report.redirect = await post({ url: `http://${PUBLIC}/redirect` });
  report.privateTarget = await post({ url: `http://${PRIVATE}:8080/` });
  // Give late sub-resource attempts time to show up.
  await new Promise((resolve) => setTimeout(resolve, 500));
} catch (error) {
  report.error = String(error?.stack ?? error);
} finally {
  report.publicRequests = publicRequests;
  report.privateHits = privateHits;
  await probe.stop();
  publicServer.close();
  privateFar.server.close();
  privateLoop.server.close();
}
process.stdout.write(JSON.stringify(report) + '\n');
