import type { LlmState } from '../services/records';
import { ProviderPanel } from './ProviderPanel';

/** The panels of the included providers, or of those that need the user's own key. */
export function ProviderPanels({ llm, included }: { llm: LlmState; included: boolean }) {
  return (
    <div className="provider-list">
      {llm.providers
        .filter((provider) => provider.included === included)
        .map((provider) => (
          <ProviderPanel key={provider.id} provider={provider} isDefault={provider.id === llm.defaultProvider} />
        ))}
    </div>
  );
}
