export interface QualityLevel {
  id: number;
  name: string;
}

export const DEFAULT_QUALITY_LEVEL = 2;

export const QUALITY_LEVEL_DESCRIPTIONS: Readonly<Record<number, string>> = {
  1: 'Respuestas cortas y ediciones simples, sin pensar mucho.',
  2: 'Redacta con lo que ya tienes y deja marcado [por completar] lo que falte. No busca en la web.',
  3: 'Piensa a fondo, busca en la web lo que falte y revisa el documento antes de entregarlo.',
  4: 'El mejor modelo: piensa a fondo, investiga y revisa, para entregables importantes.',
};

export function qualityLevelName(levels: QualityLevel[], id: number): string {
  return levels.find((level) => level.id === id)?.name ?? '';
}

/** The level the menu shows: the chosen one, else the second, else the first. */
export function shownQualityLevel(levels: QualityLevel[], value: number): QualityLevel | undefined {
  return levels.find((level) => level.id === value) ?? levels[1] ?? levels[0];
}
