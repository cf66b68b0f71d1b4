// Which provider and quality level a run uses.
import type { LlmProvider, LlmState, ProjectMeta } from '../../app/services/records';
import { DEFAULT_QUALITY_LEVEL } from '../../app/ui/qualityLevels';

export const OWN_PROVIDER_ID = 'quillory';

export function configuredProviders(llm: LlmState | null): LlmProvider[] {
  return llm ? llm.providers.filter((provider) => provider.configured) : [];
}

/** The panel's pick, else the default provider, else the first configured one. */
export function chosenProvider(llm: LlmState | null, picked: string | null): LlmProvider | undefined {
  const configured = configuredProviders(llm);
  return (
    configured.find((provider) => provider.id === picked) ??
    configured.find((provider) => provider.id === llm?.defaultProvider) ??
    configured[0]
  );
}

export function levelApplies(llm: LlmState | null, provider: LlmProvider | undefined): boolean {
  if (!llm || !provider || provider.id !== OWN_PROVIDER_ID) return false;
  const model = provider.model ?? '';
  return (model === '' || model === 'auto') && llm.levels.length > 0;
}

export function levelInUse(picked: number | null, meta: ProjectMeta | null, llm: LlmState | null): number {
  return picked ?? meta?.level ?? llm?.level ?? DEFAULT_QUALITY_LEVEL;
}

/** "Name (tu clave) · model" for the provider menu; the name loses a trailing "(…)". */
export function providerOptionLabel(provider: LlmProvider): string {
  const name = provider.name.replace(/\s*\([^()]*\)\s*$/, '');
  return `${name}${provider.included ? '' : ' (tu clave)'} · ${provider.model || 'sin modelo'}`;
}
