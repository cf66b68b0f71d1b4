// Numbering of the document's headings and the places of its markers, from what the editor reports.
import type { EditorMarker, OutlineSource, StructureBlock } from '../document-tab/editorSurface';

export interface HeadingSection {
  number: string;
  title: string;
  level: number;
  headingBlock: number;
  lastBlock: number;
}

export interface PendingEntry {
  marker: EditorMarker;
  section: string;
}

interface Candidate {
  block: number;
  headingLevel: number;
  text: string;
}

function headingCandidates(blocks: StructureBlock[]): Candidate[] {
  const candidates: Candidate[] = [];
  blocks.forEach((block, index) => {
    if (block.kind !== 'paragraph' || block.headingLevel === null || block.headingLevel === undefined) return;
    // A heading with blank text gets no number and ends no section.
    if (block.text.trim() === '') return;
    candidates.push({ block: index, headingLevel: block.headingLevel, text: block.text });
  });
  return candidates;
}

export function headingBlocks(blocks: StructureBlock[]): HeadingSection[] {
  const candidates = headingCandidates(blocks);
  if (candidates.length === 0) return [];
  const base = Math.min(...candidates.map((candidate) => candidate.headingLevel));
  let counters: number[] = [];
  return candidates.map((candidate, position) => {
    const level = candidate.headingLevel - base + 1;
    counters = counters.slice(0, level);
    while (counters.length < level - 1) counters.push(1);
    counters[level - 1] = (counters[level - 1] ?? 0) + 1;
    const next = candidates.slice(position + 1).find((later) => later.headingLevel <= candidate.headingLevel);
    return {
      number: counters.join('.'),
      title: candidate.text.trim(),
      level,
      headingBlock: candidate.block,
      lastBlock: next ? next.block - 1 : blocks.length - 1,
    };
  });
}

const LEADING_NUMBER = /^(\d+(?:\.\d+)*)\.?\s/u;

export function headingLabel(heading: HeadingSection): string {
  const match = LEADING_NUMBER.exec(heading.title);
  if (match && match[1] === heading.number) return heading.title;
  return `${heading.number} ${heading.title}`;
}

export function blockIndexOf(blocks: StructureBlock[], paragraph: number): number {
  return blocks.findIndex((block) =>
    block.kind === 'paragraph' ? block.paragraph === paragraph : block.first <= paragraph && paragraph <= block.last,
  );
}

export function sectionOfMarker(marker: EditorMarker, blocks: StructureBlock[], headings: HeadingSection[]): string {
  if (marker.section !== null && marker.section !== undefined && marker.section !== '') return marker.section;
  if (marker.place !== 'body' && marker.place !== 'table') return '';
  const block = blockIndexOf(blocks, marker.paragraph);
  let deepest: HeadingSection | undefined;
  for (const heading of headings) {
    if (heading.headingBlock <= block && block <= heading.lastBlock && (!deepest || heading.level > deepest.level)) {
      deepest = heading;
    }
  }
  return deepest?.number ?? '';
}

export function pendingMarkersWithSections(editor: OutlineSource): PendingEntry[] {
  const pending = editor.markers().filter((marker) => marker.kind === 'pending');
  if (pending.length === 0) return [];
  const blocks = editor.structure();
  const headings = headingBlocks(blocks);
  const sections = editor.sections();
  return pending.map((marker) => {
    const key = sectionOfMarker(marker, blocks, headings);
    // A logical section wins over a heading that happens to have the same number.
    const logical = key === '' ? undefined : sections.find((section) => section.key === key);
    if (logical) return { marker, section: logical.title ?? '' };
    const heading = headings.find((item) => item.number === key);
    return { marker, section: heading ? headingLabel(heading) : '' };
  });
}
