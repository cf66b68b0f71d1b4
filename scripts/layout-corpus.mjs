#!/usr/bin/env node
// The layout comparison's corpus: a few dozen documents written by another program. Each is
// a flat OpenDocument source made here (Spanish prose of varied length, headings, lists,
// tables, footnotes and endnotes, columns, tab stops with leaders and a table of contents,
// a landscape section, headers and footers with page numbers, the metric-compatible fonts)
// that LibreOffice saves as .docx, so the .docx files are that program's own writing.
//   node scripts/layout-corpus.mjs DIR      writes DIR/NAME.fodt and DIR/NAME.docx
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import {
  columns,
  flatDocument,
  heading,
  list,
  listStyle,
  masterPage,
  note,
  pageCount,
  pageLayout,
  pageNumber,
  paragraph,
  section,
  span,
  style,
  table,
} from './lib/flat-odt.mjs';

// A small seeded generator, so the corpus is the same on every run.
function random(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  next.int = (min, max) => min + Math.floor(next() * (max - min + 1));
  next.pick = (items) => items[Math.floor(next() * items.length)];
  return next;
}

const WORDS = (
  'el la los las un una de del en con por para sobre entre desde hasta según sin tras ' +
  'contrato servicio cláusula parte partes acuerdo obligación pago plazo entrega informe proyecto ' +
  'ciudad región gobierno empresa trabajo mercado sistema proceso análisis resultado propuesta ' +
  'desarrollo educación información comunicación administración organización producción ' +
  'año mes día semana tiempo momento historia lugar camino río montaña campo jardín mañana ' +
  'año niño señor compañía pequeño diseño sueño otoño España Bogotá Medellín Cartagena ' +
  'nuevo grande mejor general público social económico técnico jurídico anual mensual ' +
  'además también siempre nunca todavía quizás después antes durante mientras aunque porque ' +
  'establece presenta desarrolla incluye requiere permite mantiene recibe entrega revisa ' +
  'documento capítulo sección anexo apartado artículo párrafo página tabla figura nota ' +
  'responsabilidad confidencialidad disponibilidad interpretación modificación terminación ' +
  'rápidamente cuidadosamente especialmente aproximadamente internacionalización'
).split(' ');

function sentence(rng, min = 6, max = 22) {
  const count = rng.int(min, max);
  const words = Array.from({ length: count }, () => rng.pick(WORDS));
  if (rng() < 0.15) words.splice(rng.int(1, count - 1), 0, String(rng.int(2, 2024)));
  if (count > 9 && rng() < 0.4) words[rng.int(3, count - 3)] += ',';
  words[0] = words[0][0].toUpperCase() + words[0].slice(1);
  return `${words.join(' ')}${rng.pick(['.', '.', '.', ';', ':', '?', '!']).replace(/[;:?!]/u, '.')}`;
}

const prose = (rng, min = 1, max = 6) => Array.from({ length: rng.int(min, max) }, () => sentence(rng)).join(' ');
const title = (rng) => sentence(rng, 2, 6).replace(/\.$/u, '');

const PAGES = {
  A4: { width: 21, height: 29.7 },
  Letter: { width: 21.59, height: 27.94 },
};

