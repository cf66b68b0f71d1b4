// Text measurement for the engine's line layout and the font stacks the canvas paints
// with. Widths come from one hidden canvas context with the same text settings as the
// page canvases, so that painted text fits the lines the engine broke.
import { isGenericFamily, parseFamilyList, quoteFamily } from './sanitize';

export const FONT_PROBE_TEXT = 'Contrato de prestación de servicios 0123456789';
export const DEFAULT_FONT_SIZE = 14.66;

/** What measuring needs of a canvas context (tests hand in their own). */
export interface TextContext {
  font: string;
  measureText(text: string): { width: number };
  fillStyle?: unknown;
  textBaseline?: string;
  fillText?(text: string, x: number, y: number): void;
  clearRect?(x: number, y: number, w: number, h: number): void;
  getImageData?(x: number, y: number, w: number, h: number): { data: ArrayLike<number> };
}

let measuringContext: TextContext | null = null;
let probeContext: TextContext | null = null;
const availability = new Map<string, boolean>();
// Stacks by family text; the answer changes only when faces finish loading.
const stackMemo = new Map<string, string>();
let declaredMemo: Set<string> | null = null;
let watchedFontSet: FontFaceSet | null = null;

function forgetLoadState(): void {
  stackMemo.clear();
  declaredMemo = null;
}

/** Text rendering set to speed and kerning off, where the context offers them. */
export function applyTextSettings(ctx: object): void {
  const settings = ctx as { textRendering?: string; fontKerning?: string };
  if ('textRendering' in settings) settings.textRendering = 'optimizeSpeed';
  setKerning(settings, false);
}

/** The font's pair kerning on (text the document kerns) or off, where the context offers it. */
export function setKerning(ctx: object, kerning: boolean): void {
  const settings = ctx as { fontKerning?: string };
  if ('fontKerning' in settings) settings.fontKerning = kerning ? 'normal' : 'none';
}

function newContext(width: number, height: number): TextContext | null {
  if (typeof document === 'undefined') return null;
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  let ctx: CanvasRenderingContext2D | null = null;
  try {
    ctx = canvas.getContext('2d', { willReadFrequently: true });
  } catch {
    ctx = null;
  }
  if (!ctx || typeof ctx.measureText !== 'function') return null;
  applyTextSettings(ctx);
  return ctx;
}

function context(): TextContext | null {
  measuringContext ??= newContext(1, 1);
  return measuringContext;
}

/**
 * Replaces the measuring and probing contexts (pages without a canvas implementation,
 * such as unit tests, hand in their own). Forgets what was learnt about families.
 */
export function useMeasuringContext(measure: TextContext | null, probe: TextContext | null = measure): void {
  measuringContext = measure;
  probeContext = probe;
  availability.clear();
  forgetLoadState();
}

function fontSet(): FontFaceSet | null {
  const fonts = typeof document !== 'undefined' && document.fonts ? document.fonts : null;
  if (fonts && fonts !== watchedFontSet && typeof fonts.addEventListener === 'function') {
    watchedFontSet = fonts;
    fonts.addEventListener('loadingdone', forgetLoadState);
    fonts.addEventListener('loadingerror', forgetLoadState);
  }
  return fonts;
}

