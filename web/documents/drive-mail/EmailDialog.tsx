// Composes a message with project files attached and has the backend send it over the
// user's SMTP account. Drawn in the page body so it shows whichever view is on screen.
import { useEffect, useId, useRef, useState, type FormEvent } from 'react';
import { createPortal } from 'react-dom';
import { splitRecipients } from '../../assistant/automations/automationModel';
import { automationsApi } from '../../app/services/automationsApi';
import { mailApi } from '../../app/services/mailApi';
import type { SmtpStatus } from '../../app/services/records';
import { useAppStore } from '../../app/store/appStore';
import type { EmailDraft } from '../../app/store/appState';
import type { AttachChoice, EmailDialogProps } from '../document-tab/panelSlots';
import {
  ATTACH_CHOICES,
  AUTOMATION_NOTE,
  NO_PROJECT_LINE,
  SMTP_FAILURE_HINTS,
  documentBaseName,
  sendFailureText,
  sentLine,
} from './emailTexts';
import './driveMail.css';

const fileName = (path: string) => path.slice(path.lastIndexOf('/') + 1);

/** Tells the automation step that prepared the draft what became of it; never fails the dialog. */
async function reportDecision(draft: EmailDraft, outcome: { decision: 'sent'; messageId: string } | { decision: 'discarded' }) {
  const { backend, loadPendingAutomations } = useAppStore.getState();
  const ref = draft.automation;
  if (!ref || !backend) return;
  try {
    await automationsApi.result(backend, ref.projectId, ref.runId, ref.step, outcome);
  } catch {
    // The run stays pending and can be decided again from its list.
  }
  await loadPendingAutomations();
}

export function EmailDialog({ prepareDocument }: EmailDialogProps) {
  const draft = useAppStore((state) => state.emailDraft);
  if (!draft) return null;
  return createPortal(<EmailForm draft={draft} prepareDocument={prepareDocument} />, document.body);
}