// The styles every document shares; `options` vary what makes line and page breaks differ.
function baseStyles({ font, size, line = '115%', after = 0.25, before = 0, align, indent, widows = 2, headingFont }) {
  if (typeof font !== 'string' || typeof size !== 'number') throw new Error(`corpus: bad font ${font} ${size}`);
  const body = {
    'fo:margin-top': `${before}cm`,
    'fo:margin-bottom': `${after}cm`,
    'fo:text-align': align,
    'fo:text-indent': indent ? `${indent}cm` : undefined,
  };
  if (line.startsWith('exact:')) body['fo:line-height'] = line.slice(6);
  else if (line.startsWith('least:')) body['style:line-height-at-least'] = line.slice(6);
  else body['fo:line-height'] = line;
  const headingText = (pt) => ({ 'style:font-name': headingFont ?? font, 'fo:font-size': `${pt}pt`, 'fo:font-weight': 'bold' });
  return [
    `<style:default-style style:family="paragraph">${
      `<style:paragraph-properties fo:orphans="${widows}" fo:widows="${widows}" style:writing-mode="lr-tb"/>` +
      `<style:text-properties style:font-name="${font}" fo:font-size="${size}pt" fo:language="es" fo:country="ES" fo:hyphenate="false"/>`
    }</style:default-style>`,
    style('Standard', { paragraph: body }),
    style('Text_20_body', { display: 'Text body', parent: 'Standard', paragraph: body }),
    style('Heading_20_1', {
      display: 'Heading 1', parent: 'Standard', next: 'Text_20_body', outline: 1,
      paragraph: { 'fo:margin-top': '0.42cm', 'fo:margin-bottom': '0.21cm', 'fo:keep-with-next': 'always', 'fo:line-height': '100%', 'fo:text-align': 'start' },
      text: headingText(16),
    }),
    style('Heading_20_2', {
      display: 'Heading 2', parent: 'Standard', next: 'Text_20_body', outline: 2,
      paragraph: { 'fo:margin-top': '0.35cm', 'fo:margin-bottom': '0.21cm', 'fo:keep-with-next': 'always', 'fo:line-height': '100%', 'fo:text-align': 'start' },
      text: headingText(13),
    }),
    style('Footnote', { parent: 'Standard', paragraph: { 'fo:margin-top': '0cm', 'fo:margin-bottom': '0cm', 'fo:line-height': '100%', 'fo:margin-left': '0.6cm', 'fo:text-indent': '-0.6cm' }, text: { 'fo:font-size': '9pt' } }),
    style('Endnote', { parent: 'Standard', paragraph: { 'fo:margin-top': '0cm', 'fo:margin-bottom': '0cm', 'fo:line-height': '100%', 'fo:margin-left': '0.6cm', 'fo:text-indent': '-0.6cm' }, text: { 'fo:font-size': '10pt' } }),
    style('List_20_Paragraph', { display: 'List Paragraph', parent: 'Standard', paragraph: { 'fo:margin-bottom': '0.1cm' } }),
    style('Table_20_Contents', { display: 'Table Contents', parent: 'Standard', paragraph: { 'fo:margin-top': '0cm', 'fo:margin-bottom': '0cm', 'fo:line-height': '100%', 'fo:text-align': 'start', 'fo:text-indent': '0cm' } }),
    style('Table_20_Heading', { display: 'Table Heading', parent: 'Table_20_Contents', paragraph: { 'fo:text-align': 'center' }, text: { 'fo:font-weight': 'bold' } }),
    style('Header', { parent: 'Standard', paragraph: { 'fo:margin-top': '0cm', 'fo:margin-bottom': '0cm', 'fo:line-height': '100%', 'fo:text-indent': '0cm', 'fo:text-align': 'start' }, tabs: [{ position: '8cm', type: 'center' }, { position: '16cm', type: 'right' }], text: { 'fo:font-size': `${Math.max(size - 1, 8)}pt` } }),
    style('Footer', { parent: 'Header' }),
    style('Contents_20_1', { display: 'Contents 1', parent: 'Standard', paragraph: { 'fo:margin-bottom': '0.1cm', 'fo:text-indent': '0cm', 'fo:text-align': 'start' }, tabs: [{ position: '15.9cm', type: 'right', leader: '.' }] }),
    style('Contents_20_2', { display: 'Contents 2', parent: 'Standard', paragraph: { 'fo:margin-left': '0.5cm', 'fo:margin-bottom': '0.1cm', 'fo:text-indent': '0cm', 'fo:text-align': 'start' }, tabs: [{ position: '15.4cm', type: 'right', leader: '.' }] }),
    style('Strong', { family: 'text', text: { 'fo:font-weight': 'bold' } }),
    style('Emphasis', { family: 'text', text: { 'fo:font-style': 'italic' } }),
    style('Big', { family: 'text', text: { 'fo:font-size': `${size + 6}pt` } }),
  ];
}

