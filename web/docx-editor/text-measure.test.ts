import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  canvasFont,
  fontFingerprint,
  fontStack,
  FONT_PROBE_TEXT,
  isSubstitutedFont,
  measureTextWidth,
  pageHasFamily,
  prepareFamilies,
  useMeasuringContext,
} from './text-measure';
import { RecordingContext } from './testing/recording-context';

afterEach(() => useMeasuringContext(null));

// A measuring context where only the named families render (wider than the generics).
function contextWithFamilies(...installed: string[]): RecordingContext {
  const ctx = new RecordingContext();
  ctx.widthFactor = (font) => (installed.some((name) => font.includes(`"${name}"`)) ? 0.61 : 0.5);
  return ctx;
}

describe('fontStack', () => {
  const none = () => false;
  it.each([
    [undefined, '"Carlito", "Calibri", "Arimo", "Arial", sans-serif'],
    ['', '"Carlito", "Calibri", "Arimo", "Arial", sans-serif'],
    ['Calibri', '"Calibri", "Carlito", "Segoe UI", Roboto, sans-serif'],
    ['Courier New', '"Consolas", "Cousine", monospace'],
    ['Liberation Mono', '"Consolas", "Cousine", monospace'],
    ['Cambria', '"Caladea", "Cambria", Georgia, serif'],
    ['Times New Roman', '"Tinos", "Times New Roman", Georgia, serif'],
    ['Helvetica', '"Arimo", "Arial", Helvetica, sans-serif'],
    ['Aptos', '"Aptos", "Calibri", "Carlito", "Segoe UI", sans-serif'],
    // The engine's Aptos list names Calibri too: the Calibri row comes first.
    ["Aptos, Calibri, Carlito, 'Segoe UI', sans-serif", '"Calibri", "Carlito", "Segoe UI", Roboto, sans-serif'],
    ['Garamond', '"Garamond", "Carlito", "Arimo", sans-serif'],
    ['Bad"; font: 1px x', '"Bad font 1px x", "Carlito", "Arimo", sans-serif'],
  ])('without the family, %j maps to %s', (family, stack) => {
    expect(fontStack(family, none)).toBe(stack);
  });

  it('puts a family the page has first, with Carlito and Arimo behind it', () => {
    expect(fontStack('Garamond', (name) => name === 'Garamond')).toBe('"Garamond", "Carlito", "Arimo", sans-serif');
    expect(fontStack('Calibri', (name) => name === 'Calibri')).toBe('"Calibri", "Carlito", "Arimo", sans-serif');
  });

  it('keeps an engine family list as a stack instead of one quoted name', () => {
    const stack = fontStack("Tinos, 'Times New Roman', Georgia, serif", (name) => name === 'Tinos');
    expect(stack).toBe('"Tinos", "Times New Roman", "Georgia", serif');
  });
});

describe('canvasFont', () => {
  it.each([
    ['400', 'normal', 16, 'Garamond', '16px '],
    ['700', 'normal', 16, 'Garamond', '700 16px '],
    ['normal', 'italic', 12.5, 'Garamond', 'italic 12.5px '],
    ['bold', 'oblique', 10, 'Garamond', 'italic bold 10px '],
    ['700;x', 'normal', 10, 'Garamond', '10px '],
    [null, null, Number.NaN, 'Garamond', '14.66px '],
    ['400', 'normal', -3, 'Garamond', '14.66px '],
  ])('(%j, %j, %j) starts with %j', (weight, style, size, family, prefix) => {
    useMeasuringContext(contextWithFamilies());
    expect(canvasFont(weight, style, size, family)).toBe(`${prefix}"Garamond", "Carlito", "Arimo", sans-serif`);
  });
});

