// read_document: ranges, the outline, one section, or what is left to fill in.
import type { EditorMarker, SectionInfo, StructureBlock } from '../../documents/document-tab/editorSurface';
import { headingBlocks, headingLabel, sectionOfMarker, type HeadingSection } from '../../documents/outline';
import { cutText } from '../../app/services/text';
import { useAppStore } from '../../app/store/appStore';
import {
  blockRange,
  documentParagraphs,
  findHeadingSection,
  findLogicalSection,
  hasRange,
  headingSectionEnd,
  sectionTitle,
} from './documentViews';
import {
  EDITOR_NOT_READY,
  FILL_HOW_TO,
  RANGE_CUT_NOTE,
  READING,
  SECTION_CUT_NOTE,
  countLabel,
  done,
  onlyParagraphs,
  toolFailure,
} from './texts';
import type { ToolEditor, ToolInput, ToolOutcome } from './types';

const MAX_RANGE = 120;
const MAX_OUTPUT_UNITS = 40_000;
const MAX_REPORTED_MARKERS = 100;
const EXCERPT_SIDE = 60;
const OUTLINE_LINE_CHARS = 90;

function cutOutput(output: string, note: string): string {
  return output.length > MAX_OUTPUT_UNITS ? `${cutText(output, MAX_OUTPUT_UNITS)}\n${note}` : output;
}

const wholeOr = (value: unknown, fallback: number) => {
  const number = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(number) ? Math.trunc(number) : fallback;
};

function logicalSectionBlock(sections: SectionInfo[]): string {
  if (sections.length === 0) return '';
  const lines = sections.map((section) => {
    const range = !hasRange(section)
      ? 'vacía'
      : section.first === section.last
        ? `párrafo ${section.first + 1}`
        : `párrafos ${section.first + 1}–${section.last + 1}`;
    return `${'  '.repeat(section.depth)}[${section.key}] ${sectionTitle(section)} (${range})\n`;
  });
  return `Secciones lógicas:\n${lines.join('')}\n`;
}

const wordsOf = (text: string) => text.split(/\s+/).filter((word) => word !== '').length;

export function outlineLines(blocks: StructureBlock[], headings: HeadingSection[]): string[] {
  return headings.map((heading, index) => {
    const next = headings[index + 1];
    const ownEnd = next && next.headingBlock <= heading.lastBlock ? next.headingBlock - 1 : heading.lastBlock;
    let paragraphs = 0;
    let words = 0;
    let tables = 0;
    for (const block of blocks.slice(heading.headingBlock + 1, ownEnd + 1)) {
      if (block.kind === 'table') {
        tables++;
        continue;
      }
      if (block.text.trim() !== '') paragraphs++;
      words += wordsOf(block.text);
    }
    const counts = [countLabel(paragraphs, 'párrafo', 'párrafos'), `${words} palabras`];
    if (tables > 0) counts.push(countLabel(tables, 'tabla', 'tablas'));
    return `${'  '.repeat(heading.level - 1)}${headingLabel(heading)} — ${counts.join(', ')}`;
  });
}

export function markerExcerpt(marker: EditorMarker, blocks: StructureBlock[]): string {
  if (marker.place === 'table') return 'en una tabla';
  if (marker.place === 'textbox') return 'en un cuadro de texto';
  if (marker.place === 'headerFooter') return 'en el encabezado o el pie de página';
  const block = blocks.find((item) => item.kind === 'paragraph' && item.paragraph === marker.paragraph);
  if (!block || block.kind !== 'paragraph') return '';
  const chars = Array.from(block.text);
  const start = Math.max(0, marker.offset - EXCERPT_SIDE);
  const end = Math.min(chars.length, marker.offset + marker.length + EXCERPT_SIDE);
  return `«${start > 0 ? '…' : ''}${chars.slice(start, end).join('')}${end < chars.length ? '…' : ''}»`;
}