function declaredFamilies(): Set<string> {
  if (declaredMemo) return declaredMemo;
  const families = new Set<string>();
  const fonts = fontSet();
  if (fonts && typeof fonts.forEach === 'function') {
    fonts.forEach((face) => {
      if (!isProbeFamily(face.family)) families.add(face.family.replace(/^["']|["']$/g, '').toLowerCase());
    });
  }
  declaredMemo = families;
  return families;
}

// The face each known document family is drawn with when the page lacks it.
function standInFor(lowerName: string): string | null {
  if (lowerName.includes('calibri')) return 'Carlito';
  if (lowerName.includes('cambria')) return 'Caladea';
  if (lowerName.includes('times')) return 'Tinos';
  if (lowerName.includes('arial') || lowerName.includes('helvetica')) return 'Arimo';
  if (lowerName.includes('consolas') || lowerName.includes('courier')) return 'Cousine';
  return null;
}

// Installed metric-compatible faces a system may silently answer with for the names above.
const LOCAL_SUBSTITUTES: Record<string, string[]> = {
  Carlito: ['Carlito'],
  Caladea: ['Caladea'],
  Tinos: ['Tinos', 'Liberation Serif'],
  Arimo: ['Arimo', 'Liberation Sans'],
  Cousine: ['Cousine', 'Liberation Mono'],
};
const LOCAL_PREFIX = 'docx-editor-local-';
/** The families the editor's style sheet declares faces for. */
export const STAND_IN_FAMILIES = Object.keys(LOCAL_SUBSTITUTES);

interface LocalProbe {
  settled: boolean;
  loaded: boolean;
  done: Promise<unknown>;
}
const localProbes = new Map<string, LocalProbe>();

// Each installed substitute under a private family, so that its exact rendering can be
// compared with what a document family name renders as.
function localProbe(name: string): LocalProbe {
  let probe = localProbes.get(name);
  if (probe) return probe;
  probe = { settled: true, loaded: false, done: Promise.resolve() };
  localProbes.set(name, probe);
  const fonts = fontSet();
  if (!fonts || typeof FontFace !== 'function') return probe;
  const state = probe;
  state.settled = false;
  const face = new FontFace(`${LOCAL_PREFIX}${name}`, `local("${name}")`);
  fonts.add(face);
  state.done = face.load().then(
    () => {
      state.settled = true;
      state.loaded = true;
      availability.clear();
      forgetLoadState();
    },
    () => {
      state.settled = true;
      fonts.delete(face);
    },
  );
  return state;
}

/** Whether a family is one of the editor's own probe faces. */
export function isProbeFamily(family: string): boolean {
  return family.replace(/^["']|["']$/g, '').startsWith(LOCAL_PREFIX);
}

function probeWidth(ctx: TextContext, font: string): number {
  ctx.font = font;
  return ctx.measureText(FONT_PROBE_TEXT).width;
}

function drawProbe(ctx: TextContext, font: string): string | null {
  if (!ctx.fillText || !ctx.clearRect || !ctx.getImageData) return null;
  ctx.clearRect(0, 0, 420, 32);
  ctx.font = font;
  ctx.fillStyle = '#000000';
  ctx.textBaseline = 'alphabetic';
  ctx.fillText(FONT_PROBE_TEXT, 2, 22);
  const pixels = ctx.getImageData(0, 0, 420, 32).data;
  let hash = 0;
  for (let i = 3; i < pixels.length; i += 4) hash = (Math.imul(hash, 31) + (pixels[i] ?? 0)) | 0;
  return String(hash);
}

// A family is available when text set in it renders differently from every generic
// fallback (the font set's own check answers true for any name it has no face for), and,
// for a document family with metric-compatible stand-ins, when it does not render exactly
// like the editor's stand-in or an installed substitute (systems alias these names).
// Null: cannot tell yet (a face to compare with is still loading).
function rendersAsItself(name: string): boolean | null {
  const ctx = context();
  if (!ctx) return null;
  const quoted = quoteFamily(name);
  const renders = ['monospace', 'serif', 'sans-serif'].some(
    (generic) => probeWidth(ctx, `16px ${quoted}, ${generic}`) !== probeWidth(ctx, `16px ${generic}`),
  );
  if (!renders) return false;
  const standIn = standInFor(name.toLowerCase());
  if (!standIn || standIn.toLowerCase() === name.toLowerCase()) return true;
  const fonts = fontSet();
  const locals = (LOCAL_SUBSTITUTES[standIn] ?? []).map((local) => [local, localProbe(local)] as const);
  if (fonts && !fonts.check(`16px "${standIn}"`)) return null;
  if (locals.some(([, probe]) => !probe.settled)) return null;
  probeContext ??= newContext(420, 32);
  if (!probeContext) return true;
  const own = drawProbe(probeContext, `16px ${quoted}`);
  if (own === null) return true;
  const lookalikes = [`16px "${standIn}"`, ...locals.filter(([, p]) => p.loaded).map(([local]) => `16px "${LOCAL_PREFIX}${local}"`)];
  return lookalikes.every((font) => drawProbe(probeContext!, font) !== own);
}

/**
 * Decides whether the first family of each list renders as itself once `faces` (the
 * editor's stand-ins) and the installed faces to compare with have loaded, so that a later
 * layout finds the answer known instead of drawing probes.
 */
export async function prepareFamilies(families: Iterable<string>, faces: Promise<unknown>): Promise<void> {
  const names = new Set<string>();
  for (const family of families) {
    const first = parseFamilyList(family)[0];
    if (first !== undefined && !isGenericFamily(first)) names.add(first);
  }
  // The first look starts the installed faces' loads.
  for (const name of names) pageHasFamily(name);
  await faces;
  await Promise.all([...localProbes.values()].map((probe) => probe.done));
  for (const name of names) pageHasFamily(name);
}

/** Whether text in `name` (one clean family name) really renders in that family. */
export function pageHasFamily(name: string): boolean {
  if (isGenericFamily(name)) return true;
  const lower = name.toLowerCase();
  if (declaredFamilies().has(lower)) {
    const fonts = fontSet();
    return fonts ? fonts.check(`16px "${name}"`) : false;
  }
  const known = availability.get(lower);
  if (known !== undefined) return known;
  const result = rendersAsItself(name);
  if (result === null) return false;
  availability.set(lower, result);
  return result;
}

const DEFAULT_STACK = '"Carlito", "Calibri", "Arimo", "Arial", sans-serif';
const FALLBACK_TAIL = ['Carlito', 'Arimo', 'sans-serif'];

function stackOf(names: string[]): string {
  const list = [...names];
  if (!list.some(isGenericFamily)) {
    for (const extra of FALLBACK_TAIL) {
      if (!list.some((name) => name.toLowerCase() === extra.toLowerCase())) list.push(extra);
    }
  }
  return list.map(quoteFamily).join(', ');
}

/**
 * The canvas family list for a document family or an engine family list. A list is
 * kept as a stack of its names; availability is decided by what actually renders.
 */
export function fontStack(family: unknown, has?: (name: string) => boolean): string {
  if (has || typeof family !== 'string') return computeStack(family, has ?? pageHasFamily);
  let stack = stackMemo.get(family);
  if (stack === undefined) {
    stack = computeStack(family, pageHasFamily);
    stackMemo.set(family, stack);
  }
  return stack;
}

function computeStack(family: unknown, has: (name: string) => boolean): string {
  const names = parseFamilyList(family);
  const first = names[0];
  if (first === undefined || isGenericFamily(first)) {
    return first === undefined ? DEFAULT_STACK : stackOf(names);
  }
  if (has(first)) return stackOf(names);
  const lower = names.join(', ').toLowerCase();
  if (lower.includes('calibri')) return '"Calibri", "Carlito", "Segoe UI", Roboto, sans-serif';
  if (lower.includes('consolas') || lower.includes('courier') || lower.includes('mono')) {
    return '"Consolas", "Cousine", monospace';
  }
  if (lower.includes('cambria')) return '"Caladea", "Cambria", Georgia, serif';
  if (lower.includes('times')) return '"Tinos", "Times New Roman", Georgia, serif';
  if (lower.includes('arial') || lower.includes('helvetica')) return '"Arimo", "Arial", Helvetica, sans-serif';
  if (lower.includes('aptos')) return '"Aptos", "Calibri", "Carlito", "Segoe UI", sans-serif';
  return stackOf(names);
}

const WEIGHT = /^(?:bold|bolder|lighter|[1-9]00)$/;

function fontSize(size: unknown): number {
  const value = typeof size === 'string' ? Number.parseFloat(size) : size;
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? Math.min(value, 2000) : DEFAULT_FONT_SIZE;
}

/** A canvas font text: optional italic, optional weight, the size in px and the stack. */
export function canvasFont(
  weight: string | null | undefined,
  style: string | null | undefined,
  size: unknown,
  family: unknown,
): string {
  let font = style === 'italic' || style === 'oblique' ? 'italic ' : '';
  const cleanWeight = (weight ?? '').trim();
  if (cleanWeight !== '' && cleanWeight !== 'normal' && cleanWeight !== '400' && WEIGHT.test(cleanWeight)) {
    font += `${cleanWeight} `;
  }
  return `${font}${fontSize(size)}px ${fontStack(family)}`;
}

/**
 * The engine's measure callback: width in CSS pixels of `text` in the given font, with the
 * font's pair kerning when the engine asks for it (text the document kerns).
 */
export function measureTextWidth(
  text: string,
  family: string,
  size: number,
  bold: boolean,
  italic: boolean,
  kerning = false,
): number {
  const ctx = context();
  if (!ctx) throw new Error('docx-editor: no canvas context to measure text with');
  ctx.font = canvasFont(bold ? '700' : '400', italic ? 'italic' : 'normal', size, family);
  if (!kerning) return ctx.measureText(String(text)).width;
  setKerning(ctx, true);
  try {
    return ctx.measureText(String(text)).width;
  } finally {
    setKerning(ctx, false);
  }
}

/** True when the family is a Calibri or Aptos name, or when the page lacks it. */
export function isSubstitutedFont(family: string): boolean {
  const lower = family.toLowerCase();
  if (lower.includes('calibri') || lower.includes('aptos')) return true;
  const first = parseFamilyList(family)[0];
  return first === undefined || !pageHasFamily(first);
}

/** The probe text's width in each seen font, two decimals each, joined by "|". */
export function fontFingerprint(fonts: Iterable<string>): string {
  const ctx = context();
  const widths: string[] = [];
  for (const font of fonts) widths.push(ctx ? probeWidth(ctx, font).toFixed(2) : '0.00');
  return widths.join('|');
}