// Body text with a bold or italic stretch now and then.
function richProse(rng, min, max) {
  const text = prose(rng, min, max);
  if (rng() < 0.6) return text;
  const words = text.split(' ');
  const from = rng.int(0, Math.max(words.length - 4, 0));
  const to = Math.min(words.length, from + rng.int(1, 4));
  return [words.slice(0, from).join(' ') + (from ? ' ' : ''), span(rng() < 0.5 ? 'Strong' : 'Emphasis', words.slice(from, to).join(' ')), (to < words.length ? ' ' : '') + words.slice(to).join(' ')];
}

function proseSection(rng, paragraphs, { headings = true, style: bodyStyle = 'Text_20_body', min = 1, max = 7 } = {}) {
  const out = [];
  for (let i = 0; i < paragraphs; i++) {
    if (headings && (i === 0 || rng() < 0.12)) out.push(heading(rng() < 0.7 ? 'Heading_20_1' : 'Heading_20_2', 1, title(rng)));
    out.push(paragraph(bodyStyle, richProse(rng, min, max)));
  }
  return out;
}

const footerWithPages = (prefix = 'Página ') => paragraph('Footer', [prefix, pageNumber(), ' de ', pageCount()]);

// One document from its recipe: base style options, page, extra styles and the body.
function document(rng, recipe) {
  const options = { font: 'Carlito', size: 11, page: 'A4', margins: [2, 2.5, 2, 2.5], ...recipe.options };
  const page = PAGES[options.page];
  const automatic = [
    pageLayout('pm1', { ...page, margins: options.margins, header: recipe.header ? 0.5 : undefined, footer: recipe.footer ? 0.5 : undefined, columns: recipe.pageColumns }),
    ...(recipe.automatic ?? []),
  ];
  const masters = [masterPage('Standard', 'pm1', { header: recipe.header, footer: recipe.footer, headerFirst: recipe.headerFirst, footerFirst: recipe.footerFirst }), ...(recipe.masters ?? [])];
  return flatDocument({
    fonts: [options.font, options.headingFont ?? options.font, ...(recipe.fonts ?? [])],
    styles: [...baseStyles(options), ...(recipe.styles ?? [])],
    automaticStyles: automatic,
    masterPages: masters,
    body: recipe.body,
  });
}

const FONTS = [
  ['Carlito', 11], ['Caladea', 11], ['Arimo', 10], ['Tinos', 12], ['Cousine', 10],
  ['Calibri', 11], ['Times New Roman', 12], ['Arial', 10.5], ['Cambria', 11.5], ['Liberation Serif', 12],
];

const BULLETS = [{ bullet: '•' }, { bullet: '◦' }, { bullet: '▪' }];
const NUMBERS = [{ format: '1' }, { format: 'a', suffix: ')' }, { format: 'i' }];

