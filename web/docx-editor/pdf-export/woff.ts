// WOFF (1.0) files unpacked to the plain font they wrap. The font parser inflates a WOFF
// table again every time it reads it, and subsetting reads the glyph table once per glyph,
// so a face is unpacked once before it is embedded. Glyphs of odd length are padded on the
// way: the subsetter writes short glyph offsets (halves) whenever they fit, which puts
// every glyph after an odd one in the wrong place.
import { inflate } from 'pako';

const HEADER = 44;
const ENTRY = 20;

interface Table {
  tag: number;
  checksum: number;
  data: Uint8Array;
}

const tagOf = (name: string) => [...name].reduce((tag, char) => tag * 256 + char.charCodeAt(0), 0);
const viewOf = (data: Uint8Array) => new DataView(data.buffer, data.byteOffset, data.byteLength);

function checksum(data: Uint8Array): number {
  const padded = new Uint8Array((data.length + 3) & ~3);
  padded.set(data);
  const view = viewOf(padded);
  let sum = 0;
  for (let at = 0; at < padded.length; at += 4) sum = (sum + view.getUint32(at)) >>> 0;
  return sum;
}

/** Pads every glyph to an even length when the glyph offsets are long ones. */
function evenGlyphs(tables: Table[]): void {
  const find = (name: string) => tables.find((table) => table.tag === tagOf(name));
  const [head, maxp, loca, glyf] = [find('head'), find('maxp'), find('loca'), find('glyf')];
  if (!head || !maxp || !loca || !glyf || head.data.length < 54 || maxp.data.length < 6) return;
  if (viewOf(head.data).getInt16(50) !== 1) return; // short offsets are even already
  const count = viewOf(maxp.data).getUint16(4);
  if (loca.data.length < 4 * (count + 1)) throw new Error('WOFF: glyph offsets cut short');
  const offsets = Array.from({ length: count + 1 }, (_, index) => viewOf(loca.data).getUint32(4 * index));
  if (offsets.every((offset) => offset % 2 === 0)) return;
  const pieces: Uint8Array[] = [];
  const padded = new Uint8Array(4 * (count + 1));
  let end = 0;
  for (let index = 0; index < count; index++) {
    const [from, to] = [offsets[index]!, offsets[index + 1]!];
    if (to < from || to > glyf.data.length) throw new Error('WOFF: glyph offsets out of order');
    viewOf(padded).setUint32(4 * index, end);
    pieces.push(glyf.data.subarray(from, to));
    end += (to - from + 1) & ~1;
  }
  viewOf(padded).setUint32(4 * count, end);
  const glyphs = new Uint8Array(end);
  let at = 0;
  for (const piece of pieces) {
    glyphs.set(piece, at);
    at += (piece.length + 1) & ~1;
  }
  Object.assign(glyf, { data: glyphs, checksum: checksum(glyphs) });
  Object.assign(loca, { data: padded, checksum: checksum(padded) });
}

/** The sfnt font inside a WOFF file; any other bytes come back unchanged. */
export function unpackWoff(bytes: Uint8Array): Uint8Array {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes.length < HEADER || view.getUint32(0) !== 0x774f4646) return bytes; // "wOFF"
  const count = view.getUint16(12);
  if (HEADER + count * ENTRY > bytes.length) throw new Error('WOFF: table directory past the end of the file');
  const tables: Table[] = [];
  for (let index = 0; index < count; index++) {
    const at = HEADER + index * ENTRY;
    const offset = view.getUint32(at + 4);
    const compressed = view.getUint32(at + 8);
    const length = view.getUint32(at + 12);
    if (offset + compressed > bytes.length) throw new Error('WOFF: table past the end of the file');
    const stored = bytes.subarray(offset, offset + compressed);
    const data = compressed < length ? inflate(stored) : stored;
    if (data.length !== length) throw new Error('WOFF: table of the wrong length');
    tables.push({ tag: view.getUint32(at), checksum: view.getUint32(at + 16), data });
  }
  evenGlyphs(tables);
  const padded = (length: number) => (length + 3) & ~3;
  let size = 12 + 16 * count;
  for (const table of tables) size += padded(table.data.length);
  const out = new Uint8Array(size);
  const write = new DataView(out.buffer);
  // The offset table, with the binary-search fields the format asks for.
  let power = 1;
  let log = 0;
  while (power * 2 <= count) {
    power *= 2;
    log += 1;
  }
  write.setUint32(0, view.getUint32(4)); // flavor
  write.setUint16(4, count);
  write.setUint16(6, power * 16);
  write.setUint16(8, log);
  write.setUint16(10, count * 16 - power * 16);
  let offset = 12 + 16 * count;
  tables.forEach((table, index) => {
    const at = 12 + index * 16;
    write.setUint32(at, table.tag);
    write.setUint32(at + 4, table.checksum);
    write.setUint32(at + 8, offset);
    write.setUint32(at + 12, table.data.length);
    out.set(table.data, offset);
    offset += padded(table.data.length);
  });
  return out;
}
