// The tools that write content: paragraphs, tables, pictures and whole sections.
import type { ImageOptions, TableCellSpec, TableInput } from '../../documents/document-tab/editorSurface';
import { headingBlocks, headingLabel } from '../../documents/outline';
import {
  blockRange,
  codePointLength,
  findHeadingSection,
  findLogicalSection,
  headingSectionEnd,
  innermostSection,
  sectionTitle,
} from './documentViews';
import { textOf } from './inputs';
import { insertionPoint } from './insertionPoint';
import { paragraphSpecs } from './paragraphSpecs';
import { NO_DOCUMENT, NO_HEADING_PARAGRAPH, WRITING, countLabel, toolFailure } from './texts';
import { loadToolImage } from './toolImage';
import type { ToolEditor, ToolInput, ToolOutcome } from './types';
import { messageOf } from '../../app/store/storeHelpers';

const positionOf = (input: ToolInput) => (typeof input.position === 'string' && input.position !== '' ? input.position : 'cursor');

interface NewSection {
  key: string;
  title: string;
}

function newSectionOf(value: unknown): NewSection | undefined {
  if (typeof value !== 'object' || value === null) return undefined;
  const { key, title } = value as Record<string, unknown>;
  if (typeof key !== 'string' || key.trim() === '') return undefined;
  return { key: key.trim(), title: typeof title === 'string' && title.trim() !== '' ? title.trim() : key.trim() };
}

export function insertContent(input: ToolInput, editor: ToolEditor): ToolOutcome {
  const specs = paragraphSpecs(input.paragraphs);
  const position = positionOf(input);
  const point = insertionPoint(editor, position, input.section);
  const wanted = newSectionOf(input.new_section);
  const sections = editor.sections();
  const holder = innermostSection(sections, point.paragraph);
  let note = holder ? ` Quedó dentro de la sección «${sectionTitle(holder)}» [${holder.key}].` : '';
  let makeSection = false;
  if (wanted) {
    if (findLogicalSection(sections, wanted.key)) note = ` La sección «${wanted.key}» ya existía: no se marcó de nuevo.`;
    else if (holder) note = ` Quedó dentro de la sección «${sectionTitle(holder)}» [${holder.key}]: no se marcó como sección nueva.`;
    else if (point.paragraph === undefined) note = ' No se marcó como sección: la posición es la del cursor.';
    else makeSection = true;
  }
  // At the end the new section must not take the document's last paragraph with it.
  const extra = makeSection && position === 'end' && specs.length > 0;
  const { first, count } = editor.insertParagraphs(extra ? [...specs, { text: '' }] : specs, point.at);
  if (first < 0 && specs.length > 0) return toolFailure(NO_DOCUMENT);
  const inserted = Math.max(0, count - (extra ? 1 : 0));
  let docSteps = 0;
  if (inserted > 0) {
    const range = { from: first, to: first + inserted - 1 };
    editor.showActivity(range, WRITING);
    docSteps = 1;
    if (makeSection && wanted) {
      try {
        editor.defineSection(wanted.key, range, wanted.title);
        note = ` Sección «${wanted.title}» marcada con la clave ${wanted.key}.`;
        docSteps++;
      } catch (error) {
        note = ` No se pudo marcar la sección «${wanted.key}»: ${messageOf(error)}`;
      }
    }
  }
  const summary = `${countLabel(inserted, 'párrafo insertado', 'párrafos insertados')} ${point.where}`;
  return { ok: inserted > 0, summary, output: `${summary}.${note}`, docSteps };
}

interface ImageEntry {
  row?: unknown;
  column?: unknown;
  file?: unknown;
  url?: unknown;
  width?: unknown;
  alt?: unknown;
}

function tableRows(rows: unknown): string[][] {
  if (!Array.isArray(rows)) return [];
  const cells = rows.map((row: unknown) => (Array.isArray(row) ? row.map(textOf) : [textOf(row)]));
  const columns = Math.max(0, ...cells.map((row) => row.length));
  return cells.map((row) => [...row, ...Array<string>(columns - row.length).fill('')]);
}

