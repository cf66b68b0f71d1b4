// Client side of the Drive push and pull: the backend does the transfer and says when the
// other side changed; the user then chooses, and the transfer is retried accordingly.
import type { BackendInfo } from '../../app/backend/backendInfo';
import { BackendError } from '../../app/backend/client';
import { googleApi, type DriveLink } from '../../app/services/googleApi';
import { confirmAction } from '../../app/ui/dialogs';

export const GOOGLE_DOC_MIME_TYPE = 'application/vnd.google-apps.document';

/** The machine reason of a backend refusal; undefined for any other failure. */
export function backendErrorReason(error: unknown): string | undefined {
  return error instanceof BackendError ? error.reason : undefined;
}

type PushMode = 'update' | 'copy';

/** How to push onto a Google Doc: replacing its content, as a new Doc, or not at all. */
async function googleDocMode(link: DriveLink): Promise<PushMode | null> {
  const replace = await confirmAction({
    title: `Actualizar el Google Doc «${link.name}»`,
    message:
      'Se reemplaza su contenido con tu versión. Los comentarios anclados al texto pueden perderse. Si prefieres conservarlo intacto, cancela y elige guardarlo como un Google Doc nuevo.',
    confirmLabel: 'Actualizar el Google Doc',
  });
  if (replace) return 'update';
  const copy = await confirmAction({
    title: 'Guardar como Google Doc nuevo',
    message: `Se crea un Google Doc nuevo junto a «${link.name}»; el original no cambia.`,
    confirmLabel: 'Crear Google Doc nuevo',
  });
  return copy ? 'copy' : null;
}

/** Saves the project file to its Drive file; the Drive link of the result, or null when the user gave up. */
export async function pushToDrive(backend: BackendInfo, projectId: string, link: DriveLink): Promise<string | null> {
  const mode = link.mimeType === GOOGLE_DOC_MIME_TYPE ? await googleDocMode(link) : 'update';
  if (mode === null) return null;
  const push = async (pushMode: PushMode, force: boolean) =>
    (await googleApi.push(backend, projectId, link.path, pushMode, force)).link;
  try {
    return await push(mode, false);
  } catch (error) {
    if (backendErrorReason(error) !== 'remote_changed') throw error;
  }
  const replace = await confirmAction({
    title: 'El archivo cambió en Google Drive',
    message: `Alguien modificó «${link.name}» en Drive desde que lo trajiste. Puedes reemplazar esa versión con la tuya, o cancelar y guardarla como copia.`,
    confirmLabel: 'Reemplazar la de Drive',
    danger: true,
  });
  if (replace) return push(mode, true);
  const copy = await confirmAction({
    title: 'Guardar como copia en Drive',
    message: 'Tu versión se guarda como un archivo nuevo junto al original.',
    confirmLabel: 'Guardar como copia',
  });
  return copy ? push('copy', false) : null;
}

/** Brings the Drive version into the project; whether the project file changed, or null when the user gave up. */
export async function pullFromDrive(backend: BackendInfo, projectId: string, link: DriveLink): Promise<boolean | null> {
  try {
    return (await googleApi.pull(backend, projectId, link.path, false)).changed;
  } catch (error) {
    if (backendErrorReason(error) !== 'local_changed') throw error;
  }
  const overwrite = await confirmAction({
    title: 'Hay cambios que no están en Drive',
    message: `La copia de «${link.name}» en el proyecto tiene cambios que no se han guardado en Drive. Si traes la versión de Drive, esos cambios se pierden.`,
    confirmLabel: 'Traer la de Drive',
    danger: true,
  });
  if (!overwrite) return null;
  return (await googleApi.pull(backend, projectId, link.path, true)).changed;
}
