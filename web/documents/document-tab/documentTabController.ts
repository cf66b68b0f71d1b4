// The document tab's flows: opening, saving and copying the document, keeping the store's
// records in step, and the programming interface the rest of the interface calls.
import { googleApi, type DriveLink } from '../../app/services/googleApi';
import { joinChildPath, joinNativePath, splitPath } from '../../app/services/paths';
import { projectsApi } from '../../app/services/projectsApi';
import { isShell } from '../../app/shell/bridge';
import { revealItemInDir } from '../../app/shell/facilities';
import type { CurrentDoc } from '../../app/store/appState';
import { useAppStore } from '../../app/store/appStore';
import { messageOf } from '../../app/store/storeHelpers';
import { confirmAction, promptText } from '../../app/ui/dialogs';
import { pendingMarkersWithSections, type PendingEntry } from '../outline';
import { docFileName, isDocx, lastSegment, replaceDocx, withoutDocx } from './docNames';
import type { DocumentTabApi } from './documentTabApi';
import type { InsertPosition } from '../../docx-editor';
import type { ActivityHandle, PanelEditor, ParagraphRange } from './editorSurface';
import { documentTabSlots, type AttachChoice } from './panelSlots';

export const UNTITLED = 'sin_titulo.docx';
export const SAMPLE_NAME = 'contrato_ejemplo.docx';
export const PAGE_SIZE = 'letter';
export const ACTIVITY_COLOR = '#525252';
export const NO_DOCUMENT = 'No hay un documento abierto.';

const unboundDoc = (): Partial<CurrentDoc> => ({
  name: null,
  path: undefined,
  dirty: false,
  modified: undefined,
  changedOnDisk: false,
});

const store = () => useAppStore.getState();
const treeModified = (path: string) => store().tree.find((entry) => entry.path === path)?.modified;

/** What the flows show on the panel. */
export interface PanelView {
  setLoading(loading: boolean): void;
  setError(text: string | null): void;
  showNotice(text: string): void;
}

export class DocumentTabController {
  editor: PanelEditor | null = null;
  fallbackName = UNTITLED;
  driveLink: DriveLink | null = null;
  private activity: ActivityHandle | null = null;

  constructor(private readonly view: PanelView) {}

  /** At a project switch the store unbinds the document; it keeps showing under its old name. */
  watchProjectSwitch(): () => void {
    return useAppStore.subscribe((state, previous) => {
      if (state.project?.id === previous.project?.id) return;
      if (previous.currentDoc.name) this.fallbackName = previous.currentDoc.name;
      this.refreshSummary();
    });
  }

  // ---- the editor ----

  attach(editor: PanelEditor): () => void {
    this.editor = editor;
    const onChange = () => {
      store().bumpDocumentRevision();
      store().setCurrentDoc({ dirty: true });
      this.refreshSummary();
    };
    const onLoad = () => {
      store().bumpDocumentRevision();
      this.refreshSummary();
    };
    const onMessage = (event: Event) => {
      const detail = (event as CustomEvent<{ message?: string; error?: boolean }>).detail;
      if (detail?.error) console.error('[DocxEditor Error]:', detail.message);
    };
    // A long document's page count is final once its last pages are laid out.
    const onPages = () => this.refreshSummary();
    editor.addEventListener('change', onChange);
    editor.addEventListener('load', onLoad);
    editor.addEventListener('pages', onPages);
    editor.addEventListener('message', onMessage);
    return () => {
      editor.removeEventListener('change', onChange);
      editor.removeEventListener('load', onLoad);
      editor.removeEventListener('pages', onPages);
      editor.removeEventListener('message', onMessage);
      if (this.editor === editor) this.editor = null;
      this.activity = null;
    };
  }

  hasDocument(): boolean {
    return this.editor?.hasDocument === true;
  }

  /** The document's name: its project file's, else the one it shows while unbound. */
  docName(): string {
    return store().currentDoc.name ?? this.fallbackName;
  }

  baseName(): string {
    return withoutDocx(this.docName());
  }

