// DocxEditor: the editor's programming interface. It owns one open session, the page
// column, the input controller and the activity layer, and sends the editor's events.
import './editor.css';
import { afterPaint } from './after-paint';
import { DocxSession } from './docx-session';
import { isStub, type DisplayPage, type PageDisplayList } from './display-list';
import { paintPage } from './paint';
import {
  anchorMove,
  insertImageOptions,
  readBlob,
  readPicture,
  readPosition,
  requireIndex,
  toImageUpdate,
  toNewTable,
  toParagraphList,
  toTableRows,
} from './edit-inputs';
import { initEngine, isEngineReady } from './engine-loader';
import {
  editorExtensions,
  inertActivityLayer,
  notAvailable,
  type ActivityLayer,
  type EditorCore,
  type PdfExporter,
  type SelectionRect,
  type TemplateOperations,
} from './extensions';
import { alignmentUpdates, formatRanges, selectedRanges, selectionFormat, type CharChange, type RunsUpdate } from './formatting';
import { loadEditorFaces } from './font-watch';
import { createInputController, type ImageChange, type InputController } from './input-controller';
import { resolveLabels } from './labels';
import {
  bodyTexts,
  buildRegistry,
  isParagraphElement,
  isTableElement,
  paragraphLength,
  paragraphTextChange,
  patchRegistry,
  tableCellParagraphs,
  type DocumentElement,
  type ParagraphInfo,
  type ParagraphRegistry,
} from './model';
import { ElementView, type ElementChanges } from './element-view';
import { canvasGeometry, keepSpareCanvas } from './page-card';
import { PageRenderer } from './renderer';
import { buildStructure, toEditorImage, type ImageListEntry } from './results';
import { isSubstitutedFont, measureTextWidth, prepareFamilies } from './text-measure';
import { normaliseLineEnds } from './text-nav';
import type {
  ActivityHandle,
  ActivityInfo,
  ActivityOptions,
  ActivityTargetInput,
  AtOption,
  CaretPosition,
  DocxEditorOptions,
  EditorEventDetails,
  EditorEventName,
  EditorImage,
  EditorLabels,
  EditorMarker,
  EditorSelection,
  EditorStats,
  FindReplaceOptions,
  FontUse,
  ImageOptions,
  ImageWrap,
  InsertedRange,
  InsertImageOptions,
  InsertPosition,
  MarkerOptions,
  MoveOptions,
  ParagraphInput,
  PdfOptions,
  PictureRef,
  PictureSource,
  ReplaceResult,
  ResizeOptions,
  ResolvedEditorOptions,
  SectionContent,
  SectionInfo,
  StructureBlock,
  TableDirectoryEntry,
  TableInput,
  VariableValues,
} from './types';

export const DOCX_MIME = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document';
export const MIN_ZOOM = 0.25;
export const MAX_ZOOM = 3;

const EventTargetBase: typeof EventTarget =
  typeof EventTarget === 'function' ? EventTarget : (class {} as unknown as typeof EventTarget);

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** Engine texts become "docx-editor: " errors; error objects pass unchanged. */
export function wrapEngineError(error: unknown): unknown {
  return error instanceof Error ? error : new Error(`docx-editor: ${String(error)}`);
}

// A face that never loads must not keep a document from opening: the font watch lays it
// out again when the face does arrive.
const FACE_WAIT_MS = 2000;

function facesOrTimeout(): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, FACE_WAIT_MS);
    void loadEditorFaces().then(() => {
      clearTimeout(timer);
      resolve();
    });
  });
}

let engineWarmed = false;
// Letter, in page pixels: with the sample's A4, the page size of most documents.
const LETTER_PAGE = [816, 1056] as const;

function layOutSample(measure: typeof measureTextWidth): PageDisplayList {
  const sample = DocxSession.new_sample();
  try {
    return JSON.parse(sample.compute_canvas_layout_json(null, 0.2, measure, false)) as PageDisplayList;
  } finally {
    sample.free();
  }
}

// A page's first canvas drawing sets its drawing machinery up, also slowly, and a
// page-sized canvas takes long to get its buffer: the sample's first page is drawn on a
// canvas of its size and, in a task of its own, on one of the Letter size; the first
// document's first page takes over the one of its size.
function warmCanvas(page: DisplayPage, width: number, height: number): void {
  if (typeof document === 'undefined') return;
  const canvas = document.createElement('canvas');
  const ctx = canvas.getContext('2d');
  if (!ctx) return;
  const geometry = canvasGeometry(width, height, 1, window.devicePixelRatio || 1);
  canvas.width = geometry.pixelWidth;
  canvas.height = geometry.pixelHeight;
  paintPage(ctx, page, geometry.scale, { gridlines: false });
  keepSpareCanvas(canvas);
}

// The page labels' face is looked up from the system the first time text is laid out in
// it (a round trip to the browser process, 15-80 ms in Chromium), which the frame showing
// the first page waited for: one hidden label is laid out ahead.
function warmPageLabel(root: HTMLElement, text: string): void {
  if (!root.isConnected) return;
  const label = document.createElement('div');
  label.className = 'docx-editor-page-label';
  label.style.position = 'absolute';
  label.style.visibility = 'hidden';
  label.textContent = text;
  root.append(label);
  void label.offsetWidth;
  label.remove();
}

