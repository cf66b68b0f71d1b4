// The one global store of the web interface.
import { create } from 'zustand';
import type { AppData, AppState } from './appState';
import { backendSlice } from './backendSlice';
import { contextSlice } from './contextSlice';
import { conversationSlice } from './conversationSlice';
import { newConversationId, welcomeMessage } from './conversationRecords';
import { projectSlice } from './projectSlice';
import { freshCurrentDoc } from './storeHelpers';
import { viewSlice } from './viewSlice';

export function initialAppData(): AppData {
  return {
    mainView: 'work',
    sidePanelTab: 'assistant',
    sidePanelOpen: true,
    tabs: [],
    activeTab: 'doc',
    mapOpen: false,
    creatingProject: false,
    emailDraft: null,
    settingsTab: 'cuenta',
    pendingAutomations: [],
    automationChat: null,
    chatDraft: null,
    agentBusy: false,
    backend: null,
    backendOnline: false,
    llm: null,
    llmError: null,
    projects: [],
    defaultBaseDir: '',
    project: null,
    projectMeta: null,
    projectFiles: { documentos: [], plantillas: [], imagenes: [] },
    projectError: null,
    tree: [],
    treeTruncated: false,
    document: {
      fileName: 'sin_titulo.docx',
      wordCount: 0,
      pageCount: 1,
      paragraphCount: 0,
      variables: [],
      pending: 0,
      extractedText: '',
    },
    documentRevision: 0,
    currentDoc: freshCurrentDoc(),
    contextFiles: [],
    activeContextId: '',
    contextRevision: 0,
    messages: [welcomeMessage()],
    conversationId: newConversationId(),
    conversationCreatedAt: new Date().toISOString(),
    conversations: [],
    plan: null,
    clientProfile: null,
    onboarding: null,
    onboardingStep: null,
  };
}

export const useAppStore = create<AppState>()((set, get) => ({
  ...initialAppData(),
  ...viewSlice(set, get),
  ...backendSlice(set, get),
  ...projectSlice(set, get),
  ...contextSlice(set, get),
  ...conversationSlice(set, get),
}));
