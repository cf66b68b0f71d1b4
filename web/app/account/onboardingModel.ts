// The onboarding steps, their states and the profile texts the wizard writes.
import type { OnboardingState, OnboardingStepState } from '../services/records';

export type StepId = 'cuenta' | 'perfil' | 'proyecto';

export interface StepInfo {
  id: StepId;
  title: string;
  reason: string;
}

export const ONBOARDING_STEPS: readonly StepInfo[] = [
  {
    id: 'cuenta',
    title: 'Tu correo',
    reason: 'Con tu cuenta, este equipo queda asociado a ti y tu configuración te acompaña.',
  },
  {
    id: 'perfil',
    title: 'Sobre ti',
    reason: 'Con tu perfil, los documentos salen con tus datos y en tu tono, sin repetírselos al asistente.',
  },
  {
    id: 'proyecto',
    title: 'Tu proyecto',
    reason: 'El proyecto es la carpeta donde se guardan tus documentos y le dice al asistente en qué trabajas.',
  },
];

export const STEP_STATE_LABELS: Record<OnboardingStepState, string> = {
  hecho: 'Hecho',
  pendiente: 'Pendiente',
  saltado: 'Pendiente (saltado)',
};

export const PROJECT_PROFILE_NAME = 'perfil-del-proyecto.md';

export function stepState(state: OnboardingState | null, id: StepId): OnboardingStepState {
  return state?.steps[id] ?? 'pendiente';
}

export function countDone(state: OnboardingState | null): number {
  return ONBOARDING_STEPS.filter((step) => stepState(state, step.id) === 'hecho').length;
}

/** Going forward from `from`, the first step that is not done, or null. */
export function firstOpenStep(state: OnboardingState | null, from: StepId = 'cuenta'): StepId | null {
  const start = ONBOARDING_STEPS.findIndex((step) => step.id === from);
  const open = ONBOARDING_STEPS.slice(start).find((step) => stepState(state, step.id) !== 'hecho');
  return open?.id ?? null;
}

/** The step after `id` in the order, or null after the last. */
export function nextStep(id: StepId): StepId | null {
  const index = ONBOARDING_STEPS.findIndex((step) => step.id === id);
  return ONBOARDING_STEPS[index + 1]?.id ?? null;
}

export type Tone = 'formal' | 'cercano';

export interface ClientProfileForm {
  name: string;
  idNumber: string;
  business: string;
  documents: string;
  location: string;
  currency: string;
  tone: Tone;
  website: string;
}

export const emptyClientProfileForm = (): ClientProfileForm => ({
  name: '',
  idNumber: '',
  business: '',
  documents: '',
  location: '',
  currency: 'COP',
  tone: 'formal',
  website: '',
});

export interface ProjectProfileForm {
  purpose: string;
  documents: string;
  sources: { files: boolean; web: boolean; client: boolean };
  rules: string;
  confidential: boolean;
}

export const emptyProjectProfileForm = (): ProjectProfileForm => ({
  purpose: '',
  documents: '',
  sources: { files: true, web: false, client: false },
  rules: '',
  confidential: false,
});

const line = (label: string, value: string) => `- **${label}:** ${value}\n`;

function lines(entries: [string, string][]): string {
  return entries
    .map(([label, value]) => [label, value.trim()] as const)
    .filter(([, value]) => value !== '')
    .map(([label, value]) => line(label, value))
    .join('');
}

export function buildClientProfileMarkdown(form: ClientProfileForm): string {
  return `# Perfil del cliente\n\n${lines([
    ['Nombre o razón social', form.name],
    ['Identificación', form.idNumber],
    ['A qué se dedica', form.business],
    ['Documentos que hace y para quién', form.documents],
    ['Ciudad y país', form.location],
    ['Moneda', form.currency],
    ['Tono', form.tone === 'formal' ? 'formal' : 'cercano'],
    ['Página web', form.website],
  ])}`;
}

const SOURCE_LABELS: [keyof ProjectProfileForm['sources'], string][] = [
  ['files', 'los archivos del proyecto'],
  ['web', 'páginas de internet'],
  ['client', 'lo que entrega el cliente'],
];

export function buildProjectProfileMarkdown(name: string, form: ProjectProfileForm): string {
  const sources = SOURCE_LABELS.filter(([key]) => form.sources[key])
    .map(([, label]) => label)
    .join(', ');
  const body = lines([
    ['Para qué es', form.purpose],
    ['Documentos que saldrán de él', form.documents],
    ['De dónde vienen los datos', sources],
    ['Reglas y formatos', form.rules],
  ]);
  const confidential = form.confidential ? line('Confidencial', 'sí; no compartir su contenido fuera del proyecto') : '';
  return `# Perfil del proyecto: ${name.trim()}\n\n${body}${confidential}`;
}

/** A typed name as a folder name: "/", "\" and ":" become "-". */
export function folderNameOf(name: string): string {
  return name.trim().replace(/[/\\:]/g, '-');
}
