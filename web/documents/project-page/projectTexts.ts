// Texts of the project page built from project and index data.
import type { IndexStatus } from '../../app/services/libraryApi';

export const PROFILE_FILE = 'perfil-del-proyecto.md';

export function projectProfileTemplate(name: string): string {
  const lines = [
    `# Perfil del proyecto: ${name}`,
    '',
    '## Para qué es',
    '',
    '',
    '## Documentos que saldrán de él',
    '',
    '',
    '## De dónde vienen los datos',
    '',
    '',
    '## Reglas y formatos',
    '',
  ];
  return lines.map((line) => `${line}\n`).join('');
}

const PROVIDER_NAMES: Record<string, string> = { vercel: 'Vercel AI Gateway', openai: 'OpenAI' };

/** The display name of an embeddings provider, or null without one. */
export function providerName(id: string | undefined | null): string | null {
  if (!id) return null;
  return PROVIDER_NAMES[id] ?? id;
}

/** The name of the folder that holds `path`, split at "/" or "\". */
export function parentFolderName(path: string): string {
  const parts = path.split(/[/\\]/).filter((part) => part !== '');
  return parts[parts.length - 2] ?? '';
}

const filesText = (files: number) => `${files} ${files === 1 ? 'archivo' : 'archivos'}`;

export function searchHeadline(status: IndexStatus | null, meaningOn: boolean): string {
  if (!status) return 'Preparando…';
  const preparing = status.indexing || (meaningOn && providerName(status.provider) !== null && status.pending > 0);
  return preparing
    ? `Preparando la búsqueda en tus archivos (${filesText(status.files)})…`
    : `Lista: el asistente puede buscar en tus ${filesText(status.files)}.`;
}

export function searchDetails(status: IndexStatus): string {
  const summary = `${filesText(status.files)}, ${status.chunks} fragmentos`;
  const provider = providerName(status.provider);
  if (!status.semanticSearch) return `${summary}. Búsqueda por palabras; la búsqueda por significado está apagada en este proyecto.`;
  if (!provider) return `${summary}. Búsqueda por palabras (la búsqueda por significado no está activa en Ajustes › Avanzado).`;
  if (status.pending > 0) return `${summary}. Calculando vectores con ${provider}: ${status.embedded} de ${status.chunks}.`;
  return `${summary}. Búsqueda por palabras y por significado (vectores con ${provider}).`;
}
