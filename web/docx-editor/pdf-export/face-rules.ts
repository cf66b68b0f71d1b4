// The page's @font-face rules, and the choice among them of the files to embed for a face.

export interface FaceSource {
  url: string;
  format: string;
}

export interface FaceRule {
  family: string;
  weight: number;
  italic: boolean;
  unicodeRange: string;
  sources: FaceSource[];
}

/** The metric-compatible face the editor paints a document family in. */
export function pdfFamily(family: string): string {
  const name = family.toLowerCase();
  if (name.includes('consolas') || name.includes('courier') || name.includes('mono')) return 'Cousine';
  if (name.includes('cambria')) return 'Caladea';
  if (name.includes('times') || name.includes('tinos') || name.includes('georgia') || (name.includes('serif') && !name.includes('sans'))) {
    return 'Tinos';
  }
  if (name.includes('arial') || name.includes('helvetica') || name.includes('arimo')) return 'Arimo';
  return 'Carlito';
}

/** The first family of a CSS family list, unquoted and lower-cased. */
export function firstFamily(family: string | null | undefined): string {
  const first = String(family ?? '').split(',')[0] ?? '';
  return first.trim().replace(/^["']|["']$/g, '').trim().toLowerCase();
}

function parseWeight(value: string): number {
  const text = value.trim().toLowerCase();
  if (text === '' || text === 'normal') return 400;
  if (text === 'bold') return 700;
  const number = Number.parseFloat(text.split(/\s+/)[0] ?? '');
  return Number.isFinite(number) ? number : 400;
}

function formatOf(url: string, declared: string | undefined): string {
  if (declared) return declared.toLowerCase();
  const extension = /\.([a-z0-9]+)(?:[?#].*)?$/i.exec(url)?.[1]?.toLowerCase() ?? '';
  if (extension === 'ttf') return 'truetype';
  if (extension === 'otf') return 'opentype';
  return extension;
}

/** The url() sources of a src descriptor, made absolute against `base`. */
export function parseSources(src: string, base: string): FaceSource[] {
  const sources: FaceSource[] = [];
  const pattern = /url\(\s*(['"]?)(.*?)\1\s*\)(?:\s*format\(\s*(['"]?)(.*?)\3\s*\))?/g;
  for (const match of src.matchAll(pattern)) {
    const raw = match[2]!;
    let url: string;
    try {
      url = new URL(raw, base).href;
    } catch {
      continue;
    }
    sources.push({ url, format: formatOf(url, match[4]) });
  }
  return sources;
}

type RuleHolder = { cssRules: CSSRuleList };

const IMPORT_RULE = 3;
const FONT_FACE_RULE = 5;

function walk(rules: RuleHolder, base: string, out: FaceRule[]): void {
  let list: CSSRuleList;
  try {
    list = rules.cssRules;
  } catch {
    return; // a sheet from another origin cannot be read
  }
  for (const rule of Array.from(list)) {
    // Rule types by number: not every page (or test DOM) exposes the rule classes.
    if (rule.type === FONT_FACE_RULE) {
      const style = (rule as CSSFontFaceRule).style;
      out.push({
        family: firstFamily(style.getPropertyValue('font-family')),
        weight: parseWeight(style.getPropertyValue('font-weight')),
        italic: /italic|oblique/i.test(style.getPropertyValue('font-style')),
        unicodeRange: style.getPropertyValue('unicode-range').trim(),
        sources: parseSources(style.getPropertyValue('src'), base),
      });
    } else if (rule.type === IMPORT_RULE) {
      const sheet = (rule as CSSImportRule).styleSheet;
      if (sheet) walk(sheet, sheet.href ?? base, out);
    } else if ('cssRules' in rule) {
      walk(rule as unknown as RuleHolder, base, out);
    }
  }
}

/** The face rules of all the page's style sheets whose family is `face`. */
export function fontFaceRules(face: string, doc: Document = document): FaceRule[] {
  const wanted = face.toLowerCase();
  const out: FaceRule[] = [];
  for (const sheet of Array.from(doc.styleSheets)) walk(sheet, sheet.href ?? doc.baseURI, out);
  return out.filter((rule) => rule.family === wanted);
}

const OTHER_SCRIPTS = ['latin-ext', 'cyrillic', 'greek', 'vietnamese'];

function coversBasicLatin(rule: FaceRule): boolean {
  const range = rule.unicodeRange.toUpperCase();
  const latinRange = range === '' || /^U\+0(?:[-,\s]|$)/.test(range) || range.startsWith('U+00');
  return latinRange && !rule.sources.some((source) => OTHER_SCRIPTS.some((script) => source.url.toLowerCase().includes(script)));
}

/** The rules of the wanted style and nearest weight, the basic-Latin ones first. */
export function chooseRules(rules: FaceRule[], bold: boolean, italic: boolean): FaceRule[] {
  const styled = rules.filter((rule) => rule.italic === italic);
  if (styled.length === 0) return [];
  const target = bold ? 700 : 400;
  const nearest = Math.min(...styled.map((rule) => Math.abs(rule.weight - target)));
  const kept = styled.filter((rule) => Math.abs(rule.weight - target) === nearest);
  return [...kept.filter(coversBasicLatin), ...kept.filter((rule) => !coversBasicLatin(rule))];
}

/** The file to embed of a rule: WOFF, else TrueType or OpenType, else WOFF2. */
export function pickSource(rule: FaceRule): FaceSource | null {
  return (
    rule.sources.find((source) => source.format === 'woff') ??
    rule.sources.find((source) => source.format === 'truetype' || source.format === 'opentype') ??
    rule.sources.find((source) => source.format === 'woff2') ??
    null
  );
}
