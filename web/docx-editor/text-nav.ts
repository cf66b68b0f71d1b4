// Caret arithmetic on paragraph texts in code points: word steps, word selection and moves
// between neighbouring paragraphs of one flow.
import { codePoints, flowOf, paragraphLength, type ParagraphEntry, type ParagraphRegistry } from './model';
import type { CaretPosition } from './types';

export const WORD_CHAR = /^[\p{L}\p{N}_]$/u;
export const SOFT_BREAK = '\u000b';

export function isWordChar(char: string | undefined): boolean {
  return char !== undefined && WORD_CHAR.test(char);
}

export function samePosition(a: CaretPosition, b: CaretPosition): boolean {
  return a.paragraph === b.paragraph && a.offset === b.offset;
}

export function comparePositions(a: CaretPosition, b: CaretPosition): number {
  return a.paragraph - b.paragraph || a.offset - b.offset;
}

/** Start of the word before `offset` (non-word characters skipped first). */
export function wordStartBefore(chars: readonly string[], offset: number): number {
  let at = Math.min(offset, chars.length);
  while (at > 0 && !isWordChar(chars[at - 1])) at--;
  while (at > 0 && isWordChar(chars[at - 1])) at--;
  return at;
}

/** End of the word after `offset` (non-word characters skipped first). */
export function wordEndAfter(chars: readonly string[], offset: number): number {
  let at = Math.max(0, offset);
  while (at < chars.length && !isWordChar(chars[at])) at++;
  while (at < chars.length && isWordChar(chars[at])) at++;
  return at;
}

/** The word that holds the character after `offset`, or null when that is no word character. */
export function wordAt(chars: readonly string[], offset: number): { start: number; end: number } | null {
  if (!isWordChar(chars[offset])) return null;
  let start = offset;
  while (start > 0 && isWordChar(chars[start - 1])) start--;
  let end = offset;
  while (end < chars.length && isWordChar(chars[end])) end++;
  return { start, end };
}

/** The neighbouring paragraph (by index) when it exists and lies in the same flow. */
export function neighbourInFlow(registry: ParagraphRegistry, paragraph: number, direction: -1 | 1): ParagraphEntry | null {
  const here = registry.byIndex.get(paragraph);
  const other = registry.byIndex.get(paragraph + direction);
  if (!here || !other || flowOf(other.container) !== flowOf(here.container)) return null;
  return other;
}

/** One step left or right (a word with `word`), crossing into the neighbour of the same flow. */
export function stepPosition(registry: ParagraphRegistry, from: CaretPosition, direction: -1 | 1, word: boolean): CaretPosition {
  const entry = registry.byIndex.get(from.paragraph);
  const chars = codePoints(entry?.text);
  const offset = Math.min(from.offset, chars.length);
  if (direction < 0) {
    if (offset > 0) return { paragraph: from.paragraph, offset: word ? wordStartBefore(chars, offset) : offset - 1 };
    const previous = neighbourInFlow(registry, from.paragraph, -1);
    return previous ? { paragraph: previous.index, offset: paragraphLength(previous) } : { paragraph: from.paragraph, offset };
  }
  if (offset < chars.length) return { paragraph: from.paragraph, offset: word ? wordEndAfter(chars, offset) : offset + 1 };
  const next = neighbourInFlow(registry, from.paragraph, 1);
  return next ? { paragraph: next.index, offset: 0 } : { paragraph: from.paragraph, offset };
}

/** The first and last paragraph of the flow that holds `paragraph`. */
export function flowBounds(registry: ParagraphRegistry, paragraph: number): { first: ParagraphEntry; last: ParagraphEntry } | null {
  const here = registry.byIndex.get(paragraph);
  if (!here) return null;
  const flow = flowOf(here.container);
  const members = registry.list.filter((entry) => flowOf(entry.container) === flow);
  return { first: members[0]!, last: members[members.length - 1]! };
}

/** The selected text: each paragraph's selected part, paragraphs joined by "\n". */
export function selectedText(registry: ParagraphRegistry, start: CaretPosition, end: CaretPosition): string {
  const parts: string[] = [];
  for (const entry of registry.list) {
    if (entry.index < start.paragraph || entry.index > end.paragraph) continue;
    const chars = codePoints(entry.text);
    const from = entry.index === start.paragraph ? start.offset : 0;
    const to = entry.index === end.paragraph ? end.offset : chars.length;
    parts.push(chars.slice(from, to).join(''));
  }
  return parts.join('\n');
}

/** CR LF and lone CR become LF. */
export function normaliseLineEnds(text: string): string {
  return text.replace(/\r\n?/g, '\n');
}
