// Pure helpers for the current conversation: welcome message, ids and titles.
import type { ChatMessage } from '../services/records';
import { cutText } from '../services/text';

const TITLE_LIMIT = 60;
const TITLE_KEEP = 57;

export function formatTime(date: Date): string {
  return date.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' });
}

export function welcomeMessage(now = new Date()): ChatMessage {
  return {
    id: 'welcome',
    role: 'assistant',
    timestamp: formatTime(now),
    content: [
      '¡Hola! Soy tu asistente documental.',
      'Tengo acceso al documento abierto y a los archivos de contexto que fijes en la pestaña **Contexto**.',
      '¿En qué te puedo ayudar?',
    ].join('\n\n'),
  };
}

/** "c", the time in base 36, then up to four random base-36 digits. */
export function newConversationId(now = Date.now()): string {
  return `c${now.toString(36)}${Math.random().toString(36).slice(2, 6)}`;
}

/** Blanks collapsed; longer than 60 units gives the first 57 and an ellipsis, never half a pair. */
export function conversationTitle(text: string): string {
  const title = text.replace(/\s+/g, ' ').trim();
  return title.length > TITLE_LIMIT ? `${cutText(title, TITLE_KEEP)}…` : title;
}

/** The messages worth storing: no welcome message and no reply still being written. */
export function storedMessages(messages: ChatMessage[]): ChatMessage[] {
  return messages.filter((message) => message.id !== 'welcome' && message.status !== 'streaming');
}
