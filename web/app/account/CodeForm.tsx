// The six-digit code field with its submit and resend buttons, shared by every sign-in panel.
import { useEffect, useRef, type ReactNode } from 'react';

export const CODE_LENGTH = 6;

export const TERMS_TEXT_SETTINGS =
  'Acepto la política de tratamiento de datos personales (Ley 1581 de 2012) y que mis solicitudes al asistente se procesen con proveedores de IA fuera de Colombia.';
export const TERMS_TEXT_WIZARD =
  'Acepto la política de tratamiento de datos personales (Ley 1581 de 2012) y que mis solicitudes al asistente se procesen con servicios fuera de Colombia.';

export const codeIsComplete = (code: string) => code.trim().length === CODE_LENGTH;

export function CodeForm({
  prompt,
  code,
  onCodeChange,
  submitLabel,
  danger,
  disabled,
  busy,
  autoFocus,
  onSubmit,
  onResend,
  children,
}: {
  prompt: ReactNode;
  code: string;
  onCodeChange: (code: string) => void;
  submitLabel: string;
  danger?: boolean;
  /** Blocks the submit button for a reason of the caller's own (the terms box). */
  disabled?: boolean;
  busy: boolean;
  autoFocus?: boolean;
  onSubmit: () => void;
  onResend: () => void;
  children?: ReactNode;
}) {
  const inputRef = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (autoFocus) inputRef.current?.focus();
  }, [autoFocus]);

  const blocked = busy || !codeIsComplete(code) || disabled === true;
  return (
    <form
      className="account-form"
      onSubmit={(event) => {
        event.preventDefault();
        if (!blocked) onSubmit();
      }}
    >
      <p>{prompt}</p>
      <div className="account-row">
        <input
          ref={inputRef}
          className="text-input account-code"
          aria-label="Código"
          inputMode="numeric"
          autoComplete="one-time-code"
          maxLength={CODE_LENGTH}
          placeholder="123456"
          value={code}
          onChange={(event) => onCodeChange(event.target.value)}
        />
        <button type="submit" className={danger ? 'btn btn-danger' : 'btn btn-primary'} disabled={blocked}>
          {submitLabel}
        </button>
        <button type="button" className="btn" disabled={busy} onClick={onResend}>
          Reenviar
        </button>
        {children}
      </div>
    </form>
  );
}

export function EmailForm({
  email,
  onEmailChange,
  busy,
  autoFocus,
  primary,
  onSubmit,
}: {
  email: string;
  onEmailChange: (email: string) => void;
  busy: boolean;
  autoFocus?: boolean;
  primary?: boolean;
  onSubmit: () => void;
}) {
  const inputRef = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (autoFocus) inputRef.current?.focus();
  }, [autoFocus]);
  const blocked = busy || !email.includes('@');
  return (
    <form
      className="account-row"
      onSubmit={(event) => {
        event.preventDefault();
        if (!blocked) onSubmit();
      }}
    >
      <input
        ref={inputRef}
        type="email"
        className="text-input account-email"
        aria-label="Correo electrónico"
        placeholder="nombre@empresa.com"
        value={email}
        onChange={(event) => onEmailChange(event.target.value)}
      />
      <button type="submit" className={primary ? 'btn btn-primary' : 'btn'} disabled={blocked}>
        Enviar código
      </button>
    </form>
  );
}

export function TermsBox({ text, checked, onChange }: { text: string; checked: boolean; onChange: (checked: boolean) => void }) {
  return (
    <label className="account-terms">
      <input type="checkbox" checked={checked} onChange={(event) => onChange(event.target.checked)} />
      <span>{text}</span>
    </label>
  );
}