export function pendingReport(editor: ToolEditor, doc: string, section: unknown): ToolOutcome {
  let markers = editor.markers();
  const blocks = editor.structure();
  const headings = headingBlocks(blocks);
  let scope = '';
  if (typeof section === 'string' && section.trim() !== '') {
    const sections = editor.sections();
    const logical = findLogicalSection(sections, section);
    let range: { from: number; to: number } | undefined;
    if (logical) {
      scope = ` en la sección «${sectionTitle(logical)}» [${logical.key}]`;
      if (hasRange(logical)) range = { from: logical.first, to: logical.last };
    } else {
      const heading = findHeadingSection(headings, section);
      scope = ` en la sección «${headingLabel(heading)}»`;
      range = blockRange(blocks, heading.headingBlock, headingSectionEnd(blocks, sections, heading));
    }
    markers = markers.filter(
      (marker) =>
        range !== undefined &&
        (marker.place === 'body' || marker.place === 'table') &&
        range.from <= marker.paragraph &&
        marker.paragraph <= range.to,
    );
  }
  if (markers.length === 0) return done('Buscó lo que falta por completar', `«${doc}» no tiene marcas por completar ni campos${scope}.`);
  const pending = markers.filter((marker) => marker.kind === 'pending').length;
  const lines = markers.slice(0, MAX_REPORTED_MARKERS).map((marker) => {
    const what = marker.kind === 'pending' ? 'por completar' : `campo ${marker.key ?? ''}`;
    const place = sectionOfMarker(marker, blocks, headings);
    const where = place === '' ? 'fuera de secciones' : `sección [${place}]`;
    return `- ${marker.id} · ${what} · ${where} · ${marker.raw} · ${markerExcerpt(marker, blocks)}`;
  });
  if (markers.length > MAX_REPORTED_MARKERS) {
    lines.push(`… y ${markers.length - MAX_REPORTED_MARKERS} más: lee por secciones con section.`);
  }
  const heading = `«${doc}»: ${countLabel(pending, 'marca por completar', 'marcas por completar')} y ${countLabel(
    markers.length - pending,
    'campo',
    'campos',
  )}${scope}:`;
  return done(
    `Revisó lo que falta por completar (${countLabel(markers.length, 'marca', 'marcas')})`,
    [heading, ...lines, FILL_HOW_TO].join('\n'),
  );
}

function readSection(editor: ToolEditor | undefined, doc: string, name: unknown): ToolOutcome {
  const sections = editor?.sections() ?? [];
  const logical = findLogicalSection(sections, name);
  const content = logical && editor ? editor.sectionContent(logical.key) : null;
  if (logical && editor && content) {
    editor.showActivity(logical.key, READING);
    const title = sectionTitle(logical);
    const output = `«${doc}», sección «${title}» [${logical.key}]:\n\n${content.text}`;
    return done(`Leyó la sección «${title}»`, cutOutput(output, RANGE_CUT_NOTE));
  }
  const blocks = editor?.structure() ?? [];
  const heading = findHeadingSection(headingBlocks(blocks), name);
  const end = headingSectionEnd(blocks, sections, heading);
  const entries = blocks
    .slice(heading.headingBlock, end + 1)
    .map((block) => (block.kind === 'paragraph' ? block.text : `[Tabla de ${block.rows} filas × ${block.cols} columnas]`))
    .filter((entry) => entry.trim() !== '');
  editor?.showActivity(blockRange(blocks, heading.headingBlock, end), READING);
  const label = headingLabel(heading);
  const output = `«${doc}», sección «${label}»:\n\n${entries.join('\n\n')}`;
  return done(`Leyó la sección «${label}»`, cutOutput(output, SECTION_CUT_NOTE));
}

function cutLine(text: string): string {
  const chars = Array.from(text);
  return chars.length > OUTLINE_LINE_CHARS ? `${chars.slice(0, OUTLINE_LINE_CHARS).join('')}…` : text;
}

export function readDocumentTool(input: ToolInput, editor: ToolEditor | undefined): ToolOutcome {
  const { currentDoc, document } = useAppStore.getState();
  const doc = currentDoc.name ?? document.fileName;
  const mode = input.mode;
  if (mode === 'pending') {
    if (!editor) return toolFailure(EDITOR_NOT_READY);
    return pendingReport(editor, doc, input.section);
  }
  const paragraphs = documentParagraphs(document.extractedText);
  if (paragraphs.length === 0) return done('Leyó el documento (vacío)', `«${doc}» está vacío.`);
  if (mode === 'section') return readSection(editor, doc, input.section);
  const count = paragraphs.length;
  if (mode === 'outline') {
    const blocks = editor?.structure() ?? [];
    const headings = headingBlocks(blocks);
    const sectionBlock = logicalSectionBlock(editor?.sections() ?? []);
    if (headings.length > 0) {
      const intro = `«${doc}», ${count} párrafos en ${countLabel(headings.length, 'sección', 'secciones')}:\n`;
      return done('Revisó el esquema del documento', intro + sectionBlock + outlineLines(blocks, headings).join('\n'));
    }
    const lines = paragraphs.map((text, index) => `[${index + 1}] ${cutLine(text)}`);
    const output = `«${doc}», ${count} párrafos:\n${sectionBlock}${lines.join('\n')}`;
    return done('Revisó el esquema del documento', cutOutput(output, RANGE_CUT_NOTE));
  }
  const start = Math.max(1, wholeOr(input.from, 1));
  const requested = wholeOr(input.to, 0);
  const end = Math.min(count, requested >= start ? requested : start + MAX_RANGE - 1, start + MAX_RANGE - 1);
  if (start > count) return toolFailure(onlyParagraphs(count));
  const lines = paragraphs.slice(start - 1, end).map((text, index) => `[${start + index}] ${text}`);
  const output = `«${doc}», ${count} párrafos:\n${lines.join('\n')}`;
  return done(start === end ? `Leyó el párrafo ${start}` : `Leyó los párrafos ${start}–${end}`, cutOutput(output, RANGE_CUT_NOTE));
}
