// Views of the open document the tools combine: its paragraphs, logical sections and heading sections.
import type { SectionInfo, StructureBlock } from '../../documents/document-tab/editorSurface';
import { headingLabel, type HeadingSection } from '../../documents/outline';
import { NO_HEADINGS } from './texts';

/** The plain text split at every blank line; empty pieces count, a blank text has none. */
export function documentParagraphs(text: string): string[] {
  return text.trim() === '' ? [] : text.split('\n\n');
}

export const codePointLength = (text: string) => Array.from(text).length;

export const firstParagraph = (block: StructureBlock) => (block.kind === 'paragraph' ? block.paragraph : block.first);
export const lastParagraph = (block: StructureBlock) => (block.kind === 'paragraph' ? block.paragraph : block.last);

export interface BoundedSection extends SectionInfo {
  first: number;
  last: number;
}

export const hasRange = (section: SectionInfo): section is BoundedSection =>
  typeof section.first === 'number' && typeof section.last === 'number';

/** A logical section's title; one stored without a title is named by its key. */
export const sectionTitle = (section: SectionInfo): string => section.title ?? section.key;

export function findLogicalSection(sections: SectionInfo[], key: unknown): SectionInfo | undefined {
  const wanted = typeof key === 'string' ? key.trim() : '';
  if (wanted === '') return undefined;
  return sections.find((section) => section.key === wanted);
}

export function innermostSection(sections: SectionInfo[], paragraph: number | undefined): BoundedSection | undefined {
  if (paragraph === undefined) return undefined;
  let innermost: BoundedSection | undefined;
  for (const section of sections) {
    if (!hasRange(section) || section.first > paragraph || paragraph > section.last) continue;
    if (!innermost || section.depth > innermost.depth) innermost = section;
  }
  return innermost;
}

export function normalizeTitle(text: string): string {
  return text
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .replace(/\s+/g, ' ')
    .trim();
}

/** The normalised title without a leading section number such as "2." or "1.3". */
export function numberingBlind(text: string): string {
  return normalizeTitle(text).replace(/^\d+(?:\.\d+)*\.?\s/, '').trim();
}

export function findHeadingSection(headings: HeadingSection[], name: unknown): HeadingSection {
  if (headings.length === 0) throw new Error(NO_HEADINGS);
  const wanted = typeof name === 'string' ? name.trim() : '';
  const asNumber = wanted.endsWith('.') ? wanted.slice(0, -1) : wanted;
  const byNumber = headings.filter((heading) => heading.number === asNumber);
  if (byNumber.length === 1) return byNumber[0]!;
  const normalised = normalizeTitle(wanted);
  let matches = headings.filter((heading) => normalizeTitle(heading.title) === normalised);
  if (matches.length === 0) {
    const blind = numberingBlind(wanted);
    matches = headings.filter((heading) => numberingBlind(heading.title) === blind);
  }
  if (matches.length === 1) return matches[0]!;
  const list = headings.map(headingLabel).join('; ');
  throw new Error(
    matches.length > 1
      ? `Hay varias secciones «${wanted}»: usa su número. Secciones: ${list}`
      : `No existe la sección «${wanted}». Secciones: ${list}`,
  );
}

/** The heading section's last block, never past the logical section that holds its heading. */
export function headingSectionEnd(blocks: StructureBlock[], sections: SectionInfo[], heading: HeadingSection): number {
  let end = heading.lastBlock;
  const headingBlock = blocks[heading.headingBlock];
  const holder = headingBlock ? innermostSection(sections, firstParagraph(headingBlock)) : undefined;
  if (!holder) return end;
  while (end > heading.headingBlock && firstParagraph(blocks[end]!) > holder.last) end--;
  return end;
}

/** The paragraph range from the first paragraph of one block to the last of another. */
export function blockRange(blocks: StructureBlock[], from: number, to: number): { from: number; to: number } {
  return { from: firstParagraph(blocks[from]!), to: lastParagraph(blocks[to]!) };
}