export async function insertTable(input: ToolInput, editor: ToolEditor): Promise<ToolOutcome> {
  const rows: (string | TableCellSpec)[][] = tableRows(input.rows);
  const columns = rows[0]?.length ?? 0;
  const images = (Array.isArray(input.images) ? input.images : []) as ImageEntry[];
  for (const entry of images) {
    const row = Number(entry.row);
    const column = Number(entry.column);
    const cellRow = rows[row - 1];
    const prefix = `Imagen de la celda (fila ${String(entry.row)}, columna ${String(entry.column)}): `;
    if (!Number.isInteger(row) || !Number.isInteger(column) || !cellRow || column < 1 || column > columns) {
      return toolFailure(`${prefix}la tabla no tiene esa celda.`);
    }
    let bytes: Uint8Array;
    try {
      bytes = await loadToolImage(entry.file, entry.url);
    } catch (error) {
      return toolFailure(prefix + messageOf(error));
    }
    const cell = cellRow[column - 1];
    const text = typeof cell === 'string' ? cell : (cell?.text ?? '');
    cellRow[column - 1] = { text, image: bytes, width: entry.width, alt: entry.alt } as TableCellSpec;
  }
  const point = insertionPoint(editor, positionOf(input), input.section);
  // header, widths and align go to the editor as the model gave them; the editor checks them.
  const table = { rows, header: input.header, widths: input.widths, align: input.align } as TableInput;
  if (!editor.insertTable(table, point.at)) return toolFailure(NO_DOCUMENT);
  const withImages = images.length > 0 ? ` con ${countLabel(images.length, 'imagen', 'imágenes')}` : '';
  const summary = `Tabla de ${countLabel(rows.length, 'fila', 'filas')} × ${countLabel(columns, 'columna', 'columnas')}${withImages} ${point.where}`;
  return { ok: true, summary, output: `${summary}.`, docSteps: 1 };
}

function hostOf(url: string): string {
  try {
    return new URL(url).host || 'de la web';
  } catch {
    return 'de la web';
  }
}

export async function insertImage(input: ToolInput, editor: ToolEditor): Promise<ToolOutcome> {
  const point = insertionPoint(editor, positionOf(input), input.section);
  const bytes = await loadToolImage(input.file, input.url);
  const options = { at: point.at, width: input.width, align: input.align, alt: input.alt } as ImageOptions;
  const inserted = await editor.insertImage(bytes, options);
  if (!inserted) return toolFailure(NO_DOCUMENT);
  const url = typeof input.url === 'string' ? input.url.trim() : '';
  const file = textOf(input.file);
  // A path with a folder is named as given; a bare name lives in imagenes/.
  const source = url !== '' ? hostOf(url) : file.includes('/') ? file : `imagenes/${file}`;
  const summary = `Imagen ${source} insertada ${point.where}`;
  return { ok: true, summary, output: `${summary}.`, docSteps: 1 };
}

export function replaceSection(input: ToolInput, editor: ToolEditor): ToolOutcome {
  const specs = paragraphSpecs(input.paragraphs);
  const keepHeading = input.keep_heading !== false;
  const sections = editor.sections();
  const logical = findLogicalSection(sections, input.section);
  let count: number;
  let summary: string;
  if (logical) {
    count = editor.replaceSection(logical.key, specs, keepHeading);
    if (count > 0) editor.showActivity(logical.key, WRITING);
    summary = `Sección «${sectionTitle(logical)}» [${logical.key}] reescrita (${countLabel(count, 'párrafo', 'párrafos')})`;
  } else {
    const blocks = editor.structure();
    const heading = findHeadingSection(headingBlocks(blocks), input.section);
    const fromBlock = keepHeading ? heading.headingBlock + 1 : heading.headingBlock;
    const toBlock = headingSectionEnd(blocks, sections, heading);
    let first: number;
    if (fromBlock > toBlock) {
      // Only the kept heading is left: the new paragraphs follow it.
      const headingBlock = blocks[heading.headingBlock];
      if (headingBlock?.kind !== 'paragraph') return toolFailure(NO_HEADING_PARAGRAPH);
      const at = { paragraph: headingBlock.paragraph, offset: codePointLength(headingBlock.text) };
      ({ first, count } = editor.insertParagraphs(specs, at));
    } else {
      const range = blockRange(blocks, fromBlock, toBlock);
      first = range.from;
      count = editor.replaceParagraphs(range, specs);
    }
    if (count > 0) editor.showActivity({ from: first, to: first + count - 1 }, WRITING);
    summary = `Sección «${headingLabel(heading)}» reescrita (${countLabel(count, 'párrafo', 'párrafos')})`;
  }
  return { ok: count > 0, summary, output: `${summary}.`, docSteps: count > 0 ? 1 : 0 };
}
