// Reading the loosely typed input the backend's model sends.

export const textOf = (value: unknown): string => (value === undefined || value === null ? '' : String(value));

export const recordsOf = (value: unknown): Record<string, unknown>[] =>
  (Array.isArray(value) ? value : []).filter((item): item is Record<string, unknown> => typeof item === 'object' && item !== null);

export const textsOf = (value: unknown): string[] =>
  (Array.isArray(value) ? value : []).filter((item): item is string => typeof item === 'string' && item.trim() !== '');
