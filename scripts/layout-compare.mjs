#!/usr/bin/env node
// Layout quality against a real renderer: lays out documents with our engine (text widths
// from the installed metric-compatible fonts, as fontconfig picks them) and with LibreOffice
// (its PDF, read back with poppler), then prints how far the two agree:
//   pages        documents whose page counts are equal
//   first words  pages whose first body line starts with the same words
//   lines        line texts found on the same page of both, and in document order
// A measuring tool, not a test: it never fails on disagreement.
//   node scripts/layout-compare.mjs [--keep DIR] [--corpus] [--generated] [FILE.docx|DIR ...]
// --corpus compares the documents of scripts/layout-corpus.mjs (written by LibreOffice),
// --generated the session's sample and generated 10-, 100- and 300-page documents; a DIR
// stands for the .docx files in it. Without any, --generated. Totals are printed per group
// and for all. QUILLORY_BUILD_NATIVE chooses the native build (build/native).
import { spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { writeCorpus } from './layout-corpus.mjs';
import { buildDir } from './lib/paths.mjs';

// Paragraph indexes from here on belong to headers and footers (the engine's model types).
const HEADER_FOOTER_PARAGRAPH_BASE = 33_554_432;
const FIRST_WORDS = 3;
const PX_TO_PT = 0.75;

function run(command, args, options = {}) {
  const result = spawnSync(command, args, { maxBuffer: 1 << 30, ...options });
  if (result.error) throw new Error(`${command}: ${result.error.message}`);
  if (result.status !== 0) throw new Error(`${command} ${args.join(' ')} failed (${result.status}): ${result.stderr}`);
  return result.stdout;
}

// Bullets (which the renderer may draw from a symbol font's private-use characters) and tab
// leaders (dots or rules it writes as text, we draw as lines) are left out of the texts
// compared, so a row reads the same on both sides whichever way they were drawn.
export const normalize = (text) =>
  text
    .normalize('NFC')
    .replace(/[\u{E000}-\u{F8FF}•◦▪▫■□●○◆◇❖➢✓]/gu, ' ')
    .replace(/[._\-·…]{4,}/gu, ' ')
    .replace(/\s+/gu, ' ')
    .trim();

// Pieces narrower apart than this are never told apart by a gap.
const MIN_GUTTER = 10;

// Whether two pieces side by side stand in different columns: part of the gap between them
// is reached by none of our lines at or near their height. `coverage` holds the
// extents of our lines, so the renderer's words are split where ours are.
function separated(a, b, coverage) {
  if (!coverage) return false;
  const from = Math.min(a.right, b.right);
  const to = Math.max(a.left, b.left);
  if (to - from < MIN_GUTTER) return false;
  // The lines of ours around theirs too: where the two layouts are a line or two apart, a
  // short last line of ours must not split a long line of theirs.
  const reach = 2 * Math.max(a.bottom - a.top, b.bottom - b.top);
  const top = Math.min(a.top, b.top) - reach;
  const bottom = Math.max(a.bottom, b.bottom) + reach;
  // Some stretch of the gap that none of our lines near this height reaches, with lines of
  // ours on both sides of it (a gutter between columns, not a place where we have nothing).
  const near = coverage.filter((c) => c.top < bottom && c.bottom > top);
  const gutter = (start, end) =>
    end - start >= MIN_GUTTER / 3 && near.some((c) => c.right <= start + 1) && near.some((c) => c.left >= end - 1);
  const covering = near.filter((c) => c.left < to && c.right > from).sort((x, y) => x.left - y.left);
  let reached = from;
  for (const c of covering) {
    if (gutter(reached, c.left)) return true;
    reached = Math.max(reached, c.right);
  }
  return gutter(reached, to);
}

// Pieces of text on one page (each with a vertical and a horizontal extent) grouped into
// rows: a piece joins a row whose extent holds its middle, so a list label, tab stops and
// the cells of one table row read as one line on both sides, unless `coverage` shows a gap
// between them (columns side by side).
export function rows(pieces, coverage = null) {
  const sorted = [...pieces].sort((a, b) => a.top + a.bottom - (b.top + b.bottom) || a.left - b.left);
  const grouped = [];
  for (const piece of sorted) {
    const middle = (piece.top + piece.bottom) / 2;
    const row = grouped.find(
      (r) => middle >= r.top && middle <= r.bottom && !r.pieces.some((other) => separated(other, piece, coverage)),
    );
    if (row) {
      row.pieces.push(piece);
      row.top = Math.min(row.top, piece.top);
      row.bottom = Math.max(row.bottom, piece.bottom);
    } else {
      grouped.push({ top: piece.top, bottom: piece.bottom, pieces: [piece] });
    }
  }
  const lines = grouped
    .map((row) => ({
      top: row.top,
      bottom: row.bottom,
      left: Math.min(...row.pieces.map((p) => p.left)),
      right: Math.max(...row.pieces.map((p) => p.right ?? p.left)),
      body: row.pieces.some((p) => p.body),
      text: normalize(row.pieces.sort((a, b) => a.left - b.left).map((p) => p.text).join(' ')),
    }))
    .filter((row) => row.text !== '')
    .sort((a, b) => a.top + a.bottom - (b.top + b.bottom))
    .reduce(inReadingOrder, []);
  return columnsFirst(lines)
    .flat()
    .map(({ left, right, ...row }) => row);
}

// The gaps between the horizontal extents of a line's rows (rows one above the other in one
// column overlap and leave none).
function gaps(rowsOfLine) {
  const found = [];
  let reached = -Infinity;
  for (const row of [...rowsOfLine].sort((a, b) => a.left - b.left)) {
    if (row.left > reached && reached > -Infinity) found.push({ start: reached, end: row.left });
    reached = Math.max(reached, row.right);
  }
  return found;
}

// The gutters narrowed to leave room for these rows, or null when a row spans one.
function narrowed(gutters, rowsOfLine) {
  const result = gutters.map((g) => ({ ...g }));
  for (const row of rowsOfLine)
    for (const g of result) {
      if (row.right <= g.start || row.left >= g.end) continue;
      if (row.left < g.start && row.right > g.end) return null;
      if (row.left + row.right < g.start + g.end) g.start = row.right;
      else g.end = row.left;
      if (g.start >= g.end) return null;
    }
  return result;
}

// Lines of rows inside a band of columns read column by column, as text flows through them.
// A band starts at a line with rows side by side, whose gaps are its gutters, and takes in
// the lines before and after it none of whose rows spans a gutter. Column lines a little
// higher on one side than on the other then read the same on both.
function columnsFirst(lines) {
  const taken = new Set();
  const order = [];
  for (let i = 0; i < lines.length; i++) {
    if (taken.has(i)) continue;
    let gutters = gaps(lines[i]);
    if (!gutters.length) {
      order.push(i);
      continue;
    }
    const take = (j) => {
      if (j < 0 || j >= lines.length || taken.has(j)) return false;
      const next = narrowed(gutters, lines[j]);
      if (next) gutters = next;
      return next !== null;
    };
    let last = i;
    while (take(last + 1)) last++;
    let first = i;
    while (order.at(-1) === first - 1 && take(first - 1)) first--;
    order.splice(order.length - (i - first));
    const band = [];
    for (let j = first; j <= last; j++) {
      taken.add(j);
      band.push(...lines[j]);
    }
    const column = (row) => gutters.filter((g) => g.start + g.end < row.left + row.right).length;
    band.sort((a, b) => column(a) - column(b) || a.top + a.bottom - (b.top + b.bottom));
    order.push(band);
  }
  return order.map((entry) => (Array.isArray(entry) ? entry : lines[entry]));
}

// Rows side by side (columns, table cells told apart) read left to right: rows whose middle
// lies within the height of the row before gather into one line of rows.
function inReadingOrder(lines, row) {
  const line = lines.at(-1);
  const middle = (row.top + row.bottom) / 2;
  if (line && middle >= line.top && middle <= line.bottom) {
    line.push(row);
    line.sort((a, b) => a.left - b.left);
  } else {
    const next = [row];
    next.top = row.top;
    next.bottom = row.bottom;
    lines.push(next);
  }
  return lines;
}

// Our text items as pieces in points. y is the baseline; the extent is roughly the glyphs'
// box, as the PDF words have. The horizontal extent is the line's band where it has one, so
// a justified line covers the room its words are spread over. A line with a note reference
// mark inside it (an item of its own, raised) is cut at the mark into its runs on either
// side, so the mark reads in its place, as the renderer's words have it.
function ourPieces(page) {
  const texts = page.items.filter((item) => item.type === 'text');
  const marks = texts.filter((item) => !item.line);
  return texts.flatMap((item) => {
    const piece = (text, left, right, cover) => ({
      text,
      left: left * PX_TO_PT,
      right: right * PX_TO_PT,
      cover: cover * PX_TO_PT,
      top: (item.y - 0.8 * item.font_size) * PX_TO_PT,
      bottom: (item.y + 0.2 * item.font_size) * PX_TO_PT,
      body: item.paragraph_index < HEADER_FOOTER_PARAGRAPH_BASE,
      paragraph: item.paragraph_index,
      lineIndex: item.line_index ?? 0,
      baseline: item.y,
    });
    const left = item.line ? Math.min(item.line.left, item.x) : item.x;
    const right = item.line ? Math.max(item.line.right, item.x + item.width) : item.x + item.width;
    const cuts = item.line
      ? marks
          .filter((m) => m.paragraph_index === item.paragraph_index && (m.line_index ?? 0) === (item.line_index ?? 0))
          .map((m) => m.x)
          .filter((x) => x > item.x + 0.5 && x < item.x + item.width - 0.5)
      : [];
    if (!cuts.length || !item.runs?.length) return [piece(item.text, item.x, right, left)];
    const groups = [];
    for (const run of item.runs) {
      const group = cuts.filter((x) => run.x >= x - 0.5).length;
      (groups[group] ??= []).push(run);
    }
    const parts = groups.filter(Boolean);
    return parts.map((runs, k) => {
      const start = runs[0].x;
      const end = runs.at(-1).x + runs.at(-1).width;
      return piece(runs.map((r) => r.text).join(''), start, k === parts.length - 1 ? right : end, k === 0 ? left : start);
    });
  });
}

// Per page, the extents our lines cover: each line with its list label (the same paragraph,
// line number and baseline), and each table
// cell's box (so the cells of a row read as one line, as without columns).
export function ourCoverage(displayList) {
  return displayList.pages.map((page) => {
    const lines = new Map();
    for (const piece of ourPieces(page)) {
      const key = `${piece.paragraph}|${piece.baseline}|${piece.lineIndex}`;
      const line = lines.get(key);
      if (!line) lines.set(key, { left: piece.cover, right: piece.right, top: piece.top, bottom: piece.bottom });
      else Object.assign(line, { left: Math.min(line.left, piece.cover), right: Math.max(line.right, piece.right) });
    }
    const cells = page.items
      .filter((item) => item.type === 'table_cell')
      .map((cell) => ({
        left: cell.x * PX_TO_PT,
        right: (cell.x + cell.width) * PX_TO_PT,
        top: cell.y * PX_TO_PT,
        bottom: (cell.y + cell.height) * PX_TO_PT,
      }));
    return [...lines.values(), ...cells];
  });
}

// Our pages: the rows of each page's text items, in points.
export function ourPages(displayList) {
  const coverage = ourCoverage(displayList);
  return displayList.pages.map((page, i) => rows(ourPieces(page), coverage[i]));
}

const unescapeXml = (text) =>
  text.replace(/&(lt|gt|amp|quot|apos|#\d+|#x[0-9a-f]+);/giu, (_, name) => {
    const named = { lt: '<', gt: '>', amp: '&', quot: '"', apos: "'" }[name.toLowerCase()];
    if (named) return named;
    return String.fromCodePoint(name[1] === 'x' || name[1] === 'X' ? parseInt(name.slice(2), 16) : Number(name.slice(1)));
  });

// The renderer's pages from `pdftotext -bbox-layout`: the rows of each page's words, split
// where our lines of that page leave a gap (`coverage`, from ourCoverage). A row is body text
// when its middle lies within the band between our headers and footers.
export function pdfPages(bboxXhtml, band, coverage = []) {
  return bboxXhtml.split('<page ').slice(1).map((page, i) => {
    const words = [...page.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/gu)];
    return rows(
      words.map(([, xMin, yMin, xMax, yMax, text]) => {
        const middle = (Number(yMin) + Number(yMax)) / 2;
        return {
          text: unescapeXml(text),
          left: Number(xMin),
          right: Number(xMax),
          top: Number(yMin),
          bottom: Number(yMax),
          body: middle >= band.top && middle <= band.bottom,
        };
      }),
      coverage[i] ?? [],
    );
  });
}

