// Texts of the activity bar and the status bar that depend on counts.
export function pendingBadge(count: number): string {
  return count > 9 ? '9+' : String(count);
}

export function automationsTooltip(count: number): string {
  if (count <= 0) return 'Automatizaciones';
  return `Automatizaciones: ${count} ${count === 1 ? 'pendiente' : 'pendientes'}`;
}

export function mapTooltip(projectOpen: boolean): string {
  return projectOpen ? 'Mapa: cómo se relacionan tus archivos y conversaciones' : 'Mapa (abre un proyecto primero)';
}

const countFormat = new Intl.NumberFormat('es-CO');

export function formatCount(value: number): string {
  return countFormat.format(value);
}
