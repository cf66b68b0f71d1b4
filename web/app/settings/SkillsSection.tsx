// The assistant's skills, each switched on or off in the backend.
import { Camera, Globe, Puzzle, Search, Sparkles } from 'lucide-react';
import { useEffect, useState } from 'react';
import { skillsApi } from '../services/accountApi';
import type { SearchServiceInput, Skill } from '../services/records';
import { useAppStore } from '../store/appStore';
import { messageOf } from '../store/storeHelpers';
import { Alert, SettingsSection, Switch } from './parts';
import { SearchServiceForm, SearchServiceStatus } from './SearchServiceForm';
import { OFFLINE_ENGINE_TEXT } from './settingsModel';

function SkillIcon({ id }: { id: string }) {
  if (id === 'fetch_url') return <Globe size={16} />;
  if (id === 'screenshot_url') return <Camera size={16} />;
  if (id === 'web_search') return <Search size={16} />;
  return <Puzzle size={16} />;
}

export function SkillsSection() {
  const backend = useAppStore((state) => state.backend);
  const online = useAppStore((state) => state.backendOnline);
  const [skills, setSkills] = useState<Skill[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [changing, setChanging] = useState<string | null>(null);
  const [editingSearch, setEditingSearch] = useState(false);
  const [searchError, setSearchError] = useState<string | null>(null);

  useEffect(() => {
    if (!backend || !online) return;
    let current = true;
    skillsApi.list(backend).then(
      (list) => {
        if (!current) return;
        setSkills(list);
        setError(null);
      },
      (failure) => current && setError(messageOf(failure)),
    );
    return () => {
      current = false;
    };
  }, [backend, online]);

  const flip = async (skill: Skill) => {
    if (!backend) return;
    setChanging(skill.id);
    setError(null);
    try {
      setSkills(await skillsApi.setEnabled(backend, skill.id, !skill.enabled));
    } catch (failure) {
      setError(messageOf(failure));
    } finally {
      setChanging(null);
    }
  };

  const changeSearch = async (change: () => Promise<Skill[]>) => {
    setChanging('web_search');
    setSearchError(null);
    try {
      setSkills(await change());
      setEditingSearch(false);
    } catch (failure) {
      setSearchError(messageOf(failure));
    } finally {
      setChanging(null);
    }
  };
  const saveSearch = (settings: SearchServiceInput) => backend && void changeSearch(() => skillsApi.saveSearch(backend, settings));
  const removeSearch = () => backend && void changeSearch(() => skillsApi.removeSearch(backend));

  return (
    <SettingsSection
      icon={<Sparkles size={18} />}
      title="Habilidades del asistente"
      description="Capacidades que el asistente usa cuando las necesita. Se ejecutan en tu equipo."
    >
      {!online ? (
        <p className="text-muted">{OFFLINE_ENGINE_TEXT}</p>
      ) : (
        <>
          {error && <Alert>{error}</Alert>}
          <div className="settings-cards">
            {skills.map((skill) => (
              <div key={skill.id} className="settings-card skill-card">
                <span className="skill-icon" aria-hidden="true">
                  <SkillIcon id={skill.id} />
                </span>
                <div className="skill-text">
                  <strong>{skill.label}</strong>
                  <span>{skill.description}</span>
                  <span className="text-muted skill-privacy">{skill.privacy}</span>
                  {skill.search && (
                    <div className="skill-setup">
                      <SearchServiceStatus search={skill.search} />
                      {editingSearch ? (
                        <SearchServiceForm
                          search={skill.search}
                          busy={changing === skill.id}
                          error={searchError}
                          onSave={saveSearch}
                          onRemove={removeSearch}
                          onCancel={() => {
                            setEditingSearch(false);
                            setSearchError(null);
                          }}
                        />
                      ) : (
                        <button type="button" className="btn btn-ghost btn-sm" onClick={() => setEditingSearch(true)}>
                          {skill.search.configured ? 'Cambiar el buscador' : 'Configurar'}
                        </button>
                      )}
                    </div>
                  )}
                </div>
                <Switch
                  on={skill.enabled}
                  label={`${skill.enabled ? 'Desactivar' : 'Activar'} ${skill.label}`}
                  disabled={changing === skill.id}
                  onToggle={() => void flip(skill)}
                />
              </div>
            ))}
          </div>
        </>
      )}
    </SettingsSection>
  );
}
