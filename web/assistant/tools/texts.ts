// Fixed texts of the local tools; the backend's model reads them, so they stay exactly as written.
import type { ToolOutcome } from './types';

export const EDITOR_NOT_READY = 'El editor no está listo.';
export const NO_DOCUMENT = 'No hay un documento abierto.';
export const NO_HEADING_PARAGRAPH = 'No se pudo ubicar el título de la sección.';
export const NO_VARIABLES_FOUND = 'No se encontraron esos marcadores en el documento.';
export const TEXT_NOT_FOUND = 'El texto a reemplazar no aparece en el documento.';
export const OPEN_DOCUMENT_TO_SEND = 'Abre el documento que quieres enviar';
export const NO_HEADINGS =
  'El documento no tiene títulos (estilos de título de Word), así que no tiene secciones. Usa read_document con mode=range, o crea los títulos con insert_content (heading, subheading).';
export const NO_BACKEND = 'El motor local no está en ejecución.';
export const NO_PROJECT = 'No hay un proyecto abierto.';
export const RANGE_CUT_NOTE = '… (recortado; lee un rango más pequeño)';
export const SECTION_CUT_NOTE = '… (recortado; lee sus subsecciones por separado)';
export const FILL_HOW_TO =
  'Rellena las marcas con fill_pending (id y texto). Los campos con el mismo nombre se rellenan juntos con fill_variables.';
// Bad input the model can correct.
export const MISSING_IMAGE = 'Falta la imagen: indica file o url.';
export const MISSING_CONTEXT_NAME = 'Falta el nombre del archivo de contexto (file_name).';

export const WRITING = 'Asistente · redactando';
export const FILLING = 'Asistente · completando';
export const READING = 'Asistente · leyendo';

export const unknownTool = (name: string) => `Herramienta desconocida: ${name}`;
export const onlyParagraphs = (count: number) => `El documento solo tiene ${count} párrafos.`;

/** The number, a blank and the first word when the number is 1, else the second. */
export function countLabel(count: number, one: string, many: string): string {
  return `${count} ${count === 1 ? one : many}`;
}

export function toolFailure(text: string): ToolOutcome {
  return { ok: false, summary: text, output: text, docSteps: 0 };
}

export function done(summary: string, output: string, docSteps = 0): ToolOutcome {
  return { ok: true, summary, output, docSteps };
}