// The vertical band (points) of body text: from halfway between our lowest header row and
// our highest body row down to halfway between our lowest body row and our highest footer
// row, so the renderer's body may start a little higher or lower than ours.
export function bodyBand(pages) {
  let top = Infinity;
  let bottom = -Infinity;
  for (const row of pages.flat()) {
    if (!row.body) continue;
    top = Math.min(top, row.top);
    bottom = Math.max(bottom, row.bottom);
  }
  if (top === Infinity) return { top: -Infinity, bottom: Infinity };
  let headerBottom = -Infinity;
  let footerTop = Infinity;
  for (const row of pages.flat()) {
    if (row.body) continue;
    if (row.bottom <= top) headerBottom = Math.max(headerBottom, row.bottom);
    if (row.top >= bottom) footerTop = Math.min(footerTop, row.top);
  }
  return { top: (headerBottom + top) / 2, bottom: (bottom + footerTop) / 2 };
}

const firstWords = (page) => {
  const row = page?.find((r) => r.body);
  return row ? row.text.split(' ').slice(0, FIRST_WORDS).join(' ') : '';
};

// Texts found on both sides, counted with their repeats.
function commonCount(a, b) {
  const counts = new Map();
  for (const text of a) counts.set(text, (counts.get(text) ?? 0) + 1);
  let common = 0;
  for (const text of b) {
    const left = counts.get(text) ?? 0;
    if (left > 0) {
      common++;
      counts.set(text, left - 1);
    }
  }
  return common;
}

