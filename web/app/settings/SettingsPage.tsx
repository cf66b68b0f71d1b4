// The settings view: one tab per area, every change written to the backend at once.
import { Bot, Palette, Plug, Settings, SlidersHorizontal, UserRound, UserRoundCog } from 'lucide-react';
import { useEffect, type ReactNode } from 'react';
import { AccountSection } from '../account/AccountSection';
import { useAppStore } from '../store/appStore';
import type { SettingsTab } from '../store/appState';
import { AdvancedTab } from './AdvancedTab';
import { AppearanceSection } from './AppearanceSection';
import { DefaultLevelSetting, ResearchSetting } from './AssistantPreferences';
import { IntegrationsSection } from './IntegrationsSection';
import { Alert, SettingsSection } from './parts';
import { ProfileSection } from './ProfileSection';
import { ProviderPanels } from './ProviderPanels';
import { ASSISTANT_UNAVAILABLE_TEXT, SETTINGS_TABS } from './settingsModel';
import './settings.css';

const TAB_ICONS: Record<SettingsTab, ReactNode> = {
  cuenta: <UserRoundCog size={15} />,
  perfil: <UserRound size={15} />,
  asistente: <Bot size={15} />,
  integraciones: <Plug size={15} />,
  apariencia: <Palette size={15} />,
  avanzado: <SlidersHorizontal size={15} />,
};

function AssistantTab() {
  const backend = useAppStore((state) => state.backend);
  const llm = useAppStore((state) => state.llm);
  const llmError = useAppStore((state) => state.llmError);
  const includedReady = llm?.providers.some((provider) => provider.included && provider.configured) ?? false;
  return (
    <SettingsSection
      icon={<Bot size={18} />}
      title="Asistente"
      description="El proveedor del asistente ya viene incluido: elige por sí mismo el modelo adecuado para cada tarea y no necesitas configurar nada."
    >
      {llmError && <Alert>{llmError}</Alert>}
      {backend && llm && includedReady && <DefaultLevelSetting llm={llm} />}
      {backend && llm && (
        <>
          <h4 className="settings-subtitle">Modelo</h4>
          <ProviderPanels llm={llm} included />
          <ResearchSetting llm={llm} />
        </>
      )}
    </SettingsSection>
  );
}

function TabContent({ tab }: { tab: SettingsTab }) {
  switch (tab) {
    case 'cuenta':
      return <AccountSection />;
    case 'perfil':
      return <ProfileSection />;
    case 'asistente':
      return <AssistantTab />;
    case 'integraciones':
      return <IntegrationsSection />;
    case 'apariencia':
      return <AppearanceSection />;
    case 'avanzado':
      return <AdvancedTab />;
  }
}

export function SettingsPage() {
  const tab = useAppStore((state) => state.settingsTab);
  const online = useAppStore((state) => state.backendOnline);
  const openSettings = useAppStore((state) => state.openSettings);
  const refreshProviders = useAppStore((state) => state.refreshProviders);

  useEffect(() => {
    if (online) void refreshProviders();
  }, [online, refreshProviders]);

  return (
    <section className="panel settings-page">
      <header className="panel-header">
        <div className="panel-title-group">
          <Settings size={16} aria-hidden="true" />
          <h2 className="panel-title">Ajustes</h2>
        </div>
      </header>
      <div className="tabs settings-tabs" role="tablist" aria-label="Secciones de Ajustes">
        {SETTINGS_TABS.map((entry) => (
          <button
            key={entry.id}
            type="button"
            role="tab"
            className="tab settings-tab"
            aria-selected={entry.id === tab}
            onClick={() => openSettings(entry.id)}
          >
            {TAB_ICONS[entry.id]}
            <span>{entry.label}</span>
          </button>
        ))}
      </div>
      <div className="settings-body">
        <div className="settings-column" role="tabpanel">
          {!online && <Alert>{ASSISTANT_UNAVAILABLE_TEXT}</Alert>}
          <TabContent tab={tab} />
        </div>
      </div>
    </section>
  );
}
