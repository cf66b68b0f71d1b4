// One language-model provider: its key, its model and whether it is the default.
import { Check, RefreshCw, Trash2 } from 'lucide-react';
import { useEffect, useId, useRef, useState, type FormEvent } from 'react';
import { llmApi } from '../services/llmApi';
import type { LlmProvider, ModelChoice } from '../services/records';
import { isWebUrl } from '../shell/safeUrl';
import { useAppStore } from '../store/appStore';
import { messageOf } from '../store/storeHelpers';

type Action = 'models' | 'key' | 'remove' | 'default' | 'model';
interface Note {
  ok: boolean;
  text: string;
}

const KEY_MASK = '•'.repeat(12);

function statusText(provider: LlmProvider): string {
  if (provider.included) return provider.configured ? 'Incluido con Quillory' : 'Sin conexión con Quillory';
  if (provider.keyError) return 'No se pudo leer la clave';
  return provider.configured ? 'Clave guardada' : 'Sin configurar';
}

export function ProviderPanel({ provider, isDefault }: { provider: LlmProvider; isDefault: boolean }) {
  const backend = useAppStore((state) => state.backend);
  const refreshProviders = useAppStore((state) => state.refreshProviders);
  const { id, configured, included } = provider;
  const [editingKey, setEditingKey] = useState(!configured);
  const [keyInput, setKeyInput] = useState('');
  const [modelInput, setModelInput] = useState(provider.model);
  const [models, setModels] = useState<ModelChoice[]>([]);
  const [action, setActionState] = useState<Action | null>(null);
  const [note, setNote] = useState<Note | null>(null);
  const actionRef = useRef<Action | null>(null);
  // Whether the models were asked for since the provider was last seen configured.
  const loadedRef = useRef(false);
  const listId = useId();

  const setAction = (next: Action | null) => {
    actionRef.current = next;
    setActionState(next);
  };

  const loadModels = async (report: boolean): Promise<ModelChoice[]> => {
    if (!backend) return [];
    loadedRef.current = true;
    setAction('models');
    try {
      const list = await llmApi.models(backend, id);
      setModels(list);
      if (report) setNote({ ok: true, text: `Conexión correcta: ${list.length} modelos disponibles.` });
      return list;
    } catch (error) {
      setModels([]);
      setNote({ ok: false, text: messageOf(error) });
      return [];
    } finally {
      setAction(null);
    }
  };

  const run = async (kind: Action, work: (backendInfo: NonNullable<typeof backend>) => Promise<void>) => {
    // A model typed while the list loads is still sent; the buttons wait for the running action.
    if (!backend || (actionRef.current && kind !== 'model')) return;
    setNote(null);
    setAction(kind);
    try {
      await work(backend);
    } catch (error) {
      setNote({ ok: false, text: messageOf(error) });
    } finally {
      setAction(null);
    }
  };

  /** Sends the model only when it differs from the one the backend last reported. */
  const sendModel = async (backendInfo: NonNullable<typeof backend>, text: string) => {
    const known = useAppStore.getState().llm?.providers.find((item) => item.id === id)?.model ?? provider.model;
    if (text === known) return;
    await llmApi.updatePreferences(backendInfo, { models: { [id]: text } });
    await refreshProviders();
  };

  useEffect(() => {
    setEditingKey(!configured);
    if (!configured) {
      loadedRef.current = false;
      return;
    }
    // Also covers the first showing of a configured provider. A key being saved loads them itself.
    if (!loadedRef.current && !actionRef.current) void loadModels(false);
  }, [configured]);

  useEffect(() => setModelInput(provider.model), [provider.model]);

  const saveKey = (event: FormEvent) => {
    event.preventDefault();
    const key = keyInput;
    if (key.trim() === '') return;
    const hadModel = provider.model !== '';
    void run('key', async (backendInfo) => {
      await llmApi.setKey(backendInfo, id, key);
      setKeyInput('');
      await refreshProviders();
      const list = await loadModels(true);
      setAction('key');
      const first = list[0];
      if (!hadModel && first) await sendModel(backendInfo, first.id);
    });
  };

  const removeKey = () =>
    run('remove', async (backendInfo) => {
      await llmApi.deleteKey(backendInfo, id);
      setModels([]);
      await refreshProviders();
      setNote({ ok: true, text: 'Clave eliminada.' });
    });

  const chooseModel = (text: string) => run('model', (backendInfo) => sendModel(backendInfo, text.trim()));

  const makeDefault = () =>
    run('default', async (backendInfo) => {
      await llmApi.updatePreferences(backendInfo, { defaultProvider: id });
      await refreshProviders();
    });

  const busy = action !== null;

  return (
    <div className="provider-panel" aria-label={provider.name} role="group">
      <div className="provider-head">
        <div className="provider-title">
          <strong>{provider.name}</strong>
          <span className="settings-status">
            <span className={configured ? 'status-dot status-on' : 'status-dot status-off'} aria-hidden="true" />
            <span className="text-muted">{statusText(provider)}</span>
          </span>
        </div>
        {isDefault ? (
          <span className="badge provider-default">
            <Check size={12} aria-hidden="true" /> Predeterminado
          </span>
        ) : (
          configured && (
            <button type="button" className="btn btn-sm" disabled={busy} onClick={() => void makeDefault()}>
              Usar por defecto
            </button>
          )
        )}
      </div>

      {!included &&
        (editingKey ? (
          <form className="provider-row" onSubmit={saveKey}>
            <input
              type="password"
              className="text-input provider-key-input"
              aria-label={`Clave de ${provider.name}`}
              placeholder={provider.keyHint ?? ''}
              autoComplete="off"
              spellCheck={false}
              value={keyInput}
              onChange={(event) => setKeyInput(event.target.value)}
            />
            <button type="submit" className="btn btn-primary" disabled={keyInput.trim() === '' || busy}>
              {action === 'key' ? 'Guardando…' : 'Guardar clave'}
            </button>
            {configured && (
              <button type="button" className="btn" disabled={busy} onClick={() => setEditingKey(false)}>
                Cancelar
              </button>
            )}
          </form>
        ) : (
          <div className="provider-row">
            <span className="provider-key-mask" aria-label="Clave guardada">
              {KEY_MASK}
            </span>
            <button type="button" className="btn" disabled={busy} onClick={() => setEditingKey(true)}>
              Cambiar clave
            </button>
            <button
              type="button"
              className="btn btn-ghost"
              title="Quitar la clave"
              aria-label="Quitar la clave"
              disabled={busy}
              onClick={() => void removeKey()}
            >
              <Trash2 size={14} />
            </button>
          </div>
        ))}

      <div className="provider-row">
        <label className="provider-model-label" htmlFor={`${listId}-model`}>
          Modelo
        </label>
        <input
          id={`${listId}-model`}
          className="text-input provider-model-input"
          list={listId}
          placeholder={configured ? 'Elige o escribe un modelo' : 'Guarda primero la clave'}
          disabled={!configured}
          spellCheck={false}
          value={modelInput}
          onChange={(event) => setModelInput(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') {
              event.preventDefault();
              event.currentTarget.blur();
            }
          }}
          onBlur={(event) => void chooseModel(event.currentTarget.value)}
        />
        <datalist id={listId}>
          {models.map((model) => (
            <option key={model.id} value={model.id} label={model.name !== model.id ? model.name : undefined} />
          ))}
        </datalist>
        <button
          type="button"
          className="btn btn-ghost"
          title="Recargar modelos y probar la conexión"
          aria-label="Recargar modelos y probar la conexión"
          disabled={!configured || busy}
          onClick={() => {
            if (!actionRef.current) void loadModels(true);
          }}
        >
          <RefreshCw size={14} className={action === 'models' ? 'spin' : undefined} />
        </button>
      </div>

      <div className="provider-foot">
        {note && <span className={note.ok ? 'provider-note is-ok' : 'provider-note is-error'}>{note.text}</span>}
        {!included && provider.keyUrl && isWebUrl(provider.keyUrl) && (
          <a className="provider-key-link" href={provider.keyUrl} target="_blank" rel="noreferrer">
            Obtener una clave
          </a>
        )}
      </div>
    </div>
  );
}
