import { projectsApi } from '../services/projectsApi';
import type { ConversationActions, GetState, SetState } from './appState';
import { conversationTitle, newConversationId, storedMessages, welcomeMessage } from './conversationRecords';
import { isStillCurrent, messageOf, requireProject } from './storeHelpers';

export function conversationSlice(set: SetState, get: GetState): ConversationActions {
  return {
    addMessage: (message) => set({ messages: [...get().messages, message] }),

    updateMessage: (id, change) =>
      set({ messages: get().messages.map((message) => (message.id === id ? { ...message, ...change(message) } : message)) }),

    clearMessages: () =>
      set({
        messages: [welcomeMessage()],
        conversationId: newConversationId(),
        conversationCreatedAt: new Date().toISOString(),
        plan: null,
      }),

    saveConversation: async () => {
      const { backend, project, conversationId, conversationCreatedAt } = get();
      const messages = storedMessages(get().messages);
      const firstUserMessage = messages.find((message) => message.role === 'user');
      if (!backend || !project || !firstUserMessage) return;
      try {
        await projectsApi.writeConversation(backend, project.id, {
          id: conversationId,
          title: conversationTitle(firstUserMessage.content),
          createdAt: conversationCreatedAt,
          updatedAt: new Date().toISOString(),
          messages,
        });
        await get().refreshConversations();
      } catch (error) {
        set({ projectError: `No se pudo guardar la conversación: ${messageOf(error)}` });
      }
    },

    loadConversation: async (id) => {
      const { backend, project } = requireProject(get);
      const conversation = await projectsApi.readConversation(backend, project.id, id);
      const plan = await projectsApi.readPlan(backend, project.id, id).catch(() => null);
      set({
        messages: [welcomeMessage(), ...conversation.messages],
        conversationId: conversation.id,
        conversationCreatedAt: conversation.createdAt,
        plan,
      });
    },

    deleteConversation: async (id) => {
      const { backend, project } = requireProject(get);
      await projectsApi.deleteConversation(backend, project.id, id);
      if (get().conversationId === id) get().clearMessages();
      await get().refreshConversations();
    },

    refreshConversations: async () => {
      const { backend, project } = get();
      if (!backend || !project) return;
      try {
        const conversations = await projectsApi.conversations(backend, project.id);
        if (isStillCurrent(get, project.id)) set({ conversations });
      } catch {
        // The list keeps its last content.
      }
    },
  };
}
