import { readFileSync } from 'node:fs';
import path from 'node:path';
import fontkit from '@pdf-lib/fontkit';
import { decodePDFRawStream, PDFDict, PDFDocument, PDFFont, PDFName, PDFRawStream } from 'pdf-lib';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { DisplayItem, DisplayPage } from '../display-list';
import { isPaintedBackground, pdfColor } from './colors';
import { chooseRules, fontFaceRules, pdfFamily } from './face-rules';
import { PdfFontCache } from './font-chain';
import { exportPdf, squeezeFactor } from './exporter';

const webRoot = path.resolve(__dirname, '../..');
const fetched: string[] = [];

/** Font files as the page would fetch them: the editor's style sheet points into node_modules. */
async function fetchBytes(url: string): Promise<Uint8Array> {
  fetched.push(url);
  return new Uint8Array(readFileSync(path.join(webRoot, new URL(url, 'http://localhost:3000/').pathname)));
}

const ONE_PIXEL_PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

let sheet: HTMLStyleElement;

beforeAll(() => {
  // Served from /docx-editor/, as the editor's own files are.
  window.history.replaceState(null, '', '/docx-editor/index.html');
  sheet = document.createElement('style');
  sheet.textContent = readFileSync(path.join(webRoot, 'docx-editor/fonts.css'), 'utf8');
  document.head.append(sheet);
});

afterAll(() => sheet.remove());

function page(items: DisplayItem[], extra: Partial<DisplayPage> = {}): DisplayPage {
  return { page_number: 1, width: 800, height: 1000, items, ...extra };
}

function text(runText: string, family: string, more: Record<string, unknown> = {}): DisplayItem {
  return { type: 'text', x: 100, y: 100, runs: [{ text: runText, x: 100, font_family: family, font_size: 16, ...more }] };
}

