// Activity targets: what callers may point an activity at, normalised, resolved to a text
// range, and moved when paragraphs are inserted or removed before them.
import type { ParagraphTextChange } from './extensions';
import { TEXT_BOX_PARAGRAPH_BASE } from './model';
import type { ActivityTargetInput, SectionInfo } from './types';

export type ActivityTarget =
  | { section: string }
  | { from: number; to: number }
  | { paragraph: number; offset: number; length: number };

export interface ResolvedRange {
  startParagraph: number;
  startOffset: number;
  endParagraph: number;
  endOffset: number;
}

const whole = (value: unknown): value is number => typeof value === 'number' && Number.isInteger(value);

export function normaliseTarget(input: ActivityTargetInput | unknown): ActivityTarget {
  if (typeof input === 'string' && input !== '') return { section: input };
  if (input && typeof input === 'object') {
    const record = input as Record<string, unknown>;
    if (typeof record.section === 'string') return { section: record.section };
    if (whole(record.from)) {
      const to = whole(record.to) ? Math.max(record.to, record.from) : record.from;
      return { from: record.from, to };
    }
    if (whole(record.first) && whole(record.count)) {
      return { from: record.first, to: record.first + Math.max(record.count, 1) - 1 };
    }
    if (whole(record.paragraph)) {
      if (whole(record.length)) {
        const offset = whole(record.offset) ? Math.max(0, record.offset) : 0;
        return { paragraph: record.paragraph, offset, length: Math.max(0, record.length) };
      }
      return { from: record.paragraph, to: record.paragraph };
    }
  }
  throw new Error('docx-editor: an activity needs a section key, {from, to}, {first, count} or {paragraph, offset, length}');
}

export function resolveTarget(
  target: ActivityTarget,
  sections: () => SectionInfo[],
  paragraphLength: (paragraph: number) => number,
): ResolvedRange | null {
  if ('section' in target) {
    const section = sections().find((item) => item.key === target.section);
    if (!section || typeof section.first !== 'number' || typeof section.last !== 'number') return null;
    return { startParagraph: section.first, startOffset: 0, endParagraph: section.last, endOffset: paragraphLength(section.last) };
  }
  if ('from' in target) {
    return { startParagraph: target.from, startOffset: 0, endParagraph: target.to, endOffset: paragraphLength(target.to) };
  }
  const length = paragraphLength(target.paragraph);
  const start = Math.min(target.offset, length);
  return {
    startParagraph: target.paragraph,
    startOffset: start,
    endParagraph: target.paragraph,
    endOffset: Math.min(start + target.length, length),
  };
}

function moveIndex(index: number, change: ParagraphTextChange, isEnd: boolean): number {
  if (index >= TEXT_BOX_PARAGRAPH_BASE || index < change.head) return index;
  if (index >= change.oldLength - change.tail) return index + change.delta;
  return isEnd ? Math.max(change.head, index + change.delta) : index;
}

/** The target after an edit described by `change`; sections follow the document by themselves. */
export function remapTarget(target: ActivityTarget, change: ParagraphTextChange): ActivityTarget {
  if ('section' in target || change.delta === 0) return target;
  if ('from' in target) {
    const from = moveIndex(target.from, change, false);
    return { from, to: Math.max(from, moveIndex(target.to, change, true)) };
  }
  return { ...target, paragraph: moveIndex(target.paragraph, change, false) };
}
