import { useEffect, useState } from 'react';
import {
  allowedTokens,
  insertOutputToken,
  LIMITS,
  noticeToken,
  splitRecipients,
  type AgentStep,
  type EmailStep,
  type MoveStep,
  type PdfStep,
  type Step,
} from './automationModel';

export interface StepEditorProps {
  step: Step;
  onChange(step: Step): void;
  docxPaths: string[];
  markdownPaths: string[];
  fileTrigger: boolean;
  noticeFields: string[];
}

interface TokenContext {
  fileTrigger: boolean;
  noticeFields: string[];
}

/** One button per token the text may hold, then one per field of the latest notice. */
function TokenButtons({ context, forOutputPath, onInsert }: { context: TokenContext; forOutputPath: boolean; onInsert(token: string): void }) {
  return (
    <div className="token-buttons">
      {allowedTokens(context.fileTrigger, forOutputPath).map(({ token, label }) => (
        <button key={token} type="button" className="btn btn-sm btn-ghost" title={`Inserta ${token}`} onClick={() => onInsert(token)}>
          {`+ ${label}`}
        </button>
      ))}
      {context.noticeFields.map((field) => (
        <button
          key={field}
          type="button"
          className="btn btn-sm btn-ghost"
          title={`Inserta ${noticeToken(field)}`}
          onClick={() => onInsert(noticeToken(field))}
        >
          {`+ Aviso: ${field}`}
        </button>
      ))}
    </div>
  );
}

function AgentFields({ step, onChange, docxPaths, markdownPaths, ...context }: StepEditorProps & { step: AgentStep }) {
  const toggleContext = (path: string, on: boolean) =>
    onChange({ ...step, contextFiles: on ? [...step.contextFiles, path] : step.contextFiles.filter((item) => item !== path) });
  return (
    <>
      <label className="automation-field">
        Documento nuevo a partir de
        <select
          className="text-input"
          value={step.source}
          onChange={(event) => {
            const { file: _dropped, ...rest } = step;
            onChange({ ...rest, source: event.target.value as AgentStep['source'] });
          }}
        >
          <option value="blank">Un documento en blanco</option>
          {context.fileTrigger && <option value="trigger">Una copia del archivo que llegó (.docx)</option>}
          <option value="file">Una copia de otro documento del proyecto</option>
        </select>
      </label>
      {step.source === 'file' && (
        <select
          className="text-input"
          aria-label="Documento base"
          required
          value={step.file ?? ''}
          onChange={(event) => onChange({ ...step, file: event.target.value })}
        >
          <option value="">Elige el documento…</option>
          {docxPaths.map((path) => (
            <option key={path} value={path}>
              {path}
            </option>
          ))}
        </select>
      )}
      <label className="automation-field">
        Documento nuevo (ruta y nombre)
        <input
          className="text-input"
          required
          spellCheck={false}
          value={step.output}
          onChange={(event) => onChange({ ...step, output: event.target.value })}
        />
      </label>
      <TokenButtons context={context} forOutputPath onInsert={(token) => onChange({ ...step, output: insertOutputToken(step.output, token) })} />
      <label className="automation-field">
        {`Instrucción para el asistente${context.fileTrigger ? ' (el archivo que llega se le entrega como consulta)' : ''}`}
        <textarea
          className="text-input automation-textarea"
          rows={4}
          required
          maxLength={LIMITS.instruction}
          value={step.instruction}
          onChange={(event) => onChange({ ...step, instruction: event.target.value })}
        />
      </label>
      {markdownPaths.length > 0 && (
        <details>
          <summary>{`Archivos de contexto adicionales (${step.contextFiles.length})`}</summary>
          {markdownPaths.map((path) => (
            <label key={path} className="automation-check">
              <input
                type="checkbox"
                checked={step.contextFiles.includes(path)}
                onChange={(event) => toggleContext(path, event.target.checked)}
              />
              {path}
            </label>
          ))}
        </details>
      )}
      <label className="automation-check">
        <input type="checkbox" checked={step.research} onChange={(event) => onChange({ ...step, research: event.target.checked })} />
        Puede investigar en la web
      </label>
    </>
  );
}