/** Every page's content stream as text, and the base names of the fonts in the file. */
async function readBack(bytes: Uint8Array): Promise<{ pages: string[]; fonts: string[] }> {
  const doc = await PDFDocument.load(bytes);
  const pages = doc.getPages().map((item) => {
    const contents = item.node.Contents();
    const streams = contents instanceof PDFRawStream ? [contents] : [];
    if (!streams.length && contents) {
      const array = contents as unknown as { size(): number; lookup(index: number): unknown };
      for (let index = 0; index < array.size(); index++) streams.push(array.lookup(index) as PDFRawStream);
    }
    return streams.map((stream) => new TextDecoder('latin1').decode(decodePDFRawStream(stream).decode())).join('\n');
  });
  const fonts: string[] = [];
  for (const [, object] of doc.context.enumerateIndirectObjects()) {
    const dict = object instanceof PDFDict ? object : object instanceof PDFRawStream ? object.dict : null;
    if (!dict) continue;
    const type = dict.get(PDFName.of('Type'));
    const subtype = dict.get(PDFName.of('Subtype'));
    if (type === PDFName.of('Font') && subtype !== PDFName.of('CIDFontType2')) {
      fonts.push(String(dict.get(PDFName.of('BaseFont'))).replace(/^\//, ''));
    }
  }
  return { pages, fonts: fonts.sort() };
}

describe('colours', () => {
  it.each([
    [null, null],
    ['', null],
    ['auto', null],
    ['FF0000', [1, 0, 0]],
    ['#00ff00', [0, 1, 0]],
    ['#00F', [0, 0, 1]],
    ['rgb(255, 0, 51)', [1, 0, 0.2]],
    ['rgba(255,x,0,0.5)', [1, 0, 0]],
    ['teal', [0, 0, 0]],
  ])('%j gives %j', (input, expected) => {
    expect(pdfColor(input)).toEqual(expected);
  });

  it.each([
    ['FFFFFF', false],
    ['#ffffff', false],
    ['auto', false],
    ['F1F5F9', true],
  ])('background %s is painted: %s', (input, expected) => {
    expect(isPaintedBackground(input)).toBe(expected);
  });
});

describe('faces', () => {
  it.each([
    ['Calibri', 'Carlito'],
    ['Courier New', 'Cousine'],
    ['Consolas', 'Cousine'],
    ['Cambria', 'Caladea'],
    ['Times New Roman', 'Tinos'],
    ['Georgia', 'Tinos'],
    ['Liberation Serif', 'Tinos'],
    ['Open Sans', 'Carlito'],
    ['Helvetica', 'Arimo'],
    ['Un Tipo Cualquiera', 'Carlito'],
  ])('%s is drawn in %s', (family, face) => {
    expect(pdfFamily(family.toLowerCase())).toBe(face);
  });

  it("takes the style sheet's Latin file first, then the extended-Latin one, both as WOFF", () => {
    const chosen = chooseRules(fontFaceRules('Carlito'), true, true);
    const urls = chosen.map((rule) => rule.sources.find((source) => source.format === 'woff')!.url);
    expect(urls).toEqual([
      'http://localhost:3000/node_modules/@fontsource/carlito/files/carlito-latin-700-italic.woff',
      'http://localhost:3000/node_modules/@fontsource/carlito/files/carlito-latin-ext-700-italic.woff',
    ]);
  });

  it('splits text over the chain, takes symbols from the symbol faces and draws "?" for what no font has', async () => {
    const doc = await PDFDocument.create();
    doc.registerFontkit(fontkit);
    const fonts = new PdfFontCache(doc, fetchBytes);
    const chain = await fonts.face('"Calibri", sans-serif', false, false);
    const names = () => chain.fonts.map((entry) => entry.font.name.replace(/^[A-Z]{6}\+/, ''));
    expect(names()).toEqual(['Carlito-Regular', 'Carlito-Regular']);
    const indexed = (text: string) => chain.pieces(text).map((piece) => [chain.fonts.indexOf(piece.font), piece.text]);
    expect(indexed('año ő')).toEqual([
      [0, 'año '],
      [1, 'ő'],
    ]);
    expect(await fonts.faceFor('año ő', 'calibri', false, false)).toBe(chain);
    expect(names()).toHaveLength(2);
    // A level-2 bullet and an arrow are in no document face; a CJK character in no face at all.
    expect(await fonts.faceFor('◦ → 一', 'calibri', false, false)).toBe(chain);
    expect(names()).toEqual(['Carlito-Regular', 'Carlito-Regular', 'NotoSansSymbols2-Regular', 'NotoSansMath-Regular']);
    expect(indexed('◦ → 一')).toEqual([
      [2, '◦'],
      [0, ' '],
      [3, '→'],
      [0, ' ?'],
    ]);
  });

  it('falls back to the standard font only when no face file can be embedded', async () => {
    const doc = await PDFDocument.create();
    doc.registerFontkit(fontkit);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const chain = await new PdfFontCache(doc, () => Promise.reject(new Error('404'))).face('Courier New', true, false);
    expect(chain.fonts.map((entry) => entry.font.name)).toEqual(['Courier-Bold']);
    expect(chain.pieces('año ☃').map((piece) => piece.text)).toEqual(['año ?']);
    expect(warn).toHaveBeenCalledWith('docx-editor: font could not be embedded in the PDF', expect.any(String), expect.anything());
    warn.mockRestore();
  });
});

describe('export', () => {
  it('embeds subset faces per family, each file fetched once, and sets the document information', async () => {
    fetched.length = 0;
    const bytes = await exportPdf(
      { pages: [page([text('Hola mundo', 'Calibri'), text('código', 'Courier New'), text('otra', 'Fuente Rara')])] },
      { title: 'contrato', fetchBytes },
    );
    const { fonts } = await readBack(bytes);
    expect(fonts.map((name) => name.replace(/^[A-Z]{6}\+/, 'TAG+')).sort()).toEqual([
      'TAG+Carlito-Regular',
      'TAG+Carlito-Regular',
      'TAG+Cousine-Regular',
      'TAG+Cousine-Regular',
    ]);
    expect(new Set(fetched).size).toBe(fetched.length);
    const doc = await PDFDocument.load(bytes, { updateMetadata: false });
    expect([doc.getTitle(), doc.getCreator(), doc.getPageCount(), doc.getPage(0).getSize()]).toEqual([
      'contrato',
      '@velbrook/docx-editor',
      1,
      { width: 600, height: 750 },
    ]);
  });

  it('shapes each word once per font and names each font once in the page resources', async () => {
    const encode = vi.spyOn(PDFFont.prototype, 'encodeText');
    const lines = Array.from({ length: 60 }, (_, index) => ({ ...text('la casa de la casa', index % 2 ? 'Calibri' : 'Courier New'), y: 20 + index * 15 }));
    const bytes = await exportPdf({ pages: [page(lines as DisplayItem[]), page(lines.slice(0, 3) as DisplayItem[])] }, { fetchBytes });
    // "la", "casa", "de" and the blank, in Carlito and in Cousine.
    expect(encode).toHaveBeenCalledTimes(8);
    encode.mockRestore();
    const doc = await PDFDocument.load(bytes);
    const fontNames = doc.getPages().map((item) => (item.node.Resources()!.lookup(PDFName.of('Font'), PDFDict) as PDFDict).keys().length);
    expect(fontNames).toEqual([2, 2]);
    expect((await readBack(bytes)).pages[0]!.match(/ Tj/g)).toHaveLength(60 * 5);
  });

  it('squeezes a run to the engine width within 67 % to 150 %', async () => {
    const doc = await PDFDocument.create();
    doc.registerFontkit(fontkit);
    const chain = await new PdfFontCache(doc, fetchBytes).face('Calibri', false, false);
    const natural = chain.width('Texto de prueba', 16);
    expect(squeezeFactor(natural * 1.1, natural)).toBeCloseTo(1.1);
    expect(squeezeFactor(natural * 2, natural)).toBe(1.5);
    expect(squeezeFactor(natural * 0.5, natural)).toBe(0.67);
    expect(squeezeFactor(0, natural)).toBe(1);
    const cases = await Promise.all(
      [1.1, 2, 1.003].map(async (factor) => {
        const bytes = await exportPdf({ pages: [page([text('Texto de prueba', 'Calibri', { width: natural * factor })])] }, { fetchBytes });
        const [content] = (await readBack(bytes)).pages;
        return /([\d.]+) Tz/.exec(content!)?.[1] ?? null;
      }),
    );
    expect(cases.map((value) => (value === null ? null : Math.round(Number(value))))).toEqual([110, 150, null]);
  });

  it('leaves the watermark out on request and keeps everything else', async () => {
    const items: DisplayItem[] = [
      { type: 'watermark', text: 'BORRADOR', x: 400, y: 500, rotation_deg: 45, font_size: 72, opacity: 0.2 },
      text('Hola', 'Calibri'),
    ];
    const withMark = await readBack(await exportPdf({ pages: [page(items)] }, { fetchBytes }));
    const without = await readBack(await exportPdf({ pages: [page(items)] }, { fetchBytes, watermark: false }));
    expect(withMark.fonts.some((name) => name.endsWith('+Arimo-Bold'))).toBe(true);
    expect(without.fonts.some((name) => name.includes('Arimo'))).toBe(false);
    expect(without.fonts.some((name) => name.endsWith('+Carlito-Regular'))).toBe(true);
  });

  it('fills a coloured page but not a white one', async () => {
    const read = async (bg: string) => (await readBack(await exportPdf({ pages: [page([], { bg_color: bg })] }))).pages[0]!;
    expect(await read('FFFFFF')).not.toMatch(/ rg\b/);
    const grey = await read('#D3D3D3');
    expect(grey).toMatch(/0\.827\d* 0\.827\d* 0\.827\d* rg/);
    expect(grey).toMatch(/0 0 m\s+0 750 l\s+600 750 l\s+600 0 l/);
  });

  it('embeds a GIF through the page as PNG and leaves out a picture that cannot be read', async () => {
    const toPng = vi.fn(async () => new Uint8Array(Buffer.from(ONE_PIXEL_PNG, 'base64')));
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const picture = (url: string, x: number): DisplayItem => ({ type: 'image', data_url: url, x, y: 10, width: 40, height: 40 });
    const gif = 'data:image/gif;base64,R0lGODlhAQABAAAAACw=';
    const bytes = await exportPdf(
      { pages: [page([picture(gif, 0), picture(gif, 50), picture('data:image/png;base64,AAAA', 100)])] },
      { toPng },
    );
    expect(toPng.mock.calls).toEqual([[gif]]);
    // Both GIF items draw the PNG converted once; the unreadable PNG is not drawn.
    expect((await readBack(bytes)).pages[0]!.match(/\/\S+ Do/g)).toHaveLength(2);
    expect(warn).toHaveBeenCalledWith('docx-editor: picture could not be embedded in the PDF', expect.anything());
    warn.mockRestore();
  });

  it('gives every page its own size and places its items within it: a landscape page between portrait ones', async () => {
    const rule: DisplayItem = { type: 'line', x1: 100, y1: 100, x2: 300, y2: 100, color: '#000000', line_width: 1 };
    const portrait = (n: number) => page([rule], { page_number: n, width: 816, height: 1056 });
    const list = { pages: [portrait(1), page([rule], { page_number: 2, width: 1056, height: 816 }), portrait(3)] };
    const bytes = await exportPdf(list);
    const doc = await PDFDocument.load(bytes);
    expect(doc.getPages().map((item) => item.getSize())).toEqual([
      { width: 612, height: 792 },
      { width: 792, height: 612 },
      { width: 612, height: 792 },
    ]);
    const { pages } = await readBack(bytes);
    // 100 px from the top of each page: 717 pt up on a portrait page, 537 pt on the landscape one.
    expect(pages[0]).toMatch(/75 717 m\s+225 717 l/);
    expect(pages[1]).toMatch(/75 537 m\s+225 537 l/);
  });

  it('draws a double border without a colour as two black lines', async () => {
    const cell: DisplayItem = {
      type: 'table_cell',
      x: 100,
      y: 100,
      width: 200,
      height: 40,
      borders: { top: { val: 'double', sz_px: 4 } },
    };
    const [content] = (await readBack(await exportPdf({ pages: [page([cell])] }))).pages;
    expect(content!.match(/0 0 0 RG/g)).toHaveLength(2);
    // Offset by 4 px above and below the edge at y = 100 (page height 1000): 678 and 672 pt.
    expect(content).toMatch(/75 678 m\s+225 678 l/);
    expect(content).toMatch(/75 672 m\s+225 672 l/);
    expect(content!.match(/1\.5 w/g)).toHaveLength(2);
  });
});