/**
 * Lays the built-in sample out and draws its first page once, in a task of its own after the
 * engine loads. The first layout of a page runs through engine code not compiled or
 * optimised yet (several times slower than later ones); this way the user's first document
 * does not pay for it.
 */
function warmUpEngine(pageLabel: { root: HTMLElement; text: string } | null): void {
  if (engineWarmed) return;
  engineWarmed = true;
  // Each step in a task of its own; only a warm-up: the first real layout reports what fails.
  const later = (step: () => void) =>
    setTimeout(() => {
      try {
        step();
      } catch {
        // nothing to report
      }
    }, 0);
  later(() => {
    const families = new Set<string>();
    const list = layOutSample((text, family, ...rest) => {
      families.add(family);
      return measureTextWidth(text, family, ...rest);
    });
    // Faces still loading leave the sample's families undecided; a document in them
    // would draw the probes again in its first layout.
    prepareFamilies(families, loadEditorFaces()).catch(() => {});
    const page = list.pages[0];
    if (page && !isStub(page)) {
      warmCanvas(page, page.width, page.height);
      if (page.width !== LETTER_PAGE[0] || page.height !== LETTER_PAGE[1]) later(() => warmCanvas(page, ...LETTER_PAGE));
    }
    if (pageLabel) later(() => warmPageLabel(pageLabel.root, pageLabel.text));
  });
}

function callWrapped<T>(run: () => T): T {
  try {
    return run();
  } catch (error) {
    throw wrapEngineError(error);
  }
}

export class DocxEditor extends EventTargetBase {
  readonly options: ResolvedEditorOptions;
  readonly labels: EditorLabels;
  readonly container: HTMLElement;
  readonly root: HTMLElement;

  private session: DocxSession | null = null;
  private currentFileName: string;
  private keptElements: DocumentElement[] = [];
  private keptHeaderFooter: ParagraphInfo[] = [];
  // A document's element list is first read after its first page is painted (or when asked for).
  private modelDeferred = false;
  private modelSession: DocxSession | null = null;
  private registryCache: ParagraphRegistry | null = null;
  private readonly elementView = new ElementView();
  private readonly renderer: PageRenderer;
  private readonly controller: InputController;
  private readonly activity: ActivityLayer;
  private lastActivityText = '[]';
  private currentZoom: number;
  private readOnlyState: boolean;
  private pdfExporter: Promise<PdfExporter> | null = null;
  private destroyed = false;
  private readonly onRootKey = (event: KeyboardEvent) => this.formatShortcut(event);

  /** Creates the editor once the engine has loaded. */
  static async create(host: HTMLElement, options: DocxEditorOptions = {}): Promise<DocxEditor> {
    void loadEditorFaces();
    await initEngine(options.wasmUrl);
    const editor = new DocxEditor(host, options);
    warmUpEngine(editor.options.pageLabels ? { root: editor.root, text: editor.labels.page(1, 1) } : null);
    return editor;
  }

  constructor(host: HTMLElement, options: DocxEditorOptions = {}) {
    super();
    if (!isEngineReady()) throw new Error('docx-editor: await initEngine() or use DocxEditor.create()');
    this.options = {
      zoom: 1,
      gridlines: true,
      pageLabels: true,
      locale: 'es',
      readOnly: false,
      flash: 1800,
      labels: {},
      ...stripUndefined(options),
    } as ResolvedEditorOptions;
    this.labels = resolveLabels(this.options.locale, this.options.labels);
    this.container = host;
    this.currentFileName = this.labels.untitled;
    this.currentZoom = Number(this.options.zoom) || 1;
    this.readOnlyState = this.options.readOnly === true;
    this.root = document.createElement('div');
    this.root.className = 'docx-editor';
    const pages = document.createElement('div');
    pages.className = 'docx-editor-pages';
    this.root.append(pages);
    host.append(this.root);
    if (this.readOnlyState) this.root.classList.add('read-only');

    this.controller = createInputController({
      root: this.root,
      labels: this.labels,
      session: () => this.session,
      registry: () => this.registry(),
      zoom: () => this.currentZoom,
      measure: measureTextWidth,
      // Keys typed within one frame share its layout and paint.
      documentChanged: () => this.changed(true),
      renderPending: () => this.renderer.renderPending,
      settle: () => this.renderer.settle(),
      selectionChanged: (selection) =>
        this.emit('selectionchange', { selection, format: selection ? selectionFormat(this.registry(), selection) : null }),
      hint: (text) => this.emit('message', { message: text, error: false }),
      imageSelected: (picture) => this.emit('imageselect', { image: picture ? this.findImage(picture) : null }),
      imageEdited: (picture, change) => this.applyImageChange(picture, change),
      imageDeleted: (picture) => this.reportFailure(() => this.deleteImage(picture)),
      readOnly: () => this.readOnlyState,
    });
    this.renderer = new PageRenderer({
      container: pages,
      scrollRoot: this.root,
      pageLabel: (number, count) => this.labels.page(number, count),
      pageLabels: this.options.pageLabels,
      gridlines: this.options.gridlines,
      zoom: this.currentZoom,
      hooks: {
        refreshModel: () => {
          if (!this.modelDeferred) this.refreshModel();
        },
        beginRender: () => this.controller.beginRender(),
        attachPage: (number, card) => this.controller.attachPage(number, card),
        endRender: () => {
          this.controller.endRender();
          this.activity.paint();
        },
        message: (text, error) => this.emit('message', { message: text, error }),
        laidOut: () => this.emit('pages', { pageCount: this.renderer.lastDisplayList?.total_pages ?? 0 }),
      },
    });
    const makeLayer = editorExtensions.createActivityLayer;
    this.activity = makeLayer
      ? makeLayer({
          root: this.root,
          labels: this.labels,
          cards: () => this.renderer.cardMap,
          zoom: () => this.currentZoom,
          sections: () => this.sections(),
          sectionAt: (paragraph) => this.sectionAt(paragraph),
          paragraphLength: (paragraph) => paragraphLength(this.registry().byIndex.get(paragraph)),
          rects: (sp, so, ep, eo) => this.rects(sp, so, ep, eo),
          sendActivity: (list) => this.sendActivity(list),
        })
      : inertActivityLayer();
    this.root.addEventListener('keydown', this.onRootKey);
    void loadEditorFaces();
  }