function PdfFields({ step, onChange, fileTrigger }: StepEditorProps & { step: PdfStep }) {
  return (
    <select
      className="text-input"
      aria-label="Qué pasar a PDF"
      value={step.source}
      onChange={(event) => onChange({ ...step, source: event.target.value as PdfStep['source'] })}
    >
      <option value="previous">El documento del paso anterior</option>
      {fileTrigger && <option value="trigger">El archivo que llegó</option>}
    </select>
  );
}

function MoveFields({ step, onChange, fileTrigger }: StepEditorProps & { step: MoveStep }) {
  return (
    <>
      <select
        className="text-input"
        aria-label="Qué mover"
        value={step.source}
        onChange={(event) => onChange({ ...step, source: event.target.value as MoveStep['source'] })}
      >
        {fileTrigger && <option value="trigger">El archivo que llegó</option>}
        <option value="previous">El documento o PDF anterior</option>
      </select>
      <input
        className="text-input"
        aria-label="Destino"
        placeholder="Carpeta de destino o ruta nueva"
        spellCheck={false}
        required
        value={step.to}
        onChange={(event) => onChange({ ...step, to: event.target.value })}
      />
      <p className="text-muted">Una carpeta (p. ej. procesadas) conserva el nombre; una ruta con extensión lo renombra.</p>
    </>
  );
}

/** An address list typed as text: kept as typed, given to the step split into addresses. */
function RecipientsField({ label, list, required, onChange }: { label: string; list: string[]; required: boolean; onChange(list: string[]): void }) {
  const [text, setText] = useState(list.join(', '));
  const joined = list.join(', ');
  useEffect(() => {
    // Follows the list when it changes from outside (another step moved into this place).
    setText((current) => (splitRecipients(current).join(', ') === joined ? current : joined));
  }, [joined]);
  return (
    <label className="automation-field">
      {label}
      <input
        className="text-input"
        required={required}
        spellCheck={false}
        value={text}
        onChange={(event) => {
          setText(event.target.value);
          onChange(splitRecipients(event.target.value));
        }}
      />
    </label>
  );
}

function EmailFields({ step, onChange, ...props }: StepEditorProps & { step: EmailStep }) {
  const context = { fileTrigger: props.fileTrigger, noticeFields: props.noticeFields };
  return (
    <>
      <RecipientsField label="Para (separa con comas)" list={step.to} required onChange={(to) => onChange({ ...step, to })} />
      <RecipientsField label="CC" list={step.cc} required={false} onChange={(cc) => onChange({ ...step, cc })} />
      <label className="automation-field">
        Asunto
        <input
          className="text-input"
          required
          maxLength={LIMITS.subject}
          value={step.subject}
          onChange={(event) => onChange({ ...step, subject: event.target.value })}
        />
      </label>
      <TokenButtons context={context} forOutputPath={false} onInsert={(token) => onChange({ ...step, subject: step.subject + token })} />
      <label className="automation-field">
        Mensaje
        <textarea
          className="text-input automation-textarea"
          rows={4}
          maxLength={LIMITS.body}
          value={step.body}
          onChange={(event) => onChange({ ...step, body: event.target.value })}
        />
      </label>
      <TokenButtons context={context} forOutputPath={false} onInsert={(token) => onChange({ ...step, body: step.body + token })} />
      <label className="automation-field">
        Adjuntar
        <select
          className="text-input"
          value={step.attach}
          onChange={(event) => onChange({ ...step, attach: event.target.value as EmailStep['attach'] })}
        >
          <option value="pdf">PDF</option>
          <option value="docx">Word (.docx)</option>
          <option value="both">PDF y Word</option>
        </select>
      </label>
      <p className="text-muted">Este paso no envía: su clic abre el diálogo de envío para que revises y pulses «Enviar».</p>
    </>
  );
}

export function StepEditor(props: StepEditorProps) {
  const { step } = props;
  switch (step.type) {
    case 'agent':
      return <AgentFields {...props} step={step} />;
    case 'pdf':
      return <PdfFields {...props} step={step} />;
    case 'move':
      return <MoveFields {...props} step={step} />;
    case 'email':
      return <EmailFields {...props} step={step} />;
  }
}
