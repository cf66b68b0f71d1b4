// File names of the document tab: typed names made .docx names, base names, path segments.

const DOCX_SUFFIX = /\.docx$/i;

/** A typed name as a document file name; the empty text when nothing usable is left. */
export function docFileName(typed: string): string {
  const clean = typed.trim().replace(/[/\\:]/g, '-').replace(/^\.+/, '');
  if (clean === '') return '';
  return DOCX_SUFFIX.test(clean) ? clean : `${clean}.docx`;
}

export function withoutDocx(name: string): string {
  return name.replace(DOCX_SUFFIX, '');
}

/** The name with its final ".docx" (any case) replaced by `suffix`. */
export function replaceDocx(name: string, suffix: string): string {
  return name.replace(DOCX_SUFFIX, suffix);
}

export function isDocx(name: string): boolean {
  return DOCX_SUFFIX.test(name);
}

export function lastSegment(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}
