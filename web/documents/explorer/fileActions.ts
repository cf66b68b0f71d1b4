// What the explorer does with project files. Every failure goes to the explorer's banner;
// a cancelled prompt, a blank name or a refused confirmation ends an action silently.
import { joinChildPath, splitPath } from '../../app/services/paths';
import { projectsApi } from '../../app/services/projectsApi';
import type { TreeEntry } from '../../app/services/records';
import { isShell } from '../../app/shell/bridge';
import { revealItemInDir } from '../../app/shell/facilities';
import { useAppStore } from '../../app/store/appStore';
import { requireProject } from '../../app/store/storeHelpers';
import { confirmAction, promptText } from '../../app/ui/dialogs';
import type { WorkspaceEditor } from '../work-view/editorOps';
import { DOC_TAB, contextTab, imageTab, markdownTab, parseTab } from '../work-view/tabModel';
import { checkedName, childPath, imageName, noteName, renamedName } from './names';
import { nativeProjectPath, reportProjectError } from './projectFiles';
import { contextFileOf, isAtOrUnder, isTemplate } from './treeModel';

export const IMAGES_FOLDER = 'imagenes';
const PDF_URL_LIFETIME_MS = 60_000;

const store = () => useAppStore.getState();

async function reported(action: () => Promise<void>): Promise<void> {
  try {
    await action();
  } catch (error) {
    reportProjectError(error);
  }
}

export async function refreshAll(): Promise<void> {
  const { refreshTree, refreshDir } = store();
  await refreshTree();
  await Promise.all(['documentos', 'plantillas', 'imagenes', 'contexto'].map((folder) => refreshDir(folder)));
}

/** Tabs and the document tab follow a path that was moved (`to`) or trashed (`to` null). */
export function afterMove(from: string, to: string | null): void {
  const { tabs, closeTab, currentDoc, setCurrentDoc } = store();
  for (const id of tabs) {
    const parsed = parseTab(id);
    if ((parsed?.kind === 'md' || parsed?.kind === 'img') && isAtOrUnder(parsed.target, from)) closeTab(id);
  }
  if (currentDoc.path === undefined || !isAtOrUnder(currentDoc.path, from)) return;
  if (to !== null) {
    const path = to + currentDoc.path.slice(from.length);
    setCurrentDoc({ path, name: splitPath(path).name });
  } else {
    // The document stays open, unbound and dirty, so it can be saved again.
    setCurrentDoc({ name: null, path: undefined, modified: undefined, dirty: true });
  }
}

/** The name typed for a new item in `parent`; blank when the prompt was cancelled. */
async function askNewName(title: string, parent: string, defaultValue: string): Promise<string> {
  const label = parent === '' ? 'En la carpeta principal del proyecto' : `Dentro de ${parent}`;
  return (await promptText({ title, label, defaultValue, confirmLabel: 'Crear' })) ?? '';
}

export interface ExplorerActions {
  openEntry(entry: TreeEntry): Promise<void>;
  moveEntry(from: string, to: string): Promise<void>;
  renameEntry(entry: TreeEntry): Promise<void>;
  trashEntry(entry: TreeEntry): Promise<void>;
  newFolder(parent: string): Promise<void>;
  newNote(parent: string): Promise<void>;
  newDocument(): Promise<void>;
  addImages(files: readonly File[]): Promise<void>;
  dropOnFolder(dragged: string, target: string): Promise<void>;
}

