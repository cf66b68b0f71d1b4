// The module's host calls: the measure callback through the reference table, and float
// text that matches the shortest round-trip form the page's own numbers use.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { buildDir } from '../../../scripts/lib/paths.mjs';

const moduleDir = `${buildDir('wasm')}/engine/wasm`;
const { default: createEngineProbe } = await import(`${moduleDir}/engine_wasm_probe.mjs`);
const probe = await createEngineProbe({ wasmBinary: readFileSync(`${moduleDir}/engine_wasm_probe.wasm`) });
probe.hostRefs = [undefined, undefined, null, true, false];

function measureThroughSlot(fn, text, family, size, bold, italic, kerning = 0) {
  const slot = probe.hostRefs.length;
  probe.hostRefs.push(fn);
  const encode = (s) => {
    const bytes = new TextEncoder().encode(s);
    const ptr = probe._malloc(Math.max(1, bytes.length));
    probe.HEAPU8.set(bytes, ptr);
    return [ptr, bytes.length];
  };
  const [t, tl] = encode(text);
  const [f, fl] = encode(family);
  try {
    return probe._probe_measure(fn === undefined ? 0 : slot, t, tl, f, fl, size, bold, italic, kerning);
  } finally {
    probe.hostRefs.length = slot;
    probe._free(t);
    probe._free(f);
  }
}

test('the measure callback is called with its arguments; a throw or a non-number gives no answer', () => {
  const seen = [];
  const width = measureThroughSlot((...args) => {
    seen.push(args);
    return 42.5;
  }, 'Señor €', 'Calibri', 11, 1, 0);
  assert.equal(width, 42.5);
  // Text the document kerns adds a sixth argument; other text keeps the five.
  measureThroughSlot((...args) => seen.push(args) && 40, 'AV', 'Calibri', 11, 0, 0, 1);
  assert.deepEqual(seen, [['Señor €', 'Calibri', 11, true, false], ['AV', 'Calibri', 11, false, false, true]]);
  const noAnswer = [
    () => {
      throw new Error('font not ready');
    },
    () => 'wide',
    () => undefined,
    () => NaN,
    () => Infinity,
  ];
  for (const fn of noAnswer) assert.equal(measureThroughSlot(fn, 'x', 'Arial', 12, 0, 1), -1, String(fn));
  assert.equal(measureThroughSlot(undefined, 'x', 'Arial', 12, 0, 0), -2);
});

// The same layout rules the engine applies, over JavaScript's shortest digits.
function expectedFloatText(value) {
  if (!Number.isFinite(value)) return '';
  if (value === 0) return Object.is(value, -0) ? '-0.0' : '0.0';
  const [mantissa, exponentText] = Math.abs(value).toExponential().split('e');
  const digits = mantissa.replace('.', '');
  const point = Number(exponentText) + 1;
  const sign = value < 0 ? '-' : '';
  if (digits.length <= point && point <= 16) return `${sign}${digits}${'0'.repeat(point - digits.length)}.0`;
  if (point > 0 && point <= 16) return `${sign}${digits.slice(0, point)}.${digits.slice(point)}`;
  if (point > -5 && point <= 0) return `${sign}0.${'0'.repeat(-point)}${digits}`;
  return `${sign}${digits[0]}${digits.length > 1 ? `.${digits.slice(1)}` : ''}e${point - 1}`;
}

test('float text in WebAssembly is the shortest round-trip form', () => {
  const view = new DataView(new ArrayBuffer(8));
  const values = [12, 0.5, 793.7333333333333, 1e16, 1e-5, 1e-6, 5e-324, -0, 1.7976931348623157e308, NaN, Infinity];
  let seed = 7n;
  for (let i = 0; i < 3000; i++) {
    seed = (seed * 6364136223846793005n + 1442695040888963407n) & 0xffffffffffffffffn;
    view.setBigUint64(0, seed);
    values.push(view.getFloat64(0), (Number(seed >> 40n) % 200000) / 15);
  }
  for (const value of values) {
    const out = probe._probe_format_float(value);
    const text = Buffer.from(probe.HEAPU8.slice(out, out + probe._probe_result_size())).toString();
    probe._free(out);
    assert.equal(text, expectedFloatText(value), String(value));
  }
});
