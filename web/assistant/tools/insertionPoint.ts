// Where a tool's new content goes, how the result names that place, and the paragraph next to it.
import type { EditorPosition, SectionInfo, StructureBlock } from '../../documents/document-tab/editorSurface';
import { blockIndexOf, headingBlocks, headingLabel } from '../../documents/outline';
import {
  codePointLength,
  findHeadingSection,
  findLogicalSection,
  firstParagraph,
  hasRange,
  innermostSection,
  lastParagraph,
  sectionTitle,
} from './documentViews';
import type { ToolEditor } from './types';

export interface InsertionPoint {
  at: EditorPosition;
  where: string;
  /** The paragraph the new content sits next to; absent at the cursor. */
  paragraph?: number;
}

const PLAIN_PLACES: Record<string, string> = { end: 'al final', start: 'al inicio', cursor: 'en el cursor' };

function endOf(block: StructureBlock & { kind: 'paragraph' }): EditorPosition {
  return { paragraph: block.paragraph, offset: codePointLength(block.text) };
}

/** The point right after block n, kept inside the logical section that block n belongs to. */
export function afterBlockPoint(blocks: StructureBlock[], sections: SectionInfo[], n: number): Omit<InsertionPoint, 'where'> {
  const current = blocks[n];
  const next = blocks[n + 1];
  if (!current) return { at: 'end' };
  let nextBeginsOther = false;
  if (next) {
    const nextSection = innermostSection(sections, firstParagraph(next));
    nextBeginsOther = nextSection !== undefined && nextSection !== innermostSection(sections, lastParagraph(current));
  }
  if (next && !(nextBeginsOther && current.kind === 'paragraph')) {
    const paragraph = firstParagraph(next);
    return { at: { paragraph, offset: 0 }, paragraph };
  }
  if (current.kind === 'paragraph') return { at: endOf(current), paragraph: current.paragraph };
  return { at: 'end', paragraph: current.last };
}

export function insertionPoint(editor: ToolEditor, position: string, section: unknown): InsertionPoint {
  const blocks = editor.structure();
  if (position !== 'after_section' && position !== 'before_section') {
    const where = PLAIN_PLACES[position] ?? position;
    const edge = position === 'end' ? blocks[blocks.length - 1] : position === 'start' ? blocks[0] : undefined;
    const paragraph = edge ? (position === 'end' ? lastParagraph(edge) : firstParagraph(edge)) : undefined;
    return { at: position, where, paragraph };
  }
  const sections = editor.sections();
  const logical = findLogicalSection(sections, section);
  if (logical && hasRange(logical)) {
    const label = `«${sectionTitle(logical)}» [${logical.key}]`;
    if (position === 'after_section') {
      return { ...afterBlockPoint(blocks, sections, blockIndexOf(blocks, logical.last)), where: `después de ${label}` };
    }
    const before = blocks[blockIndexOf(blocks, logical.first) - 1];
    if (before?.kind === 'paragraph') return { at: endOf(before), paragraph: before.paragraph, where: `antes de ${label}` };
    return { at: { paragraph: logical.first, offset: 0 }, paragraph: logical.first, where: `antes de ${label}` };
  }
  const heading = findHeadingSection(headingBlocks(blocks), section);
  const label = `«${headingLabel(heading)}»`;
  if (position === 'before_section') {
    const paragraph = firstParagraph(blocks[heading.headingBlock]!);
    return { at: { paragraph, offset: 0 }, paragraph, where: `antes de ${label}` };
  }
  return { ...afterBlockPoint(blocks, sections, heading.lastBlock), where: `al final de ${label}` };
}
