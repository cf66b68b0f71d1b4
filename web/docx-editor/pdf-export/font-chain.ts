// Fonts of one export: each face resolved once to a chain of embedded font files (the
// page's metric-compatible faces, subset), text split over that chain character by
// character, and symbol faces for the characters the document faces lack. Shaping a text
// is the costly part of an export, so every font remembers what it shaped.
import type { PDFDocument, PDFFont, PDFHexString } from 'pdf-lib';
import { StandardFonts } from 'pdf-lib';
import mathUrl from '@fontsource/noto-sans-math/files/noto-sans-math-latin-400-normal.woff?url';
import symbolsUrl from '@fontsource/noto-sans-symbols-2/files/noto-sans-symbols-2-symbols-400-normal.woff?url';
import { chooseRules, firstFamily, fontFaceRules, pdfFamily, pickSource } from './face-rules';
import { unpackWoff } from './woff';

export const PX_TO_PT = 0.75;

/** Bullets and dingbats, then arrows and mathematical signs, for what a face lacks. */
export const SYMBOL_FACES: ReadonlyArray<{ url: string; name: string }> = [
  { url: symbolsUrl, name: 'NotoSansSymbols2-Regular' },
  { url: mathUrl, name: 'NotoSansMath-Regular' },
];

interface Shaped {
  hex: PDFHexString;
  // Advance in thousandths of the size, as pdf-lib sums it.
  units: number;
}

/** An embedded font and the texts it has shaped: glyph codes and advance per text. */
export class ShapedFont {
  readonly chars: Set<number>;
  private readonly shaped = new Map<string, Shaped>();

  constructor(readonly font: PDFFont) {
    this.chars = new Set(font.getCharacterSet());
  }

  private shape(text: string): Shaped {
    let shaped = this.shaped.get(text);
    if (!shaped) {
      // Encoding also puts the glyphs into the subset, so each text is encoded once.
      shaped = { hex: this.font.encodeText(text), units: this.font.widthOfTextAtSize(text, 1000) };
      this.shaped.set(text, shaped);
    }
    return shaped;
  }

  encode(text: string): PDFHexString {
    return this.shape(text).hex;
  }

  /** Width in points at a size in points (pdf-lib's own arithmetic). */
  width(text: string, sizePt: number): number {
    return this.shape(text).units * (sizePt / 1000);
  }
}

export interface TextPiece {
  font: ShapedFont;
  text: string;
}

export class FontChain {
  private readonly split = new Map<string, TextPiece[]>();
  private readonly wanting = new Set<number>();
  private withSymbols = false;

  /** `fonts` in order; the first also draws "?" for what no font has. */
  constructor(readonly fonts: ShapedFont[]) {}

  /** Whether some character of the text has no font yet while the symbol faces are not in. */
  lacks(text: string): boolean {
    if (this.withSymbols) return false;
    for (const char of text) {
      const code = char.codePointAt(0)!;
      if (!this.wanting.has(code) && !this.fonts.some((entry) => entry.chars.has(code))) this.wanting.add(code);
    }
    return this.wanting.size > 0;
  }

  addSymbols(fonts: ShapedFont[]): void {
    if (this.withSymbols) return;
    this.withSymbols = true;
    this.fonts.push(...fonts.filter((font) => !this.fonts.includes(font)));
    this.split.clear();
  }

  /** The text split into runs of characters that one font of the chain draws. */
  pieces(text: string): TextPiece[] {
    let pieces = this.split.get(text);
    if (pieces) return pieces;
    pieces = [];
    for (const char of text) {
      const code = char.codePointAt(0)!;
      const owner = this.fonts.find((entry) => entry.chars.has(code));
      const font = owner ?? this.fonts[0]!;
      const shown = owner ? char : '?';
      const last = pieces[pieces.length - 1];
      if (last && last.font === font) last.text += shown;
      else pieces.push({ font, text: shown });
    }
    this.split.set(text, pieces);
    return pieces;
  }

  /** Width of the text in page pixels at a size in pixels. */
  width(text: string, sizePx: number): number {
    let points = 0;
    for (const piece of this.pieces(text)) points += piece.font.width(piece.text, sizePx * PX_TO_PT);
    return points / PX_TO_PT;
  }
}

type StandardFace = 'Courier' | 'Times' | 'Helvetica';

