// The wizard's sign-in: e-mail, then the mailed code; the terms box appears only when the
// backend says this address is new.
import { useEffect, useState } from 'react';
import { BackendError } from '../backend/client';
import { accountApi } from '../services/accountApi';
import { useAppStore } from '../store/appStore';
import { messageOf } from '../store/storeHelpers';
import { Alert, Notice } from '../settings/parts';
import { CodeForm, EmailForm, TERMS_TEXT_WIZARD, TermsBox } from './CodeForm';
import { useBusy } from './useBusy';

export const FIRST_TIME_TEXT = 'Es tu primera vez: acepta la política de datos para crear tu cuenta.';

function SignedIn() {
  const backend = useAppStore((state) => state.backend);
  const [email, setEmail] = useState<string | null>(null);
  useEffect(() => {
    if (!backend) return;
    let current = true;
    accountApi.status(backend).then(
      (status) => current && setEmail(status.account?.email ?? null),
      () => {},
    );
    return () => {
      current = false;
    };
  }, [backend]);
  return <Notice>{`Ya entraste${email ? ` con ${email}` : ''}. Este equipo usa tu cuenta.`}</Notice>;
}

function SignInPanel({ onDone }: { onDone: () => Promise<void> }) {
  const backend = useAppStore((state) => state.backend);
  const [email, setEmail] = useState('');
  const [sentTo, setSentTo] = useState<string | null>(null);
  const [code, setCode] = useState('');
  const [termsShown, setTermsShown] = useState(false);
  const [terms, setTerms] = useState(false);
  const { busy, error, run } = useBusy();

  const sendCode = () =>
    run(async () => {
      if (!backend) return;
      const reply = await accountApi.sendCode(backend, email.trim());
      setSentTo(reply.sentTo);
      setCode('');
    });

  const verify = () =>
    run(
      async () => {
        if (!backend) return;
        await accountApi.verify(backend, email.trim(), code.trim(), termsShown && terms);
        await onDone();
      },
      (failure) => {
        if (failure instanceof BackendError && failure.reason === 'terminos') {
          setTermsShown(true);
          return FIRST_TIME_TEXT;
        }
        return messageOf(failure);
      },
    );

  return (
    <div className="account-panel">
      {error && <Alert>{error}</Alert>}
      {sentTo === null ? (
        <>
          <EmailForm email={email} onEmailChange={setEmail} busy={busy} autoFocus primary onSubmit={() => void sendCode()} />
          <p className="text-muted">Te enviamos un código de 6 dígitos. Si ya tienes cuenta, este equipo se suma a ella.</p>
        </>
      ) : (
        <>
          <CodeForm
            prompt={`Escribe el código que enviamos a ${sentTo}.`}
            code={code}
            onCodeChange={setCode}
            submitLabel="Entrar"
            disabled={termsShown && !terms}
            busy={busy}
            autoFocus
            onSubmit={() => void verify()}
            onResend={() => void sendCode()}
          >
            <button
              type="button"
              className="btn btn-ghost"
              disabled={busy}
              onClick={() => {
                setSentTo(null);
                setTermsShown(false);
              }}
            >
              Cambiar correo
            </button>
          </CodeForm>
          {termsShown && <TermsBox text={TERMS_TEXT_WIZARD} checked={terms} onChange={setTerms} />}
        </>
      )}
    </div>
  );
}

export function AccountStep({ done, onDone }: { done: boolean; onDone: () => Promise<void> }) {
  return done ? <SignedIn /> : <SignInPanel onDone={onDone} />;
}
