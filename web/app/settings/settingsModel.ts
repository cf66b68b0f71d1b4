// Fixed lists and limits of the settings page.
import type { SettingsTab } from '../store/appState';
import type { EmbeddingSettings, SmtpSettings } from '../services/records';

export const SETTINGS_TABS: readonly { id: SettingsTab; label: string }[] = [
  { id: 'cuenta', label: 'Cuenta' },
  { id: 'perfil', label: 'Perfil' },
  { id: 'asistente', label: 'Asistente' },
  { id: 'integraciones', label: 'Integraciones' },
  { id: 'apariencia', label: 'Apariencia' },
  { id: 'avanzado', label: 'Avanzado' },
];

export type EmbeddingProvider = EmbeddingSettings['provider'];

export const EMBEDDING_PROVIDERS: readonly { id: EmbeddingProvider; label: string }[] = [
  { id: 'vercel', label: 'Vercel AI Gateway' },
  { id: 'openai', label: 'OpenAI' },
];

export function embeddingProviderLabel(id: string): string {
  return EMBEDDING_PROVIDERS.find((provider) => provider.id === id)?.label ?? id;
}

export const CLIENT_PROFILE_LIMIT = 6000;
export const PROFILE_SAVE_DELAY_MS = 1000;

export interface SmtpPreset {
  name: string;
  host: string;
  port: number;
  security: SmtpSettings['security'];
}

export const SMTP_PRESETS: readonly SmtpPreset[] = [
  { name: 'Gmail', host: 'smtp.gmail.com', port: 465, security: 'tls' },
  { name: 'Outlook / Microsoft 365', host: 'smtp.office365.com', port: 587, security: 'starttls' },
];

export interface IntegrationGroup {
  title: string;
  description: string;
  providers: readonly string[];
}

export const SMTP_PROVIDER = 'SMTP';
export const GOOGLE_DRIVE_PROVIDER = 'Google Drive';

export const INTEGRATION_GROUPS: readonly IntegrationGroup[] = [
  {
    title: 'Correo electrónico',
    description: 'Envía el documento como adjunto directamente desde la aplicación.',
    providers: [SMTP_PROVIDER, 'Gmail', 'Outlook / Microsoft 365'],
  },
  {
    title: 'Firma electrónica',
    description: 'Envía el documento a firmar y recibe la versión firmada.',
    providers: ['VEAD'],
  },
  {
    title: 'Almacenamiento en la nube',
    description: 'Abre y guarda documentos y archivos de contexto en tu nube.',
    providers: [GOOGLE_DRIVE_PROVIDER, 'OneDrive', 'Dropbox'],
  },
];

/** While on, the Google connection cannot be started from this build. */
export const DRIVE_IN_DEVELOPMENT = true;

export const OFFLINE_ENGINE_TEXT = 'El motor local no está en ejecución.';
export const ASSISTANT_UNAVAILABLE_TEXT =
  'El asistente no está disponible en este momento. Cierra y vuelve a abrir Quillory.';
