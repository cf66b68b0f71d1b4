// DocxEditor: the editor's programming interface. It owns one open session, the page
// column, the input controller and the activity layer, and sends the editor's events.
import './editor.css';
import { DocxSession } from './docx-session';
import { initEngine, isEngineReady } from './engine-loader';
import {
  editorExtensions,
  inertActivityLayer,
  notAvailable,
  type ActivityLayer,
  type EditorCore,
} from './extensions';
import { resolveLabels } from './labels';
import {
  buildRegistry,
  isParagraphElement,
  isTableElement,
  type DocumentElement,
  type ParagraphInfo,
  type ParagraphRegistry,
} from './model';
import { PageRenderer } from './renderer';
import type {
  ActivityHandle,
  ActivityInfo,
  ActivityOptions,
  ActivityTargetInput,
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
  AtOption,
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

function notReady(name: string): Error {
  return new Error(`docx-editor: ${name} is not ready yet`);
}

export class DocxEditor extends EventTargetBase {
  readonly options: ResolvedEditorOptions;
  readonly labels: EditorLabels;
  readonly container: HTMLElement;
  readonly root: HTMLElement;

  protected session: DocxSession | null = null;
  protected currentFileName: string;
  protected elementList: DocumentElement[] = [];
  protected headerFooterList: ParagraphInfo[] = [];
  private registryCache: ParagraphRegistry | null = null;
  protected readonly renderer: PageRenderer;
  protected readonly pagesElement: HTMLElement;
  protected currentZoom: number;
  protected readOnlyState: boolean;
  protected activity: ActivityLayer;
  protected destroyed = false;

  /** Creates the editor once the engine has loaded. */
  static async create(host: HTMLElement, options: DocxEditorOptions = {}): Promise<DocxEditor> {
    await initEngine(options.wasmUrl);
    return new DocxEditor(host, options);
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
    this.currentZoom = this.options.zoom;
    this.readOnlyState = this.options.readOnly === true;
    this.root = document.createElement('div');
    this.root.className = 'docx-editor';
    this.pagesElement = document.createElement('div');
    this.pagesElement.className = 'docx-editor-pages';
    this.root.append(this.pagesElement);
    host.append(this.root);
    if (this.readOnlyState) this.root.classList.add('read-only');
    this.renderer = new PageRenderer({
      container: this.pagesElement,
      scrollRoot: this.root,
      pageLabel: (number, count) => this.labels.page(number, count),
      pageLabels: this.options.pageLabels,
      gridlines: this.options.gridlines,
      zoom: this.currentZoom,
      hooks: {
        modelRefreshed: (elements, headerFooter) => this.setModel(elements as DocumentElement[], headerFooter as ParagraphInfo[]),
        message: (text, error) => this.emit('message', { message: text, error }),
      },
    });
    this.activity = inertActivityLayer();
  }

  // ---- events ----

  protected emit<K extends EditorEventName>(name: K, detail: EditorEventDetails[K]): void {
    if (typeof CustomEvent !== 'function') return;
    this.dispatchEvent(new CustomEvent(name, { detail }));
  }

  // ---- model ----

  protected setModel(elements: DocumentElement[], headerFooter: ParagraphInfo[]): void {
    this.elementList = elements;
    this.headerFooterList = headerFooter;
    this.registryCache = null;
  }

  protected refreshModel(): void {
    const session = this.session;
    if (!session) return;
    this.setModel(parseList(session.get_document_elements_json()), parseList(session.header_footer_paragraphs_json()));
  }

  protected registry(): ParagraphRegistry {
    this.registryCache ??= buildRegistry(this.elementList, this.headerFooterList);
    return this.registryCache;
  }

  protected requireSession(): DocxSession {
    if (!this.session) throw new Error('docx-editor: no document is open');
    return this.session;
  }

  // ---- documents ----

  async open(bytes: Uint8Array | ArrayBuffer | Blob, options: { fileName?: string } = {}): Promise<void> {
    let data: Uint8Array;
    let blobName: string | undefined;
    if (bytes instanceof Uint8Array) data = bytes;
    else if (bytes instanceof ArrayBuffer) data = new Uint8Array(bytes);
    else if (typeof Blob !== 'undefined' && bytes instanceof Blob) {
      data = new Uint8Array(await bytes.arrayBuffer());
      const named = (bytes as Blob & { name?: unknown }).name;
      if (typeof named === 'string' && named) blobName = named;
    } else {
      throw new TypeError('docx-editor: open needs a Uint8Array, ArrayBuffer or Blob');
    }
    const session = new DocxSession(data);
    this.load(session, options.fileName || blobName || 'documento.docx');
  }

  openSample(): void {
    this.load(DocxSession.new_sample(), 'contrato_ejemplo.docx');
  }

  openBlank(options: { fileName?: string; pageSize?: string; focus?: boolean } = {}): void {
    this.load(DocxSession.new_blank(options.pageSize ?? 'a4'), options.fileName || this.labels.untitled);
  }

  protected load(session: DocxSession, fileName: string): void {
    this.close();
    this.session = session;
    this.currentFileName = fileName;
    this.refreshModel();
    this.renderer.setSession(session);
    this.renderer.render({ full: true });
    this.emit('load', { fileName });
  }

  close(): void {
    this.activity.clear();
    const session = this.session;
    this.session = null;
    this.renderer.setSession(null);
    this.setModel([], []);
    session?.free();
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
    this.requireSession();
    const loader = editorExtensions.loadPdfExporter;
    if (!loader) throw notAvailable('PDF export');
    throw notReady('exportPdf');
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
    const stats = JSON.parse(this.session.get_stats_json()) as EditorStats;
    return { ...stats, page_count: this.renderer.lastDisplayList?.total_pages ?? 0 };
  }

  fonts(): FontUse[] {
    throw notReady('fonts');
  }

  structure(): StructureBlock[] {
    if (!this.session) return [];
    throw notReady('structure');
  }

  tables(): TableDirectoryEntry[] {
    if (!this.session) return [];
    return parseList(this.session.tables_json()) as TableDirectoryEntry[];
  }

  images(): EditorImage[] {
    throw notReady('images');
  }

  get selectedImage(): EditorImage | null {
    return null;
  }

  selectImage(picture: PictureRef | null): void {
    this.requireSession();
    void picture;
    throw notReady('selectImage');
  }

  get selection(): EditorSelection | null {
    return null;
  }

  select(anchor: CaretPosition, focus: CaretPosition = anchor): void {
    this.requireSession();
    void focus;
    throw notReady('select');
  }

  focus(): void {
    throw notReady('focus');
  }

  undo(): void {
    throw notReady('undo');
  }

  redo(): void {
    throw notReady('redo');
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
    if (!Number.isFinite(value)) return;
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
    this.emit('readonlychange', { readOnly: value });
  }

  destroy(): void {
    if (this.destroyed) return;
    this.destroyed = true;
    this.close();
    this.activity.destroy();
    this.renderer.destroy();
    this.root.remove();
  }

  // ---- editing (Part of the editing operations) ----

  toggleBold(): void {
    throw notReady('toggleBold');
  }
  toggleItalic(): void {
    throw notReady('toggleItalic');
  }
  toggleUnderline(): void {
    throw notReady('toggleUnderline');
  }
  setColor(color: string, options: { refocus?: boolean } = {}): void {
    void color;
    void options;
    throw notReady('setColor');
  }
  setAlignment(align: 'left' | 'center' | 'right' | 'both'): void {
    void align;
    throw notReady('setAlignment');
  }
  insertParagraphs(paragraphs: ParagraphInput | ParagraphInput[], options: AtOption = {}): InsertedRange {
    void paragraphs;
    void options;
    throw notReady('insertParagraphs');
  }
  insertText(text: string, options: AtOption = {}): InsertedRange {
    void text;
    void options;
    throw notReady('insertText');
  }
  replaceParagraphs(range: { from: number; to: number }, paragraphs: ParagraphInput | ParagraphInput[]): InsertedRange {
    void range;
    void paragraphs;
    throw notReady('replaceParagraphs');
  }
  insertTable(table: TableInput, options?: AtOption): { first: number };
  insertTable(rows: number, columns?: number, headers?: string[]): { first: number };
  insertTable(table: TableInput | number, second?: AtOption | number, headers?: string[]): { first: number } {
    void table;
    void second;
    void headers;
    throw notReady('insertTable');
  }
  setTableCell(table: number, row: number, column: number, text: string): void {
    void [table, row, column, text];
    throw notReady('setTableCell');
  }
  insertTableRows(table: number, row: number, rows: unknown[][], options: { copyFormatFrom?: number } = {}): InsertedRange {
    void [table, row, rows, options];
    throw notReady('insertTableRows');
  }
  deleteTableRows(table: number, row: number, count: number): void {
    void [table, row, count];
    throw notReady('deleteTableRows');
  }
  async insertImage(picture: PictureSource, options: InsertImageOptions = {}): Promise<PictureRef> {
    void [picture, options];
    throw notReady('insertImage');
  }
  updateImage(picture: PictureRef, options: ImageOptions): EditorImage | null {
    void [picture, options];
    throw notReady('updateImage');
  }
  resizeImage(picture: PictureRef, size: ResizeOptions): EditorImage | null {
    void [picture, size];
    throw notReady('resizeImage');
  }
  moveImage(picture: PictureRef, move: MoveOptions): EditorImage | null {
    void [picture, move];
    throw notReady('moveImage');
  }
  setImageWrap(picture: PictureRef, wrap: ImageWrap, options: { side?: string; distance?: ImageOptions['distance'] } = {}): EditorImage | null {
    void [picture, wrap, options];
    throw notReady('setImageWrap');
  }
  alignImage(picture: PictureRef, align: 'left' | 'center' | 'right'): EditorImage | null {
    void [picture, align];
    throw notReady('alignImage');
  }
  deleteImage(picture: PictureRef): void {
    void picture;
    throw notReady('deleteImage');
  }
  setBackgroundColor(color: string): void {
    void color;
    throw notReady('setBackgroundColor');
  }
  setWatermark(text: string, options: { opacity?: number } = {}): void {
    void [text, options];
    throw notReady('setWatermark');
  }
  findReplace(search: string, replacement: string, options: FindReplaceOptions = {}): ReplaceResult {
    void [search, replacement, options];
    throw notReady('findReplace');
  }

  // ---- template markers and logical sections ----

  protected core(): EditorCore {
    throw notReady('core');
  }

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
    return templates().sections(this.core());
  }
  sectionContent(key: string): SectionContent | null {
    return templates().sectionContent(this.core(), key);
  }
  defineSection(key: string, range: { from: number; to: number }, options: { title?: string; locked?: boolean } = {}): unknown {
    return templates().defineSection(this.core(), key, range, options);
  }
  replaceSection(key: string, paragraphs: ParagraphInput | ParagraphInput[], options: { keepHeading?: boolean } = {}): InsertedRange {
    return templates().replaceSection(this.core(), key, paragraphs, options);
  }
  unwrapSection(key: string): void {
    templates().unwrapSection(this.core(), key);
  }

  // ---- activities ----

  markActivity(target: ActivityTargetInput, options: ActivityOptions = {}): ActivityHandle {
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

function templates() {
  const operations = editorExtensions.templates;
  if (!operations) throw notAvailable('template markers and sections');
  return operations;
}

function stripUndefined<T extends object>(value: T): Partial<T> {
  return Object.fromEntries(Object.entries(value).filter(([, entry]) => entry !== undefined)) as Partial<T>;
}

function parseList<T = never>(text: string): T[] {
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

void isParagraphElement;
void isTableElement;
