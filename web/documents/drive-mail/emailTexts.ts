// Fixed texts of the e-mail dialog and the hints shown after a failed send.
import { BackendError } from '../../app/backend/client';
import type { AttachChoice } from '../document-tab/panelSlots';

export const SMTP_FAILURE_HINTS: Readonly<Record<string, string>> = {
  smtp_not_configured: 'Configura el correo de salida en Ajustes › Integraciones › Correo electrónico.',
  smtp_auth: 'Revisa el usuario y la clave en Ajustes › Integraciones › SMTP (en Gmail, una contraseña de aplicación).',
  smtp_unreachable: 'Revisa el servidor, el puerto y la seguridad, y tu conexión a internet.',
};

export const ATTACH_CHOICES: readonly { value: AttachChoice; label: string }[] = [
  { value: 'pdf', label: 'PDF (se guarda junto al documento)' },
  { value: 'docx', label: 'Word (.docx)' },
  { value: 'both', label: 'PDF y Word' },
];

export const AUTOMATION_NOTE = 'Lo preparó una automatización. Revisa y pulsa «Enviar», o «Descartar» para no enviarlo.';
export const NO_PROJECT_LINE = 'Abre un proyecto para enviar documentos.';

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** A send failure as the dialog shows it: the message, then the hint its reason has. */
export function sendFailureText(error: unknown): string {
  const reason = error instanceof BackendError ? error.reason : undefined;
  const hint = reason !== undefined && Object.hasOwn(SMTP_FAILURE_HINTS, reason) ? SMTP_FAILURE_HINTS[reason] : undefined;
  return hint ? `${messageOf(error)} ${hint}` : messageOf(error);
}

/** The open document's name without its extension, as the subject and attach label use it. */
export function documentBaseName(name: string | null | undefined): string {
  return (name ?? '').replace(/\.docx$/i, '');
}

/** "Enviado a …." without doubling the stop when a warning already ends in one. */
export function sentLine(sentTo: string): string {
  return `Enviado a ${sentTo}${sentTo.endsWith('.') ? '' : '.'}`;
}
