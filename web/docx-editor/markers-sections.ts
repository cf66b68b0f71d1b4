// Template markers ({{CLIENTE}}, [Ciudad]) and logical sections as editor methods: the
// engine scans and edits, this module turns its records into the editor's result shapes.
import { scan_markers_json } from './docx-session';
import { isWholeIndex, requireIndex, toParagraphList } from './edit-inputs';
import type { EditorCore, TemplateOperations } from './extensions';
import { codePoints, isParagraphElement, isTableElement, tableCellParagraphs, TEXT_BOX_PARAGRAPH_BASE, type ParagraphEntry } from './model';
import { normaliseLineEnds } from './text-nav';
import type {
  CaretPosition,
  EditorMarker,
  InsertedRange,
  MarkerOptions,
  ParagraphInput,
  ReplaceResult,
  SectionContent,
  SectionInfo,
  StructureBlock,
  VariableValues,
} from './types';

/** A marker as the engine's scanner reports it. */
interface ScannedMarker {
  item: number;
  kind: 'field' | 'pending';
  syntax: string;
  raw: string;
  key: string | null;
  hint: string | null;
  offset: number;
  length: number;
}

function placeOf(container: string): EditorMarker['place'] {
  if (container === 'body') return 'body';
  if (container.startsWith('tb:')) return 'textbox';
  if (container.startsWith('hf:')) return 'headerFooter';
  return 'table';
}

/** The deepest section whose range holds the paragraph (the first met on a tie). */
export function deepestSection(sections: readonly SectionInfo[], paragraph: number): SectionInfo | null {
  if (paragraph >= TEXT_BOX_PARAGRAPH_BASE) return null;
  let best: SectionInfo | null = null;
  for (const section of sections) {
    if (typeof section.first !== 'number') continue;
    const last = typeof section.last === 'number' ? section.last : section.first;
    if (paragraph < section.first || paragraph > last) continue;
    if (!best || section.depth > best.depth) best = section;
  }
  return best;
}

function parseArray<T>(text: string): T[] {
  const value: unknown = JSON.parse(text);
  return Array.isArray(value) ? (value as T[]) : [];
}

function sectionList(core: EditorCore): SectionInfo[] {
  if (!core.hasDocument()) return [];
  return parseArray<SectionInfo>(core.requireSession().sections_json());
}

