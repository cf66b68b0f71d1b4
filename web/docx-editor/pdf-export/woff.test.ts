import { readFileSync } from 'node:fs';
import path from 'node:path';
import fontkit from '@pdf-lib/fontkit';
import { describe, expect, it } from 'vitest';
import { unpackWoff } from './woff';

const file = (name: string) =>
  new Uint8Array(readFileSync(path.resolve(__dirname, '../../node_modules/@fontsource', name)));

describe('unpacking WOFF', () => {
  it.each(['carlito/files/carlito-latin-700-italic.woff', 'noto-sans-symbols-2/files/noto-sans-symbols-2-symbols-400-normal.woff'])(
    'gives the same font as %s, as a plain font',
    (name) => {
      const woff = file(name);
      const unpacked = unpackWoff(woff);
      expect(new TextDecoder('latin1').decode(unpacked.subarray(0, 4))).not.toBe('wOFF');
      const [before, after] = [fontkit.create(woff), fontkit.create(unpacked)];
      expect(after.numGlyphs).toBe(before.numGlyphs);
      expect(after.characterSet).toEqual(before.characterSet);
      const text = name.includes('symbols') ? '◦▪❑✓' : 'Añadió código';
      const glyphs = (font: typeof before) => font.layout(text).glyphs.map((glyph) => [glyph.id, glyph.advanceWidth, glyph.path.toSVG()]);
      expect(glyphs(after)).toEqual(glyphs(before));
    },
  );

  it('keeps every glyph of a subset in place when the font has glyphs of odd length', async () => {
    const font = fontkit.create(unpackWoff(file('noto-sans-symbols-2/files/noto-sans-symbols-2-symbols-400-normal.woff')));
    const glyphs = font.layout('◦▪✓❖●').glyphs;
    const subset = font.createSubset();
    const ids = glyphs.map((glyph) => subset.includeGlyph(glyph));
    const stream = subset.encodeStream();
    const chunks: Uint8Array[] = [];
    stream.on('data', (chunk: Uint8Array) => chunks.push(chunk));
    await new Promise((resolve) => stream.on('end', resolve));
    const subsetFont = fontkit.create(Buffer.concat(chunks));
    expect(ids.map((id) => subsetFont.getGlyph(id).path.toSVG())).toEqual(glyphs.map((glyph) => glyph.path.toSVG()));
  });

  it('passes other fonts through and refuses a cut WOFF', () => {
    const plain = new Uint8Array([0, 1, 0, 0, 0, 0]);
    expect(unpackWoff(plain)).toBe(plain);
    const woff = file('carlito/files/carlito-latin-400-normal.woff');
    expect(() => unpackWoff(woff.subarray(0, woff.length - 100))).toThrow(/past the end/);
  });
});
