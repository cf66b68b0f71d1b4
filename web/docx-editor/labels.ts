// The editor's interface texts in Spanish and English.
import type { EditorLabels } from './types';

export const EDITOR_LABELS: Record<'es' | 'en', EditorLabels> = {
  es: {
    editor: 'Editor del documento',
    page: (number, count) => `Página ${number} de ${count}`,
    nothingToUndo: 'No hay nada para deshacer.',
    nothingToRedo: 'No hay nada para rehacer.',
    clickToFormat: 'Haz clic en el texto para aplicar formato.',
    untitled: 'documento.docx',
    header: 'Encabezado',
    footer: 'Pie de página',
    agent: 'Agente',
    goToActivity: 'Ir a donde se está trabajando',
  },
  en: {
    editor: 'Document editor',
    page: (number, count) => `Page ${number} of ${count}`,
    nothingToUndo: 'Nothing to undo.',
    nothingToRedo: 'Nothing to redo.',
    clickToFormat: 'Click in the text to apply formatting.',
    untitled: 'document.docx',
    header: 'Header',
    footer: 'Footer',
    agent: 'Agent',
    goToActivity: 'Go to where the work is happening',
  },
};

/** The set of a locale (English for any other than "es"), with single entries overridden. */
export function resolveLabels(locale: string | undefined, overrides: Partial<EditorLabels> = {}): EditorLabels {
  const base = locale === 'es' ? EDITOR_LABELS.es : EDITOR_LABELS.en;
  const merged: EditorLabels = { ...base };
  for (const [key, value] of Object.entries(overrides)) {
    if (value !== undefined) (merged as unknown as Record<string, unknown>)[key] = value;
  }
  return merged;
}
