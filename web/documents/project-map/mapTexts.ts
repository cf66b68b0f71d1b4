// The map's own texts, with the ones that depend on counts, names and passages.
import type { MapEdge } from './mapModel';

export const MAP_TEXTS = {
  dialogLabel: 'Mapa del proyecto',
  allTitle: 'Mapa de todos los proyectos',
  scope: 'Alcance',
  scopeAll: 'Todos',
  scopeProject: 'Este proyecto',
  search: 'Buscar archivo o conversación…',
  view: 'Vista',
  refresh: 'Actualizar el mapa',
  close: 'Cerrar',
  closeHint: 'Cerrar (Esc)',
  forgetMissing: 'Quitarlos de la lista',
  loading3d: 'Cargando la vista 3D…',
  legendNote: ' Nota (.md)',
  legendDocument: ' Documento',
  legendConversation: ' Conversación',
  legendLines: 'Las líneas unen lo que habla de lo mismo; más gruesas, más parecido.',
  open: 'Abrir',
  pin: 'Fijar',
  unpin: 'Quitar de fijados',
  connected: 'Conectado con',
  noConnections: 'No se parece lo suficiente a ningún otro archivo.',
  rootFolder: 'carpeta principal',
  pinnedSuffix: ' · fijado',
  backToProject: 'Volver al proyecto',
  toSettings: 'Ir a Ajustes › Avanzado',
  retry: 'Reintentar',
  confidentialProject:
    'El mapa une tus archivos por su significado, y este proyecto es confidencial: sus archivos solo se buscan por palabras. Puedes cambiarlo en «Búsqueda en el proyecto».',
  semanticOff: 'El mapa une tus archivos por su significado, y la búsqueda por significado está apagada.',
  noProvider: 'El mapa une tus archivos por su significado, y la búsqueda por significado aún no está lista en este equipo.',
  empty: 'Aún no hay archivos de contexto ni documentos con contenido para mostrar en el mapa.',
  dirtyTitle: 'Hay cambios sin guardar en el documento',
  dirtyMessage:
    'Para abrirlo hay que cambiar de proyecto; el documento quedará abierto pero sin carpeta. Guárdalo antes si lo necesitas.',
  dirtyConfirm: 'Cambiar igualmente',
  forgetTitle: 'Quitar de la lista los proyectos sin carpeta',
  forgetConfirm: 'Quitar de la lista',
} as const;

export const projectTitle = (name: string) => `Mapa de ${name}`;

export const preparingText = (pending: number) =>
  `Tus archivos se están preparando para el mapa (${pending} pendientes). Vuelve a intentarlo en un momento.`;

/** The notice over an available map about what it leaves out; empty when nothing is missing. */
export function missingNotice(pending: number, truncated: boolean, shown: number, hiddenConfidential: number): string {
  let text = '';
  if (pending > 0) text += `Faltan ${pending} por preparar; aparecerán al actualizar. `;
  if (truncated) text += `Hay muchos elementos: se muestran los ${shown} más extensos. `;
  if (hiddenConfidential === 1) text += '1 proyecto confidencial no aparece: solo se buscan por palabras.';
  else if (hiddenConfidential > 1)
    text += `${hiddenConfidential} proyectos confidenciales no aparecen: solo se buscan por palabras.`;
  return text;
}

export function missingProjectsText(names: readonly string[]): string {
  const head =
    names.length === 1 ? 'Un proyecto de tu lista ya no tiene carpeta' : `${names.length} proyectos de tu lista ya no tienen carpeta`;
  return `${head} (se movió o se borró): ${names.join(', ')}.`;
}

export const forgetMessage = (names: readonly string[]) =>
  `${names.map((name) => `«${name}»`).join(', ')}. No se borra ningún archivo: si recuperas una carpeta, ábrela de nuevo con «Abrir carpeta…».`;

const passage = (label: string | undefined, from: number | undefined) =>
  label ? `«${label}»` : `el párrafo ${from ?? 1}`;

/** Why two nodes are alike, from the point of view of `id`. */
export function likenessText(edge: MapEdge, id: string): string {
  const why = edge.why ?? {};
  const source = passage(why.sourcePath, why.sourceFrom);
  const target = passage(why.targetPath, why.targetFrom);
  const [mine, theirs] = edge.source === id ? [source, target] : [target, source];
  return `Parecido entre ${mine} y ${theirs}`;
}

export const scorePercent = (score: number) => `${Math.round(score * 100)} %`;
