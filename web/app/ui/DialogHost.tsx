import { useEffect, useRef, useState, type FormEvent } from 'react';
import { answerDialog, cancelDialog, promptSelectionEnd, useDialogStore } from './dialogs';

export function DialogHost() {
  const request = useDialogStore((state) => state.request);
  const [value, setValue] = useState('');
  const inputRef = useRef<HTMLInputElement>(null);
  const confirmRef = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (!request) return;
    if (request.kind === 'text') {
      const initial = request.options.defaultValue ?? '';
      setValue(initial);
      const input = inputRef.current;
      if (input) {
        input.value = initial;
        input.focus();
        input.setSelectionRange(0, promptSelectionEnd(initial));
      }
    } else {
      confirmRef.current?.focus();
    }
  }, [request]);

  if (!request) return null;

  const blank = request.kind === 'text' && value.trim() === '';
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (request.kind === 'text') {
      if (!blank) answerDialog(request, value);
    } else {
      answerDialog(request, true);
    }
  };
  const { title, confirmLabel = 'Aceptar' } = request.options;
  const danger = request.kind === 'confirm' && request.options.danger === true;

  return (
    <div
      className="dialog-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) cancelDialog(request);
      }}
    >
      <form
        className="dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="dialog-title"
        onSubmit={submit}
        onKeyDown={(event) => {
          if (event.key === 'Escape') {
            event.preventDefault();
            cancelDialog(request);
          }
        }}
      >
        <h2 id="dialog-title" className="dialog-title">
          {title}
        </h2>
        {request.kind === 'confirm' && request.options.message && (
          <p className="text-muted dialog-message">{request.options.message}</p>
        )}
        {request.kind === 'text' && (
          <label className="dialog-field">
            {request.options.label && <span>{request.options.label}</span>}
            <input
              ref={inputRef}
              className="text-input"
              spellCheck={false}
              value={value}
              onChange={(event) => setValue(event.target.value)}
            />
          </label>
        )}
        <div className="dialog-actions">
          <button type="button" className="btn btn-ghost" onClick={() => cancelDialog(request)}>
            Cancelar
          </button>
          <button ref={confirmRef} type="submit" className={danger ? 'btn btn-danger' : 'btn btn-primary'} disabled={blank}>
            {confirmLabel}
          </button>
        </div>
      </form>
    </div>
  );
}
