import type { Plan } from './records';

const numberFormat = new Intl.NumberFormat('es-CO');

export function formatNumber(value: number): string {
  return numberFormat.format(value);
}

export function countOpenPlanSteps(plan: Plan | null | undefined): number {
  return plan ? plan.steps.filter((step) => step.status !== 'hecho').length : 0;
}

/** The first `maxUnits` UTF-16 code units, one fewer when the cut would split a surrogate pair. */
export function cutText(text: string, maxUnits: number): string {
  if (text.length <= maxUnits) return text;
  const last = text.charCodeAt(maxUnits - 1);
  const splitsPair = last >= 0xd800 && last <= 0xdbff;
  return text.slice(0, splitsPair ? maxUnits - 1 : maxUnits);
}