// Longest common subsequence length: lines that agree in document order wherever the page
// breaks fall.
export function commonInOrder(a, b) {
  const ids = new Map();
  const id = (text) => ids.get(text) ?? (ids.set(text, ids.size), ids.size - 1);
  const x = Int32Array.from(a, id);
  const y = Int32Array.from(b, id);
  let previous = new Int32Array(y.length + 1);
  let current = new Int32Array(y.length + 1);
  for (let i = 1; i <= x.length; i++) {
    for (let j = 1; j <= y.length; j++)
      current[j] = x[i - 1] === y[j - 1] ? previous[j - 1] + 1 : Math.max(previous[j], current[j - 1]);
    [previous, current] = [current, previous];
  }
  return previous[y.length];
}

// Agreement of one document's two layouts.
export function compare(ours, theirs) {
  const pageSlots = Math.max(ours.length, theirs.length);
  let firstWordsSame = 0;
  let linesOnPage = 0;
  let lineSlots = 0;
  for (let p = 0; p < pageSlots; p++) {
    const a = ours[p] ?? [];
    const b = theirs[p] ?? [];
    if (p < ours.length && p < theirs.length && firstWords(a) === firstWords(b)) firstWordsSame++;
    linesOnPage += commonCount(
      a.map((r) => r.text),
      b.map((r) => r.text),
    );
    lineSlots += Math.max(a.length, b.length);
  }
  const allOurs = ours.flat().map((r) => r.text);
  const allTheirs = theirs.flat().map((r) => r.text);
  return {
    pages: [ours.length, theirs.length],
    firstWords: [firstWordsSame, pageSlots],
    linesOnPage: [linesOnPage, lineSlots],
    linesInOrder: [commonInOrder(allOurs, allTheirs), Math.max(allOurs.length, allTheirs.length)],
  };
}