describe('family availability', () => {
  it('decides by what renders, not by the name', () => {
    useMeasuringContext(contextWithFamilies('Garamond'));
    expect(pageHasFamily('Garamond')).toBe(true);
    expect(pageHasFamily('Nonexistent Sans')).toBe(false);
    expect(isSubstitutedFont('Garamond')).toBe(false);
    expect(isSubstitutedFont('Nonexistent Sans')).toBe(true);
  });

  it('reports Calibri and Aptos as substituted and paints Times without Times in Tinos', () => {
    useMeasuringContext(contextWithFamilies());
    expect(isSubstitutedFont('Calibri')).toBe(true);
    expect(isSubstitutedFont('Aptos Display')).toBe(true);
    expect(isSubstitutedFont('Times New Roman')).toBe(true);
    expect(canvasFont('400', 'normal', 16, 'Times New Roman')).toBe('16px "Tinos", "Times New Roman", Georgia, serif');
  });
});

describe('preparing families ahead of a layout', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    Reflect.deleteProperty(document, 'fonts');
  });

  it('decides a family once the faces to compare it with have loaded, so that a layout draws no probe', async () => {
    let standInLoaded = false;
    const loads: Array<() => void> = [];
    Object.defineProperty(document, 'fonts', {
      configurable: true,
      value: {
        check: () => standInLoaded,
        add: () => {},
        delete: () => {},
        forEach: () => {},
        addEventListener: () => {},
      },
    });
    vi.stubGlobal(
      'FontFace',
      class {
        load() {
          return new Promise<void>((resolve) => loads.push(resolve));
        }
      },
    );
    const probe = new RecordingContext();
    useMeasuringContext(contextWithFamilies('Calibri'), probe);
    let facesLoaded!: () => void;
    const prepared = prepareFamilies(['Calibri', 'sans-serif'], new Promise<void>((resolve) => (facesLoaded = resolve)));
    // Its stand-in still loading, Calibri is undecided: nothing drawn, nothing kept.
    expect(probe.ops('fillText')).toHaveLength(0);
    standInLoaded = true;
    facesLoaded();
    for (const load of loads) load();
    await prepared;
    const drawn = probe.ops('fillText').length;
    expect(drawn).toBeGreaterThan(0);
    pageHasFamily('Calibri');
    expect(probe.ops('fillText')).toHaveLength(drawn);
  });
});

describe('measureTextWidth', () => {
  it('measures in the canvas font of the weight, style, size and family', () => {
    const ctx = contextWithFamilies();
    useMeasuringContext(ctx);
    expect(measureTextWidth('Hola', 'Arial', 20, true, true)).toBe(4 * 20 * 0.5);
    expect(ctx.font).toBe('italic 700 20px "Arimo", "Arial", Helvetica, sans-serif');
  });

  it('measures with the font\'s kerning only when the engine asks, and leaves it off', () => {
    const ctx = contextWithFamilies();
    useMeasuringContext(ctx);
    expect(measureTextWidth('Hola', 'Arial', 20, false, false, true)).toBeCloseTo(4 * 20 * 0.45);
    expect(ctx.fontKerning).toBe('none');
    expect(measureTextWidth('Hola', 'Arial', 20, false, false)).toBe(4 * 20 * 0.5);
  });

  it('throws without a canvas so that the engine takes its own estimate', () => {
    expect(() => measureTextWidth('Hola', 'Arial', 20, false, false)).toThrow(/docx-editor:/);
  });
});

describe('fontFingerprint', () => {
  it('joins the probe widths of the seen fonts with two decimals', () => {
    const ctx = new RecordingContext();
    ctx.widthFactor = (font) => (font.includes('Carlito') ? 0.4321 : 0.5);
    useMeasuringContext(ctx);
    const length = [...FONT_PROBE_TEXT].length;
    expect(fontFingerprint(['16px "Carlito"', '10px serif'])).toBe(
      `${(length * 16 * 0.4321).toFixed(2)}|${(length * 10 * 0.5).toFixed(2)}`,
    );
    expect(fontFingerprint([])).toBe('');
  });
});
