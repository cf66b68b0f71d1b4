// A stand-in for the document tab's interface: fixed views of a document and recording operations.
import { vi } from 'vitest';
import type { DocumentTabApi } from '../documentTabApi';
import type { EditorMarker, SectionInfo, StructureBlock } from '../editorSurface';

export interface FakeDocument {
  blocks?: StructureBlock[];
  sections?: SectionInfo[];
  markers?: EditorMarker[];
}

export const paragraphBlock = (paragraph: number, text: string, headingLevel: number | null = null): StructureBlock => ({
  kind: 'paragraph',
  paragraph,
  text,
  headingLevel,
});

export const tableBlock = (first: number, last: number, rows = 2, cols = 2): StructureBlock => ({
  kind: 'table',
  index: 0,
  first,
  last,
  rows,
  cols,
});

export const section = (key: string, first: number | null, last: number | null, depth = 0, title = `Título ${key}`): SectionInfo => ({
  key,
  title,
  first,
  last,
  depth,
  parent: null,
  locked: false,
});

export function makeMarker(fields: Partial<EditorMarker> & { paragraph: number }): EditorMarker {
  const offset = fields.offset ?? 0;
  return {
    id: `${fields.paragraph}:${offset}`,
    kind: 'pending',
    syntax: 'bracket',
    raw: '[por completar]',
    key: null,
    hint: null,
    offset,
    length: 15,
    place: 'body',
    section: null,
    ...fields,
  };
}

export type FakeDocumentTab = { [K in keyof DocumentTabApi]: DocumentTabApi[K] & ReturnType<typeof vi.fn> };

export function fakeDocumentTab(document: FakeDocument = {}): FakeDocumentTab {
  const markers = () => document.markers ?? [];
  return {
    replaceVariables: vi.fn(() => 0),
    replaceText: vi.fn(() => 0),
    insertParagraphs: vi.fn((paragraphs: unknown[]) => ({ first: 10, count: paragraphs.length })),
    sections: vi.fn(() => document.sections ?? []),
    sectionContent: vi.fn(() => null),
    defineSection: vi.fn(() => ({})),
    replaceSection: vi.fn((_key: string, paragraphs: unknown[]) => paragraphs.length),
    markers: vi.fn((filter?: { kind?: string }) => markers().filter((marker) => !filter?.kind || marker.kind === filter.kind)),
    fillMarker: vi.fn(),
    showActivity: vi.fn(),
    endActivity: vi.fn(),
    structure: vi.fn(() => document.blocks ?? []),
    replaceParagraphs: vi.fn((_range: unknown, paragraphs: unknown[]) => paragraphs.length),
    insertTable: vi.fn(() => true),
    insertImage: vi.fn(async () => true),
    undo: vi.fn(),
    openDocument: vi.fn(async () => {}),
    newFromTemplate: vi.fn(async () => {}),
    newBlank: vi.fn(async () => {}),
    save: vi.fn(async () => {}),
    openForAutomation: vi.fn(async () => true),
    newBlankAt: vi.fn(async () => true),
    saveForAutomation: vi.fn(async () => {}),
    writePdf: vi.fn(async () => {}),
  } as FakeDocumentTab;
}