// The given files, the .docx files of given folders, in name order.
function givenDocuments(paths) {
  return paths.flatMap((given) => {
    const resolved = path.resolve(given);
    const files = statSync(resolved).isDirectory()
      ? readdirSync(resolved)
          .filter((name) => name.toLowerCase().endsWith('.docx') && !name.startsWith('~$'))
          .sort()
          .map((name) => path.join(resolved, name))
      : [resolved];
    return files.map((file) => ({ name: path.basename(file), file, group: 'files' }));
  });
}

function generatedDocuments(work) {
  const native = `${buildDir('native')}/engine`;
  const made = [];
  const write = (name, bytes) => {
    const file = path.join(work, name);
    writeFileSync(file, bytes);
    made.push({ name, file, group: 'generated' });
  };
  write('sample.docx', run(`${native}/docx_session_tool`, ['sample']));
  for (const [seed, pages] of [[1, 10], [2, 10], [3, 100], [4, 300]])
    write(`generated-${seed}-${pages}.docx`, run(`${native}/layout_tool`, ['generate', String(seed), String(pages)]));
  return made;
}

function corpusDocuments(work) {
  return writeCorpus(path.join(work, 'corpus'), path.join(work, 'profile')).map((file) => ({
    name: path.basename(file),
    file,
    group: 'corpus',
  }));
}

