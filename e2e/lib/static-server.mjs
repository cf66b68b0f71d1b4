// Serves a built folder on a free loopback port, with the types a browser needs.
import http from 'node:http';
import { readFile } from 'node:fs/promises';
import path from 'node:path';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.json': 'application/json',
  '.woff2': 'font/woff2',
  '.svg': 'image/svg+xml',
};

/** `extra(req, res, url)` may answer a request first (it returns true when it did). */
export async function serveFolder(root, extra = null) {
  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    if (extra?.(req, res, url)) return;
    const relative = path.normalize(decodeURIComponent(url.pathname)).replace(/^([/\\])+/, '') || 'index.html';
    const file = path.join(root, relative);
    if (!file.startsWith(root + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(404).end('not found');
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}`, close: () => new Promise((r) => server.close(r)) };
}

/**
 * A route for serveFolder's `extra` that takes the one JSON report a page POSTs to
 * `pathname`; `report` resolves with it.
 */
export function reportRoute(pathname) {
  let resolveReport;
  const report = new Promise((resolve) => (resolveReport = resolve));
  const handle = (request, response, url) => {
    if (url.pathname !== pathname || request.method !== 'POST') return false;
    let body = '';
    request.on('data', (chunk) => (body += chunk));
    request.on('end', () => {
      response.writeHead(204).end();
      resolveReport(JSON.parse(body));
    });
    return true;
  };
  return { handle, report };
}