export function standardFontFor(face: string, bold: boolean, italic: boolean): StandardFonts {
  const family: StandardFace = face === 'Cousine' ? 'Courier' : face === 'Tinos' || face === 'Caladea' ? 'Times' : 'Helvetica';
  const cuts: Record<StandardFace, [StandardFonts, StandardFonts, StandardFonts, StandardFonts]> = {
    Courier: [StandardFonts.Courier, StandardFonts.CourierBold, StandardFonts.CourierOblique, StandardFonts.CourierBoldOblique],
    Times: [StandardFonts.TimesRoman, StandardFonts.TimesRomanBold, StandardFonts.TimesRomanItalic, StandardFonts.TimesRomanBoldItalic],
    Helvetica: [StandardFonts.Helvetica, StandardFonts.HelveticaBold, StandardFonts.HelveticaOblique, StandardFonts.HelveticaBoldOblique],
  };
  return cuts[family][(bold ? 1 : 0) + (italic ? 2 : 0)]!;
}

function postScriptName(face: string, bold: boolean, italic: boolean): string {
  const style = `${bold ? 'Bold' : ''}${italic ? 'Italic' : ''}` || 'Regular';
  return `${face}-${style}`;
}

/** Six capitals numbering the embedded files: AAAAAA, AAAAAB, … */
export function subsetTag(index: number): string {
  let rest = index;
  let tag = '';
  for (let place = 0; place < 6; place++) {
    tag = String.fromCharCode(65 + (rest % 26)) + tag;
    rest = Math.floor(rest / 26);
  }
  return tag;
}

export type FetchBytes = (url: string) => Promise<Uint8Array>;

async function fetchBytes(url: string): Promise<Uint8Array> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
  return new Uint8Array(await response.arrayBuffer());
}

export class PdfFontCache {
  private readonly faces = new Map<string, Promise<FontChain>>();
  private readonly files = new Map<string, Promise<ShapedFont | null>>();
  private readonly standardFonts = new Map<string, Promise<ShapedFont>>();
  private symbolFonts: Promise<ShapedFont[]> | null = null;

  constructor(
    private readonly doc: PDFDocument,
    private readonly load: FetchBytes = fetchBytes,
  ) {}

  face(family: string | null | undefined, bold: boolean, italic: boolean): Promise<FontChain> {
    const first = firstFamily(family);
    const key = `${first}|${bold}|${italic}`;
    let chain = this.faces.get(key);
    if (!chain) {
      chain = this.resolve(pdfFamily(first), bold, italic);
      this.faces.set(key, chain);
    }
    return chain;
  }

  /** The chain, with the symbol faces added when the text has characters it lacks. */
  async faceFor(text: string, family: string | null | undefined, bold: boolean, italic: boolean): Promise<FontChain> {
    const chain = await this.face(family, bold, italic);
    if (chain.lacks(text)) chain.addSymbols(await this.symbols());
    return chain;
  }

  private async resolve(face: string, bold: boolean, italic: boolean): Promise<FontChain> {
    const fonts: ShapedFont[] = [];
    for (const rule of chooseRules(fontFaceRules(face), bold, italic)) {
      const source = pickSource(rule);
      if (!source) continue;
      const embedded = await this.file(source.url, source.format !== 'woff2', postScriptName(face, bold, italic));
      if (embedded) fonts.push(embedded);
    }
    // A standard font is never embedded: it stands in only when no file could be.
    if (fonts.length === 0) fonts.push(await this.standard(standardFontFor(face, bold, italic)));
    return new FontChain(fonts);
  }

  private symbols(): Promise<ShapedFont[]> {
    this.symbolFonts ??= Promise.all(SYMBOL_FACES.map(({ url, name }) => this.file(url, true, name))).then((fonts) =>
      fonts.filter((font): font is ShapedFont => font !== null),
    );
    return this.symbolFonts;
  }

  private file(url: string, subset: boolean, name: string): Promise<ShapedFont | null> {
    let entry = this.files.get(url);
    if (!entry) {
      // A subset's name starts with a tag of six capitals and "+", so readers know it is one.
      const customName = subset ? `${subsetTag(this.files.size)}+${name}` : undefined;
      entry = this.load(url)
        .then((bytes) => this.doc.embedFont(unpackWoff(bytes), { subset, ...(customName ? { customName } : {}) }))
        .then((font) => new ShapedFont(font))
        .catch((error: unknown) => {
          console.warn('docx-editor: font could not be embedded in the PDF', url, error);
          return null;
        });
      this.files.set(url, entry);
    }
    return entry;
  }

  private standard(name: StandardFonts): Promise<ShapedFont> {
    let font = this.standardFonts.get(name);
    if (!font) {
      font = this.doc.embedFont(name).then((embedded) => new ShapedFont(embedded));
      this.standardFonts.set(name, font);
    }
    return font;
  }
}
