// The light and dark themes: the stored choice and the root element's data-theme.
export type ThemeChoice = 'light' | 'dark' | 'system';
export type AppliedTheme = 'light' | 'dark';

export const THEME_KEY = 'quillory.theme';
const PREFERS_LIGHT = '(prefers-color-scheme: light)';

export function readThemeChoice(): ThemeChoice {
  try {
    const stored = window.localStorage.getItem(THEME_KEY);
    return stored === 'light' || stored === 'dark' ? stored : 'system';
  } catch {
    return 'system';
  }
}

function systemPrefersLight(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia(PREFERS_LIGHT).matches;
}

export function resolveTheme(choice: ThemeChoice, prefersLight: boolean): AppliedTheme {
  return choice === 'light' || (choice === 'system' && prefersLight) ? 'light' : 'dark';
}

export function applyTheme(choice: ThemeChoice): void {
  document.documentElement.setAttribute('data-theme', resolveTheme(choice, systemPrefersLight()));
}

export function setThemeChoice(choice: ThemeChoice): void {
  try {
    if (choice === 'system') window.localStorage.removeItem(THEME_KEY);
    else window.localStorage.setItem(THEME_KEY, choice);
  } catch {
    // The theme still applies for this session.
  }
  applyTheme(choice);
}

/** Applies the stored choice and follows the system's preference while "system" is chosen. */
export function startThemeService(): () => void {
  applyTheme(readThemeChoice());
  if (typeof window.matchMedia !== 'function') return () => {};
  const query = window.matchMedia(PREFERS_LIGHT);
  const onChange = () => {
    if (readThemeChoice() === 'system') applyTheme('system');
  };
  query.addEventListener('change', onChange);
  return () => query.removeEventListener('change', onChange);
}
