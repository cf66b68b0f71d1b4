// The outgoing-mail account form. The saved password never comes back: the field starts
// empty and is sent only when the user types one.
import { useId, useRef, useState, type FormEvent } from 'react';
import { createPortal } from 'react-dom';
import type { SmtpSettings, SmtpStatus } from '../services/records';
import { messageOf } from '../store/storeHelpers';
import { ErrorLine } from './parts';
import { SMTP_PRESETS } from './settingsModel';

export const SMTP_DIALOG_TITLE = 'Correo de salida (SMTP)';

export function SmtpDialog({
  saved,
  onSave,
  onClose,
}: {
  /** The backend's status; an account never configured comes with none of the fields. */
  saved: Partial<SmtpStatus> | null;
  onSave: (settings: SmtpSettings) => Promise<void>;
  onClose: () => void;
}) {
  const [host, setHost] = useState(saved?.host ?? '');
  const [port, setPort] = useState(String(saved?.port || 465));
  const [security, setSecurity] = useState<SmtpSettings['security']>(saved?.security === 'starttls' ? 'starttls' : 'tls');
  const [fromName, setFromName] = useState(saved?.fromName ?? '');
  const [fromEmail, setFromEmail] = useState(saved?.fromEmail ?? '');
  const [username, setUsername] = useState(saved?.username ?? '');
  const [password, setPassword] = useState('');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const savingRef = useRef(false);
  const titleId = useId();
  const hasPassword = saved?.hasPassword === true;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (savingRef.current) return;
    const portNumber = Number(port);
    if (!Number.isInteger(portNumber) || portNumber < 1 || portNumber > 65535) {
      setError('El puerto debe ser un número entre 1 y 65535.');
      return;
    }
    const settings: SmtpSettings = {
      host: host.trim(),
      port: portNumber,
      security,
      username: username.trim() || fromEmail.trim(),
      fromName: fromName.trim(),
      fromEmail: fromEmail.trim(),
      ...(password !== '' ? { password } : {}),
    };
    savingRef.current = true;
    setSaving(true);
    setError(null);
    try {
      await onSave(settings);
    } catch (failure) {
      // The dialog stays open so nothing typed is lost.
      setError(messageOf(failure));
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  };

  return createPortal(
    <div
      className="dialog-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <form
        className="dialog dialog-wide smtp-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        onSubmit={(event) => void submit(event)}
        onKeyDown={(event) => {
          if (event.key === 'Escape') {
            event.stopPropagation();
            onClose();
          }
        }}
      >
        <h2 id={titleId} className="dialog-title">
          {SMTP_DIALOG_TITLE}
        </h2>
        <p className="text-muted smtp-presets">
          Valores habituales:{' '}
          {SMTP_PRESETS.map((preset, index) => (
            <span key={preset.name}>
              {index > 0 && ' · '}
              <button
                type="button"
                className="link-button"
                onClick={() => {
                  setHost(preset.host);
                  setPort(String(preset.port));
                  setSecurity(preset.security);
                }}
              >
                {preset.name}
              </button>
            </span>
          ))}
          . En Gmail, la clave es una «contraseña de aplicación» (requiere la verificación en dos pasos).
        </p>
        <label className="dialog-field">
          Servidor
          <input
            className="text-input"
            required
            spellCheck={false}
            placeholder="smtp.tudominio.com"
            value={host}
            onChange={(event) => setHost(event.target.value)}
          />
        </label>
        <div className="smtp-pair">
          <label className="dialog-field">
            Puerto
            <input
              className="text-input"
              type="number"
              min={1}
              max={65535}
              required
              value={port}
              onChange={(event) => setPort(event.target.value)}
            />
          </label>
          <label className="dialog-field">
            Seguridad
            <select
              className="text-input"
              value={security}
              onChange={(event) => setSecurity(event.target.value as SmtpSettings['security'])}
            >
              <option value="tls">SSL/TLS (normalmente 465)</option>
              <option value="starttls">STARTTLS (normalmente 587)</option>
            </select>
          </label>
        </div>
        <label className="dialog-field">
          Nombre del remitente
          <input className="text-input" value={fromName} onChange={(event) => setFromName(event.target.value)} />
        </label>
        <label className="dialog-field">
          Correo del remitente
          <input
            className="text-input"
            type="email"
            required
            spellCheck={false}
            value={fromEmail}
            onChange={(event) => setFromEmail(event.target.value)}
          />
        </label>
        <label className="dialog-field">
          Usuario (si lo dejas vacío, el correo del remitente)
          <input
            className="text-input"
            autoComplete="off"
            value={username}
            onChange={(event) => setUsername(event.target.value)}
          />
        </label>
        <label className="dialog-field">
          {hasPassword ? 'Clave (vacía para conservar la guardada)' : 'Clave'}
          <input
            className="text-input"
            type="password"
            autoComplete="new-password"
            required={!hasPassword}
            value={password}
            onChange={(event) => setPassword(event.target.value)}
          />
        </label>
        <p className="text-muted">La clave se guarda solo en este equipo.</p>
        <ErrorLine text={error} />
        <div className="dialog-actions">
          <button type="button" className="btn btn-ghost" onClick={onClose}>
            Cancelar
          </button>
          <button type="submit" className="btn btn-primary" disabled={saving}>
            Guardar
          </button>
        </div>
      </form>
    </div>,
    document.body,
  );
}