  refreshSummary(): void {
    const editor = this.editor;
    if (!editor) return;
    try {
      const stats = editor.hasDocument ? editor.stats() : null;
      const pending = editor.markers().filter((marker) => marker.kind === 'pending').length;
      store().setDocument({
        fileName: this.docName(),
        wordCount: stats?.word_count || 0,
        pageCount: stats?.page_count || 1,
        paragraphCount: stats?.paragraph_count || 0,
        variables: editor.hasDocument ? editor.variables() : [],
        pending,
        extractedText: editor.hasDocument ? editor.text() : '',
      });
    } catch (error) {
      console.warn('Error leyendo metadata de docx-editor:', error);
    }
  }

  pendingEntries(): PendingEntry[] {
    return this.editor && this.hasDocument() ? pendingMarkersWithSections(this.editor) : [];
  }

  // ---- shared steps ----

  async runGuarded(action: () => unknown): Promise<void> {
    try {
      await action();
    } catch (error) {
      this.view.setError(messageOf(error));
    }
  }

  async confirmDiscard(): Promise<boolean> {
    if (!store().currentDoc.dirty) return true;
    return confirmAction({
      title: 'Hay cambios sin guardar',
      message: `Los cambios de ${this.docName()} se perderán.`,
      confirmLabel: 'Descartar cambios',
      danger: true,
    });
  }

  private async loadBytes(bytes: Uint8Array, name: string): Promise<void> {
    const editor = this.editor;
    if (!editor) return;
    this.view.setLoading(true);
    try {
      await editor.open(bytes, { fileName: name });
    } finally {
      this.view.setLoading(false);
    }
  }

  /** Shows `bytes` as a new unsaved document; the old binding stays when the bytes do not open. */
  private async openUnbound(bytes: Uint8Array, name: string): Promise<void> {
    await this.loadBytes(bytes, name);
    this.fallbackName = name;
    store().setCurrentDoc(unboundDoc());
    this.refreshSummary();
  }

  targetFolder(): string {
    const { currentDoc, tree } = store();
    if (currentDoc.path !== undefined) return splitPath(currentDoc.path).folder;
    return tree.some((entry) => entry.path === 'documentos' && entry.kind === 'folder') ? 'documentos' : '';
  }

  existsInProject(path: string): boolean {
    const wanted = path.toLowerCase();
    return store().tree.some((entry) => entry.path.toLowerCase() === wanted);
  }

  private confirmReplace(path: string): Promise<boolean> {
    return confirmAction({
      title: `Ya existe ${lastSegment(path)}`,
      message: '¿Quieres reemplazarlo?',
      confirmLabel: 'Reemplazar',
      danger: true,
    });
  }

  // ---- opening ----

  async newBlank(): Promise<void> {
    const editor = this.editor;
    if (!editor || !(await this.confirmDiscard())) return;
    this.fallbackName = UNTITLED;
    store().setCurrentDoc(unboundDoc());
    editor.openBlank({ fileName: UNTITLED, pageSize: PAGE_SIZE });
    this.refreshSummary();
  }

  async openFromProject(path: string, skipConfirm = false): Promise<void> {
    const { backend, project } = store();
    if (!backend || !project) return;
    if (!skipConfirm && !(await this.confirmDiscard())) return;
    const bytes = await projectsApi.readRelBytes(backend, project.id, path);
    const name = lastSegment(path);
    await this.loadBytes(bytes, name);
    store().setCurrentDoc({ name, path, dirty: false, modified: treeModified(path), changedOnDisk: false });
    this.refreshSummary();
  }

  async newFromTemplate(name: string): Promise<void> {
    const { backend, project } = store();
    if (!backend || !project || !(await this.confirmDiscard())) return;
    const bytes = await projectsApi.readBytes(backend, project.id, 'plantillas', name);
    await this.openUnbound(bytes, replaceDocx(name, ' - copia.docx'));
  }

  async openSample(): Promise<void> {
    const editor = this.editor;
    if (!editor || !(await this.confirmDiscard())) return;
    this.fallbackName = SAMPLE_NAME;
    store().setCurrentDoc(unboundDoc());
    editor.openSample();
  }

