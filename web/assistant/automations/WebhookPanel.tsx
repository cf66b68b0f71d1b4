import { useEffect, useRef, useState } from 'react';
import type { WebhookInfo } from '../../app/services/automationsApi';
import { shortDateTime } from './automationTexts';

const COPIED_MS = 2000;

export const WEBHOOK_REACH =
  'Esta dirección solo responde a programas de este equipo y se mantiene al reiniciar Quillory.';

export const WEBHOOK_NOTE =
  'Quien tenga esta URL puede disparar la automatización: compártela solo con el sistema que la usa. Cada aviso prepara una ejecución que espera tu clic.';

/** The field names of the latest notice, as the backend lists them. */
export function noticeFields(info: WebhookInfo | null): string[] {
  const fields = info?.lastFields;
  return Array.isArray(fields) ? fields.filter((field): field is string => typeof field === 'string') : [];
}

export function curlExample(url: string): string {
  return [
    `curl -X POST '${url}' \\`,
    `  -H 'Content-Type: application/json' \\`,
    `  -d '{"nombre": "Ana Pérez", "empresa": "Acme"}'`,
  ].join('\n');
}

interface Props {
  signedIn: boolean;
  saved: boolean;
  info: WebhookInfo | null;
  error: string | null;
  onRegenerate(): void;
}

function LatestNotice({ info }: { info: WebhookInfo }) {
  const fields = noticeFields(info);
  if (!info.lastReceivedAt) {
    return <p className="text-muted">Aún no ha llegado ningún aviso. Cuando llegue, sus campos aparecen como variables.</p>;
  }
  const list = fields.length > 0 ? ` · campos: ${fields.join(', ')}` : '';
  return <p className="text-muted">{`Último aviso: ${shortDateTime(info.lastReceivedAt)}${list}`}</p>;
}

export function WebhookPanel({ signedIn, saved, info, error, onRegenerate }: Props) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  useEffect(() => () => clearTimeout(timer.current), []);

  if (!signedIn) return <p className="text-muted">Inicia sesión en Ajustes › Cuenta para recibir avisos de otros sistemas.</p>;
  if (!saved) {
    return (
      <p className="text-muted">
        {'Al guardar se crea una URL secreta. Pégala en el formulario, CRM o plataforma que debe avisar a Quillory.'}
      </p>
    );
  }
  if (error !== null) return <p className="automation-error">{error}</p>;
  if (!info) return <p className="text-muted">Cargando la URL…</p>;

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(info.url);
    } catch {
      // Copying is a convenience; the address stays selectable in the field.
      return;
    }
    setCopied(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), COPIED_MS);
  };

  return (
    <div className="webhook-panel">
      <div className="automation-row">
        <input
          className="text-input webhook-url"
          readOnly
          value={info.url}
          aria-label="URL del webhook"
          spellCheck={false}
          onFocus={(event) => event.currentTarget.select()}
        />
        <button type="button" className="btn btn-sm" onClick={() => void copy()}>
          {copied ? 'Copiada' : 'Copiar'}
        </button>
        <button type="button" className="btn btn-sm" onClick={onRegenerate}>
          Regenerar
        </button>
      </div>
      {info.notice && (
        <p className="automation-error" role="status">
          {info.notice}
        </p>
      )}
      <p className="text-muted">{WEBHOOK_REACH}</p>
      <p className="text-muted">{WEBHOOK_NOTE}</p>
      <details>
        <summary>Probar con curl</summary>
        <pre className="webhook-curl">{curlExample(info.url)}</pre>
      </details>
      <LatestNotice info={info} />
    </div>
  );
}
