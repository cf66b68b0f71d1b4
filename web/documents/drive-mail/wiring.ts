// Plugs the Drive transfers and the e-mail dialog into the document tab and the explorer,
// for the project open at the time of each call.
import type { DriveLink } from '../../app/services/googleApi';
import { useAppStore } from '../../app/store/appStore';
import { documentTabSlots } from '../document-tab/panelSlots';
import { registerDriveSync } from '../explorer/driveSync';
import { EmailDialog } from './EmailDialog';
import { pullFromDrive, pushToDrive } from './driveTransfers';

function openProject() {
  const { backend, project } = useAppStore.getState();
  if (!backend || !project) throw new Error('Abre un proyecto primero.');
  return { backend, id: project.id };
}

export async function pushOpenProjectFile(link: DriveLink): Promise<string | null> {
  const { backend, id } = openProject();
  return pushToDrive(backend, id, link);
}

export async function pullOpenProjectFile(link: DriveLink): Promise<{ changed: boolean } | null> {
  const { backend, id } = openProject();
  const changed = await pullFromDrive(backend, id, link);
  return changed === null ? null : { changed };
}

export function installDriveMail(): void {
  documentTabSlots.EmailDialog = EmailDialog;
  documentTabSlots.pushToDrive = pushOpenProjectFile;
  registerDriveSync({ pushToDrive: pushOpenProjectFile, pullFromDrive: pullOpenProjectFile });
}