  async openFromComputer(file: File): Promise<void> {
    if (!(await this.confirmDiscard())) return;
    await this.runGuarded(async () => this.openUnbound(new Uint8Array(await file.arrayBuffer()), file.name));
  }

  async reloadFromDisk(): Promise<void> {
    const { path } = store().currentDoc;
    if (path !== undefined) await this.runGuarded(() => this.openFromProject(path, true));
  }

  keepMine(): void {
    const { path } = store().currentDoc;
    store().setCurrentDoc({ changedOnDisk: false, modified: path === undefined ? undefined : treeModified(path) });
  }

  // ---- saving ----

  async writeDocument(path: string, ask: boolean, bind: boolean): Promise<boolean> {
    const editor = this.editor;
    const { backend, project } = store();
    if (!editor || !editor.hasDocument || !backend || !project) return false;
    if (ask && this.existsInProject(path) && !(await this.confirmReplace(path))) return false;
    const name = lastSegment(path);
    const before = store().currentDoc;
    // Bound before the write, so the tree refresh right after it finds no newer file on disk.
    if (bind) store().setCurrentDoc({ name, path, modified: new Date().toISOString() });
    try {
      await projectsApi.writeRel(backend, project.id, path, editor.save());
    } catch (error) {
      if (bind) store().setCurrentDoc({ name: before.name, path: before.path, modified: before.modified });
      throw error;
    }
    const folder = path.split('/')[0];
    if (folder === 'documentos' || folder === 'plantillas') await store().refreshDir(folder);
    await store().refreshTree();
    if (bind) {
      store().setCurrentDoc({ name, path, dirty: false, modified: treeModified(path), changedOnDisk: false });
      this.refreshSummary();
    }
    return true;
  }

  async saveAs(): Promise<void> {
    const folder = this.targetFolder();
    const projectName = store().project?.name || 'el proyecto';
    const answer = await promptText({
      title: 'Guardar documento',
      label: `En ${projectName} › ${folder || 'carpeta principal'}`,
      defaultValue: this.docName(),
      confirmLabel: 'Guardar',
    });
    const name = docFileName(answer ?? '');
    if (name === '') return;
    if (await this.writeDocument(joinChildPath(folder, name), true, true)) this.view.showNotice('Guardado');
  }

  async save(): Promise<void> {
    const editor = this.editor;
    if (!editor || !editor.hasDocument) return;
    const { project, currentDoc } = store();
    if (!project) {
      editor.download(this.docName());
      return;
    }
    if (currentDoc.path === undefined) {
      await this.saveAs();
      return;
    }
    if (await this.writeDocument(currentDoc.path, false, true)) this.view.showNotice('Guardado');
  }

  /** Writes other bytes beside the document; the tab stays bound to its own file. */
  async writeCopy(name: string, produce: () => Uint8Array | Promise<Uint8Array>): Promise<boolean> {
    const { backend, project } = store();
    if (!backend || !project) return false;
    const path = joinChildPath(this.targetFolder(), name);
    if (this.existsInProject(path) && !(await this.confirmReplace(path))) return false;
    await projectsApi.writeRel(backend, project.id, path, await produce());
    if (path.startsWith('documentos/')) await store().refreshDir('documentos');
    await store().refreshTree();
    if (isShell()) await revealItemInDir(joinNativePath(project.path, path)).catch(() => undefined);
    return true;
  }

  async exportPdfToProject(): Promise<void> {
    const editor = this.editor;
    if (!editor || !editor.hasDocument) return;
    const name = `${this.baseName()}.pdf`;
    if (!store().project) {
      await editor.downloadPdf(name);
      return;
    }
    this.view.showNotice('Generando PDF…');
    if (await this.writeCopy(name, () => editor.exportPdf())) this.view.showNotice(`PDF guardado: ${name}`);
  }

