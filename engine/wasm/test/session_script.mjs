// One script of session calls run two ways, for the tests that hold the WebAssembly module
// to the native engine: in the module through the page's wrapper, and natively through
// `docx_session_tool apply`. Each result is the call's text, "null" for calls without one,
// or "error: " + the engine's message.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { buildDir } from '../../../scripts/lib/paths.mjs';

// `pictureArgs` maps a call name to the position (after the name) of a base64 picture
// argument, which the wrapper takes as bytes.
export function runScriptInModule(DocxSession, documentBytes, script, pictureArgs = {}) {
  const session = new DocxSession(documentBytes);
  const results = script.map(([name, ...args]) => {
    const at = pictureArgs[name];
    if (at !== undefined) args[at] = new Uint8Array(Buffer.from(args[at], 'base64'));
    try {
      const value = session[name](...args);
      return typeof value === 'string' ? value : JSON.stringify(value ?? null);
    } catch (e) {
      assert.equal(typeof e, 'string');
      return `error: ${e}`;
    }
  });
  const docx = Buffer.from(session.export_bytes()).toString('base64');
  session.free();
  return { results, docx };
}

export function runScriptNatively(documentBytes, script) {
  const dir = mkdtempSync(path.join(tmpdir(), 'quillory-script-'));
  try {
    writeFileSync(path.join(dir, 'in.docx'), documentBytes);
    writeFileSync(path.join(dir, 'script.json'), JSON.stringify(script));
    const run = spawnSync(`${buildDir('native')}/engine/docx_session_tool`,
      ['apply', path.join(dir, 'in.docx'), path.join(dir, 'script.json')], { maxBuffer: 1 << 26 });
    assert.equal(run.status, 0, String(run.stderr));
    return JSON.parse(run.stdout.toString('utf8'));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
