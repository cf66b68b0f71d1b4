// The settings tab "Cuenta": sign in with a mailed code, sign out here, or delete the account.
import { UserRoundCog } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { accountApi, type AccountStatus } from '../services/accountApi';
import { useAppStore } from '../store/appStore';
import { messageOf } from '../store/storeHelpers';
import { Alert, Fact, Notice, SettingsSection } from '../settings/parts';
import { CodeForm, EmailForm, TERMS_TEXT_SETTINGS, TermsBox } from './CodeForm';
import { useBusy } from './useBusy';
import './account.css';

export const ACCOUNT_DELETED_NOTICE =
  'Eliminamos tu cuenta y tu correo. Este equipo sigue funcionando como antes, sin cuenta.';

export function AccountSection() {
  const backend = useAppStore((state) => state.backend);
  const online = useAppStore((state) => state.backendOnline);
  const [status, setStatus] = useState<AccountStatus | null>(null);
  const [email, setEmail] = useState('');
  const [sentTo, setSentTo] = useState<string | null>(null);
  const [code, setCode] = useState('');
  const [terms, setTerms] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const { busy, error, setError, run } = useBusy(() => setNotice(null));

  const loadStatus = useCallback(async () => {
    if (!backend) return;
    try {
      setStatus(await accountApi.status(backend));
    } catch (failure) {
      // Without a status neither the sign-in form nor the account facts can be trusted.
      setStatus(null);
      setError(messageOf(failure));
    }
  }, [backend, setError]);

  useEffect(() => {
    if (online) void loadStatus();
  }, [online, loadStatus]);

  const sendCode = (address: string) =>
    run(async () => {
      if (!backend) return;
      const reply = await accountApi.sendCode(backend, address);
      setSentTo(reply.sentTo);
      setCode('');
    });

  const forgetCode = () => {
    setSentTo(null);
    setCode('');
  };

  const verify = () =>
    run(async () => {
      if (!backend) return;
      await accountApi.verify(backend, email.trim(), code.trim(), terms);
      forgetCode();
      await loadStatus();
    });

  const removeAccount = () =>
    run(async () => {
      if (!backend) return;
      await accountApi.remove(backend, code.trim());
      setDeleting(false);
      setNotice(ACCOUNT_DELETED_NOTICE);
      forgetCode();
      await loadStatus();
    });

  const logout = () =>
    run(async () => {
      if (!backend) return;
      await accountApi.logout(backend);
      await loadStatus();
    });

  const account = status?.account ?? null;
  const codeForm = (forDeletion: boolean) =>
    sentTo !== null && (
      <CodeForm
        prompt={`Escribe el código de 6 dígitos que enviamos a ${sentTo}${
          forDeletion ? ' para confirmar que quieres eliminar tu cuenta' : ''
        }.`}
        code={code}
        onCodeChange={setCode}
        submitLabel={forDeletion ? 'Eliminar cuenta' : 'Entrar'}
        danger={forDeletion}
        disabled={!forDeletion && !terms}
        busy={busy}
        onSubmit={() => void (forDeletion ? removeAccount() : verify())}
        onResend={() => void sendCode(forDeletion && account ? account.email : email.trim())}
      />
    );

  return (
    <SettingsSection
      icon={<UserRoundCog size={18} />}
      title="Tu cuenta de Quillory"
      description="La cuenta es opcional: Quillory funciona igual sin ella en este equipo."
    >
      {error && <Alert>{error}</Alert>}
      {notice && <Notice>{notice}</Notice>}
      {status && !account && (
        <div className="account-panel">
          <EmailForm email={email} onEmailChange={setEmail} busy={busy} onSubmit={() => void sendCode(email.trim())} />
          <TermsBox text={TERMS_TEXT_SETTINGS} checked={terms} onChange={setTerms} />
          {codeForm(false)}
        </div>
      )}
      {status && account && (
        <div className="account-panel">
          <Fact label="Correo">{account.email}</Fact>
          <div className="account-row">
            <button type="button" className="btn" disabled={busy} onClick={() => void logout()}>
              Cerrar sesión en este equipo
            </button>
            {!deleting && (
              <button
                type="button"
                className="btn btn-danger"
                disabled={busy}
                onClick={() => {
                  setDeleting(true);
                  forgetCode();
                }}
              >
                Eliminar cuenta
              </button>
            )}
          </div>
          {deleting && sentTo === null && (
            <div className="account-delete">
              <p className="text-muted">
                Te enviaremos un código a tu correo para confirmar. Al eliminar la cuenta también borramos tu correo.
              </p>
              <div className="account-row">
                <button type="button" className="btn btn-danger" disabled={busy} onClick={() => void sendCode(account.email)}>
                  Enviar código
                </button>
                <button type="button" className="btn" disabled={busy} onClick={() => setDeleting(false)}>
                  Cancelar
                </button>
              </div>
            </div>
          )}
          {deleting && codeForm(true)}
        </div>
      )}
    </SettingsSection>
  );
}
