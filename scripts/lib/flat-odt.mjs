// Writing flat OpenDocument text (.fodt): the source format of the layout comparison's
// documents, which LibreOffice turns into .docx files written by another program than ours.
const NAMESPACES = {
  office: 'urn:oasis:names:tc:opendocument:xmlns:office:1.0',
  style: 'urn:oasis:names:tc:opendocument:xmlns:style:1.0',
  text: 'urn:oasis:names:tc:opendocument:xmlns:text:1.0',
  table: 'urn:oasis:names:tc:opendocument:xmlns:table:1.0',
  fo: 'urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0',
  svg: 'urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0',
  loext: 'urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0',
};

export const escapeXml = (text) =>
  String(text).replace(/[&<>"]/gu, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);

const attributes = (attrs = {}) =>
  Object.entries(attrs)
    .filter(([, value]) => value !== undefined && value !== null)
    .map(([name, value]) => ` ${name}="${escapeXml(value)}"`)
    .join('');

export const element = (name, attrs, content) =>
  content === undefined || content === '' ? `<${name}${attributes(attrs)}/>` : `<${name}${attributes(attrs)}>${content}</${name}>`;

// A paragraph or text style: { family, parent, next, display, outline, paragraph: {...},
// text: {...}, tabs: [{ position, type, leader }], master } with attributes by their full names.
export function style(name, { family = 'paragraph', parent, next, display, outline, paragraph, text, tabs, master, section, cell, column, table, row } = {}) {
  let content = '';
  if (paragraph || tabs) {
    const stops = tabs?.length
      ? element(
          'style:tab-stops',
          {},
          tabs
            .map((tab) =>
              element('style:tab-stop', {
                'style:position': tab.position,
                'style:type': tab.type,
                'style:char': tab.type === 'char' ? ',' : undefined,
                'style:leader-style': tab.leader ? (tab.leader === '.' ? 'dotted' : 'solid') : undefined,
                'style:leader-text': tab.leader,
              }),
            )
            .join(''),
        )
      : '';
    content += element('style:paragraph-properties', paragraph, stops);
  }
  if (text) content += element('style:text-properties', text);
  if (section) content += section;
  if (table) content += element('style:table-properties', table);
  if (column) content += element('style:table-column-properties', column);
  if (row) content += element('style:table-row-properties', row);
  if (cell) content += element('style:table-cell-properties', cell);
  return element(
    'style:style',
    {
      'style:name': name,
      'style:display-name': display,
      'style:family': family,
      'style:parent-style-name': parent,
      'style:next-style-name': next,
      'style:master-page-name': master,
      'style:default-outline-level': outline,
    },
    content,
  );
}

// A list style: levels of { bullet } or { format, suffix }, indented by `step` cm a level.
export function listStyle(name, levels, step = 0.635) {
  return element(
    'text:list-style',
    { 'style:name': name },
    levels
      .map((level, i) => {
        const properties = element(
          'style:list-level-properties',
          { 'text:list-level-position-and-space-mode': 'label-alignment' },
          element('style:list-level-label-alignment', {
            'text:label-followed-by': 'listtab',
            'text:list-tab-stop-position': `${(step * (i + 2)).toFixed(3)}cm`,
            'fo:text-indent': `-${step}cm`,
            'fo:margin-left': `${(step * (i + 2)).toFixed(3)}cm`,
          }),
        );
        return level.bullet
          ? element('text:list-level-style-bullet', { 'text:level': i + 1, 'text:bullet-char': level.bullet }, properties)
          : element(
              'text:list-level-style-number',
              { 'text:level': i + 1, 'style:num-format': level.format, 'style:num-suffix': level.suffix ?? '.', 'text:display-levels': level.display },
              properties,
            );
      })
      .join(''),
  );
}

// A page layout: size and margins in cm, optional header and footer spacing.
export function pageLayout(name, { width, height, margins, landscape = false, header, footer, columns }) {
  const [top, right, bottom, left] = margins;
  const band = (spacing, side) =>
    spacing === undefined
      ? ''
      : element(`style:${side}-style`, {}, element('style:header-footer-properties', { 'fo:min-height': '0cm', [side === 'header' ? 'fo:margin-bottom' : 'fo:margin-top']: `${spacing}cm` }));
  return element(
    'style:page-layout',
    { 'style:name': name },
    element(
      'style:page-layout-properties',
      {
        'fo:page-width': `${width}cm`,
        'fo:page-height': `${height}cm`,
        'style:print-orientation': landscape ? 'landscape' : 'portrait',
        'fo:margin-top': `${top}cm`,
        'fo:margin-right': `${right}cm`,
        'fo:margin-bottom': `${bottom}cm`,
        'fo:margin-left': `${left}cm`,
      },
      columns ?? '',
    ) +
      band(header, 'header') +
      band(footer, 'footer'),
  );
}

// Equal columns; the gap is split between the neighbouring columns' inner edges.
export function columns(count, gap = 0.6, separator = false) {
  const half = `${gap / 2}cm`;
  return element(
    'style:columns',
    { 'fo:column-count': count, 'fo:column-gap': `${gap}cm` },
    (separator ? element('style:column-sep', { 'style:width': '0.02cm', 'style:color': '#000000', 'style:height': '100%' }) : '') +
      Array.from({ length: count }, (_, i) =>
        element('style:column', { 'style:rel-width': '1000*', 'fo:start-indent': i ? half : '0cm', 'fo:end-indent': i + 1 < count ? half : '0cm' }),
      ).join(''),
  );
}

export function masterPage(name, layout, { header, footer, headerFirst, footerFirst, next } = {}) {
  return element(
    'style:master-page',
    { 'style:name': name, 'style:page-layout-name': layout, 'style:next-style-name': next },
    (header ? element('style:header', {}, header) : '') +
      (headerFirst ? element('style:header-first', {}, headerFirst) : '') +
      (footer ? element('style:footer', {}, footer) : '') +
      (footerFirst ? element('style:footer-first', {}, footerFirst) : ''),
  );
}

// Inline content: strings are text (tabs and line breaks become their elements), arrays join.
export function inline(content) {
  if (Array.isArray(content)) return content.map(inline).join('');
  if (typeof content !== 'string') return content.xml;
  return escapeXml(content)
    .replace(/\t/gu, '<text:tab/>')
    .replace(/\n/gu, '<text:line-break/>')
    .replace(/ {2,}/gu, (blanks) => ` <text:s text:c="${blanks.length - 1}"/>`);
}

const raw = (xml) => ({ xml });
export const span = (styleName, content) => raw(element('text:span', { 'text:style-name': styleName }, inline(content)));
export const pageNumber = () => raw('<text:page-number text:select-page="current">1</text:page-number>');
export const pageCount = () => raw('<text:page-count>1</text:page-count>');
export const note = (kind, id, paragraphs) =>
  raw(
    element(
      'text:note',
      { 'text:id': `${kind}${id}`, 'text:note-class': kind },
      element('text:note-citation', {}, String(id)) + element('text:note-body', {}, paragraphs.join('')),
    ),
  );

export const paragraph = (styleName, content) => element('text:p', { 'text:style-name': styleName }, inline(content));
export const heading = (styleName, level, content) =>
  element('text:h', { 'text:style-name': styleName, 'text:outline-level': level }, inline(content));
export const softPageBreak = () => '<text:soft-page-break/>';

// Items are paragraphs' XML or { paragraph, children: [items] } for nested levels.
export function list(styleName, items) {
  const body = (entries) =>
    entries
      .map((entry) =>
        typeof entry === 'string'
          ? element('text:list-item', {}, entry)
          : element('text:list-item', {}, entry.paragraph + element('text:list', {}, body(entry.children))),
      )
      .join('');
  return element('text:list', { 'text:style-name': styleName }, body(items));
}

// Rows are lists of cells; a cell is paragraphs' XML or { content, span, rows, style }.
export function table(name, styleName, columnStyles, rows, { headerRows = 0, cellStyle } = {}) {
  const cells = (row) =>
    row
      .map((cell) => {
        if (cell === null) return '<table:covered-table-cell/>';
        const c = typeof cell === 'string' ? { content: cell } : cell;
        return element(
          'table:table-cell',
          {
            'table:style-name': c.style ?? cellStyle,
            'table:number-columns-spanned': c.span,
            'table:number-rows-spanned': c.rows,
            'office:value-type': 'string',
          },
          c.content,
        );
      })
      .join('');
  const rowXml = (row) => element('table:table-row', {}, cells(row));
  const header = rows.slice(0, headerRows).map(rowXml).join('');
  return element(
    'table:table',
    { 'table:name': name, 'table:style-name': styleName },
    columnStyles.map((column) => element('table:table-column', { 'table:style-name': column })).join('') +
      (header ? element('table:table-header-rows', {}, header) : '') +
      rows.slice(headerRows).map(rowXml).join(''),
  );
}

export const section = (name, styleName, content) =>
  element('text:section', { 'text:name': name, 'text:style-name': styleName }, content);

// A whole document. Fonts are family names; the rest are lists of XML pieces.
export function flatDocument({ fonts, styles, automaticStyles, masterPages, body }) {
  const namespaces = Object.entries(NAMESPACES)
    .map(([prefix, uri]) => ` xmlns:${prefix}="${uri}"`)
    .join('');
  const faces = [...new Set(fonts)]
    .map((family) => element('style:font-face', { 'style:name': family, 'svg:font-family': `'${family}'` }))
    .join('');
  return (
    '<?xml version="1.0" encoding="UTF-8"?>\n' +
    `<office:document${namespaces} office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">` +
    element('office:font-face-decls', {}, faces) +
    element('office:styles', {}, styles.join('')) +
    element('office:automatic-styles', {}, automaticStyles.join('')) +
    element('office:master-styles', {}, masterPages.join('')) +
    element('office:body', {}, element('office:text', {}, body.join(''))) +
    '</office:document>\n'
  );
}
