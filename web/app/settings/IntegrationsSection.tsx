// Mail, signature and cloud integrations: the SMTP and Google Drive cards, the rest announced.
import { Cloud, Mail, PenLine } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { googleApi, type GoogleStatus } from '../services/googleApi';
import { mailApi } from '../services/mailApi';
import type { SmtpSettings, SmtpStatus } from '../services/records';
import { useAppStore } from '../store/appStore';
import { messageOf } from '../store/storeHelpers';
import { confirmAction } from '../ui/dialogs';
import { SettingsSection, StatusLine } from './parts';
import { DRIVE_IN_DEVELOPMENT, GOOGLE_DRIVE_PROVIDER, INTEGRATION_GROUPS, SMTP_PROVIDER } from './settingsModel';
import { SmtpDialog } from './SmtpDialog';

interface CardNote {
  ok: boolean;
  text: string;
}

function NoteLine({ note }: { note: CardNote | null }) {
  if (!note) return null;
  return (
    <p className={note.ok ? 'integration-note text-muted' : 'integration-note is-error'} role={note.ok ? 'status' : 'alert'}>
      {note.text}
    </p>
  );
}

export function SmtpCard() {
  const backend = useAppStore((state) => state.backend);
  const [status, setStatus] = useState<SmtpStatus | null>(null);
  const [note, setNote] = useState<CardNote | null>(null);
  const [busy, setBusy] = useState<'test' | 'remove' | null>(null);
  const [editing, setEditing] = useState(false);

  const load = useCallback(async () => {
    if (!backend) return;
    try {
      setStatus(await mailApi.smtp(backend));
    } catch (failure) {
      setNote({ ok: false, text: messageOf(failure) });
    }
  }, [backend]);

  useEffect(() => {
    void load();
  }, [load]);

  const act = async (kind: 'test' | 'remove', work: () => Promise<string | null>) => {
    setNote(null);
    setBusy(kind);
    try {
      const text = await work();
      if (text) setNote({ ok: true, text });
      await load();
    } catch (failure) {
      setNote({ ok: false, text: messageOf(failure) });
    } finally {
      setBusy(null);
    }
  };

  const test = () =>
    act('test', async () => {
      if (!backend) return null;
      const { sentTo } = await mailApi.testSmtp(backend);
      return `Correo de prueba enviado a ${sentTo}`;
    });

  const remove = async () => {
    const confirmed = await confirmAction({
      title: 'Quitar el correo de salida',
      message: 'Se borran la configuración y la clave de este equipo.',
      confirmLabel: 'Quitar',
      danger: true,
    });
    if (!confirmed || !backend) return;
    await act('remove', async () => {
      await mailApi.removeSmtp(backend);
      return null;
    });
  };

  const save = async (settings: SmtpSettings) => {
    if (!backend) return;
    setNote(null);
    await mailApi.saveSmtp(backend, settings);
    setEditing(false);
    setNote({ ok: true, text: 'Guardado. Usa «Probar» para comprobar la conexión.' });
    await load();
  };

  const configured = status?.configured === true;
  return (
    <div className="settings-card integration-card" role="group" aria-label={SMTP_PROVIDER}>
      <strong>{SMTP_PROVIDER}</strong>
      <StatusLine lit={configured}>{configured ? status?.fromEmail : 'No configurado'}</StatusLine>
      <div className="integration-actions">
        {configured && (
          <button
            type="button"
            className="btn btn-sm"
            title="Envía un correo de prueba al remitente"
            disabled={busy !== null}
            onClick={() => void test()}
          >
            {busy === 'test' ? 'Probando…' : 'Probar'}
          </button>
        )}
        <button type="button" className="btn btn-sm" disabled={busy !== null} onClick={() => setEditing(true)}>
          {configured ? 'Editar' : 'Configurar'}
        </button>
        {configured && (
          <button type="button" className="btn btn-sm" disabled={busy !== null} onClick={() => void remove()}>
            Quitar
          </button>
        )}
      </div>
      <NoteLine note={note} />
      {editing && <SmtpDialog saved={status} onSave={save} onClose={() => setEditing(false)} />}
    </div>
  );
}

export function GoogleDriveCard() {
  const backend = useAppStore((state) => state.backend);
  const [status, setStatus] = useState<GoogleStatus | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const load = useCallback(async () => {
    if (!backend) return;
    try {
      setStatus(await googleApi.status(backend));
    } catch (failure) {
      setError(messageOf(failure));
    }
  }, [backend]);

  useEffect(() => {
    void load();
  }, [load]);

  const act = async (work: (info: NonNullable<typeof backend>) => Promise<void>) => {
    if (!backend) return;
    setError(null);
    setBusy(true);
    try {
      await work(backend);
      await load();
    } catch (failure) {
      setError(messageOf(failure));
    } finally {
      setBusy(false);
    }
  };

  const connected = status?.connected === true;
  return (
    <div className="settings-card integration-card" role="group" aria-label={GOOGLE_DRIVE_PROVIDER}>
      <strong>{GOOGLE_DRIVE_PROVIDER}</strong>
      {connected ? (
        <>
          <StatusLine lit>{status?.email || 'Conectado'}</StatusLine>
          <div className="integration-actions">
            <button
              type="button"
              className="btn btn-sm"
              title="Revoca el permiso en Google y lo borra de este equipo"
              disabled={busy}
              onClick={() => void act((info) => googleApi.disconnect(info))}
            >
              Desconectar
            </button>
          </div>
        </>
      ) : (
        <>
          <StatusLine lit={false}>En desarrollo</StatusLine>
          <div className="integration-actions">
            <button
              type="button"
              className="btn btn-sm"
              title="La conexión con Google Drive está en desarrollo"
              disabled={busy || status?.configured !== true || DRIVE_IN_DEVELOPMENT}
              onClick={() => void act((info) => googleApi.connect(info))}
            >
              {busy ? 'Conectando…' : 'Conectar'}
            </button>
          </div>
        </>
      )}
      {error && (
        <p className="integration-note is-error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}

function PlaceholderCard({ name }: { name: string }) {
  return (
    <div className="settings-card integration-card" role="group" aria-label={name}>
      <strong>{name}</strong>
      <StatusLine lit={false}>No conectado</StatusLine>
      <div className="integration-actions">
        <button type="button" className="btn btn-sm" disabled title="Disponible próximamente">
          Conectar
        </button>
      </div>
    </div>
  );
}

const GROUP_ICONS = [<Mail key="mail" size={18} />, <PenLine key="sign" size={18} />, <Cloud key="cloud" size={18} />];

export function IntegrationsSection() {
  return (
    <>
      {INTEGRATION_GROUPS.map((group, index) => (
        <SettingsSection key={group.title} icon={GROUP_ICONS[index]} title={group.title} description={group.description}>
          <div className="integration-grid">
            {group.providers.map((name) => {
              if (name === SMTP_PROVIDER) return <SmtpCard key={name} />;
              if (name === GOOGLE_DRIVE_PROVIDER) return <GoogleDriveCard key={name} />;
              return <PlaceholderCard key={name} name={name} />;
            })}
          </div>
        </SettingsSection>
      ))}
    </>
  );
}
