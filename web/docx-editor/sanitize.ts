// Document-supplied colours and family names reach canvas state, which silently keeps
// its previous value when given an invalid one. Everything is validated here so that a
// bad value falls back to a known default instead of the previous item's value.

const HEX_COLOR = /^#(?:[0-9a-f]{3}|[0-9a-f]{4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;
const BARE_HEX = /^(?:[0-9a-f]{3}|[0-9a-f]{4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;
const FUNCTIONAL_COLOR = /^(?:rgba?|hsla?)\((?:[0-9.%+\-\s,/]|deg|turn|rad|none)*\)$/i;

/** The canvas colour for an engine colour text, or `fallback` when it is absent or invalid. */
export function cssColor(value: unknown, fallback = '#000000'): string {
  if (typeof value !== 'string') return fallback;
  const text = value.trim();
  if (text === '' || text.toLowerCase() === 'auto') return fallback;
  if (text.startsWith('#')) return HEX_COLOR.test(text) ? text : fallback;
  if (/^(?:rgb|hsl)/i.test(text)) return FUNCTIONAL_COLOR.test(text) ? text : fallback;
  return BARE_HEX.test(text) ? `#${text}` : fallback;
}

export const GENERIC_FAMILIES = new Set([
  'serif',
  'sans-serif',
  'monospace',
  'cursive',
  'fantasy',
  'system-ui',
  'ui-serif',
  'ui-sans-serif',
  'ui-monospace',
  'ui-rounded',
  'math',
  'emoji',
]);

const MAX_FAMILY_LENGTH = 100;

/** A family name reduced to characters that cannot break out of a quoted CSS family. */
export function sanitizeFamilyName(name: string): string {
  return name
    .replace(/[^\p{L}\p{N} _\-.&+]/gu, ' ')
    .replace(/\s+/g, ' ')
    .trim()
    .slice(0, MAX_FAMILY_LENGTH)
    .trim();
}

/** Splits a family text (one name, or a CSS-like list the engine builds) into clean names. */
export function parseFamilyList(family: unknown): string[] {
  if (typeof family !== 'string') return [];
  const names: string[] = [];
  for (const part of family.split(',')) {
    const name = sanitizeFamilyName(part.trim().replace(/^["']|["']$/g, ''));
    if (name !== '' && !names.some((seen) => seen.toLowerCase() === name.toLowerCase())) names.push(name);
  }
  return names;
}

export function isGenericFamily(name: string): boolean {
  return GENERIC_FAMILIES.has(name.trim().replace(/^["']|["']$/g, '').toLowerCase());
}

/** A clean name as it appears in a canvas font: generic families bare, others quoted. */
export function quoteFamily(name: string): string {
  return isGenericFamily(name) ? name.toLowerCase() : `"${name}"`;
}