function rendererPdfs(work, docs) {
  const inputs = path.join(work, 'in');
  const out = path.join(work, 'pdf');
  mkdirSync(inputs, { recursive: true });
  // Unique names, so two files called the same from different folders keep their own PDF.
  docs.forEach((doc, i) => {
    doc.stem = `${i}-${path.basename(doc.name, path.extname(doc.name))}`;
    copyFileSync(doc.file, path.join(inputs, `${doc.stem}.docx`));
  });
  // A private profile: no first-start dialogs, no clash with a running instance.
  const profile = pathToFileURL(path.join(work, 'profile')).href;
  run('soffice', [`-env:UserInstallation=${profile}`, '--headless', '--convert-to', 'pdf', '--outdir', out,
    ...docs.map((doc) => path.join(inputs, `${doc.stem}.docx`))]);
  for (const doc of docs) {
    const pdf = path.join(out, `${doc.stem}.pdf`);
    if (existsSync(pdf)) doc.pdf = pdf;
  }
}

const percent = ([same, of]) => (of === 0 ? '   -  ' : `${((100 * same) / of).toFixed(1).padStart(5)}%`);
const ratio = (pair) => `${String(pair[0]).padStart(6)}/${String(pair[1]).padEnd(6)} ${percent(pair)}`;

export function parseArguments(argv) {
  const options = { keep: undefined, corpus: false, generated: false, paths: [] };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (arg === '--keep' && i + 1 < argv.length && argv[i + 1] !== '') options.keep = argv[++i];
    else if (arg === '--corpus') options.corpus = true;
    else if (arg === '--generated') options.generated = true;
    else if (arg.startsWith('-')) return undefined;
    else options.paths.push(arg);
  }
  if (!options.corpus && !options.paths.length) options.generated = true;
  return options;
}

