// Character formatting over the selection: the selected characters with their run
// properties, the runs rebuilt after a change, and the format shown at the caret.
import { codePoints, type ParagraphEntry, type ParagraphRegistry, type RunInfo } from './model';
import type { EditorSelection, SelectionFormat } from './types';

/** One character with its run's properties. */
export type FormattedChar = Omit<RunInfo, 'text'> & { text: string };

export interface SelectedRange {
  paragraph: ParagraphEntry;
  chars: FormattedChar[];
  start: number;
  end: number;
}

export interface RunsUpdate {
  index: number;
  runs: RunInfo[];
  align: string;
}

export function paragraphChars(paragraph: ParagraphEntry): FormattedChar[] {
  const chars: FormattedChar[] = [];
  for (const run of paragraph.runs ?? []) {
    for (const char of codePoints(run.text)) chars.push({ ...run, text: char });
  }
  return chars;
}

/** Per paragraph of the selection, its characters and the selected span of them. */
export function selectedRanges(registry: ParagraphRegistry, selection: EditorSelection): SelectedRange[] {
  const { start, end } = selection;
  if (selection.collapsed) {
    const paragraph = registry.byIndex.get(start.paragraph);
    if (!paragraph) return [];
    const chars = paragraphChars(paragraph);
    return [{ paragraph, chars, start: 0, end: chars.length }];
  }
  const ranges: SelectedRange[] = [];
  for (const paragraph of registry.list) {
    if (paragraph.index < start.paragraph || paragraph.index > end.paragraph) continue;
    const chars = paragraphChars(paragraph);
    const from = paragraph.index === start.paragraph ? Math.min(start.offset, chars.length) : 0;
    const to = paragraph.index === end.paragraph ? Math.min(end.offset, chars.length) : chars.length;
    ranges.push({ paragraph, chars, start: from, end: Math.max(from, to) });
  }
  return ranges;
}

const sameLook = (a: FormattedChar, b: FormattedChar) =>
  Boolean(a.bold) === Boolean(b.bold) &&
  Boolean(a.italic) === Boolean(b.italic) &&
  Boolean(a.underline) === Boolean(b.underline) &&
  (a.color ?? '') === (b.color ?? '') &&
  (a.font_size ?? null) === (b.font_size ?? null) &&
  (a.font_family ?? null) === (b.font_family ?? null);

/** Adjacent characters that look alike become one run (keeping the first one's other keys). */
export function mergeRuns(chars: readonly FormattedChar[]): RunInfo[] {
  const runs: RunInfo[] = [];
  let previous: FormattedChar | null = null;
  for (const char of chars) {
    const last = runs[runs.length - 1];
    if (last && previous && sameLook(previous, char)) last.text += char.text;
    else runs.push({ ...char });
    previous = char;
  }
  return runs;
}

export type CharChange = { key: 'bold' | 'italic' | 'underline'; toggle: true } | { key: 'color'; value: string };

/** Applies the change to the selected characters and gives the engine's updates. */
export function formatRanges(ranges: readonly SelectedRange[], change: CharChange): RunsUpdate[] {
  const selected = ranges.flatMap((range) => range.chars.slice(range.start, range.end));
  if (selected.length === 0) return [];
  if (change.key === 'color') {
    for (const char of selected) char.color = change.value;
  } else {
    const value = !selected.every((char) => char[change.key] === true);
    for (const char of selected) char[change.key] = value;
  }
  return ranges
    .filter((range) => range.end > range.start)
    .map((range) => ({ index: range.paragraph.index, runs: mergeRuns(range.chars), align: range.paragraph.align || 'left' }));
}

export function alignmentUpdates(ranges: readonly SelectedRange[], align: string): RunsUpdate[] {
  return ranges.map((range) => ({ index: range.paragraph.index, runs: (range.paragraph.runs ?? []).map((run) => ({ ...run })), align }));
}

/** The format at the caret or over the selected part of its start paragraph. */
export function selectionFormat(registry: ParagraphRegistry, selection: EditorSelection | null): SelectionFormat | null {
  if (!selection) return null;
  const paragraph = registry.byIndex.get(selection.start.paragraph);
  if (!paragraph) return null;
  const chars = paragraphChars(paragraph);
  let looked: FormattedChar[];
  if (selection.collapsed) {
    const at = Math.min(selection.start.offset, chars.length);
    const char = at > 0 ? chars[at - 1] : chars[0];
    looked = char ? [char] : [];
  } else {
    const to = selection.end.paragraph === paragraph.index ? selection.end.offset : chars.length;
    looked = chars.slice(selection.start.offset, to);
  }
  const all = (key: 'bold' | 'italic' | 'underline') => looked.length > 0 && looked.every((char) => char[key] === true);
  const rawColor = String(looked[0]?.color || paragraph.color || '').replace(/^#/, '');
  const align = paragraph.align === 'justify' ? 'both' : paragraph.align || 'left';
  return {
    bold: all('bold'),
    italic: all('italic'),
    underline: all('underline'),
    color: /^[0-9a-f]{6}$/i.test(rawColor) ? `#${rawColor.toUpperCase()}` : null,
    align,
  };
}
