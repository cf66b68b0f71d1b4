// Documents for the WebAssembly tests, built here rather than by the engine.
import { crc32 } from 'node:zlib';

// A stored-entry zip, written here so test inputs do not come from the engine itself.
export function storedZip(entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const [name, text] of entries) {
    const nameBytes = Buffer.from(name, 'utf8');
    const data = Buffer.from(text, 'utf8');
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(data.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt32LE(offset, 42);
    locals.push(local, nameBytes, data);
    centrals.push(central, nameBytes);
    offset += 30 + nameBytes.length + data.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

const NS =
  'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" ' +
  'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" ' +
  'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" ' +
  'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" ' +
  'xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape" ' +
  'xmlns:v="urn:schemas-microsoft-com:vml"';

const para = (text, props = '') => `<w:p>${props ? `<w:pPr>${props}</w:pPr>` : ''}<w:r><w:t xml:space="preserve">${text}</w:t></w:r></w:p>`;
const doc = (body) => `<?xml version="1.0" encoding="UTF-8"?><w:document ${NS}><w:body>${body}</w:body></w:document>`;
const rels = (items) =>
  '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
  items.map(([id, type, target]) => `<Relationship Id="${id}" Type="http://x/${type}" Target="${target}"/>`).join('') +
  '</Relationships>';
// 1×1 PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

// Documents with the structures a real one carries: styles and numbering, tables with
// merged and shaded cells, fields, headers and footers with pictures, drawings, shapes with
// text boxes and VML, several sections.
export function generatedDocuments() {
  const styles =
    `<w:styles ${NS}><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Cambria"/><w:sz w:val="23"/></w:rPr>` +
    '</w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after="120" w:line="288" w:lineRule="auto"/></w:pPr></w:pPrDefault>' +
    '</w:docDefaults><w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>' +
    '<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/>' +
    '<w:pPr><w:keepNext/><w:outlineLvl w:val="0"/><w:spacing w:before="240"/></w:pPr><w:rPr><w:b/><w:sz w:val="33"/>' +
    '<w:color w:val="2F5496"/></w:rPr></w:style></w:styles>';
  const numbering =
    `<w:numbering ${NS}><w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val="1"/>` +
    '<w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/><w:pPr><w:ind w:left="720" w:hanging="360"/></w:pPr></w:lvl>' +
    '</w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>';
  const listItem = (text) => para(text, '<w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr>');
  const pageField =
    '<w:p><w:r><w:t xml:space="preserve">Página </w:t></w:r><w:r><w:fldChar w:fldCharType="begin"/></w:r>' +
    '<w:r><w:instrText> PAGE </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r>' +
    '<w:r><w:t>3</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r><w:r><w:t xml:space="preserve"> de </w:t></w:r>' +
    '<w:fldSimple w:instr="NUMPAGES"><w:r><w:t>9</w:t></w:r></w:fldSimple></w:p>';
  const table =
    '<w:tbl><w:tblPr><w:tblW w:w="9000" w:type="dxa"/><w:tblBorders><w:top w:val="single" w:sz="12" w:color="FF0000"/>' +
    '<w:insideH w:val="dashed" w:sz="4" w:color="auto"/></w:tblBorders></w:tblPr><w:tblGrid><w:gridCol w:w="4500"/>' +
    '<w:gridCol w:w="4500"/></w:tblGrid><w:tr><w:trPr><w:tblHeader/><w:trHeight w:val="400" w:hRule="exact"/></w:trPr>' +
    '<w:tc><w:tcPr><w:shd w:fill="1F3864"/><w:gridSpan w:val="2"/></w:tcPr>' + para('Resumen anual') + '</w:tc></w:tr>' +
    '<w:tr><w:tc><w:tcPr><w:vMerge w:val="restart"/><w:vAlign w:val="center"/></w:tcPr>' + para('Año 2025') +
    '</w:tc><w:tc><w:tcPr><w:shd w:fill="FFF2CC"/></w:tcPr>' + para('€ 1.250,50') + para('segunda línea') +
    '</w:tc></w:tr></w:tbl>';
  const drawing =
    '<w:p><w:r><w:t>Antes de la imagen</w:t></w:r><w:r><w:drawing><wp:anchor behindDoc="0" distT="0" distB="0" ' +
    'distL="114300" distR="114300" relativeHeight="251659264"><wp:positionH relativeFrom="page"><wp:posOffset>914400' +
    '</wp:posOffset></wp:positionH><wp:positionV relativeFrom="paragraph"><wp:align>top</wp:align></wp:positionV>' +
    '<wp:extent cx="1905000" cy="952500"/><wp:wrapSquare wrapText="largest"/><wp:docPr id="7" descr="Gráfico"/>' +
    '<a:graphic><a:graphicData><a:blip r:embed="rId20"/></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r></w:p>';
  const shape =
    '<w:p><w:r><w:drawing><wp:inline><wp:extent cx="2857500" cy="952500"/><wp:docPr id="8"/><a:graphic><a:graphicData>' +
    '<wps:wsp><wps:spPr><a:prstGeom prst="roundRect"/><a:solidFill><a:schemeClr val="accent1"><a:lumMod val="75000"/>' +
    '</a:schemeClr></a:solidFill><a:ln w="19050"><a:solidFill><a:srgbClr val="FFFFFF"><a:shade val="50000"/></a:srgbClr>' +
    '</a:solidFill></a:ln></wps:spPr><wps:txbx><w:txbxContent>' + para('Texto en cuadro') + para('segunda') +
    '</w:txbxContent></wps:txbx><wps:bodyPr lIns="91440" anchor="ctr"/></wps:wsp></a:graphicData></a:graphic>' +
    '</wp:inline></w:drawing></w:r></w:p>';
  const vml =
    '<w:p><w:r><w:pict><v:rect style="position:absolute;width:1.5in;height:72pt;z-index:3;margin-left:10pt" ' +
    'fillcolor="#0f0" strokecolor="red [3]"><v:textbox inset="5pt,5pt,5pt,5pt">' +
    '<w:txbxContent>' + para('VML') + '</w:txbxContent></v:textbox></v:rect></w:pict></w:r></w:p>';
  const sectPr = (extra) =>
    `<w:sectPr>${extra}<w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/>` +
    '<w:pgMar w:top="0" w:right="1134" w:bottom="1134" w:left="1134" w:header="0" w:footer="567"/></w:sectPr>';
  const headerRefs =
    '<w:headerReference w:type="default" r:id="rId7"/><w:headerReference w:type="first" r:id="rId9"/>' +
    '<w:footerReference w:type="default" r:id="rId8"/><w:titlePg/>';

  const full = storedZip([
    ['[Content_Types].xml', '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>'],
    [
      'word/document.xml',
      doc(
        para('Informe de gestión', '<w:pStyle w:val="Heading1"/>') +
          para('') +
          listItem('Primer punto\tcon tabulador') +
          listItem('Segundo punto') +
          pageField +
          `<w:p><w:pPr><w:sectPr><w:type w:val="continuous"/></w:sectPr></w:pPr><w:r><w:t>Fin de sección</w:t></w:r></w:p>` +
          table +
          drawing +
          shape +
          vml +
          para('Último párrafo con “comillas” y emoji 😀', '<w:jc w:val="both"/><w:ind w:left="360"/>') +
          sectPr(headerRefs),
      ),
    ],
    ['word/styles.xml', styles],
    ['word/numbering.xml', numbering],
    [
      'word/_rels/document.xml.rels',
      rels([['rId7', 'header', 'header1.xml'], ['rId8', 'footer', 'footer1.xml'], ['rId9', 'header', 'header2.xml'],
        ['rId20', 'image', 'media/image1.png']]),
    ],
    ['word/header1.xml', `<w:hdr ${NS}>${para('Encabezado principal')}${drawing.replace('rId20', 'rId1')}</w:hdr>`],
    ['word/header2.xml', `<w:hdr ${NS}>${para('Portada')}</w:hdr>`],
    ['word/footer1.xml', `<w:ftr ${NS}>${pageField}</w:ftr>`],
    ['word/_rels/header1.xml.rels', rels([['rId1', 'image', 'media/image1.png']])],
    ['word/media/image1.png', PNG],
  ]);

  const plain = storedZip([
    ['word/document.xml', doc(para('Solo texto &amp; símbolos &lt;&gt;') + '<w:p/>' + para('  espacios  '))],
  ]);

  // Sections with their own page sizes, columns and headers, footnotes and endnotes.
  const letter = '<w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="720" w:footer="720"/>';
  const noted = (text, id, kind = 'footnote') =>
    `<w:p><w:r><w:t xml:space="preserve">${text}</w:t></w:r><w:r><w:${kind}Reference w:id="${id}"/></w:r></w:p>`;
  const note = (id, text, kind = 'footnote') =>
    `<w:${kind} w:id="${id}"><w:p><w:r><w:${kind}Ref/></w:r><w:r><w:t xml:space="preserve"> ${text}</w:t></w:r></w:p></w:${kind}>`;
  const separators =
    '<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>' +
    '<w:footnote w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:footnote>';
  const columnText = Array.from({ length: 7 }, (_, i) => para(`Columna ${i + 1} con texto que ocupa más de una línea en su columna estrecha`)).join('');
  const sections = storedZip([
    ['[Content_Types].xml', '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>'],
    [
      'word/document.xml',
      doc(
        noted('Primera sección con nota', 1) +
          para('Fin de la primera', `<w:sectPr>${letter}<w:headerReference w:type="default" r:id="rId7"/>` +
            '<w:headerReference w:type="even" r:id="rId9"/><w:footerReference w:type="default" r:id="rId8"/></w:sectPr>') +
          columnText +
          '<w:p><w:r><w:t>antes</w:t></w:r><w:r><w:br w:type="column"/></w:r><w:r><w:t>después</w:t></w:r></w:p>' +
          para('Fin de columnas', `<w:sectPr><w:type w:val="continuous"/>${letter}<w:cols w:num="2" w:space="720" w:sep="1"/></w:sectPr>`) +
          noted('Apaisada con nota final', 2, 'endnote') +
          para('Fin apaisada', '<w:sectPr><w:pgSz w:w="15840" w:h="12240" w:orient="landscape"/></w:sectPr>') +
          noted('Última con otra nota', 2) +
          `<w:sectPr>${letter}<w:pgNumType w:start="1" w:fmt="upperRoman"/></w:sectPr>`,
      ),
    ],
    ['word/settings.xml', `<w:settings ${NS}><w:evenAndOddHeaders/></w:settings>`],
    ['word/footnotes.xml', `<w:footnotes ${NS}>${separators}${note(1, 'Nota de la primera sección.')}${note(2, 'Nota de la última.')}</w:footnotes>`],
    ['word/endnotes.xml', `<w:endnotes ${NS}>${note(2, 'La nota final.', 'endnote')}</w:endnotes>`],
    [
      'word/_rels/document.xml.rels',
      rels([['rId7', 'header', 'header1.xml'], ['rId8', 'footer', 'footer1.xml'], ['rId9', 'header', 'header2.xml'],
        ['rId10', 'settings', 'settings.xml'], ['rId11', 'footnotes', 'footnotes.xml'], ['rId12', 'endnotes', 'endnotes.xml']]),
    ],
    ['word/header1.xml', `<w:hdr ${NS}>${para('Impar')}</w:hdr>`],
    ['word/header2.xml', `<w:hdr ${NS}>${para('Par')}</w:hdr>`],
    ['word/footer1.xml', `<w:ftr ${NS}>${pageField.replace('NUMPAGES', 'SECTIONPAGES')}</w:ftr>`],
  ]);
  return { full, plain, sections };
}
