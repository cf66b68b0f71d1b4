// Fonts of one export: each face resolved once to a chain of embedded font files (the
// page's metric-compatible faces, subset) ending in a PDF standard font, and text split
// over that chain character by character.
import { StandardFonts, type PDFDocument, type PDFFont } from 'pdf-lib';
import { chooseRules, firstFamily, fontFaceRules, pdfFamily, pickSource } from './face-rules';

export const PX_TO_PT = 0.75;

interface ChainFont {
  font: PDFFont;
  chars: Set<number>;
}

export interface TextPiece {
  font: PDFFont;
  text: string;
}

export class FontChain {
  readonly fonts: ChainFont[];

  /** `files` in order, then the standard font, which also draws "?" for what none has. */
  constructor(
    files: ChainFont[],
    readonly standard: PDFFont,
  ) {
    this.fonts = [...files, { font: standard, chars: new Set(standard.getCharacterSet()) }];
  }

  /** The text split into runs of characters that one font of the chain draws. */
  pieces(text: string): TextPiece[] {
    const pieces: TextPiece[] = [];
    for (const char of text) {
      const code = char.codePointAt(0)!;
      const owner = this.fonts.find((entry) => entry.chars.has(code));
      const font = owner?.font ?? this.standard;
      const shown = owner ? char : '?';
      const last = pieces[pieces.length - 1];
      if (last && last.font === font) last.text += shown;
      else pieces.push({ font, text: shown });
    }
    return pieces;
  }

  /** Width of the text in page pixels at a size in pixels. */
  width(text: string, sizePx: number): number {
    let points = 0;
    for (const piece of this.pieces(text)) points += piece.font.widthOfTextAtSize(piece.text, sizePx * PX_TO_PT);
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
  private readonly files = new Map<string, Promise<ChainFont | null>>();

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

  private async resolve(face: string, bold: boolean, italic: boolean): Promise<FontChain> {
    const fonts: ChainFont[] = [];
    for (const rule of chooseRules(fontFaceRules(face), bold, italic)) {
      const source = pickSource(rule);
      if (!source) continue;
      const embedded = await this.file(source.url, source.format !== 'woff2', postScriptName(face, bold, italic));
      if (embedded) fonts.push(embedded);
    }
    const standard = await this.standard(standardFontFor(face, bold, italic));
    return new FontChain(fonts, standard);
  }

  private file(url: string, subset: boolean, name: string): Promise<ChainFont | null> {
    let entry = this.files.get(url);
    if (!entry) {
      // A subset's name starts with a tag of six capitals and "+", so readers know it is one.
      const customName = subset ? `${subsetTag(this.files.size)}+${name}` : undefined;
      entry = this.load(url)
        .then((bytes) => this.doc.embedFont(bytes, { subset, ...(customName ? { customName } : {}) }))
        .then((font) => ({ font, chars: new Set(font.getCharacterSet()) }))
        .catch((error: unknown) => {
          console.warn('docx-editor: font could not be embedded in the PDF', url, error);
          return null;
        });
      this.files.set(url, entry);
    }
    return entry;
  }

  private standardFonts = new Map<string, Promise<PDFFont>>();

  private standard(name: StandardFonts): Promise<PDFFont> {
    let font = this.standardFonts.get(name);
    if (!font) {
      font = this.doc.embedFont(name);
      this.standardFonts.set(name, font);
    }
    return font;
  }
}