  // ---- events ----

  private emit<K extends EditorEventName>(name: K, detail: EditorEventDetails[K]): void {
    this.dispatchEvent(new CustomEvent(name, { detail }));
  }

  private sendActivity(list: ActivityInfo[]): void {
    const text = JSON.stringify(list);
    if (text === this.lastActivityText) return;
    this.lastActivityText = text;
    this.emit('activity', { activities: list });
  }

  private formatShortcut(event: KeyboardEvent): void {
    if (!(event.metaKey || event.ctrlKey) || event.altKey || event.shiftKey) return;
    const key = event.key.toLowerCase();
    if (key !== 'b' && key !== 'i' && key !== 'u') return;
    if (!this.session || this.readOnlyState) return;
    event.preventDefault();
    if (key === 'b') this.toggleBold();
    else if (key === 'i') this.toggleItalic();
    else this.toggleUnderline();
  }

  // ---- model ----

  private setModel(elements: DocumentElement[], headerFooter: ParagraphInfo[], change: ElementChanges | null = null): void {
    const sameSession = this.modelSession !== null && this.modelSession === this.session;
    if (sameSession && this.activity.size() > 0) {
      this.activity.remap(paragraphTextChange(bodyTexts(this.keptElements), bodyTexts(elements)));
    }
    // A typed character changes one paragraph: its entry is replaced, not the whole registry.
    const registry =
      sameSession && change && this.registryCache ? patchRegistry(this.registryCache, this.keptElements, change) : null;
    this.keptElements = elements;
    this.keptHeaderFooter = headerFooter;
    this.modelSession = this.session;
    this.registryCache = registry;
  }

  /** Takes in the elements the engine reports as changed since the last look. */
  private refreshModel(): void {
    this.modelDeferred = false;
    if (!this.session) return;
    const view = this.elementView;
    if (view.refresh(this.session)) this.setModel(view.elements, view.headerFooter, view.lastChange);
  }

  private get elementList(): DocumentElement[] {
    if (this.modelDeferred) this.refreshModel();
    return this.keptElements;
  }

  private get headerFooterList(): ParagraphInfo[] {
    if (this.modelDeferred) this.refreshModel();
    return this.keptHeaderFooter;
  }

  private registry(): ParagraphRegistry {
    if (this.modelDeferred) this.refreshModel();
    this.registryCache ??= buildRegistry(this.keptElements, this.keptHeaderFooter);
    return this.registryCache;
  }

  private requireSession(): DocxSession {
    if (!this.session) throw new Error('docx-editor: no document is open');
    return this.session;
  }

  /** Updates the model, renders (now or at the next frame) and sends `change`. */
  private changed(nextFrame = false): void {
    this.refreshModel();
    if (nextFrame) this.renderer.renderSoon();
    else this.renderer.render();
    this.emit('change', {});
  }

  private selectionJson(): string | null {
    const selection = this.controller.selection();
    return selection ? JSON.stringify({ anchor: selection.anchor, focus: selection.focus }) : null;
  }

  private setCaret(caret: CaretPosition | null | undefined): void {
    if (!caret || typeof caret.paragraph !== 'number' || typeof caret.offset !== 'number') return;
    this.controller.select(caret);
    this.controller.redraw(true);
  }

  private flash(target: ActivityTargetInput): void {
    if (!(this.options.flash > 0)) return;
    try {
      this.activity.add('flash', target, { label: '', ttl: this.options.flash });
    } catch {
      // A highlight that cannot be shown is no reason to fail the edit.
    }
  }

  private rects(startParagraph: number, startOffset: number, endParagraph: number, endOffset: number): SelectionRect[] {
    if (!this.session) return [];
    const value: unknown = JSON.parse(
      this.session.selection_rects_range(startParagraph, startOffset, endParagraph, endOffset, measureTextWidth, null),
    );
    return Array.isArray(value) ? (value as SelectionRect[]) : [];
  }

