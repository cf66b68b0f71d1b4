import { Send } from 'lucide-react';
import { useEffect, useState } from 'react';
import { mailApi, type SentMail } from '../../app/services/mailApi';
import { splitPath } from '../../app/services/paths';
import { useAppStore } from '../../app/store/appStore';
import { formatShortDate } from '../explorer/treeModel';

const FIRST_SHOWN = 20;

function recipientsOf(message: SentMail): string {
  return [...(message.to ?? []), ...(message.cc ?? [])].join(', ');
}

function sentLine(message: SentMail): string {
  const files = (message.attachments ?? []).map((path) => splitPath(path).name);
  return `Para ${recipientsOf(message)}${files.length > 0 ? ` · ${files.join(', ')}` : ''}`;
}

/** Mail sent from the open project; reloaded whenever the e-mail dialog closes. */
export function SentMailList() {
  const backend = useAppStore((state) => state.backend);
  const projectId = useAppStore((state) => state.project?.id);
  const dialogOpen = useAppStore((state) => state.emailDraft !== null);
  const [messages, setMessages] = useState<SentMail[]>([]);
  const [showAll, setShowAll] = useState(false);

  useEffect(() => {
    // Also reloaded when the dialog opens: harmless, and the close is what brings news.
    if (!backend || !projectId) return;
    let current = true;
    mailApi.sent(backend, projectId).then(
      (list) => current && setMessages(Array.isArray(list) ? list : []),
      () => current && setMessages([]),
    );
    return () => {
      current = false;
    };
  }, [backend, projectId, dialogOpen]);

  if (messages.length === 0) return null;
  const shown = showAll ? messages : messages.slice(0, FIRST_SHOWN);

  return (
    <section className="project-section">
      <h3 className="project-section-title">
        <Send size={15} aria-hidden />
        <span>Enviados</span>
      </h3>
      <p className="text-muted">Correos enviados desde este proyecto. El texto del mensaje no se guarda.</p>
      <ul className="sent-mail-list">
        {shown.map((message) => (
          <li key={message.messageId} className="sent-mail">
            <div className="sent-mail-head">
              <strong>{message.subject}</strong>
              <span className="sent-mail-date">{formatShortDate(message.at)}</span>
            </div>
            <div className="sent-mail-line truncate" title={recipientsOf(message)}>
              {sentLine(message)}
            </div>
          </li>
        ))}
      </ul>
      {messages.length > FIRST_SHOWN && (
        <button type="button" className="link-button" onClick={() => setShowAll(!showAll)}>
          {showAll ? 'Ver menos' : `Ver todos (${messages.length})`}
        </button>
      )}
    </section>
  );
}
