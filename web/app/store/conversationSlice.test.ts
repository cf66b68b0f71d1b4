import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { projectsApi } from '../services/projectsApi';
import type { ChatMessage, Conversation } from '../services/records';
import { testBackend } from '../testing/fakeFetch';
import { cleanUpStore, resetStore, withOpenProject } from '../testing/storeKit';
import { useAppStore } from './appStore';
import { conversationTitle, newConversationId, welcomeMessage } from './conversationRecords';

const store = () => useAppStore.getState();
const message = (id: string, role: ChatMessage['role'], content: string, status?: ChatMessage['status']): ChatMessage => ({
  id, role, content, timestamp: '10:00', ...(status ? { status } : {}),
});

beforeEach(() => withOpenProject());
afterEach(cleanUpStore);

describe('conversation records', () => {
  const sixty = 'x'.repeat(60);
  it.each([
    ['60 characters stay whole', sixty, sixty],
    ['61 characters keep 57 and an ellipsis', `${sixty}y`, `${'x'.repeat(57)}…`],
    ['blanks collapse and trim', '  hola \n\t mundo  ', 'hola mundo'],
    ['a pair at the cut is not split', `${'x'.repeat(56)}😀${'y'.repeat(10)}`, `${'x'.repeat(56)}…`],
  ])('title: %s', (_name, text, title) => {
    expect(conversationTitle(text)).toBe(title);
  });

  it('makes ids of "c", the time in base 36 and up to four random digits', () => {
    const id = newConversationId(1_700_000_000_000);
    expect(id).toMatch(new RegExp(`^c${(1_700_000_000_000).toString(36)}[0-9a-z]{0,4}$`));
  });

  it('starts with the welcome message alone', () => {
    resetStore();
    const [welcome] = store().messages;
    expect(store().messages).toHaveLength(1);
    expect(welcome).toMatchObject({ id: 'welcome', role: 'assistant' });
    expect(welcome?.content).toBe(
      '¡Hola! Soy tu asistente documental.\n\nTengo acceso al documento abierto y a los archivos de contexto que fijes en la pestaña **Contexto**.\n\n¿En qué te puedo ayudar?',
    );
    expect(welcome?.timestamp).toMatch(/\d{2}.\d{2}/);
  });
});

describe('saving and loading conversations', () => {
  it('stores the finished messages under the first user text and refreshes the list', async () => {
    const write = vi.spyOn(projectsApi, 'writeConversation').mockResolvedValue();
    const list = vi.spyOn(projectsApi, 'conversations').mockResolvedValue([{ id: 'c1', title: 'Resume', updatedAt: 'u' }]);
    const user = message('user_1', 'user', '  Resume   el contrato ');
    const reply = message('bot_1', 'assistant', 'Listo', 'done');
    useAppStore.setState({
      conversationId: 'c1',
      conversationCreatedAt: '2026-01-01T00:00:00.000Z',
      messages: [welcomeMessage(), user, reply, message('bot_2', 'assistant', '', 'streaming')],
    });
    await store().saveConversation();
    const saved = write.mock.calls[0]?.[2] as Conversation;
    expect(write.mock.calls[0]?.slice(0, 2)).toEqual([testBackend, 'a']);
    expect(saved).toMatchObject({ id: 'c1', title: 'Resume el contrato', createdAt: '2026-01-01T00:00:00.000Z', messages: [user, reply] });
    expect(Number.isNaN(Date.parse(saved.updatedAt))).toBe(false);
    expect(list).toHaveBeenCalled();
    expect(store().conversations).toEqual([{ id: 'c1', title: 'Resume', updatedAt: 'u' }]);
  });

  it.each([
    ['no user message', () => useAppStore.setState({ messages: [welcomeMessage(), message('bot', 'assistant', 'x', 'done')] })],
    ['no open project', () => resetStore({ messages: [welcomeMessage(), message('u', 'user', 'x')] })],
  ])('saves nothing with %s', async (_name, arrange) => {
    const write = vi.spyOn(projectsApi, 'writeConversation');
    arrange();
    await store().saveConversation();
    expect(write).not.toHaveBeenCalled();
  });

  it('reports a failed save in the project error', async () => {
    vi.spyOn(projectsApi, 'writeConversation').mockRejectedValue(new Error('HTTP 500'));
    useAppStore.setState({ messages: [welcomeMessage(), message('u', 'user', 'hola')] });
    await expect(store().saveConversation()).resolves.toBeUndefined();
    expect(store().projectError).toBe('No se pudo guardar la conversación: HTTP 500');
  });

  it('loads a conversation after the welcome message; a failed plan read gives no plan', async () => {
    const stored = [message('u', 'user', 'hola')];
    vi.spyOn(projectsApi, 'readConversation').mockResolvedValue({ id: 'c9', title: 't', createdAt: '2025-05-05T00:00:00.000Z', updatedAt: 'u', messages: stored });
    vi.spyOn(projectsApi, 'readPlan').mockRejectedValue(new Error('HTTP 404'));
    useAppStore.setState({ plan: { steps: [] } });
    await store().loadConversation('c9');
    expect(store().messages.map((m) => m.id)).toEqual(['welcome', 'u']);
    expect(store()).toMatchObject({ conversationId: 'c9', conversationCreatedAt: '2025-05-05T00:00:00.000Z', plan: null });
  });

  it('deleting the current conversation starts a new one', async () => {
    vi.spyOn(projectsApi, 'deleteConversation').mockResolvedValue();
    vi.spyOn(projectsApi, 'conversations').mockResolvedValue([]);
    useAppStore.setState({ conversationId: 'c1', messages: [welcomeMessage(), message('u', 'user', 'x')], plan: { steps: [] } });
    await store().deleteConversation('c1');
    expect(store().conversationId).not.toBe('c1');
    expect(store()).toMatchObject({ messages: [expect.objectContaining({ id: 'welcome' })], plan: null, conversations: [] });
  });

  it('needs a project to load or delete', async () => {
    resetStore();
    await expect(store().loadConversation('c')).rejects.toThrow('Abre un proyecto primero.');
    await expect(store().deleteConversation('c')).rejects.toThrow('Abre un proyecto primero.');
  });

  it('updates one message by merging the change', () => {
    useAppStore.setState({ messages: [message('bot', 'assistant', 'Hol', 'streaming')] });
    store().updateMessage('bot', (old) => ({ content: `${old.content}a`, status: 'done' }));
    expect(store().messages[0]).toMatchObject({ content: 'Hola', status: 'done' });
  });
});
