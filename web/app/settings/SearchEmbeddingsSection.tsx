// Search by meaning in the projects: the embeddings provider, its model and the switch.
import { ScanSearch } from 'lucide-react';
import { useEffect, useId, useState } from 'react';
import { libraryApi } from '../services/libraryApi';
import type { EmbeddingSettings, ModelChoice } from '../services/records';
import { useAppStore } from '../store/appStore';
import { messageOf } from '../store/storeHelpers';
import { Alert, SettingsSection, Switch } from './parts';
import { EMBEDDING_PROVIDERS, OFFLINE_ENGINE_TEXT, embeddingProviderLabel, type EmbeddingProvider } from './settingsModel';

/** The select's options: the provider's models, with the chosen one first when the list lacks it. */
function modelOptions(setting: EmbeddingSettings, models: ModelChoice[]): { id: string; label: string }[] {
  const model = setting.model ?? '';
  const list = model !== '' && !models.some((item) => item.id === model) ? [{ id: model, name: model }, ...models] : models;
  return list.map((item) => ({
    id: item.id,
    label: setting.provider === 'vercel' && item.id === setting.defaultModel ? `${item.name} (predeterminado)` : item.name,
  }));
}

export function SearchEmbeddingsSection() {
  const backend = useAppStore((state) => state.backend);
  const online = useAppStore((state) => state.backendOnline);
  const [setting, setSetting] = useState<EmbeddingSettings | null>(null);
  const [models, setModels] = useState<ModelChoice[]>([]);
  const [modelsError, setModelsError] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const fieldId = useId();

  useEffect(() => {
    if (!backend || !online) return;
    let current = true;
    libraryApi.embeddings(backend).then(
      (reply) => current && setSetting(reply),
      (failure) => current && setError(messageOf(failure)),
    );
    return () => {
      current = false;
    };
  }, [backend, online]);

  const provider = setting?.provider;
  useEffect(() => {
    setModels([]);
    setModelsError(null);
    if (!backend || !provider) return;
    let current = true;
    libraryApi.embeddingModels(backend, provider).then(
      (list) => current && setModels(list),
      (failure) => current && setModelsError(messageOf(failure)),
    );
    return () => {
      current = false;
    };
  }, [backend, provider]);

  const save = async (next: EmbeddingSettings) => {
    if (!backend) return;
    setSaving(true);
    setError(null);
    try {
      const model = next.model ?? '';
      setSetting(
        await libraryApi.setEmbeddings(backend, {
          enabled: next.enabled,
          provider: next.provider,
          ...(model !== '' ? { model } : {}),
        }),
      );
    } catch (failure) {
      setError(messageOf(failure));
    } finally {
      setSaving(false);
    }
  };

  const chooseProvider = (id: EmbeddingProvider) => {
    if (!setting || id === setting.provider) return;
    if (id === 'vercel') void save({ ...setting, provider: 'vercel', model: setting.defaultModel });
    // Another provider waits for its model before anything is saved.
    else setSetting({ ...setting, provider: id, model: '' });
  };

  const body = () => {
    if (!setting) return error ? <Alert>{error}</Alert> : null;
    const label = embeddingProviderLabel(setting.provider);
    const model = setting.model ?? '';
    const options = modelOptions(setting, models);
    return (
      <>
        {error && <Alert>{error}</Alert>}
        <div className="settings-card embeddings-card">
          <div className="embeddings-head">
            <strong>Búsqueda por significado</strong>
            <Switch
              on={setting.enabled}
              label={`${setting.enabled ? 'Desactivar' : 'Activar'} la búsqueda por significado`}
              disabled={saving || (model === '' && setting.provider !== 'vercel')}
              onToggle={() => void save({ ...setting, enabled: !setting.enabled })}
            />
          </div>
          <div className="embeddings-fields">
            <label className="dialog-field" htmlFor={`${fieldId}-provider`}>
              Proveedor
              <select
                id={`${fieldId}-provider`}
                className="text-input"
                value={setting.provider}
                disabled={saving}
                onChange={(event) => chooseProvider(event.target.value as EmbeddingProvider)}
              >
                {EMBEDDING_PROVIDERS.map((item) => (
                  <option key={item.id} value={item.id}>
                    {item.label}
                  </option>
                ))}
              </select>
            </label>
            <label className="dialog-field" htmlFor={`${fieldId}-model`}>
              Modelo de embeddings
              <select
                id={`${fieldId}-model`}
                className="text-input"
                value={model}
                disabled={saving}
                onChange={(event) => {
                  if (event.target.value !== '') void save({ ...setting, model: event.target.value });
                }}
              >
                {model === '' && <option value="">Elige un modelo…</option>}
                {options.map((item) => (
                  <option key={item.id} value={item.id}>
                    {item.label}
                  </option>
                ))}
              </select>
            </label>
          </div>
          {modelsError && (
            <p className="settings-warning">
              {`No se pudieron cargar los modelos de ${label}: ${modelsError}. Revisa su clave en Ajustes › Avanzado.`}
            </p>
          )}
          {model === '' && (
            <p className="settings-warning">
              {`Elige el modelo de embeddings para usar ${label}; hasta entonces sigue la configuración anterior.`}
            </p>
          )}
          <p className="text-muted settings-hint">
            {`Para calcular los vectores, los fragmentos de los archivos del proyecto se envían a ${label} al indexarlos, y cada búsqueda envía su consulta. El índice se guarda en tu equipo. Puedes apagarla en un proyecto concreto desde su vista.`}
          </p>
        </div>
      </>
    );
  };

  return (
    <SettingsSection
      icon={<ScanSearch size={18} />}
      title="Búsqueda en el proyecto"
      description="El asistente busca en tus archivos de contexto, documentos y plantillas por palabras y, con esta opción, también por significado («valor acordado» encuentra «precio pactado»)."
    >
      {online ? body() : <p className="text-muted">{OFFLINE_ENGINE_TEXT}</p>}
    </SettingsSection>
  );
}