function markers(core: EditorCore, options: MarkerOptions = {}): EditorMarker[] {
  if (!core.hasDocument()) return [];
  const candidates = core
    .registry()
    .list.filter(
      (entry): entry is ParagraphEntry & { text: string } =>
        !!entry.text && /[[{]/.test(entry.text) && !entry.container.startsWith('note:'),
    );
  if (candidates.length === 0) return [];
  let found = parseArray<ScannedMarker>(scan_markers_json(JSON.stringify(candidates.map((entry) => entry.text))));
  if (options.kind) found = found.filter((marker) => marker.kind === options.kind);
  const sections = found.length > 0 ? sectionList(core) : [];
  const result: EditorMarker[] = [];
  for (const marker of found) {
    const entry = candidates[marker.item];
    if (!entry) continue;
    const place = placeOf(entry.container);
    const section = place === 'textbox' || place === 'headerFooter' ? null : deepestSection(sections, entry.index);
    result.push({
      id: `${entry.index}:${marker.offset}`,
      kind: marker.kind,
      syntax: marker.syntax,
      raw: marker.raw,
      key: marker.key ?? null,
      hint: marker.hint ?? null,
      paragraph: entry.index,
      offset: marker.offset,
      length: marker.length,
      place,
      section: section?.key ?? null,
    });
  }
  return options.section === undefined ? result : result.filter((marker) => marker.section === options.section);
}

function variables(core: EditorCore): string[] {
  const seen = new Set<string>();
  for (const marker of markers(core, { kind: 'field' })) seen.add(marker.raw);
  return [...seen];
}

function valueText(value: unknown): string {
  return value === undefined || value === null ? '' : String(value);
}

function valuePairs(values: VariableValues): Array<[string, string]> {
  if (Array.isArray(values)) {
    return values.map((entry) => [valueText(entry?.key), valueText(entry?.value)] as [string, string]);
  }
  if (values && typeof values === 'object') {
    return Object.entries(values).map(([key, value]) => [key, valueText(value)] as [string, string]);
  }
  return [];
}

function replaceVariables(core: EditorCore, values: VariableValues): ReplaceResult {
  const session = core.requireSession();
  const fields = markers(core, { kind: 'field' });
  const pairs = new Map<string, string>();
  for (const [key, value] of valuePairs(values)) {
    if (!key) continue;
    if (key.includes('{')) {
      if (!pairs.has(key)) pairs.set(key, value);
      continue;
    }
    const spellings = [`{{${key}}}`, ...fields.filter((marker) => marker.key === key).map((marker) => marker.raw)];
    for (const spelling of spellings) if (!pairs.has(spelling)) pairs.set(spelling, value);
  }
  // Longest first: {{CLIENTE_NOMBRE}} must go before a {CLIENTE} it could contain.
  const list = [...pairs.entries()]
    .sort((a, b) => codePoints(b[0]).length - codePoints(a[0]).length)
    .map(([key, value]) => ({ key, value }));
  const result = JSON.parse(session.batch_replace(JSON.stringify(list))) as ReplaceResult;
  core.changed();
  const flashed = new Set<number>();
  for (const marker of fields) {
    if (pairs.has(marker.raw) && !flashed.has(marker.paragraph)) {
      flashed.add(marker.paragraph);
      core.flash({ from: marker.paragraph, to: marker.paragraph });
    }
  }
  return result;
}

/** Where `raw` stands in the text: at `offset` when still there, else the nearest occurrence. */
export function locateMarker(text: string, raw: string, offset: number): number | null {
  const chars = codePoints(text);
  const wanted = codePoints(raw);
  if (wanted.length === 0) return null;
  const matchesAt = (position: number) => wanted.every((char, index) => chars[position + index] === char);
  if (offset >= 0 && matchesAt(offset)) return offset;
  let best: number | null = null;
  for (let position = 0; position + wanted.length <= chars.length; position++) {
    if (!matchesAt(position)) continue;
    if (best === null || Math.abs(position - offset) < Math.abs(best - offset)) best = position;
  }
  return best;
}

function fillMarker(core: EditorCore, marker: EditorMarker | string, value: unknown): { paragraph: number; offset: number; end: CaretPosition } {
  const session = core.requireSession();
  const record = typeof marker === 'string' ? markers(core).find((item) => item.id === marker) : marker;
  if (!record || !Number.isInteger(record.paragraph) || typeof record.raw !== 'string') {
    const name = typeof marker === 'string' ? marker : JSON.stringify(marker);
    throw new Error(`docx-editor: fillMarker: unknown marker ${name}`);
  }
  const paragraph = record.paragraph;
  const text = core.registry().byIndex.get(paragraph)?.text ?? '';
  const offset = locateMarker(text, record.raw, Number.isInteger(record.offset) ? record.offset : 0);
  if (offset === null) {
    throw new Error(`docx-editor: fillMarker: ${record.raw} is no longer in paragraph ${paragraph}`);
  }
  const replacement = normaliseLineEnds(valueText(value));
  const end = offset + codePoints(record.raw).length;
  let caret: CaretPosition;
  try {
    caret = JSON.parse(session.edit(paragraph, offset, paragraph, end, replacement, core.selectionJson(), false)) as CaretPosition;
  } catch (error) {
    throw core.wrapEngineError(error);
  }
  core.changed();
  core.setCaret(caret);
  if (caret.paragraph === paragraph) core.flash({ paragraph, offset, length: codePoints(replacement).length });
  else core.flash({ from: paragraph, to: caret.paragraph });
  return { paragraph, offset, end: caret };
}

function requireKey(method: string, key: unknown): string {
  if (typeof key !== 'string' || key === '') {
    throw new Error(`docx-editor: ${method}: \`key\` must be a non-empty string such as 'introduccion' (got ${String(key)})`);
  }
  return key;
}

/** The section's text: body paragraphs, and one tab-separated line per table row in range. */
function sectionText(core: EditorCore, first: number, last: number): string {
  const inRange = (index: number) => index >= first && index <= last;
  const lines: string[] = [];
  for (const element of core.elements()) {
    if (isParagraphElement(element)) {
      if (inRange(element.index)) lines.push(element.text ?? '');
    } else if (isTableElement(element)) {
      const rows = new Map<number, Map<number, string[]>>();
      for (const { row, column, paragraph } of tableCellParagraphs(element)) {
        if (!inRange(paragraph.index)) continue;
        const cells = rows.get(row) ?? new Map<number, string[]>();
        rows.set(row, cells);
        const texts = cells.get(column) ?? [];
        cells.set(column, texts);
        texts.push(paragraph.text ?? '');
      }
      for (const row of [...rows.keys()].sort((a, b) => a - b)) {
        const cells = rows.get(row)!;
        lines.push(
          [...cells.keys()]
            .sort((a, b) => a - b)
            .map((column) => cells.get(column)!.join('\n'))
            .join('\t'),
        );
      }
    }
  }
  return lines.join('\n');
}

function blockInside(block: StructureBlock, first: number, last: number): boolean {
  if (block.kind === 'paragraph') return block.paragraph >= first && block.paragraph <= last;
  return block.first >= first && block.last <= last;
}

function sectionContent(core: EditorCore, key: string): SectionContent | null {
  requireKey('sectionContent', key);
  const section = sectionList(core).find((item) => item.key === key);
  if (!section) return null;
  const { first, last } = section;
  if (typeof first !== 'number' || typeof last !== 'number') return { ...section, blocks: [], text: '' };
  return {
    ...section,
    blocks: core.structure().filter((block) => blockInside(block, first, last)),
    text: sectionText(core, first, last),
  };
}

function defineSection(core: EditorCore, key: string, range: { from: number; to: number }, options: { title?: string; locked?: boolean } = {}): unknown {
  requireKey('defineSection', key);
  const from = requireIndex('defineSection', 'from', range?.from);
  const to = requireIndex('defineSection', 'to', range?.to);
  const session = core.requireSession();
  const title = options.title === undefined || options.title === null ? null : String(options.title);
  let result: unknown;
  try {
    result = JSON.parse(session.define_section(key, from, to, title, options.locked === true, core.selectionJson()));
  } catch (error) {
    throw core.wrapEngineError(error);
  }
  core.changed();
  return result;
}

function replaceSection(core: EditorCore, key: string, paragraphs: ParagraphInput | ParagraphInput[], options: { keepHeading?: boolean } = {}): InsertedRange {
  requireKey('replaceSection', key);
  const list = toParagraphList(paragraphs);
  if (list.length === 0) throw new Error('docx-editor: replaceSection needs at least one paragraph');
  const session = core.requireSession();
  let result: { first: number; count: number; caret?: CaretPosition };
  try {
    result = JSON.parse(session.replace_section(key, JSON.stringify(list), options.keepHeading === true, core.selectionJson()));
  } catch (error) {
    throw core.wrapEngineError(error);
  }
  core.changed();
  if (result.caret) core.setCaret(result.caret);
  const first = Number(result.first);
  const count = Number(result.count ?? 0);
  if (isWholeIndex(first)) core.flash({ first, count });
  return { first, count };
}

function unwrapSection(core: EditorCore, key: string): void {
  requireKey('unwrapSection', key);
  const session = core.requireSession();
  try {
    session.unwrap_section(key, core.selectionJson());
  } catch (error) {
    throw core.wrapEngineError(error);
  }
  core.changed();
}

export const templateOperations: TemplateOperations = {
  markers,
  variables,
  replaceVariables,
  fillMarker,
  sections: sectionList,
  sectionContent,
  defineSection,
  replaceSection,
  unwrapSection,
};