function EmailForm({ draft, prepareDocument }: EmailDialogProps & { draft: EmailDraft }) {
  const backend = useAppStore((state) => state.backend);
  const project = useAppStore((state) => state.project);
  const docName = useAppStore((state) => state.currentDoc.name);
  const [to, setTo] = useState('');
  const [cc, setCc] = useState('');
  const [subject, setSubject] = useState('');
  const [message, setMessage] = useState('');
  const [attach, setAttach] = useState<AttachChoice>('pdf');
  const [status, setStatus] = useState<SmtpStatus | null>(null);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [sentTo, setSentTo] = useState<string | null>(null);
  const busy = useRef(false);
  const toRef = useRef<HTMLInputElement>(null);
  const closeRef = useRef<HTMLButtonElement>(null);
  const titleId = useId();

  useEffect(() => {
    setTo((draft.to ?? []).join(', '));
    setCc((draft.cc ?? []).join(', '));
    setSubject(draft.subject || documentBaseName(useAppStore.getState().currentDoc.name));
    setMessage(draft.body ?? '');
    setAttach(draft.attach ?? 'pdf');
    setError(null);
    setSentTo(null);
    toRef.current?.focus();
  }, [draft]);

  useEffect(() => {
    setStatus(null);
    if (!backend) return;
    let current = true;
    mailApi.smtp(backend).then(
      (reply) => current && setStatus(reply),
      () => current && setStatus(null),
    );
    return () => {
      current = false;
    };
  }, [draft, backend]);

  useEffect(() => {
    if (sentTo !== null) closeRef.current?.focus();
  }, [sentTo]);

  const fromAutomation = draft.automation !== undefined;
  const canSend =
    !sending && project !== null && status?.configured === true && to.trim() !== '' && subject.trim() !== '';

  const close = async () => {
    if (busy.current) return;
    busy.current = true;
    try {
      if (fromAutomation && sentTo === null) await reportDecision(draft, { decision: 'discarded' });
    } finally {
      busy.current = false;
    }
    if (useAppStore.getState().emailDraft === draft) useAppStore.getState().setEmailDraft(null);
  };

  const send = async (event: FormEvent) => {
    event.preventDefault();
    if (!canSend || !backend || !project || busy.current) return;
    busy.current = true;
    setSending(true);
    setError(null);
    try {
      const attachments = draft.files ?? (await prepareDocument(attach));
      const recipients = splitRecipients(to);
      const copies = splitRecipients(cc);
      const reply = await mailApi.send(backend, project.id, {
        provider: 'smtp',
        to: recipients,
        cc: copies,
        subject,
        body: message,
        attachments,
      });
      const list = [...recipients, ...copies].join(', ');
      setSentTo(reply.warning ? `${list}. ${reply.warning}` : list);
      if (fromAutomation) await reportDecision(draft, { decision: 'sent', messageId: reply.messageId });
    } catch (failure) {
      setError(sendFailureText(failure));
    } finally {
      busy.current = false;
      setSending(false);
    }
  };

  const baseName = documentBaseName(docName);
  const failureLine = !project
    ? NO_PROJECT_LINE
    : status && !status.configured
      ? SMTP_FAILURE_HINTS.smtp_not_configured
      : null;

  return (
    <div
      className="dialog-backdrop dialog-under"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) void close();
      }}
    >
      <form
        className="dialog dialog-wide email-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        onSubmit={(event) => void send(event)}
        onKeyDown={(event) => {
          if (event.key === 'Escape') {
            event.preventDefault();
            void close();
          }
        }}
      >
        <h2 id={titleId} className="dialog-title">
          Enviar por correo
        </h2>
        {fromAutomation && sentTo === null && <p className="text-muted email-note">{AUTOMATION_NOTE}</p>}
        {sentTo !== null ? (
          <>
            <p className="settings-notice" role="status">
              {sentLine(sentTo)}
            </p>
            <div className="dialog-actions">
              <button ref={closeRef} type="button" className="btn btn-primary" onClick={() => void close()}>
                Cerrar
              </button>
            </div>
          </>
        ) : (
          <>
            {failureLine && (
              <p className="settings-alert" role="alert">
                {failureLine}
              </p>
            )}
            <label className="dialog-field">
              <span>Para (separa las direcciones con comas)</span>
              <input
                ref={toRef}
                className="text-input"
                required
                spellCheck={false}
                value={to}
                onChange={(event) => setTo(event.target.value)}
              />
            </label>
            <label className="dialog-field">
              <span>CC</span>
              <input className="text-input" spellCheck={false} value={cc} onChange={(event) => setCc(event.target.value)} />
            </label>
            <label className="dialog-field">
              <span>Asunto</span>
              <input
                className="text-input"
                required
                maxLength={300}
                value={subject}
                onChange={(event) => setSubject(event.target.value)}
              />
            </label>
            <label className="dialog-field">
              <span>Mensaje</span>
              <textarea
                className="text-input email-body"
                rows={6}
                maxLength={20000}
                value={message}
                onChange={(event) => setMessage(event.target.value)}
              />
            </label>
            {draft.files ? (
              <p className="email-attached">Adjunto: {draft.files.map(fileName).join(', ')}</p>
            ) : (
              <fieldset className="dialog-field email-attach">
                <legend>{baseName ? `Adjuntar «${baseName}»` : 'Adjuntar el documento'}</legend>
                {ATTACH_CHOICES.map((choice) => (
                  <label key={choice.value} className="dialog-row">
                    <input
                      type="radio"
                      name="email-attach"
                      value={choice.value}
                      checked={attach === choice.value}
                      onChange={() => setAttach(choice.value)}
                    />
                    <span>{choice.label}</span>
                  </label>
                ))}
              </fieldset>
            )}
            {status?.fromEmail && <p className="text-muted email-from">Se envía desde {status.fromEmail} (SMTP).</p>}
            {error !== null && (
              <p className="settings-alert" role="alert">
                {error}
              </p>
            )}
            <div className="dialog-actions">
              <button type="button" className="btn btn-ghost" disabled={sending} onClick={() => void close()}>
                {fromAutomation ? 'Descartar' : 'Cancelar'}
              </button>
              <button type="submit" className="btn btn-primary" disabled={!canSend}>
                {sending ? 'Enviando…' : 'Enviar'}
              </button>
            </div>
          </>
        )}
      </form>
    </div>
  );
}
