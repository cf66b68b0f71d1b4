import { KeyRound } from 'lucide-react';
import { useAppStore } from '../store/appStore';
import { DiagnosticsSection, VersionSection } from './AboutSections';
import { SettingsSection } from './parts';
import { ProviderPanels } from './ProviderPanels';
import { SearchEmbeddingsSection } from './SearchEmbeddingsSection';
import { SkillsSection } from './SkillsSection';

export function AdvancedTab() {
  const backend = useAppStore((state) => state.backend);
  const llm = useAppStore((state) => state.llm);
  const ownKeyProviders = llm?.providers.some((provider) => !provider.included) ?? false;
  return (
    <>
      <VersionSection />
      {backend && (
        <>
          {llm && ownKeyProviders && (
            <SettingsSection
              icon={<KeyRound size={18} />}
              title="Usar mi propia clave"
              description="Para quien ya tiene cuenta con Anthropic, OpenAI o Vercel AI Gateway: con tu propia clave las llamadas van directo a ese proveedor. La clave se guarda en un archivo de la aplicación que solo tu usuario puede leer, y la interfaz nunca la vuelve a leer. Te recomendamos fijar un tope de gasto en la consola del proveedor."
            >
              <ProviderPanels llm={llm} included={false} />
            </SettingsSection>
          )}
          <SkillsSection />
          <SearchEmbeddingsSection />
          <DiagnosticsSection />
        </>
      )}
    </>
  );
}
