// One message of the conversation: author, labels, text, steps, changes and notices.
import { CircleAlert, Eye, Globe, Info, X } from 'lucide-react';
import type { ChatMessage } from '../../app/services/records';
import { qualityLevelName, type QualityLevel } from '../../app/ui/qualityLevels';
import { replyOf, type StepEntry } from '../chat/chatRecords';
import { ChangeList } from './ChangeList';
import { modelLabel, reviewLabel } from './labels';
import { MessageMarkdown } from './MessageMarkdown';

export interface MessageBubbleProps {
  message: ChatMessage;
  levels: QualityLevel[];
  /** Some configured provider is one the user brought a key for. */
  ownKeyProvider: boolean;
  undoBlockedReason?: string;
  onUndo: () => void;
}

function StepIcon({ step }: { step: StepEntry }) {
  if (!step.ok) return <X size={12} aria-hidden />;
  return step.kind === 'web' ? <Globe size={12} aria-hidden /> : <Eye size={12} aria-hidden />;
}

function stepClass(step: StepEntry): string | undefined {
  if (!step.ok) return 'is-failed';
  return step.running ? 'is-running' : undefined;
}

/** "Level · Model · Review · " before the time, when the reply's run is worth naming. */
export function headerLabels(message: ChatMessage, levels: QualityLevel[], ownKeyProvider: boolean): string {
  const reply = replyOf(message);
  const hasLevel = typeof reply.level === 'number';
  if (message.role !== 'assistant' || !((ownKeyProvider && reply.model) || hasLevel)) return '';
  const labels = [
    hasLevel ? qualityLevelName(levels, reply.level as number) : '',
    modelLabel(reply.model),
    reviewLabel(reply.reviewCorrections),
  ].filter((label) => label !== '');
  return labels.length > 0 ? `${labels.join(' · ')} · ` : '';
}

export function MessageBubble({ message, levels, ownKeyProvider, undoBlockedReason, onUndo }: MessageBubbleProps) {
  const reply = replyOf(message);
  const isUser = message.role === 'user';
  const labels = headerLabels(message, levels, ownKeyProvider);
  return (
    <article className={`chat-bubble ${isUser ? 'bubble-user' : 'bubble-assistant'}`}>
      <header className="bubble-header">
        <span className="bubble-author">{isUser ? 'Tú' : 'Asistente'}</span>
        <span className="bubble-time">
          {labels && <span className="bubble-model">{labels}</span>}
          {message.timestamp}
        </span>
      </header>
      {isUser ? (
        <div className="bubble-body bubble-plain">{message.content}</div>
      ) : (
        message.content !== '' && <MessageMarkdown text={message.content} />
      )}
      {!isUser && message.status === 'streaming' && message.content === '' && (
        <div className="is-typing">
          <span className="typing-dots" aria-hidden>
            <span />
            <span />
            <span />
          </span>
          Consultando documento y contexto…
        </div>
      )}
      {reply.steps && reply.steps.length > 0 && (
        <ul className="agent-steps">
          {reply.steps.map((step, index) => (
            <li key={`${step.id}-${index}`} className={stepClass(step)}>
              <StepIcon step={step} />
              <span>{step.label}</span>
            </li>
          ))}
        </ul>
      )}
      {reply.changes && reply.changes.length > 0 && (
        <ChangeList changes={reply.changes} undone={reply.undone === true} undoBlockedReason={undoBlockedReason} onUndo={onUndo} />
      )}
      {reply.notices?.map((notice, index) => (
        <div key={index} className="bubble-notice">
          <Info size={12} aria-hidden />
          <span>{notice}</span>
        </div>
      ))}
      {message.status === 'stopped' && (
        <div className="bubble-notice">
          <Info size={12} aria-hidden />
          <span>Respuesta detenida.</span>
        </div>
      )}
      {message.status === 'error' && (
        <div className="bubble-error">
          <CircleAlert size={12} aria-hidden />
          <span>{reply.error || 'Error desconocido'}</span>
        </div>
      )}
    </article>
  );
}
