import { readFileSync } from 'node:fs';
import path from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { applyTheme, readThemeChoice, resolveTheme, setThemeChoice, startThemeService, THEME_KEY, type ThemeChoice } from './theme';

let prefersLight = false;
const listeners = new Set<() => void>();

function setSystemLight(light: boolean): void {
  prefersLight = light;
  listeners.forEach((listener) => listener());
}

beforeEach(() => {
  prefersLight = false;
  listeners.clear();
  window.localStorage.clear();
  document.documentElement.removeAttribute('data-theme');
  vi.stubGlobal('matchMedia', (query: string) => ({
    get matches() {
      return query === '(prefers-color-scheme: light)' && prefersLight;
    },
    addEventListener: (_type: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_type: string, listener: () => void) => listeners.delete(listener),
  }));
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const applied = () => document.documentElement.getAttribute('data-theme');

// The pre-paint script of index.html, run as the page runs it.
const prePaintScript = (() => {
  const html = readFileSync(path.resolve(__dirname, '../../index.html'), 'utf8');
  const inline = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)];
  if (inline.length !== 1) throw new Error('index.html should hold one inline script');
  return inline[0]![1]!;
})();

const cases: [string | null, boolean, 'light' | 'dark'][] = [
  ['light', false, 'light'],
  ['light', true, 'light'],
  ['dark', true, 'dark'],
  ['dark', false, 'dark'],
  [null, true, 'light'],
  [null, false, 'dark'],
  ['sepia', true, 'light'],
  ['sepia', false, 'dark'],
];

describe('theme choice', () => {
  it.each(cases)('stored %j with the system preferring light %s applies %s, in the service and before paint', (stored, light, theme) => {
    if (stored !== null) window.localStorage.setItem(THEME_KEY, stored);
    prefersLight = light;
    const choice = readThemeChoice();
    expect(choice).toBe(stored === 'light' || stored === 'dark' ? stored : 'system');
    expect(resolveTheme(choice, light)).toBe(theme);
    applyTheme(choice);
    expect(applied()).toBe(theme);
    document.documentElement.removeAttribute('data-theme');
    new Function(prePaintScript)();
    expect(applied()).toBe(theme);
  });

  it('reads "system" and paints by the system when the storage cannot be read', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    prefersLight = true;
    expect(readThemeChoice()).toBe('system');
    new Function(prePaintScript)();
    expect(applied()).toBe('light');
  });

  it('stores light and dark, removes the key for "system", and ignores storage failures', () => {
    setThemeChoice('light');
    expect([window.localStorage.getItem(THEME_KEY), applied()]).toEqual(['light', 'light']);
    setThemeChoice('system');
    expect([window.localStorage.getItem(THEME_KEY), applied()]).toEqual([null, 'dark']);
    expect(readThemeChoice()).toBe('system');
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(() => setThemeChoice('light')).not.toThrow();
    expect(applied()).toBe('light');
  });

  it.each<[ThemeChoice, ('light' | 'dark')[]]>([
    ['system', ['dark', 'light', 'dark']],
    ['dark', ['dark', 'dark', 'dark']],
    ['light', ['light', 'light', 'light']],
  ])('with %s chosen, system switches give %j', (choice, seen) => {
    setThemeChoice(choice);
    const stop = startThemeService();
    const themes = [applied()];
    setSystemLight(true);
    themes.push(applied());
    setSystemLight(false);
    themes.push(applied());
    stop();
    expect(themes).toEqual(seen);
  });
});

describe('style sheet tokens', () => {
  const css = readFileSync(path.resolve(__dirname, '../styles.css'), 'utf8');
  const block = (selector: string) => {
    const start = css.indexOf(`${selector} {`);
    return css.slice(start, css.indexOf('}', start));
  };
  const names = (text: string) => [...text.matchAll(/(--[a-z-]+):/g)].map((match) => match[1]);
  const shared = ['--radius-sm', '--radius', '--radius-lg', '--header-h', '--activity-w', '--status-h'];

  it('gives the light theme a value for every colour token of the dark default', () => {
    const dark = names(block(':root')).filter((name) => !shared.includes(name!));
    const light = names(block(":root[data-theme='light']"));
    expect(dark.length).toBe(38);
    expect([...light].sort()).toEqual([...dark].sort());
  });

  it('paints the same backgrounds before the style sheet loads as --bg does after', () => {
    const html = readFileSync(path.resolve(__dirname, '../../index.html'), 'utf8');
    expect(block(':root')).toContain('--bg: #161616;');
    expect(block(":root[data-theme='light']")).toContain('--bg: #fafafa;');
    expect(html).toMatch(/html \{ background: #161616; \}/);
    expect(html).toMatch(/html\[data-theme='light'\] \{ background: #fafafa; \}/);
  });
});