function recipes() {
  const out = [];
  const add = (name, make) => out.push({ name, make });

  FONTS.forEach(([font, size], i) => {
    const line = ['100%', '115%', '150%', '115%', '100%'][i % 5];
    add(`prosa-${font.toLowerCase().replace(/ /gu, '-')}`, (rng) => ({
      options: { font, size, line, after: [0.2, 0.25, 0.35, 0][i % 4], align: i % 3 === 1 ? 'justify' : undefined, indent: i % 4 === 3 ? 0.75 : undefined, page: i % 2 ? 'Letter' : 'A4' },
      body: proseSection(rng, 26 + (i % 3) * 8),
    }));
  });

  [['100%'], ['150%'], ['200%'], ['exact:14pt'], ['least:18pt'], ['120%', true]].forEach(([line, big], i) => {
    add(`interlineado-${line.replace(/[:%]/gu, '')}${big ? '-mixto' : ''}`, (rng) => ({
      options: { font: FONTS[(i * 3) % FONTS.length][0], size: FONTS[(i * 3) % FONTS.length][1], line, after: 0.2 },
      body: Array.from({ length: 30 }, (_, k) =>
        big && k % 3 === 0 ? paragraph('Text_20_body', [prose(rng, 1, 2) + ' ', span('Big', title(rng)), ' ' + prose(rng, 1, 3)]) : paragraph('Text_20_body', richProse(rng, 1, 5)),
      ),
    }));
  });

  [
    { kind: 'viñetas', font: 'Carlito', size: 11, step: 0.635 },
    { kind: 'numeradas', font: 'Arimo', size: 10, step: 0.5 },
    { kind: 'anidadas', font: 'Tinos', size: 12, step: 0.75 },
  ].forEach(({ kind, font, size, step }) => {
    add(`listas-${kind}`, (rng) => {
      const levels = kind === 'viñetas' ? BULLETS : kind === 'numeradas' ? NUMBERS : [NUMBERS[0], BULLETS[0], NUMBERS[1]];
      const item = (depth) => {
        const p = paragraph('List_20_Paragraph', prose(rng, 1, 3));
        return depth < 2 && rng() < (kind === 'anidadas' ? 0.35 : 0.12) ? { paragraph: p, children: Array.from({ length: rng.int(1, 3) }, () => item(depth + 1)) } : p;
      };
      const body = [];
      for (let block = 0; block < 9; block++) {
        body.push(...proseSection(rng, rng.int(1, 3), { headings: block % 3 === 0 }));
        body.push(list('L1', Array.from({ length: rng.int(3, 8) }, () => item(0))));
      }
      return { options: { font, size }, styles: [listStyle('L1', levels, step)], body };
    });
  });

  const tableStyles = (name, widths, padding, border = '0.5pt solid #000000') => [
    style(name, { family: 'table', table: { 'style:width': `${widths.reduce((a, b) => a + b, 0)}cm`, 'table:align': 'left' } }),
    ...widths.map((w, k) => style(`${name}.C${k}`, { family: 'table-column', column: { 'style:column-width': `${w}cm` } })),
    style(`${name}.cell`, { family: 'table-cell', cell: { 'fo:padding': `${padding}cm`, 'fo:border': border } }),
  ];
  const cellText = (rng, min, max) => paragraph('Table_20_Contents', prose(rng, min, max));
  [
    { name: 'tablas-simple', font: 'Carlito', size: 11, widths: [4, 6, 6], rows: 12, padding: 0.1, text: [1, 1] },
    { name: 'tablas-larga-encabezado', font: 'Arial', size: 10, widths: [2, 5, 5, 4], rows: 70, padding: 0.05, text: [1, 1], header: true },
    { name: 'tablas-anchos', font: 'Tinos', size: 11, widths: [8, 3, 5], rows: 16, padding: 0.19, text: [1, 3] },
    { name: 'tablas-combinadas', font: 'Caladea', size: 11, widths: [3, 4, 4, 5], rows: 14, padding: 0.1, text: [1, 2], merge: true },
    { name: 'tablas-parrafos', font: 'Arimo', size: 10, widths: [5.5, 10.5], rows: 10, padding: 0.15, text: [2, 5], paragraphs: 3 },
  ].forEach((t, i) => {
    add(t.name, (rng) => {
      const body = [];
      for (let block = 0; block < (t.rows > 40 ? 1 : 3); block++) {
        body.push(...proseSection(rng, rng.int(2, 4), { headings: block === 0 }));
        const rows = [];
        if (t.header) rows.push(t.widths.map((_, k) => paragraph('Table_20_Heading', `Columna ${k + 1}`)));
        for (let r = 0; r < t.rows; r++) {
          const row = t.widths.map(() => Array.from({ length: t.paragraphs ? rng.int(1, t.paragraphs) : 1 }, () => cellText(rng, ...t.text)).join(''));
          if (t.merge && r % 4 === 0 && r + 1 < t.rows) row[0] = { content: row[0], rows: 2 };
          if (t.merge && r % 4 === 1) row[0] = null;
          if (t.merge && r % 5 === 2) row.splice(1, 2, { content: row[1], span: 2 }, null);
          rows.push(row);
        }
        body.push(table(`Tabla${block + 1}`, `T${i}`, t.widths.map((_, k) => `T${i}.C${k}`), rows, { headerRows: t.header ? 1 : 0, cellStyle: `T${i}.cell` }));
        body.push(...proseSection(rng, rng.int(1, 3), { headings: false }));
      }
      return { options: { font: t.font, size: t.size }, automatic: tableStyles(`T${i}`, t.widths, t.padding), body };
    });
  });

  [
    { kind: 'pie', font: 'Tinos', size: 12 },
    { kind: 'muchas', font: 'Carlito', size: 11 },
    { kind: 'finales', font: 'Caladea', size: 11 },
  ].forEach(({ kind, font, size }) => {
    add(`notas-${kind}`, (rng) => {
      let id = 0;
      const body = [];
      for (let k = 0; k < 30; k++) {
        if (k % 8 === 0) body.push(heading('Heading_20_1', 1, title(rng)));
        const parts = [];
        const notes = kind === 'muchas' ? rng.int(0, 3) : rng() < 0.45 ? 1 : 0;
        for (let n = 0; n < notes; n++) {
          parts.push(prose(rng, 1, 2));
          const kindName = kind === 'finales' ? 'endnote' : 'footnote';
          const style = kind === 'finales' ? 'Endnote' : 'Footnote';
          parts.push(note(kindName, ++id, Array.from({ length: rng() < 0.2 ? 2 : 1 }, () => paragraph(style, prose(rng, 1, kind === 'pie' ? 4 : 2)))));
        }
        parts.push(' ' + prose(rng, 1, 4));
        body.push(paragraph('Text_20_body', parts));
      }
      return { options: { font, size, line: '100%', after: 0.2 }, body };
    });
  });

  const sectionStyle = (name, count, separator) =>
    style(name, { family: 'section', section: `<style:section-properties text:dont-balance-text-columns="false">${columns(count, 0.6, separator)}</style:section-properties>` });
  [
    { kind: 'dos', font: 'Carlito', size: 11 },
    { kind: 'tres-seccion', font: 'Arimo', size: 9.5 },
    { kind: 'salto', font: 'Caladea', size: 11, separator: true },
  ].forEach(({ kind, font, size, separator }) => {
    add(`columnas-${kind}`, (rng) => {
      const body = [];
      if (kind === 'dos') {
        body.push(section('Columnas', 'Sect2', proseSection(rng, 40, { max: 4 }).join('')));
      } else if (kind === 'tres-seccion') {
        for (let k = 0; k < 3; k++) {
          body.push(...proseSection(rng, 4, { headings: k === 0 }));
          body.push(section(`Tres${k}`, 'Sect3', proseSection(rng, 8, { headings: false, max: 3 }).join('')));
        }
        body.push(...proseSection(rng, 3, { headings: false }));
      } else {
        const inner = [];
        for (let k = 0; k < 4; k++) {
          inner.push(...proseSection(rng, 3, { headings: false, max: 3 }));
          inner.push(paragraph('BreakColumn', prose(rng, 1, 2)));
        }
        body.push(...proseSection(rng, 2));
        body.push(section('ConSaltos', 'Sect2', inner.join('')));
      }
      return {
        options: { font, size },
        automatic: [sectionStyle('Sect2', 2, separator), sectionStyle('Sect3', 3, false), style('BreakColumn', { parent: 'Text_20_body', paragraph: { 'fo:break-before': 'column' } })],
        body,
      };
    });
  });

  [
    { kind: 'indice', font: 'Carlito', size: 11 },
    { kind: 'lideres', font: 'Tinos', size: 12 },
    { kind: 'decimales', font: 'Arimo', size: 10 },
  ].forEach(({ kind, font, size }) => {
    add(`tabulaciones-${kind}`, (rng) => {
      const body = [];
      const automatic = [
        style('TabLeaders', { parent: 'Text_20_body', tabs: [{ position: '5cm', type: 'left', leader: '-' }, { position: '11cm', type: 'center', leader: '_' }, { position: '16cm', type: 'right', leader: '.' }] }),
        style('TabDecimal', { parent: 'Text_20_body', tabs: [{ position: '4cm', type: 'left' }, { position: '9cm', type: 'char' }, { position: '15cm', type: 'right' }] }),
      ];
      if (kind === 'indice') {
        body.push(heading('Heading_20_1', 1, 'Índice'));
        let pageGuess = 1;
        for (let k = 0; k < 26; k++) {
          pageGuess += rng.int(0, 2);
          body.push(paragraph(k % 3 ? 'Contents_20_2' : 'Contents_20_1', `${k % 3 ? '' : `${k / 3 + 1}. `}${title(rng)}\t${pageGuess}`));
        }
        body.push(...proseSection(rng, 30));
      } else {
        for (let k = 0; k < 40; k++) {
          if (k % 6 === 0) body.push(paragraph('Text_20_body', prose(rng, 1, 3)));
          const cells = kind === 'lideres' ? [title(rng).split(' ').slice(0, 2).join(' '), rng.pick(WORDS), rng.pick(WORDS), String(rng.int(1, 999))] : [rng.pick(WORDS), rng.pick(WORDS), `${rng.int(1, 99999)},${rng.int(10, 99)}`, `${rng.int(1, 999)} €`];
          body.push(paragraph(kind === 'lideres' ? 'TabLeaders' : 'TabDecimal', cells.join('\t')));
        }
      }
      return { options: { font, size }, automatic, body };
    });
  });

  ['una', 'dos'].forEach((kind, i) => {
    add(`horizontal-${kind}`, (rng) => {
      const body = [...proseSection(rng, 8)];
      const layouts = [pageLayout('pmLandscape', { width: 29.7, height: 21, landscape: true, margins: [2, 2.5, 2, 2.5] })];
      for (let k = 0; k <= i; k++) {
        body.push(paragraph('ToLandscape', title(rng)));
        body.push(...proseSection(rng, 6, { headings: false }));
        body.push(paragraph('ToPortrait', prose(rng, 2, 4)));
        body.push(...proseSection(rng, 6, { headings: false }));
      }
      return {
        options: { font: ['Carlito', 'Tinos'][i], size: [11, 12][i] },
        automatic: [...layouts, style('ToLandscape', { parent: 'Heading_20_1', master: 'Landscape' }), style('ToPortrait', { parent: 'Text_20_body', master: 'Standard' })],
        masters: [masterPage('Landscape', 'pmLandscape')],
        body,
      };
    });
  });

  [
    { kind: 'numeros', font: 'Carlito', size: 11, page: 'A4' },
    { kind: 'primera', font: 'Arimo', size: 10, page: 'Letter' },
    { kind: 'titulo-tab', font: 'Caladea', size: 11, page: 'A4' },
  ].forEach(({ kind, font, size, page }) => {
    add(`encabezados-${kind}`, (rng) => {
      const header =
        kind === 'titulo-tab'
          ? paragraph('Header', ['Informe anual\t\tPágina ', pageNumber(), ' de ', pageCount()])
          : paragraph('Header', kind === 'primera' ? 'Memoria de actividades' : `Documento de trabajo — ${title(rng)}`);
      return {
        options: { font, size, page },
        header,
        footer: kind === 'titulo-tab' ? undefined : footerWithPages(),
        headerFirst: kind === 'primera' ? paragraph('Header', 'Portada') : undefined,
        footerFirst: kind === 'primera' ? paragraph('Footer', 'Confidencial') : undefined,
        body: proseSection(rng, 45),
      };
    });
  });

  [
    { kind: 'antes', font: 'Tinos', size: 12 },
    { kind: 'mantener', font: 'Carlito', size: 11 },
    { kind: 'viudas', font: 'Arimo', size: 10.5 },
  ].forEach(({ kind, font, size }) => {
    add(`saltos-${kind}`, (rng) => {
      const body = [];
      const automatic = [
        style('NewPage', { parent: 'Heading_20_1', paragraph: { 'fo:break-before': 'page' } }),
        style('Together', { parent: 'Text_20_body', paragraph: { 'fo:keep-together': 'always' } }),
        style('WithNext', { parent: 'Text_20_body', paragraph: { 'fo:keep-with-next': 'always' } }),
        style('Loose', { parent: 'Text_20_body', paragraph: { 'fo:widows': '0', 'fo:orphans': '0' } }),
      ];
      for (let k = 0; k < 40; k++) {
        if (kind === 'antes' && k % 9 === 0) body.push(heading('NewPage', 1, title(rng)));
        const bodyStyle = kind === 'mantener' ? rng.pick(['Together', 'WithNext', 'Text_20_body', 'Text_20_body']) : kind === 'viudas' && k % 2 ? 'Loose' : 'Text_20_body';
        body.push(paragraph(bodyStyle, prose(rng, 2, 9)));
      }
      return { options: { font, size }, automatic, body };
    });
  });

  [
    { kind: 'informe', font: 'Calibri', size: 11, headingFont: 'Cambria', line: '115%', numbered: false },
    { kind: 'contrato', font: 'Times New Roman', size: 12, headingFont: 'Arial', line: '100%', align: 'justify', numbered: true },
    { kind: 'manual', font: 'Arial', size: 10, headingFont: 'Arial', line: '125%', numbered: false },
  ].forEach(({ kind, numbered, ...options }) => {
    add(`mixto-${kind}`, (rng) => {
      const body = [];
      let id = 0;
      for (let k = 0; k < 6; k++) {
        body.push(...proseSection(rng, rng.int(3, 6)));
        if (k % 2 === 0)
          body.push(list('L1', Array.from({ length: rng.int(3, 6) }, () => paragraph('List_20_Paragraph', prose(rng, 1, 2)))));
        if (k % 3 === 1) {
          const rows = Array.from({ length: rng.int(4, 9) }, () => [0, 1, 2].map(() => paragraph('Table_20_Contents', prose(rng, 1, 1))));
          body.push(table(`Datos${k}`, 'TM', ['TM.C0', 'TM.C1', 'TM.C2'], rows, { cellStyle: 'TM.cell' }));
        }
        body.push(paragraph('Text_20_body', [prose(rng, 1, 2), note('footnote', ++id, [paragraph('Footnote', prose(rng, 1, 2))]), ' ' + prose(rng, 1, 3)]));
      }
      return {
        options,
        styles: [listStyle('L1', numbered ? NUMBERS : BULLETS)],
        automatic: tableStyles('TM', [5, 5.5, 5.5], 0.1),
        header: paragraph('Header', ['Quillory\t\t', title(rng)]),
        footer: footerWithPages(),
        body,
      };
    });
  });
  return out;
}