  private sectionAt(paragraph: number): SectionInfo | null {
    let best: SectionInfo | null = null;
    for (const section of this.sections()) {
      if (section.first === null || section.last === null) continue;
      if (paragraph < section.first || paragraph > section.last) continue;
      if (!best || section.depth > best.depth) best = section;
    }
    return best;
  }

  private core(): EditorCore {
    return {
      labels: this.labels,
      requireSession: () => this.requireSession(),
      hasDocument: () => this.session !== null,
      elements: () => this.elementList,
      registry: () => this.registry(),
      structure: () => this.structure(),
      selectionJson: () => this.selectionJson(),
      changed: () => this.changed(),
      setCaret: (position) => this.setCaret(position),
      flash: (target) => this.flash(target),
      wrapEngineError,
    };
  }

  // ---- documents ----

  async open(bytes: Uint8Array | ArrayBuffer | Blob, options: { fileName?: string } = {}): Promise<void> {
    let data: Uint8Array;
    let blobName: string | undefined;
    if (bytes instanceof Uint8Array) data = bytes;
    else if (bytes instanceof ArrayBuffer) data = new Uint8Array(bytes);
    else if (typeof Blob !== 'undefined' && bytes instanceof Blob) {
      data = await readBlob(bytes);
      const named = (bytes as Blob & { name?: unknown }).name;
      if (typeof named === 'string' && named) blobName = named;
    } else {
      throw new TypeError('docx-editor: open needs a Uint8Array, ArrayBuffer or Blob');
    }
    const session = new DocxSession(data);
    // Laid out before its faces arrive, a document would be laid out a second time.
    await facesOrTimeout();
    this.load(session, options.fileName || blobName || 'documento.docx');
  }

  openSample(): void {
    this.load(DocxSession.new_sample(), 'contrato_ejemplo.docx');
  }

  openBlank(options: { fileName?: string; pageSize?: string; focus?: boolean } = {}): void {
    this.load(DocxSession.new_blank(options.pageSize ?? 'a4'), options.fileName || this.labels.untitled);
    this.controller.select({ paragraph: 0, offset: 0 });
    this.controller.redraw(true);
    if (options.focus !== false) this.controller.focus();
  }

  private load(session: DocxSession, fileName: string): void {
    if (this.destroyed) {
      session.free();
      throw new Error('docx-editor: the editor was destroyed');
    }
    this.close();
    this.session = session;
    this.currentFileName = fileName;
    this.renderer.setSession(session);
    this.modelDeferred = true;
    this.registryCache = null;
    this.renderer.render({ full: true });
    this.emit('load', { fileName });
    afterPaint(() => {
      if (this.session === session && this.modelDeferred) this.refreshModel();
    });
  }

  close(): void {
    this.activity.clear();
    const session = this.session;
    this.session = null;
    session?.free();
    this.renderer.setSession(null);
    this.elementView.reset();
    this.setModel([], []);
    this.modelDeferred = false;
    this.modelSession = null;
    this.controller.clear();
  }

  get hasDocument(): boolean {
    return this.session !== null;
  }

  get fileName(): string {
    return this.currentFileName;
  }

  save(): Uint8Array {
    return this.requireSession().export_bytes();
  }

  saveBlob(): Blob {
    return new Blob([this.save() as BlobPart], { type: DOCX_MIME });
  }

  download(fileName: string = this.currentFileName): void {
    offerDownload(this.saveBlob(), fileName, 0);
  }

  async exportPdf(options: PdfOptions = {}): Promise<Uint8Array> {
    const session = this.requireSession();
    const loader = editorExtensions.loadPdfExporter;
    if (!loader) throw notAvailable('PDF export');
    if (typeof document !== 'undefined' && document.fonts?.ready) await document.fonts.ready;
    if (this.session !== session) throw new Error('docx-editor: no document is open');
    this.renderer.settle();
    this.renderer.complete();
    if (!this.renderer.lastDisplayList || this.renderer.fonts.fingerprintChanged()) {
      session.reset_measurements();
      this.renderer.render({ full: true });
    }
    const list = this.renderer.lastDisplayList;
    if (!list) throw new Error('docx-editor: the document could not be laid out');
    this.pdfExporter ??= loader().catch((error: unknown) => {
      this.pdfExporter = null;
      throw error;
    });
    const exporter = await this.pdfExporter;
    return exporter.exportPdf(list, {
      title: this.currentFileName.replace(/\.docx$/i, ''),
      watermark: options.watermark !== false,
    });
  }

  async exportPdfBlob(options: PdfOptions = {}): Promise<Blob> {
    const bytes = await this.exportPdf(options);
    return new Blob([bytes as BlobPart], { type: 'application/pdf' });
  }

  async downloadPdf(fileName?: string, options: PdfOptions = {}): Promise<void> {
    this.requireSession();
    const name = fileName ?? `${this.currentFileName.replace(/\.docx$/i, '')}.pdf`;
    offerDownload(await this.exportPdfBlob(options), name, 1000);
  }

