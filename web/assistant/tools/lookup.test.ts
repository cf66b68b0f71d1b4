import { describe, expect, it } from 'vitest';
import { headingBlocks } from '../../documents/outline';
import {
  fakeDocumentTab,
  paragraphBlock as p,
  section,
  tableBlock as t,
} from '../../documents/document-tab/testing/fakeDocumentTab';
import { findHeadingSection, headingSectionEnd, normalizeTitle } from './documentViews';
import { insertionPoint } from './insertionPoint';
import { paragraphSpecs } from './paragraphSpecs';
import { NO_HEADINGS } from './texts';

describe('paragraphSpecs', () => {
  it.each([
    [{ text: 'T', style: 'title' }, { text: 'T', style: 'Title', align: 'center' }],
    [{ text: 'H', style: 'heading' }, { text: 'H', style: 'Heading1' }],
    [{ text: 'S', style: 'subheading', align: 'right' }, { text: 'S', style: 'Heading2', align: 'right' }],
    [{ text: 'M', style: 'minor_heading' }, { text: 'M', style: 'Heading3' }],
    [{ text: 'N' }, { text: 'N', align: 'both' }],
    [{ text: 'N', style: 'raro', align: 'justify' }, { text: 'N', align: 'both' }],
    [{ text: 'T', style: 'title', align: 'diagonal' }, { text: 'T', style: 'Title' }],
    [{ text: 'x', bold: true, style: 'toString' }, { text: 'x', align: 'both' }],
    [{ style: 'heading' }, { text: '', style: 'Heading1' }],
  ])('%j becomes %j', (record, spec) => {
    expect(paragraphSpecs([record])).toEqual([spec]);
  });

  it('gives no paragraphs for input that is not a list', () => {
    expect(paragraphSpecs('texto')).toEqual([]);
  });
});

describe('findHeadingSection', () => {
  const headings = headingBlocks([
    p(0, 'Introducción', 1),
    p(1, 'a'),
    p(2, '2. Alcance del Servicio', 1),
    p(3, 'Detalle', 2),
    p(4, 'Anexo', 1),
    p(5, 'Anexo', 1),
  ]);

  it.each([
    ['2.', '2'],
    [' 2 ', '2'],
    ['2.1', '2.1'],
    ['introduccion', '1'],
    ['ALCANCE   del servicio', '2'],
    ['7. Alcance del servicio', '2'],
  ])('%s finds the heading numbered %s', (name, number) => {
    expect(findHeadingSection(headings, name).number).toBe(number);
  });

  it.each([
    ['Anexo', 'Hay varias secciones «Anexo»: usa su número. Secciones: 1 Introducción; 2. Alcance del Servicio; 2.1 Detalle; 3 Anexo; 4 Anexo'],
    ['Precios', 'No existe la sección «Precios». Secciones: 1 Introducción; 2. Alcance del Servicio; 2.1 Detalle; 3 Anexo; 4 Anexo'],
  ])('%s fails with the list of sections', (name, message) => {
    expect(() => findHeadingSection(headings, name)).toThrow(message);
  });

  it('explains that a document without headings has no sections', () => {
    expect(() => findHeadingSection([], '1')).toThrow(NO_HEADINGS);
  });

  it('normalises accents, case and blanks', () => {
    expect(normalizeTitle('  Canción\tÚnica  Ñu ')).toBe('cancion unica nu');
  });
});

describe('headingSectionEnd', () => {
  it('stops at the end of the logical section that holds the heading', () => {
    const blocks = [p(0, 'Uno', 1), p(1, 'a'), p(2, 'b'), t(3, 6), p(7, 'c')];
    const [heading] = headingBlocks(blocks);
    expect(headingSectionEnd(blocks, [], heading!)).toBe(4);
    expect(headingSectionEnd(blocks, [section('s', 0, 2)], heading!)).toBe(2);
  });
});

describe('insertionPoint', () => {
  const blocks = [p(0, 'Intro', 1), p(1, 'añadido'), p(2, 'Dos', 1), t(3, 6), p(7, 'fin')];

  it.each([
    ['end', { at: 'end', where: 'al final', paragraph: 7 }],
    ['start', { at: 'start', where: 'al inicio', paragraph: 0 }],
    ['cursor', { at: 'cursor', where: 'en el cursor', paragraph: undefined }],
    ['after_paragraph_3', { at: 'after_paragraph_3', where: 'after_paragraph_3', paragraph: undefined }],
  ])('position %s is handed on', (position, point) => {
    expect(insertionPoint(fakeDocumentTab({ blocks }), position, undefined)).toEqual(point);
  });

  it('gives no reference paragraph at the end of an empty document', () => {
    expect(insertionPoint(fakeDocumentTab(), 'end', undefined)).toEqual({ at: 'end', where: 'al final', paragraph: undefined });
  });

  it.each([
    // heading 1 ends at block 1: the next block starts heading 2
    ['after_section', 'Intro', { at: { paragraph: 2, offset: 0 }, paragraph: 2, where: 'al final de «1 Intro»' }],
    ['before_section', '2', { at: { paragraph: 2, offset: 0 }, paragraph: 2, where: 'antes de «2 Dos»' }],
    // the last heading's section ends with the document
    ['after_section', 'dos', { at: { paragraph: 7, offset: 3 }, paragraph: 7, where: 'al final de «2 Dos»' }],
  ])('%s of heading %s', (position, name, point) => {
    expect(insertionPoint(fakeDocumentTab({ blocks }), position, name)).toEqual(point);
  });

  it.each([
    // next block belongs to another logical section and this one is a paragraph: end of it
    ['after_section', [section('a', 0, 1), section('b', 2, 7)], { at: { paragraph: 1, offset: 7 }, paragraph: 1, where: 'después de «Título a» [a]' }],
    // next block is in no logical section: start of it
    ['after_section', [section('a', 0, 1)], { at: { paragraph: 2, offset: 0 }, paragraph: 2, where: 'después de «Título a» [a]' }],
    // a table that is the last block of its section, followed by another section
    ['after_section', [section('a', 2, 6), section('b', 7, 7)], { at: { paragraph: 7, offset: 0 }, paragraph: 7, where: 'después de «Título a» [a]' }],
    // before: the end of the paragraph in front of the section
    ['before_section', [section('a', 2, 6)], { at: { paragraph: 1, offset: 7 }, paragraph: 1, where: 'antes de «Título a» [a]' }],
    // before a section that follows a table: the start of its first paragraph
    ['before_section', [section('a', 7, 7)], { at: { paragraph: 7, offset: 0 }, paragraph: 7, where: 'antes de «Título a» [a]' }],
  ])('%s of a logical section (%j)', (position, sections, point) => {
    expect(insertionPoint(fakeDocumentTab({ blocks, sections }), position, 'a')).toEqual(point);
  });

  it('puts content after a final table at the end of the document', () => {
    const tableLast = [p(0, 'x'), t(1, 4)];
    expect(insertionPoint(fakeDocumentTab({ blocks: tableLast, sections: [section('a', 1, 4)] }), 'after_section', 'a')).toEqual({
      at: 'end',
      paragraph: 4,
      where: 'después de «Título a» [a]',
    });
  });

  it('looks an empty logical section up as a heading', () => {
    expect(() => insertionPoint(fakeDocumentTab({ blocks, sections: [section('a', null, null)] }), 'after_section', 'a')).toThrow(
      'No existe la sección «a».',
    );
  });
});
