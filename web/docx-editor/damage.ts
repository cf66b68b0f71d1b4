// What part of a page differs between two versions of it, so that a page changed by a typed
// key is painted over only around the changed lines: the browser then repaints and uploads
// that band instead of the whole sheet.
import { num, type DisplayItem, type DisplayPage } from './display-list';
import { DEFAULT_FONT_SIZE } from './text-measure';

/** A rectangle in page units. */
export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

function grown(left: number, top: number, right: number, bottom: number, by: number): Box {
  return {
    left: Math.min(left, right) - by,
    top: Math.min(top, bottom) - by,
    right: Math.max(left, right) + by,
    bottom: Math.max(top, bottom) + by,
  };
}

/**
 * Where an item can put paint, with room for glyphs, borders and strokes beyond its box;
 * null when that is not known (a rotated watermark, an unknown kind). Text spans the whole
 * page width: aligned text comes without a width, and overhangs need no guessing.
 */
export function itemBounds(item: DisplayItem): Box | null {
  if (!item || typeof item !== 'object') return null;
  switch (item.type) {
    case 'text': {
      let size = num(item.font_size, DEFAULT_FONT_SIZE);
      for (const run of Array.isArray(item.runs) ? item.runs : []) size = Math.max(size, num(run?.font_size, size));
      const y = num(item.y);
      const top = item.line ? Math.min(num(item.line.top, y), y - 1.5 * size) : y - 1.5 * size;
      const bottom = Math.max(item.line ? num(item.line.top, y) + num(item.height) : y, y + 0.75 * size + 3);
      return { left: -Infinity, top: top - 1, right: Infinity, bottom: bottom + 1 };
    }
    case 'table_cell': {
      let border = 0.5;
      for (const edge of Object.values(item.borders ?? {})) border = Math.max(border, num(edge?.sz_px, 0.75));
      const x = num(item.x);
      const y = num(item.y);
      return grown(x, y, x + num(item.width), y + num(item.height), 2 * border + 2);
    }
    case 'line':
      return grown(num(item.x1), num(item.y1), num(item.x2), num(item.y2), num(item.line_width, 1) + 2);
    case 'image':
    case 'shape': {
      const x = num(item.x);
      const y = num(item.y);
      const stroke = item.type === 'shape' ? num(item.stroke_width) : 0;
      return grown(x, y, x + num(item.width), y + num(item.height), stroke + 2);
    }
    default:
      return null;
  }
}

export function intersects(a: Box, b: Box): boolean {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Items are plain JSON values.
function same(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (!same(a[i], b[i])) return false;
    return true;
  }
  if (Array.isArray(b)) return false;
  const keysA = Object.keys(a);
  if (keysA.length !== Object.keys(b).length) return false;
  for (const key of keysA) {
    if (!same((a as Record<string, unknown>)[key], (b as Record<string, unknown>)[key])) return false;
  }
  return true;
}

/**
 * The part of the page that differs between `before` and `after`, clipped to the page; null
 * when the whole page must be painted (another size or background, or a changed item whose
 * extent is unknown). Items the two lists share at their start and end keep their stacking,
 * so only the differing middle can change pixels. An empty box means nothing changed.
 */
export function pageDamage(before: DisplayPage, after: DisplayPage): Box | null {
  if (before.width !== after.width || before.height !== after.height || before.bg_color !== after.bg_color) return null;
  const old = Array.isArray(before.items) ? before.items : [];
  const now = Array.isArray(after.items) ? after.items : [];
  let head = 0;
  while (head < old.length && head < now.length && same(old[head], now[head])) head++;
  let tail = 0;
  while (tail < old.length - head && tail < now.length - head && same(old[old.length - 1 - tail], now[now.length - 1 - tail])) {
    tail++;
  }
  const width = num(after.width);
  const height = num(after.height);
  let damage: Box | null = null;
  for (const item of [...old.slice(head, old.length - tail), ...now.slice(head, now.length - tail)]) {
    const bounds = itemBounds(item);
    if (!bounds) return null;
    damage = damage
      ? {
          left: Math.min(damage.left, bounds.left),
          top: Math.min(damage.top, bounds.top),
          right: Math.max(damage.right, bounds.right),
          bottom: Math.max(damage.bottom, bounds.bottom),
        }
      : bounds;
  }
  if (!damage) return { left: 0, top: 0, right: 0, bottom: 0 };
  return {
    left: Math.max(0, damage.left),
    top: Math.max(0, damage.top),
    right: Math.min(width, damage.right),
    bottom: Math.min(height, damage.bottom),
  };
}
