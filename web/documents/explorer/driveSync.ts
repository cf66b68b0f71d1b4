// Per-file Google Drive actions of the explorer. The synchronisation itself (and its
// confirmations of remote or local changes) is provided by the Drive module, which
// registers it here; until it does, the explorer's Drive buttons stay disabled.
import type { DriveLink } from '../../app/services/googleApi';
import { useAppStore } from '../../app/store/appStore';
import { confirmAction } from '../../app/ui/dialogs';
import type { WorkspaceEditor } from '../work-view/editorOps';
import { refreshAll } from './fileActions';

export interface DriveSync {
  /** Null when the user cancelled. */
  pushToDrive(link: DriveLink): Promise<unknown>;
  /** Null when the user cancelled; else whether the local file changed. */
  pullFromDrive(link: DriveLink): Promise<{ changed: boolean } | null>;
}

let registered: DriveSync | null = null;

export function registerDriveSync(sync: DriveSync | null): void {
  registered = sync;
}

export function driveSync(): DriveSync | null {
  return registered;
}

export interface DriveUi {
  setBusy(busy: boolean): void;
  setNotice(notice: string | null): void;
  report(error: unknown): void;
}

const isOpenDirty = (path: string) => {
  const { currentDoc } = useAppStore.getState();
  return currentDoc.path === path && currentDoc.dirty;
};

export async function driveSave(sync: DriveSync, link: DriveLink, editor: WorkspaceEditor, ui: DriveUi): Promise<void> {
  ui.setNotice(null);
  try {
    if (isOpenDirty(link.path)) await editor.save();
    ui.setBusy(true);
    const result = await sync.pushToDrive(link);
    if (result !== null) {
      ui.setNotice(`Guardado en Google Drive: ${link.name}`);
      await useAppStore.getState().refreshTree();
    }
  } catch (error) {
    ui.report(error);
  } finally {
    ui.setBusy(false);
  }
}

export async function drivePull(sync: DriveSync, link: DriveLink, editor: WorkspaceEditor, ui: DriveUi): Promise<void> {
  ui.setNotice(null);
  if (isOpenDirty(link.path)) {
    const confirmed = await confirmAction({
      title: 'El documento tiene cambios sin guardar',
      message: 'Si traes la versión de Drive, esos cambios se pierden.',
      confirmLabel: 'Traer la de Drive',
      danger: true,
    });
    if (!confirmed) return;
  }
  ui.setBusy(true);
  try {
    const result = await sync.pullFromDrive(link);
    if (result === null) return;
    ui.setNotice(result.changed ? `Actualizado desde Google Drive: ${link.name}` : `${link.name} ya estaba al día con Drive.`);
    if (result.changed) {
      await refreshAll();
      if (useAppStore.getState().currentDoc.path === link.path) await editor.openDocument(link.path);
    }
  } catch (error) {
    ui.report(error);
  } finally {
    ui.setBusy(false);
  }
}
