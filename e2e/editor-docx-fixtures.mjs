// Small .docx packages for the editor's browser tests, written the way a word processor
// lays them out (content types, relationships, styles, document), stored without
// compression (the engine tests' zip writer) so the bytes do not come from the engine.
import { storedZip as zip } from '../engine/wasm/test/docx_fixtures.mjs';

const W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';
const escape = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

function runXml({ text, bold, italic, underline, color, size, font }) {
  const props = [
    font ? `<w:rFonts w:ascii="${font}" w:hAnsi="${font}" w:cs="${font}"/>` : '',
    bold ? '<w:b/>' : '',
    italic ? '<w:i/>' : '',
    underline ? '<w:u w:val="single"/>' : '',
    color ? `<w:color w:val="${color}"/>` : '',
    size ? `<w:sz w:val="${size * 2}"/>` : '',
  ].join('');
  return `<w:r>${props ? `<w:rPr>${props}</w:rPr>` : ''}<w:t xml:space="preserve">${escape(text)}</w:t></w:r>`;
}

/**
 * A paragraph: a text or a list of runs, with optional alignment, style, page break before,
 * or list level (`listLevel`, of numbering 1: the bullets of `WORD_BULLETS`).
 */
export function paragraph(content, { align, style, pageBreakBefore, listLevel } = {}) {
  const runs = typeof content === 'string' ? [{ text: content }] : content;
  const props = [
    style ? `<w:pStyle w:val="${style}"/>` : '',
    pageBreakBefore ? '<w:pageBreakBefore/>' : '',
    listLevel === undefined ? '' : `<w:numPr><w:ilvl w:val="${listLevel}"/><w:numId w:val="1"/></w:numPr>`,
    align ? `<w:jc w:val="${align}"/>` : '',
  ].join('');
  return `<w:p>${props ? `<w:pPr>${props}</w:pPr>` : ''}${runs.map(runXml).join('')}</w:p>`;
}

/** A bordered table of texts. */
export function table(rows) {
  const border = (side) => `<w:${side} w:val="single" w:sz="4" w:space="0" w:color="000000"/>`;
  const borders = `<w:tblBorders>${['top', 'left', 'bottom', 'right', 'insideH', 'insideV'].map(border).join('')}</w:tblBorders>`;
  const columns = rows[0]?.length ?? 1;
  const grid = `<w:tblGrid>${'<w:gridCol w:w="3000"/>'.repeat(columns)}</w:tblGrid>`;
  const body = rows
    .map((row) => `<w:tr>${row.map((cell) => `<w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/></w:tcPr>${paragraph(cell)}</w:tc>`).join('')}</w:tr>`)
    .join('');
  return `<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/>${borders}</w:tblPr>${grid}${body}</w:tbl>`;
}

// The bullets Word gives a new list: a Symbol dot, a Courier New "o", a Wingdings square.
const bulletLevel = (level, text, font) =>
  `<w:lvl w:ilvl="${level}"><w:start w:val="1"/><w:numFmt w:val="bullet"/><w:lvlText w:val="${text}"/><w:lvlJc w:val="left"/>` +
  `<w:pPr><w:ind w:left="${720 * (level + 1)}" w:hanging="360"/></w:pPr><w:rPr><w:rFonts w:ascii="${font}" w:hAnsi="${font}" w:hint="default"/></w:rPr></w:lvl>`;
export const WORD_BULLETS =
  `<w:abstractNum w:abstractNumId="0"><w:multiLevelType w:val="hybridMultilevel"/>` +
  `${bulletLevel(0, '\uF0B7', 'Symbol')}${bulletLevel(1, 'o', 'Courier New')}${bulletLevel(2, '\uF0A7', 'Wingdings')}</w:abstractNum>` +
  `<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>`;

/** The package bytes of a document with the given body blocks, default font and numbering. */
export function docx(blocks, { font = 'Calibri', size = 11, numbering } = {}) {
  const document = `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:document xmlns:w="${W}" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><w:body>${blocks.join('')}<w:sectPr><w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="720" w:footer="720" w:gutter="0"/></w:sectPr></w:body></w:document>`;
  const styles = `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:styles xmlns:w="${W}"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="${font}" w:hAnsi="${font}" w:cs="${font}"/><w:sz w:val="${size * 2}"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after="160" w:line="259" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults><w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style><w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/><w:pPr><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:b/><w:sz w:val="32"/></w:rPr></w:style></w:styles>`;
  return zip([
    [
      '[Content_Types].xml',
      `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/><Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>${numbering ? '<Override PartName="/word/numbering.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/>' : ''}</Types>`,
    ],
    [
      '_rels/.rels',
      `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>`,
    ],
    [
      'word/_rels/document.xml.rels',
      `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>${numbering ? '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering" Target="numbering.xml"/>' : ''}</Relationships>`,
    ],
    ['word/document.xml', document],
    ['word/styles.xml', styles],
    ...(numbering ? [['word/numbering.xml', `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:numbering xmlns:w="${W}">${numbering}</w:numbering>`]] : []),
  ]);
}

const LOREM =
  'El contratista se obliga a prestar los servicios descritos en este documento con la diligencia debida, dentro de los plazos acordados y conforme a las normas aplicables. ';

/** Documents the browser tests open, by name. */
export function fixtureDocuments() {
  return {
    'contrato-times': docx(
      [
        paragraph('Contrato de prestación de servicios', { style: 'Heading1', align: 'center' }),
        ...Array.from({ length: 14 }, (_, i) => paragraph(`${i + 1}. ${LOREM.repeat(3)}`, { align: 'both' })),
        paragraph([{ text: 'Firma: ', bold: true }, { text: 'María Núñez', italic: true, underline: true }]),
      ],
      { font: 'Times New Roman', size: 12 },
    ),
    'informe-arial': docx(
      [
        paragraph('Informe trimestral', { style: 'Heading1' }),
        paragraph(LOREM.repeat(2)),
        table([
          ['Concepto', 'Valor', 'Estado'],
          ['Honorarios', '$ 1.200.000', 'Pagado'],
          ['Viáticos', '$ 350.000', 'Pendiente'],
        ]),
        paragraph([{ text: 'Resaltado en rojo. ', color: 'C00000' }, { text: 'Texto normal.' }]),
      ],
      { font: 'Arial', size: 11 },
    ),
    'codigo-courier': docx(
      [paragraph('Listado'), ...['int main() {', '  return 0;', '}'].map((line) => paragraph(line))],
      { font: 'Courier New', size: 10 },
    ),
    'memo-cambria': docx(
      [paragraph('Memorando', { style: 'Heading1' }), paragraph(LOREM), paragraph(LOREM, { pageBreakBefore: true })],
      { font: 'Cambria', size: 12 },
    ),
  };
}

/** A document of about `pages` pages of justified text with a heading per page. */
export function longDocument(pages = 100) {
  const blocks = [];
  for (let page = 0; page < pages; page++) {
    blocks.push(paragraph(`Sección ${page + 1}`, { style: 'Heading1', pageBreakBefore: page > 0 }));
    for (let i = 0; i < 5; i++) blocks.push(paragraph(LOREM.repeat(2), { align: 'both' }));
  }
  return docx(blocks, { font: 'Calibri', size: 11 });
}
