// The web search service of the web_search skill: a SearXNG instance's address, or the
// Brave Search API with its key. The key is sent only when typed and never shown again.
import { useId, useState, type FormEvent } from 'react';
import type { SearchProtocol, SearchServiceInput, SearchServiceSettings } from '../services/records';
import { ChoiceGroup, ErrorLine, StatusLine } from './parts';

const PROTOCOLS = [
  { value: 'searxng', label: 'SearXNG' },
  { value: 'brave', label: 'Brave Search' },
] as const;

const ADDRESS_HINT: Record<SearchProtocol, string> = {
  searxng: 'http://127.0.0.1:8888',
  brave: 'Vacía: la dirección del servicio',
};

/** One line on the card: what is set up, or that it still needs it. */
export function SearchServiceStatus({ search }: { search: SearchServiceSettings }) {
  if (!search.configured) {
    return (
      <StatusLine lit={false}>Necesita configuración: indica el buscador que usará el asistente.</StatusLine>
    );
  }
  const where = search.protocol === 'brave' ? 'Brave Search · clave guardada' : `SearXNG · ${search.address}`;
  return <StatusLine lit>{where}</StatusLine>;
}

export function SearchServiceForm({
  search,
  busy,
  error,
  onSave,
  onRemove,
  onCancel,
}: {
  search: SearchServiceSettings;
  busy: boolean;
  error: string | null;
  onSave: (settings: SearchServiceInput) => void;
  onRemove: () => void;
  onCancel: () => void;
}) {
  const [protocol, setProtocol] = useState<SearchProtocol>(search.protocol);
  // An address of the other kind of service is of no use after a switch.
  const [addresses, setAddresses] = useState<Record<SearchProtocol, string>>({
    searxng: search.protocol === 'searxng' ? search.address : '',
    brave: search.protocol === 'brave' ? search.address : '',
  });
  const [key, setKey] = useState('');
  const addressId = useId();
  const keyId = useId();
  const keptKey = search.hasKey && search.protocol === 'brave';

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const address = addresses[protocol].trim();
    const typed = key.trim();
    onSave({ protocol, address, ...(protocol === 'brave' && typed ? { key: typed } : {}) });
  };

  return (
    <form className="search-service-form" onSubmit={submit}>
      <ChoiceGroup label="Tipo de buscador" choices={PROTOCOLS} value={protocol} onChange={setProtocol} disabled={busy} />
      <label className="dialog-field" htmlFor={addressId}>
        <span>Dirección</span>
        <input
          id={addressId}
          className="text-input"
          value={addresses[protocol]}
          placeholder={ADDRESS_HINT[protocol]}
          spellCheck={false}
          required={protocol === 'searxng'}
          disabled={busy}
          onChange={(event) => setAddresses({ ...addresses, [protocol]: event.target.value })}
        />
      </label>
      {protocol === 'brave' ? (
        <label className="dialog-field" htmlFor={keyId}>
          <span>{keptKey ? 'Clave (vacía para conservar la guardada)' : 'Clave'}</span>
          <input
            id={keyId}
            className="text-input"
            type="password"
            autoComplete="off"
            spellCheck={false}
            value={key}
            required={!keptKey}
            disabled={busy}
            onChange={(event) => setKey(event.target.value)}
          />
        </label>
      ) : (
        <p className="text-muted skill-privacy">Tu instancia de SearXNG debe tener activado el formato json en sus ajustes.</p>
      )}
      <ErrorLine text={error} />
      <div className="integration-actions">
        <button type="submit" className="btn btn-primary btn-sm" disabled={busy}>
          {busy ? 'Guardando…' : 'Guardar'}
        </button>
        <button type="button" className="btn btn-ghost btn-sm" disabled={busy} onClick={onCancel}>
          Cancelar
        </button>
        {search.configured && (
          <button type="button" className="btn btn-danger btn-sm" disabled={busy} onClick={onRemove}>
            Quitar
          </button>
        )}
      </div>
    </form>
  );
}
