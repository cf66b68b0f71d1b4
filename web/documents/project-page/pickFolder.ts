import { isShell } from '../../app/shell/bridge';
import { pickFolder as shellPickFolder } from '../../app/shell/facilities';
import { useAppStore } from '../../app/store/appStore';
import { confirmAction, promptText } from '../../app/ui/dialogs';

/** A folder of the user's system: the shell's chooser, or a typed path in a plain browser. Null when cancelled. */
export function pickFolder(title: string, defaultPath: string): Promise<string | null> {
  if (isShell()) return shellPickFolder({ title, defaultPath });
  return promptText({ title, label: 'Ruta completa de la carpeta', defaultValue: defaultPath, confirmLabel: 'Usar esta carpeta' });
}

/** Whether switching may go ahead: the open document stays in the editor but loses its folder. */
export async function confirmProjectSwitch(): Promise<boolean> {
  if (!useAppStore.getState().currentDoc.dirty) return true;
  return confirmAction({
    title: 'Hay cambios sin guardar en el documento',
    message: 'Si cambias de proyecto, el documento quedará abierto pero sin carpeta. Guárdalo antes si lo necesitas.',
    confirmLabel: 'Cambiar igualmente',
  });
}