  async saveCopy(): Promise<void> {
    const editor = this.editor;
    if (!editor || !editor.hasDocument) return;
    if (!store().project) {
      editor.download(`${this.baseName()}.docx`);
      return;
    }
    const answer = await promptText({
      title: 'Guardar una copia',
      label: `La copia queda en ${this.targetFolder() || 'la carpeta principal'}; sigues editando el documento actual`,
      defaultValue: `${this.baseName()} - copia.docx`,
      confirmLabel: 'Guardar copia',
    });
    const name = docFileName(answer ?? '');
    if (name === '') return;
    if (await this.writeCopy(name, () => editor.save())) this.view.showNotice(`Copia guardada: ${name}`);
  }

  async saveAsTemplate(): Promise<void> {
    if (!store().project) return;
    const answer = await promptText({
      title: 'Guardar como plantilla',
      label: 'Las plantillas sirven para crear documentos nuevos con la misma estructura',
      defaultValue: replaceDocx(this.docName(), ' (plantilla).docx'),
      confirmLabel: 'Guardar plantilla',
    });
    const name = docFileName(answer ?? '');
    if (name === '') return;
    if (await this.writeDocument(`plantillas/${name}`, true, false)) this.view.showNotice(`Plantilla guardada: ${name}`);
  }

  /** Saves an unbound or changed document first; its project path afterwards, if it has one. */
  async ensureSaved(): Promise<string | undefined> {
    const { currentDoc } = store();
    if (currentDoc.path === undefined || currentDoc.dirty) await this.save();
    return store().currentDoc.path;
  }

  async saveToDrive(): Promise<void> {
    const { backend, project } = store();
    const link = this.driveLink;
    const push = documentTabSlots.pushToDrive;
    if (!backend || !project || !link || !push) return;
    await this.ensureSaved();
    if ((await push(link)) !== null) {
      this.view.showNotice('Guardado en Google Drive');
      await store().refreshTree();
    }
  }

  async refreshDriveLink(): Promise<void> {
    const { backend, project, currentDoc } = store();
    const path = currentDoc.path;
    if (!backend || !project || path === undefined) {
      this.driveLink = null;
      return;
    }
    try {
      const links = await googleApi.links(backend, project.id);
      this.driveLink = links.find((link) => link.path === path) ?? null;
    } catch {
      this.driveLink = null;
    }
  }

  /** The project paths to attach to an e-mail, saving the document and writing its PDF first. */
  async prepareDocument(attach: AttachChoice): Promise<string[]> {
    const editor = this.editor;
    const { backend, project } = store();
    if (!editor || !editor.hasDocument || !backend || !project) throw new Error('Abre el documento que quieres enviar.');
    const path = await this.ensureSaved();
    if (path === undefined) throw new Error('Guarda el documento en el proyecto antes de enviarlo.');
    const paths: string[] = [];
    if (attach !== 'docx') {
      // A document whose name lacks ".docx" must not have its PDF written over it.
      const pdfPath = isDocx(path) ? replaceDocx(path, '.pdf') : `${path}.pdf`;
      await projectsApi.writeRel(backend, project.id, pdfPath, await editor.exportPdf());
      await store().refreshTree();
      paths.push(pdfPath);
    }
    if (attach !== 'pdf') paths.push(path);
    return paths;
  }

  // ---- the interface published through editorRef ----

  /** Runs an edit on the open document and refreshes the summary after it. */
  private edit<T>(absent: T, run: (editor: PanelEditor) => T): T {
    const editor = this.editor;
    if (!editor || !editor.hasDocument) return absent;
    const result = run(editor);
    this.refreshSummary();
    return result;
  }

  private requireEditor(message = NO_DOCUMENT): PanelEditor {
    const editor = this.editor;
    if (!editor || !editor.hasDocument) throw new Error(message);
    return editor;
  }

  private showActivity(target: ParagraphRange | string, label: string): void {
    const editor = this.editor;
    if (!editor || !editor.hasDocument) return;
    try {
      // A handle whose highlight is gone (the document was reopened) is replaced.
      if (this.activity && this.activity.update(target, { label })) return;
      this.activity = editor.markActivity(target, { label, color: ACTIVITY_COLOR });
    } catch (error) {
      console.warn('No se pudo marcar la actividad del asistente:', error);
    }
  }

