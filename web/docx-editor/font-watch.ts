// Watches the faces a document needs: loads them after each render and lays the document
// out again, once per animation frame, when a face that changes widths arrives late. The
// editor's own faces are loaded before a document's first layout, so that it is the last.
import type { PageDisplayList } from './display-list';
import { isStub } from './display-list';
import { canvasFont, fontFingerprint, STAND_IN_FAMILIES } from './text-measure';
import { isGenericFamily } from './sanitize';

export const FONT_CHECK_DELAYS_MS = [100, 300, 700, 1500, 3000, 6000];

/** What is read of the page's font set: its faces, one by one. */
interface FaceList {
  forEach(callback: (face: FontFace) => void): void;
}
type FaceSet = Pick<FontFaceSet, 'load' | 'addEventListener' | 'removeEventListener'> & Partial<FaceList>;

function pageFonts(): FontFaceSet | null {
  return typeof document !== 'undefined' && document.fonts ? document.fonts : null;
}

const unquoted = (family: string) => family.replace(/^["']|["']$/g, '');

let editorFaces: Promise<void> | null = null;

/**
 * Loads every face the editor's style sheet declares for its stand-in families, once per
 * page. They are few and small (Latin and extended Latin of five families), and a
 * document laid out before they arrive has to be laid out again when they do.
 */
export function loadEditorFaces(fonts: FaceList | null = pageFonts()): Promise<void> {
  if (editorFaces) return editorFaces;
  const faces: FontFace[] = [];
  fonts?.forEach((face) => {
    if (STAND_IN_FAMILIES.includes(unquoted(face.family))) faces.push(face);
  });
  // Style sheets not applied yet: the next call looks again.
  if (faces.length === 0) return Promise.resolve();
  editorFaces = Promise.all(faces.map((face) => face.load().catch(() => null))).then(() => undefined);
  return editorFaces;
}

export interface FontWatchHost {
  hasDocument(): boolean;
  resetMeasurements(): void;
  renderFull(): void;
}

export interface FontWatchEnvironment {
  fonts: FaceSet | null;
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  requestAnimationFrame(callback: () => void): unknown;
  cancelAnimationFrame(handle: unknown): void;
  fingerprint(fonts: Iterable<string>): string;
}

function pageEnvironment(): FontWatchEnvironment {
  // Frame and timer numbers are counted apart: a frame is cancelled only by the function
  // that made it, or cancelling it would stop whichever timer has the same number.
  const frames = typeof requestAnimationFrame === 'function';
  return {
    fonts: pageFonts(),
    setTimeout: (callback, ms) => setTimeout(callback, ms),
    clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    requestAnimationFrame: frames ? (callback) => requestAnimationFrame(() => callback()) : (callback) => setTimeout(callback, 16),
    cancelAnimationFrame: frames
      ? (handle) => cancelAnimationFrame(handle as number)
      : (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    fingerprint: fontFingerprint,
  };
}

/** The 16 px font strings a display list paints with, each once, in order. */
export function displayListFonts(list: PageDisplayList): string[] {
  const fonts = new Set<string>();
  for (const page of list.pages) {
    if (isStub(page) || !Array.isArray(page.items)) continue;
    for (const item of page.items) {
      if (item.type === 'text') {
        for (const run of item.runs ?? []) {
          fonts.add(
            canvasFont(run.bold ? '700' : '400', run.italic ? 'italic' : 'normal', 16, run.font_family ?? item.font_family),
          );
        }
      } else if (item.type === 'table_cell') {
        fonts.add(canvasFont(item.font_weight, 'normal', 16, item.font_family));
      }
    }
  }
  return [...fonts];
}

/** One load request per named family of a font string; generic families are dropped. */
export function fontLoadRequests(font: string): string[] {
  const match = /^(.*?\d+(?:\.\d+)?px) (.+)$/.exec(font);
  if (!match) return [font];
  const [, prefix, families] = match;
  return (families ?? '')
    .split(',')
    .map((family) => family.trim())
    .filter((family) => family !== '' && !isGenericFamily(family))
    .map((family) => `${prefix} ${family}`);
}

export class FontWatch {
  private readonly seen = new Set<string>();
  private recorded = '';
  private checkTimers: unknown[] = [];
  private frame: unknown = null;
  private readonly env: FontWatchEnvironment;
  // The faces that were loaded when the last layout measured its texts.
  private loadedAtLayout = new Set<FontFace>();
  private readonly onLoadingDone = (event: Event): void => {
    const faces = (event as FontFaceSetLoadEvent).fontfaces ?? [];
    if (this.arrivedSinceLayout(faces) || this.fingerprintChanged()) this.requestRelayout();
  };

  constructor(
    private readonly host: FontWatchHost,
    env?: Partial<FontWatchEnvironment>,
  ) {
    this.env = { ...pageEnvironment(), ...env };
    this.env.fonts?.addEventListener('loadingdone', this.onLoadingDone);
  }

  get seenFonts(): readonly string[] {
    return [...this.seen];
  }

  fingerprint(): string {
    return this.env.fingerprint(this.seen);
  }

  /** True when the faces now measure differently from the last render. */
  fingerprintChanged(): boolean {
    return this.fingerprint() !== this.recorded;
  }

  /** Called at every render, before asking the engine for the layout. */
  recordFingerprint(): void {
    this.recorded = this.fingerprint();
    const loaded = new Set<FontFace>();
    this.env.fonts?.forEach?.((face) => {
      if (face.status === 'loaded') loaded.add(face);
    });
    this.loadedAtLayout = loaded;
  }

  // Only a face that finished loading after the last layout, in a family the document is
  // painted with, can change its widths; faces that were ready already cannot.
  private arrivedSinceLayout(faces: readonly FontFace[]): boolean {
    return faces.some(
      (face) =>
        face.status === 'loaded' &&
        !this.loadedAtLayout.has(face) &&
        [...this.seen].some((font) => font.includes(`"${unquoted(face.family)}"`)),
    );
  }

  /** Loads the faces of fonts not seen before, then watches for late widths. */
  loadDisplayListFonts(list: PageDisplayList): void {
    const fresh = displayListFonts(list).filter((font) => !this.seen.has(font));
    if (fresh.length === 0) return;
    for (const font of fresh) this.seen.add(font);
    // Still the render's own task: these widths are the ones its layout measured.
    this.recorded = this.fingerprint();
    const fonts = this.env.fonts;
    if (fonts) {
      const requests = fresh.flatMap(fontLoadRequests);
      void Promise.all(requests.map((request) => fonts.load(request).catch((): FontFace[] => []))).then((faces) => {
        if (this.arrivedSinceLayout(faces.flat())) this.requestRelayout();
      });
    }
    this.scheduleChecks();
  }

  scheduleChecks(): void {
    this.cancelChecks();
    this.checkTimers = FONT_CHECK_DELAYS_MS.map((ms) =>
      this.env.setTimeout(() => {
        if (this.host.hasDocument() && this.fingerprint() !== this.recorded) this.requestRelayout();
      }, ms),
    );
  }

  /** Coalesces relayouts into one per animation frame. */
  requestRelayout(): void {
    if (this.frame !== null) this.env.cancelAnimationFrame(this.frame);
    this.frame = this.env.requestAnimationFrame(() => {
      this.frame = null;
      if (!this.host.hasDocument()) return;
      this.host.resetMeasurements();
      this.host.renderFull();
      this.scheduleChecks();
    });
  }

  destroy(): void {
    this.cancelChecks();
    if (this.frame !== null) this.env.cancelAnimationFrame(this.frame);
    this.frame = null;
    this.env.fonts?.removeEventListener('loadingdone', this.onLoadingDone);
  }

  private cancelChecks(): void {
    for (const timer of this.checkTimers) this.env.clearTimeout(timer);
    this.checkTimers = [];
  }
}
