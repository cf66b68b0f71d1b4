import { Palette } from 'lucide-react';
import { useState } from 'react';
import { readThemeChoice, setThemeChoice, type ThemeChoice } from '../ui/theme';
import { ChoiceGroup, SettingsSection } from './parts';

const THEME_CHOICES = [
  { value: 'system', label: 'Sistema' },
  { value: 'light', label: 'Claro' },
  { value: 'dark', label: 'Oscuro' },
] as const;

export function AppearanceSection() {
  const [choice, setChoice] = useState<ThemeChoice>(readThemeChoice);
  return (
    <SettingsSection
      icon={<Palette size={18} />}
      title="Apariencia"
      description="El tema de Quillory en este equipo. La hoja del documento Word se ve siempre blanca."
    >
      <div className="settings-block">
        <span className="settings-label">Tema</span>
        <ChoiceGroup<ThemeChoice>
          label="Tema"
          choices={THEME_CHOICES}
          value={choice}
          onChange={(next) => {
            setThemeChoice(next);
            setChoice(next);
          }}
        />
        <p className="text-muted settings-hint">
          {choice === 'system'
            ? 'Sigue el modo claro u oscuro del sistema y cambia con él.'
            : 'Se mantiene aunque cambie el modo del sistema.'}
        </p>
      </div>
    </SettingsSection>
  );
}
