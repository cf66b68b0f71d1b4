// Opening and exporting a package in WebAssembly gives the same bytes as the native engine.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { inflateRawSync } from 'node:zlib';
import { readFileSync } from 'node:fs';
import { buildDir } from '../../../scripts/lib/paths.mjs';
import { storedZip } from './docx_fixtures.mjs';

const moduleDir = `${buildDir('wasm')}/engine/wasm`;
const { default: createEngineProbe } = await import(`${moduleDir}/engine_wasm_probe.mjs`);
const probe = await createEngineProbe({ wasmBinary: readFileSync(`${moduleDir}/engine_wasm_probe.wasm`) });

function roundtripInWasm(bytes) {
  const ptr = probe._malloc(Math.max(1, bytes.length));
  probe.HEAPU8.set(bytes, ptr);
  try {
    const out = probe._probe_package_roundtrip(ptr, bytes.length);
    const result = Buffer.from(probe.HEAPU8.slice(out, out + probe._probe_result_size()));
    probe._free(out);
    return { failed: probe._probe_last_failed() === 1, bytes: result };
  } finally {
    probe._free(ptr);
  }
}

function roundtripNative(bytes) {
  const run = spawnSync(`${buildDir('native')}/engine/engine_wasm_reference`, ['package'], { input: bytes });
  return { failed: run.status === 2, bytes: run.stdout };
}

test('package export in WebAssembly matches the native engine byte for byte', () => {
  const paragraph = '<w:p><w:r><w:t>Señor, la cláusula € </w:t></w:r></w:p>';
  const entries = [
    ['[Content_Types].xml', '<Types xmlns="t"><Default Extension="xml" ContentType="application/xml"/></Types>'],
    ['word/document.xml', `<w:document xmlns:w="w"><w:body>${paragraph.repeat(2000)}</w:body></w:document>`],
    ['word/', ''],
    ['docProps/reseña.xml', '<x/>'],
  ];
  const input = storedZip(entries);
  const wasm = roundtripInWasm(input);
  const native = roundtripNative(input);
  assert.equal(wasm.failed, false, wasm.bytes.toString());
  assert.equal(native.failed, false, native.bytes.toString());
  assert.deepEqual(wasm.bytes, native.bytes);
  // The first entry inflates back to its part.
  const nameLength = wasm.bytes.readUInt16LE(26);
  const compressed = wasm.bytes.readUInt32LE(18);
  const start = 30 + nameLength;
  assert.equal(inflateRawSync(wasm.bytes.subarray(start, start + compressed)).toString(), entries[0][1]);
});

test('package failures carry the same message in WebAssembly and natively', () => {
  for (const input of [Buffer.from('PK'), Buffer.from('not a zip archive at all'), storedZip([['a.xml', '<a/>']])]) {
    const wasm = roundtripInWasm(input);
    const native = roundtripNative(input);
    assert.equal(wasm.failed, true);
    assert.equal(native.failed, true);
    assert.equal(wasm.bytes.toString(), native.bytes.toString());
  }
  assert.equal(roundtripInWasm(storedZip([['a.xml', '<a/>']])).bytes.toString(),
    "El archivo no es un documento DOCX válido (falta 'word/document.xml').");
});
