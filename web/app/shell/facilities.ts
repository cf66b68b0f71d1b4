// The desktop facilities the page uses through the bridge: version, opener and folder picker.
import { invoke } from './bridge';
import { isWebUrl } from './safeUrl';

export function appVersion(): Promise<string> {
  return invoke<string>('plugin:app|version');
}

/** Opens an http(s) address with the system's default handler; anything else is refused. */
export async function openUrl(url: string): Promise<void> {
  if (!isWebUrl(url)) throw `solo se abren direcciones http(s): ${url}`;
  await invoke('plugin:opener|open_url', { url });
}

export async function revealItemInDir(paths: string | string[]): Promise<void> {
  await invoke('plugin:opener|reveal_item_in_dir', { paths: Array.isArray(paths) ? paths : [paths] });
}

export interface FolderPickerOptions {
  title: string;
  defaultPath?: string;
}

/** The file-open dialog as a folder picker: the chosen path, or null when cancelled. */
export async function pickFolder({ title, defaultPath }: FolderPickerOptions): Promise<string | null> {
  const options = Object.freeze({
    directory: true,
    multiple: false,
    title,
    ...(defaultPath ? { defaultPath } : {}),
  });
  const chosen = await invoke<unknown>('plugin:dialog|open', { options });
  return typeof chosen === 'string' ? chosen : null;
}