export function explorerActions(editor: WorkspaceEditor, expandFolder: (path: string) => void): ExplorerActions {
  const moveEntry = (from: string, to: string) =>
    reported(async () => {
      if (from === to) return;
      const { backend, project } = requireProject(store);
      await projectsApi.move(backend, project.id, from, to);
      afterMove(from, to);
      await refreshAll();
    });

  const openPdf = async (path: string) => {
    const { backend, project } = requireProject(store);
    if (isShell()) {
      await revealItemInDir(nativeProjectPath(project.path, path));
      return;
    }
    const bytes = await projectsApi.readRelBytes(backend, project.id, path);
    const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: 'application/pdf' }));
    window.open(url, '_blank', 'noopener');
    setTimeout(() => URL.revokeObjectURL(url), PDF_URL_LIFETIME_MS);
  };

  return {
    moveEntry,

    openEntry: (entry) =>
      reported(async () => {
        const { openTab, contextFiles, project } = store();
        const { name } = splitPath(entry.path);
        switch (entry.kind) {
          case 'docx':
            openTab(DOC_TAB);
            if (isTemplate(entry)) await editor.newFromTemplate(name);
            else await editor.openDocument(entry.path);
            return;
          case 'md': {
            const context = contextFileOf(entry, contextFiles);
            openTab(context ? contextTab(context.id) : markdownTab(entry.path));
            return;
          }
          case 'image':
            openTab(imageTab(entry.path));
            return;
          case 'pdf':
            await openPdf(entry.path);
            return;
          default:
            if (isShell() && project) await revealItemInDir(nativeProjectPath(project.path, entry.path));
        }
      }),

    renameEntry: (entry) =>
      reported(async () => {
        const folder = entry.kind === 'folder';
        const { folder: parent, name } = splitPath(entry.path);
        const answer = await promptText({
          title: folder ? 'Renombrar carpeta' : 'Renombrar',
          defaultValue: name,
          confirmLabel: 'Renombrar',
        });
        if (answer === null) return;
        const newName = renamedName(name, answer, folder);
        if (newName === '') return;
        await moveEntry(entry.path, joinChildPath(parent, checkedName(newName)));
      }),

    trashEntry: (entry) =>
      reported(async () => {
        const folder = entry.kind === 'folder';
        const { name } = splitPath(entry.path);
        const confirmed = await confirmAction({
          title: `Mover ${name} a la papelera del proyecto`,
          message: folder
            ? 'La carpeta y todo lo que contiene van a la papelera del proyecto; no se borra del todo.'
            : 'Va a la papelera del proyecto; no se borra del todo.',
          confirmLabel: 'Mover a la papelera',
          danger: true,
        });
        if (!confirmed) return;
        const { contextFiles, closeTab, removeContextFile } = store();
        const context = contextFileOf(entry, contextFiles);
        if (context) {
          closeTab(contextTab(context.id));
          await removeContextFile(context.id);
        } else {
          const { backend, project } = requireProject(store);
          await projectsApi.trashRel(backend, project.id, entry.path, folder);
        }
        afterMove(entry.path, null);
        await refreshAll();
      }),

    newFolder: (parent) =>
      reported(async () => {
        const path = childPath(parent, await askNewName('Nueva carpeta', parent, 'nueva carpeta'));
        if (path === null) return;
        const { backend, project } = requireProject(store);
        await projectsApi.makeFolder(backend, project.id, path);
        expandFolder(parent);
        await store().refreshTree();
      }),

    newNote: (parent) =>
      reported(async () => {
        const name = noteName(await askNewName('Nueva nota (.md)', parent, 'notas.md'));
        if (name === '') return;
        const path = joinChildPath(parent, checkedName(name));
        const { tree, addContextFile, openTab } = store();
        const wanted = path.toLowerCase();
        if (tree.some((entry) => entry.path.toLowerCase() === wanted)) throw new Error(`Ya existe ${name}`);
        if (parent === 'contexto') {
          await addContextFile(name);
          openTab(contextTab(store().activeContextId));
        } else {
          const { backend, project } = requireProject(store);
          await projectsApi.writeRel(backend, project.id, path, `# ${name.replace(/\.md$/i, '')}\n\n`);
          openTab(markdownTab(path));
        }
        await store().refreshTree();
      }),

    newDocument: async () => {
      store().openTab(DOC_TAB);
      await editor.newBlank();
    },

    addImages: async (files) => {
      await reported(async () => {
        const { backend, project } = requireProject(store);
        for (const file of files) {
          const name = imageName(file.name);
          if (name === '') continue;
          const path = joinChildPath(IMAGES_FOLDER, name);
          const wanted = path.toLowerCase();
          if (store().tree.some((entry) => entry.path.toLowerCase() === wanted)) {
            const replace = await confirmAction({
              title: `Reemplazar ${name}`,
              message: 'Ya existe una imagen con ese nombre en imagenes/.',
              confirmLabel: 'Reemplazar',
            });
            if (!replace) continue;
          }
          await projectsApi.writeRel(backend, project.id, path, new Uint8Array(await file.arrayBuffer()));
        }
      });
      // Pictures written before a failure still show.
      await refreshAll();
    },

    dropOnFolder: async (dragged, target) => {
      if (dragged === '' || dragged === target || target.startsWith(`${dragged}/`)) return;
      await moveEntry(dragged, joinChildPath(target, splitPath(dragged).name));
    },
  };
}