  // ---- queries ----

  text(): string {
    return this.requireSession().get_raw_text();
  }

  stats(): EditorStats | null {
    if (!this.session) return null;
    this.renderer.settle();
    const stats = JSON.parse(this.session.get_stats_json()) as EditorStats;
    return { ...stats, page_count: this.renderer.lastDisplayList?.total_pages ?? 0 };
  }

  fonts(): FontUse[] {
    if (!this.session) return [];
    const names: string[] = [];
    const seen = new Set<string>();
    const add = (family: unknown) => {
      if (typeof family !== 'string' || !family.trim() || seen.has(family)) return;
      seen.add(family);
      names.push(family);
    };
    const addParagraph = (paragraph: ParagraphInfo) => {
      add(paragraph.font_family);
      for (const run of paragraph.runs ?? []) add(run.font_family);
      for (const image of paragraph.images ?? []) for (const inner of image?.text_box?.paragraphs ?? []) addParagraph(inner);
    };
    for (const element of this.elementList) {
      if (isParagraphElement(element)) addParagraph(element);
      else if (isTableElement(element)) {
        for (const row of element.rich_rows ?? []) {
          for (const cell of row?.cells ?? []) {
            add(cell?.font_family);
            for (const paragraph of cell?.paragraphs ?? []) addParagraph(paragraph);
          }
        }
      }
    }
    for (const paragraph of this.headerFooterList) addParagraph(paragraph);
    return names.map((name) => ({ name, substitute: isSubstitutedFont(name) }));
  }

  structure(): StructureBlock[] {
    if (!this.session) return [];
    return buildStructure(this.elementList, () => this.tables());
  }

  tables(): TableDirectoryEntry[] {
    if (!this.session) return [];
    return parseList<TableDirectoryEntry>(this.session.tables_json());
  }

  images(): EditorImage[] {
    if (!this.session) return [];
    return parseList<ImageListEntry>(this.session.list_images()).map(toEditorImage);
  }

  private findImage(picture: PictureRef): EditorImage | null {
    return this.images().find((image) => image.paragraph === picture.paragraph && image.index === picture.index) ?? null;
  }

  private requireImage(picture: PictureRef): EditorImage {
    const image = picture ? this.findImage(picture) : null;
    if (!image) throw new Error('docx-editor: no such picture');
    return image;
  }

  get selectedImage(): EditorImage | null {
    const picture = this.controller.selectedImage();
    return picture && this.session ? this.findImage(picture) : null;
  }

  selectImage(picture: PictureRef | null): void {
    this.requireSession();
    if (picture === null || picture === undefined) {
      this.controller.selectImage(null);
      return;
    }
    const image = this.requireImage(picture);
    this.controller.selectImage({ paragraph: image.paragraph, index: image.index });
  }

  get selection(): EditorSelection | null {
    return this.controller.selection();
  }

  select(anchor: CaretPosition, focus: CaretPosition = anchor): void {
    this.requireSession();
    this.controller.select(anchor, focus);
    this.controller.redraw(true);
  }

  focus(): void {
    this.controller.focus();
  }

  undo(): void {
    this.controller.undo();
  }

  redo(): void {
    this.controller.redo();
  }

  get canUndo(): boolean {
    return this.session?.can_undo() ?? false;
  }

  get canRedo(): boolean {
    return this.session?.can_redo() ?? false;
  }

  get zoom(): number {
    return this.currentZoom;
  }