// Running totals of one group of documents.
export function emptyTotals() {
  return { documents: 0, pagesSame: 0, firstWords: [0, 0], linesOnPage: [0, 0], linesInOrder: [0, 0] };
}

export function addResult(totals, result) {
  totals.documents++;
  if (result.pages[0] === result.pages[1]) totals.pagesSame++;
  for (const key of ['firstWords', 'linesOnPage', 'linesInOrder'])
    totals[key] = [totals[key][0] + result[key][0], totals[key][1] + result[key][1]];
}

const NAME_WIDTH = 30;
const row = (name, pages, result) =>
  `${name.padEnd(NAME_WIDTH).slice(0, NAME_WIDTH)} ${pages}    ${ratio(result.firstWords)}    ${ratio(result.linesOnPage)}    ${ratio(result.linesInOrder)}`;

function main(argv) {
  const options = parseArguments(argv);
  if (!options) {
    console.error('usage: node scripts/layout-compare.mjs [--keep DIR] [--corpus] [--generated] [FILE.docx|DIR ...]');
    process.exit(64);
  }
  const work = options.keep ? path.resolve(options.keep) : mkdtempSync(path.join(tmpdir(), 'layout-compare-'));
  mkdirSync(work, { recursive: true });
  try {
    const tool = `${buildDir('native')}/engine/layout_compare_tool`;
    if (!existsSync(tool)) throw new Error(`${tool} is missing: build the native target layout_compare_tool first`);
    const docs = [
      ...givenDocuments(options.paths),
      ...(options.corpus ? corpusDocuments(work) : []),
      ...(options.generated ? generatedDocuments(work) : []),
    ];
    rendererPdfs(work, docs);
    const groups = new Map();
    const all = emptyTotals();
    console.log(`${'document'.padEnd(NAME_WIDTH)} pages ours/LO   first words per page     line texts, same page     line texts, in order`);
    let failed = 0;
    for (const doc of docs) {
      // A document either side cannot lay out is reported and left out of the figures.
      if (!doc.pdf) {
        console.log(`${doc.name}: LibreOffice wrote no PDF, left out`);
        failed++;
        continue;
      }
      let ours;
      let coverage;
      try {
        const displayList = JSON.parse(run(tool, [doc.file]).toString('utf8'));
        ours = ourPages(displayList);
        coverage = ourCoverage(displayList);
      } catch (error) {
        console.log(`${doc.name}: our layout failed, left out: ${error.message.trim()}`);
        failed++;
        continue;
      }
      const theirs = pdfPages(run('pdftotext', ['-bbox-layout', doc.pdf, '-']).toString('utf8'), bodyBand(ours), coverage);
      const result = compare(ours, theirs);
      if (!groups.has(doc.group)) groups.set(doc.group, emptyTotals());
      addResult(groups.get(doc.group), result);
      addResult(all, result);
      console.log(row(doc.name, `${String(result.pages[0]).padStart(5)}/${String(result.pages[1]).padEnd(5)}`, result));
    }
    const totalRow = (name, totals) =>
      console.log(row(name, `${String(totals.pagesSame).padStart(5)}/${String(totals.documents).padEnd(5)}`, totals));
    if (groups.size > 1) for (const [group, totals] of groups) totalRow(`all ${group}`, totals);
    totalRow('all', all);
    console.log(`page counts equal in ${all.pagesSame} of ${all.documents} documents ${percent([all.pagesSame, all.documents])}`);
    if (failed) console.log(`${failed} document(s) left out`);
  } finally {
    if (!options.keep) rmSync(work, { recursive: true, force: true });
  }
}

if (process.argv[1] && import.meta.url === pathToFileURL(path.resolve(process.argv[1])).href) {
  try {
    main(process.argv.slice(2));
  } catch (error) {
    console.error(error.message);
    process.exit(1);
  }
}