// The corpus as { name, fodt } records, the same on every run.
export function corpus() {
  return recipes().map((recipe, i) => ({ name: recipe.name, fodt: document(random(1000 + i), recipe.make(random(i + 1))) }));
}

// Writes the sources into dir and has LibreOffice save each as .docx; returns the .docx paths.
export function writeCorpus(dir, profileDir = path.join(dir, '.profile')) {
  mkdirSync(dir, { recursive: true });
  const sources = corpus().map(({ name, fodt }) => {
    const file = path.join(dir, `${name}.fodt`);
    writeFileSync(file, fodt);
    return file;
  });
  const result = spawnSync(
    'soffice',
    [`-env:UserInstallation=${pathToFileURL(profileDir).href}`, '--headless', '--convert-to', 'docx:MS Word 2007 XML', '--outdir', dir, ...sources],
    { maxBuffer: 1 << 26 },
  );
  if (result.error) throw new Error(`soffice: ${result.error.message}`);
  const written = sources.map((file) => file.replace(/\.fodt$/u, '.docx'));
  const missing = written.filter((file) => !existsSync(file));
  if (missing.length) throw new Error(`LibreOffice wrote no .docx for ${missing.map((f) => path.basename(f)).join(', ')}: ${result.stderr}`);
  return written;
}

if (process.argv[1] && import.meta.url === pathToFileURL(path.resolve(process.argv[1])).href) {
  const dir = process.argv[2];
  if (!dir || process.argv.length > 3) {
    console.error('usage: node scripts/layout-corpus.mjs DIR');
    process.exit(64);
  }
  try {
    for (const file of writeCorpus(path.resolve(dir))) console.log(file);
  } catch (error) {
    console.error(error.message);
    process.exit(1);
  }
}