  setZoom(zoom: number): void {
    const value = Number(zoom);
    if (Number.isNaN(value)) return;
    this.currentZoom = Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, value));
    this.renderer.zoom = this.currentZoom;
    this.renderer.render();
  }

  get readOnly(): boolean {
    return this.readOnlyState;
  }

  setReadOnly(readOnly = true): void {
    const value = readOnly !== false;
    if (value === this.readOnlyState) return;
    this.readOnlyState = value;
    this.root.classList.toggle('read-only', value);
    this.controller.readOnlyChanged();
    this.emit('readonlychange', { readOnly: value });
  }

  destroy(): void {
    if (this.destroyed) return;
    this.close();
    this.destroyed = true;
    this.activity.destroy();
    this.controller.destroy();
    this.renderer.destroy();
    this.root.removeEventListener('keydown', this.onRootKey);
    this.root.remove();
  }

  // ---- character and paragraph formatting ----

  private formatChars(change: CharChange, refocus = true): void {
    const selection = this.controller.selection();
    if (!this.session || !selection) {
      this.emit('message', { message: this.labels.clickToFormat, error: false });
      return;
    }
    const updates = formatRanges(selectedRanges(this.registry(), selection), change);
    if (updates.length > 0) this.sendRuns(updates, refocus);
  }

  private sendRuns(updates: RunsUpdate[], refocus: boolean): boolean {
    try {
      this.requireSession().update_paragraphs_runs(JSON.stringify(updates));
    } catch (error) {
      this.emit('message', { message: errorText(error), error: true });
      return false;
    }
    this.changed();
    if (refocus) this.controller.focus();
    return true;
  }

  toggleBold(): void {
    this.formatChars({ key: 'bold', toggle: true });
  }

  toggleItalic(): void {
    this.formatChars({ key: 'italic', toggle: true });
  }

  toggleUnderline(): void {
    this.formatChars({ key: 'underline', toggle: true });
  }

  setColor(color: string, options: { refocus?: boolean } = {}): void {
    this.formatChars({ key: 'color', value: String(color ?? '').replace('#', '').toUpperCase() }, options.refocus !== false);
  }

  setAlignment(align: 'left' | 'center' | 'right' | 'both'): void {
    const selection = this.controller.selection();
    if (!this.session || !selection) {
      this.emit('message', { message: this.labels.clickToFormat, error: false });
      return;
    }
    const updates = alignmentUpdates(selectedRanges(this.registry(), selection), align);
    if (updates.length > 0) this.sendRuns(updates, true);
  }

  // ---- paragraphs ----

  private resolvePosition(at: InsertPosition | undefined): CaretPosition {
    const wanted = readPosition(at);
    if (wanted.kind === 'record') return { paragraph: wanted.paragraph, offset: wanted.offset };
    const selection = this.controller.selection();
    if (wanted.kind === 'cursor' && selection) return { ...selection.end };
    const registry = this.registry();
    const body = registry.list.filter((entry) => entry.container === 'body');
    if (wanted.kind === 'start' && body.length > 0) return { paragraph: body[0]!.index, offset: 0 };
    const last = body[body.length - 1] ?? registry.list[registry.list.length - 1];
    if (!last) throw new Error('docx-editor: the document has no paragraphs');
    return { paragraph: last.index, offset: paragraphLength(last) };
  }

  private afterInsert(result: { first?: number; count?: number; caret?: CaretPosition }): InsertedRange {
    const first = Number(result.first);
    const count = Number(result.count ?? 0);
    this.changed();
    this.setCaret(result.caret);
    this.flash({ from: first, to: first + Math.max(count, 1) - 1 });
    return { first, count };
  }

  insertParagraphs(paragraphs: ParagraphInput | ParagraphInput[], options: AtOption = {}): InsertedRange {
    const session = this.requireSession();
    const list = toParagraphList(paragraphs);
    if (list.length === 0) return { first: -1, count: 0 };
    const at = this.resolvePosition(options.at);
    const result = JSON.parse(session.insert_paragraphs(at.paragraph, at.offset, JSON.stringify(list), this.selectionJson()));
    return this.afterInsert(result);
  }

  insertText(text: string, options: AtOption = {}): InsertedRange {
    this.requireSession();
    return this.insertParagraphs(normaliseLineEnds(String(text ?? '')).split('\n'), options);
  }

  replaceParagraphs(range: { from: number; to: number }, paragraphs: ParagraphInput | ParagraphInput[]): InsertedRange {
    const session = this.requireSession();
    const from = requireIndex('replaceParagraphs', 'from', range?.from);
    const to = requireIndex('replaceParagraphs', 'to', range?.to);
    const list = toParagraphList(paragraphs);
    if (list.length === 0) throw new Error('docx-editor: replaceParagraphs needs at least one paragraph');
    const result = JSON.parse(session.replace_paragraphs(from, to, JSON.stringify(list), this.selectionJson()));
    return this.afterInsert(result);
  }

  // ---- tables ----

  insertTable(table: TableInput, options?: AtOption): { first: number };
  insertTable(rows: number, columns?: number, headers?: string[]): { first: number };
  insertTable(table: TableInput | number, second?: AtOption | number, headers?: string[]): { first: number } {
    const session = this.requireSession();
    if (typeof table === 'number') {
      const rows = requireIndex('insertTable', 'rows', table);
      const columns = typeof second === 'number' && Number.isFinite(second) ? second : 1;
      const names = Array.isArray(headers) ? headers.map(String) : Array.from({ length: columns }, (_, i) => String(i + 1));
      session.add_table(rows, columns, JSON.stringify(names));
      this.changed();
      return { first: -1 };
    }
    const newTable = toNewTable(table);
    const at = this.resolvePosition((second as AtOption | undefined)?.at);
    const result = JSON.parse(session.insert_table(at.paragraph, at.offset, JSON.stringify(newTable), this.selectionJson())) as {
      first: number;
      caret?: CaretPosition;
    };
    this.changed();
    this.setCaret(result.caret);
    return { first: result.first };
  }

  /** Flashes the paragraphs of the given rows (and only one column for a cell). */
  private flashTableRows(table: number, firstRow: number, lastRow: number, column?: number): void {
    const entry = this.tables().find((item) => item.index === table);
    if (!entry) return;
    const element = this.elementList.find(
      (item) => isTableElement(item) && Math.min(...tableCellParagraphs(item).map((cell) => cell.paragraph.index)) === entry.first,
    );
    if (!element || !isTableElement(element)) return;
    const indices = tableCellParagraphs(element)
      .filter((cell) => cell.row >= firstRow && cell.row <= lastRow && (column === undefined || cell.column === column))
      .map((cell) => cell.paragraph.index);
    if (indices.length > 0) this.flash({ from: Math.min(...indices), to: Math.max(...indices) });
  }

  setTableCell(table: number, row: number, column: number, text: string): void {
    const session = this.requireSession();
    requireIndex('setTableCell', 'table', table);
    requireIndex('setTableCell', 'row', row);
    requireIndex('setTableCell', 'column', column);
    const value = normaliseLineEnds(text === undefined || text === null ? '' : String(text));
    callWrapped(() => session.set_table_cell(table, row, column, value, this.selectionJson()));
    this.changed();
    this.flashTableRows(table, row, row, column);
  }

  insertTableRows(table: number, row: number, rows: unknown[][], options: { copyFormatFrom?: number } = {}): InsertedRange {
    const session = this.requireSession();
    requireIndex('insertTableRows', 'table', table);
    requireIndex('insertTableRows', 'row', row);
    const copyFrom = options.copyFormatFrom;
    if (copyFrom !== undefined && copyFrom !== null) requireIndex('insertTableRows', 'copyFormatFrom', copyFrom);
    const cells = toTableRows(rows);
    const result = callWrapped(() =>
      JSON.parse(session.insert_table_rows(table, row, JSON.stringify(cells), copyFrom ?? null, this.selectionJson())),
    ) as { first: number; count: number };
    this.changed();
    if (result.count > 0) this.flashTableRows(table, result.first, result.first + result.count - 1);
    return { first: result.first, count: result.count };
  }

  deleteTableRows(table: number, row: number, count: number): void {
    const session = this.requireSession();
    requireIndex('deleteTableRows', 'table', table);
    requireIndex('deleteTableRows', 'row', row);
    requireIndex('deleteTableRows', 'count', count);
    callWrapped(() => session.delete_table_rows(table, row, count, this.selectionJson()));
    this.changed();
  }

  // ---- pictures ----

  async insertImage(picture: PictureSource, options: InsertImageOptions = {}): Promise<PictureRef> {
    this.requireSession();
    const bytes = await readPicture(picture);
    const session = this.requireSession();
    const at = this.resolvePosition(options.at);
    const result = JSON.parse(
      session.insert_image(at.paragraph, at.offset, bytes, JSON.stringify(insertImageOptions(options)), this.selectionJson()),
    ) as { paragraph: number; caret?: CaretPosition };
    this.changed();
    this.setCaret(result.caret);
    return { paragraph: result.paragraph, index: 0 };
  }

  updateImage(picture: PictureRef, options: ImageOptions): EditorImage | null {
    const session = this.requireSession();
    const update = toImageUpdate(options ?? {});
    session.update_image(picture.paragraph, picture.index, JSON.stringify(update), this.selectionJson());
    this.changed();
    const image = this.findImage(picture);
    const selected = this.controller.selectedImage();
    if (selected && selected.paragraph === picture.paragraph && selected.index === picture.index) {
      this.emit('imageselect', { image });
    }
    return image;
  }

  resizeImage(picture: PictureRef, size: ResizeOptions): EditorImage | null {
    this.requireSession();
    const scale = Number(size?.scale);
    if (scale > 0) {
      const image = this.requireImage(picture);
      return this.updateImage(picture, { width: image.width * scale, height: image.height * scale });
    }
    const options: ImageOptions = { keepRatio: size?.keepRatio !== false };
    if (size?.width !== undefined) options.width = size.width;
    if (size?.height !== undefined) options.height = size.height;
    return this.updateImage(picture, options);
  }

  moveImage(picture: PictureRef, move: MoveOptions): EditorImage | null {
    this.requireSession();
    let image: EditorImage | null = this.requireImage(picture);
    if (!image.anchored) image = this.updateImage(picture, { wrap: 'square' });
    if (!image?.bounds) throw new Error('docx-editor: the picture has not been laid out yet');
    const dx = move?.x !== undefined ? move.x - image.bounds.x : (move?.dx ?? 0);
    const dy = move?.y !== undefined ? move.y - image.bounds.y : (move?.dy ?? 0);
    if (dx === 0 && dy === 0) return image;
    return this.updateImage(picture, anchorMove(image, dx, dy));
  }

  setImageWrap(picture: PictureRef, wrap: ImageWrap, options: { side?: string; distance?: ImageOptions['distance'] } = {}): EditorImage | null {
    const update: ImageOptions = { wrap };
    if (options.side !== undefined) update.wrapSide = options.side;
    if (options.distance !== undefined) update.distance = options.distance;
    return this.updateImage(picture, update);
  }

  alignImage(picture: PictureRef, align: 'left' | 'center' | 'right'): EditorImage | null {
    this.requireSession();
    const image = this.requireImage(picture);
    if (image.anchored) return this.updateImage(picture, { horizontal: { relativeTo: 'margin', align } });
    const paragraph = this.registry().byIndex.get(image.paragraph);
    if (paragraph) {
      this.sendRuns(alignmentUpdates([{ paragraph, chars: [], start: 0, end: 0 }], align), false);
    }
    return this.findImage(picture);
  }

  deleteImage(picture: PictureRef): void {
    const session = this.requireSession();
    const selected = this.controller.selectedImage();
    if (selected && selected.paragraph === picture.paragraph && selected.index === picture.index) {
      this.controller.dropImageSelection();
    }
    session.delete_image(picture.paragraph, picture.index, this.selectionJson());
    this.changed();
  }

  /** A change made by dragging or the arrow keys. */
  private applyImageChange(picture: PictureRef, change: ImageChange): void {
    this.reportFailure(() => {
      const image = this.requireImage(picture);
      const options: ImageOptions = {};
      let dx = change.dx ?? 0;
      let dy = change.dy ?? 0;
      if (change.width !== undefined) {
        options.width = change.width;
        if (change.height !== undefined) options.height = change.height;
        if (image.horizontal?.align) dx = 0;
        if (image.vertical?.align) dy = 0;
      }
      if (image.anchored && (dx !== 0 || dy !== 0)) Object.assign(options, anchorMove(image, dx, dy));
      if (Object.keys(options).length > 0) this.updateImage(picture, options);
      else this.controller.redraw();
    });
  }

  private reportFailure(run: () => void): void {
    try {
      run();
    } catch (error) {
      this.emit('message', { message: errorText(error), error: true });
      this.controller.redraw();
    }
  }

  // ---- background, watermark, find and replace ----

  setBackgroundColor(color: string): void {
    const session = this.requireSession();
    session.set_background_color(String(color ?? ''));
    this.changed();
  }

  setWatermark(text: string, options: { opacity?: number } = {}): void {
    const value = text === undefined || text === null ? '' : String(text);
    this.renderer.watermark = value ? { text: value, opacity: options.opacity ?? 0.2 } : null;
    this.renderer.render({ full: true });
  }

  findReplace(search: string, replacement: string, options: FindReplaceOptions = {}): ReplaceResult {
    const session = this.requireSession();
    const result = JSON.parse(
      session.find_and_replace(String(search), String(replacement ?? ''), options.matchCase === true, options.regex === true),
    ) as ReplaceResult;
    if (result.occurrences_replaced > 0) this.changed();
    return result;
  }

  // ---- template markers and logical sections ----

  markers(options: MarkerOptions = {}): EditorMarker[] {
    if (!this.session) return [];
    return templates().markers(this.core(), options);
  }

  variables(): string[] {
    if (!this.session) return [];
    return templates().variables(this.core());
  }

  replaceVariables(values: VariableValues): ReplaceResult {
    this.requireSession();
    return templates().replaceVariables(this.core(), values);
  }

  fillMarker(marker: EditorMarker | string, value: unknown): { paragraph: number; offset: number; end: CaretPosition } {
    this.requireSession();
    return templates().fillMarker(this.core(), marker, value);
  }

  sections(): SectionInfo[] {
    if (!this.session) return [];
    const operations = editorExtensions.templates;
    if (operations) return operations.sections(this.core());
    return parseList<SectionInfo>(this.session.sections_json());
  }

  sectionContent(key: string): SectionContent | null {
    return templates().sectionContent(this.core(), key);
  }

  defineSection(key: string, range: { from: number; to: number }, options: { title?: string; locked?: boolean } = {}): unknown {
    this.requireSession();
    return templates().defineSection(this.core(), key, range, options);
  }

  replaceSection(key: string, paragraphs: ParagraphInput | ParagraphInput[], options: { keepHeading?: boolean } = {}): InsertedRange {
    this.requireSession();
    return templates().replaceSection(this.core(), key, paragraphs, options);
  }

  unwrapSection(key: string): void {
    this.requireSession();
    templates().unwrapSection(this.core(), key);
  }

  // ---- activities ----

  markActivity(target: ActivityTargetInput, options: ActivityOptions = {}): ActivityHandle {
    // Targets move with later edits, found by comparing the model before and after them.
    if (this.modelDeferred) this.refreshModel();
    const id = this.activity.add('work', target, options);
    return {
      id,
      update: (next, updateOptions) => this.activity.update(id, next, updateOptions),
      done: () => void this.activity.remove(id),
      reveal: () => this.activity.reveal(id),
    };
  }

  activities(): ActivityInfo[] {
    return this.activity.list();
  }

  revealActivity(id?: string): boolean {
    return this.activity.reveal(id);
  }

  clearActivity(id?: string): void {
    if (id === undefined) this.activity.clear();
    else this.activity.remove(id);
  }
}

function templates(): TemplateOperations {
  const operations = editorExtensions.templates;
  if (!operations) throw notAvailable('template markers and sections');
  return operations;
}

function stripUndefined<T extends object>(value: T): Partial<T> {
  return Object.fromEntries(Object.entries(value).filter(([, entry]) => entry !== undefined)) as Partial<T>;
}

function parseList<T>(text: string): T[] {
  const value: unknown = JSON.parse(text);
  return Array.isArray(value) ? (value as T[]) : [];
}

function offerDownload(blob: Blob, fileName: string, revokeAfterMs: number): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.style.display = 'none';
  document.body.append(link);
  link.click();
  link.remove();
  if (revokeAfterMs > 0) setTimeout(() => URL.revokeObjectURL(url), revokeAfterMs);
  else URL.revokeObjectURL(url);
}