  api(): DocumentTabApi {
    return {
      replaceVariables: (values) =>
        this.edit(0, (editor) => {
          const dirty = store().currentDoc.dirty;
          const count = editor.replaceVariables(values).occurrences_replaced;
          // The editor reports a change even when nothing was replaced.
          if (count === 0) store().setCurrentDoc({ dirty });
          return count;
        }),
      replaceText: (search, replacement) =>
        this.edit(0, (editor) => editor.findReplace(search, replacement, { matchCase: true, regex: false }).occurrences_replaced),
      insertParagraphs: (paragraphs, at) =>
        this.edit({ first: -1, count: 0 }, (editor) => {
          const { first, count } = editor.insertParagraphs(paragraphs, { at: at as InsertPosition });
          return { first, count };
        }),
      sections: () => (this.hasDocument() ? this.editor!.sections() : []),
      sectionContent: (key) => (this.hasDocument() ? this.editor!.sectionContent(key) : null),
      defineSection: (key, range, title) => {
        const editor = this.requireEditor();
        const result = editor.defineSection(key, range, { title });
        this.refreshSummary();
        return result;
      },
      replaceSection: (key, paragraphs, keepHeading) =>
        this.edit(0, (editor) => editor.replaceSection(key, paragraphs, { keepHeading }).count),
      markers: (filter) => (this.hasDocument() ? this.editor!.markers(filter) : []),
      fillMarker: (marker, text) => {
        this.requireEditor().fillMarker(marker, text);
        this.refreshSummary();
      },
      showActivity: (target, label) => this.showActivity(target, label),
      endActivity: () => {
        this.activity?.done();
        this.activity = null;
      },
      structure: () => (this.hasDocument() ? this.editor!.structure() : []),
      replaceParagraphs: (range, paragraphs) => this.edit(0, (editor) => editor.replaceParagraphs(range, paragraphs).count),
      insertTable: (table, at) =>
        this.edit(false, (editor) => {
          editor.insertTable(table, { at: at as InsertPosition });
          return true;
        }),
      insertImage: async (bytes, options) => {
        const editor = this.editor;
        if (!editor || !editor.hasDocument) return false;
        await editor.insertImage(bytes, options);
        this.refreshSummary();
        return true;
      },
      undo: (steps) =>
        this.edit(undefined, (editor) => {
          for (let step = 0; step < steps && editor.canUndo; step++) editor.undo();
        }),
      openDocument: (path) => this.runGuarded(() => this.openFromProject(path)),
      newFromTemplate: (name) => this.runGuarded(() => this.newFromTemplate(name)),
      newBlank: () => this.runGuarded(() => this.newBlank()),
      save: () => this.runGuarded(() => this.save()),
      openForAutomation: async (path) => {
        await this.openFromProject(path);
        return store().currentDoc.path === path;
      },
      newBlankAt: async (path) => {
        const editor = this.editor;
        if (!editor || !(await this.confirmDiscard())) return false;
        this.fallbackName = lastSegment(path);
        editor.openBlank({ fileName: this.fallbackName, pageSize: PAGE_SIZE });
        // Until the write binds it, the blank document must not stay bound to the previous file.
        store().setCurrentDoc(unboundDoc());
        if (!(await this.writeDocument(path, false, true))) throw new Error('No se pudo crear el documento en blanco.');
        return true;
      },
      saveForAutomation: async () => {
        const { path } = store().currentDoc;
        if (path === undefined || !(await this.writeDocument(path, false, true))) throw new Error('No se pudo guardar el documento.');
      },
      writePdf: async (path) => {
        const editor = this.editor;
        const { backend, project } = store();
        if (!editor || !editor.hasDocument || !backend || !project) throw new Error('No hay un documento abierto para pasar a PDF.');
        await projectsApi.writeRel(backend, project.id, path, await editor.exportPdf());
        await store().refreshTree();
        this.view.showNotice(`PDF guardado: ${lastSegment(path)}`);
      },
    };
  }
}
