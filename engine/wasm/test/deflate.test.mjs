// The engine built to WebAssembly must produce the same bytes as the native build.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { deflateRawSync, inflateRawSync } from 'node:zlib';
import { readFileSync } from 'node:fs';
import { buildDir } from '../../../scripts/lib/paths.mjs';

const moduleDir = `${buildDir('wasm')}/engine/wasm`;
const { default: createEngineProbe } = await import(`${moduleDir}/engine_wasm_probe.mjs`);
const probe = await createEngineProbe({ wasmBinary: readFileSync(`${moduleDir}/engine_wasm_probe.wasm`) });

function callWithBytes(fn, bytes, ...rest) {
  const ptr = probe._malloc(Math.max(1, bytes.length));
  probe.HEAPU8.set(bytes, ptr);
  try {
    const out = fn(ptr, bytes.length, ...rest);
    if (out === 0) return null;
    const result = probe.HEAPU8.slice(out, out + probe._probe_result_size());
    probe._free(out);
    return result;
  } finally {
    probe._free(ptr);
  }
}

function sampleText(size) {
  const words = ['contrato', 'cláusula', 'señor', 'párrafo', 'documento', '€', '\n'];
  let s = '';
  for (let i = 0; s.length < size; i++) s += words[(i * 7) % words.length] + ' ';
  return new TextEncoder().encode(s);
}

test('deflate in WebAssembly matches the native engine byte for byte', () => {
  for (const size of [0, 1, 4096, 200000]) {
    const input = sampleText(size).subarray(0, size);
    const wasm = callWithBytes(probe._probe_deflate, input);
    const native = execFileSync(`${buildDir('native')}/engine/engine_wasm_reference`, { input });
    assert.deepEqual(Buffer.from(wasm), native, `size ${size}`);
    assert.deepEqual(inflateRawSync(wasm), Buffer.from(input), `size ${size} inflates back`);
  }
});

test('inflate in WebAssembly reads a stream from another writer and enforces its limit', () => {
  const input = sampleText(10000);
  const stream = deflateRawSync(input, { level: 9 });
  assert.deepEqual(callWithBytes(probe._probe_inflate, stream, input.length), input);
  assert.equal(callWithBytes(probe._probe_inflate, stream, input.length - 1), null);
  assert.equal(callWithBytes(probe._probe_inflate, stream.subarray(0, 10), input.length), null);
});
