// The shape of the one global store: state keys and the actions that change them.
import type { StoreApi } from 'zustand';
import type { BackendInfo } from '../backend/backendInfo';
import type {
  AutomationStepRef,
  ChatMessage,
  ClientProfile,
  ConversationSummary,
  FileRecord,
  LlmState,
  OnboardingState,
  PendingAutomation,
  Plan,
  ProjectMeta,
  ProjectRecord,
  TreeEntry,
} from '../services/records';

export type MainView = 'work' | 'automations' | 'settings';
export type SidePanelTab = 'assistant' | 'context';
export type SettingsTab = 'cuenta' | 'perfil' | 'asistente' | 'integraciones' | 'apariencia' | 'avanzado';
export type OnboardingStep = 'cuenta' | 'perfil' | 'proyecto' | 'listo';
export type ListedFolder = 'documentos' | 'plantillas' | 'imagenes';

export interface ContextFile {
  id: string;
  name: string;
  title: string;
  content: string;
  includeInContext: boolean;
}

export interface CurrentDoc {
  name: string | null;
  dirty: boolean;
  changedOnDisk: boolean;
  path?: string;
  modified?: string;
}

export interface DocumentSummary {
  fileName: string;
  wordCount: number;
  pageCount: number;
  paragraphCount: number;
  variables: string[];
  pending: number;
  extractedText: string;
}

export interface EmailDraft {
  to?: string[];
  cc?: string[];
  subject?: string;
  body?: string;
  attach?: 'pdf' | 'docx' | 'both';
  files?: string[];
  automation?: AutomationStepRef;
}

export interface RunOutcome {
  ok: boolean;
  tools: number;
  error?: string;
  stopReason?: string;
}

export interface AutomationChatRequest {
  ref: AutomationStepRef;
  instruction: string;
  done: (outcome: RunOutcome) => void;
}

export interface AppData {
  mainView: MainView;
  sidePanelTab: SidePanelTab;
  sidePanelOpen: boolean;
  tabs: string[];
  activeTab: string;
  mapOpen: boolean;
  creatingProject: boolean;
  emailDraft: EmailDraft | null;
  settingsTab: SettingsTab;
  pendingAutomations: PendingAutomation[];
  automationChat: AutomationChatRequest | null;
  chatDraft: string | null;
  agentBusy: boolean;
  backend: BackendInfo | null;
  backendOnline: boolean;
  llm: LlmState | null;
  llmError: string | null;
  projects: ProjectRecord[];
  defaultBaseDir: string;
  project: ProjectRecord | null;
  projectMeta: ProjectMeta | null;
  projectFiles: Record<ListedFolder, FileRecord[]>;
  projectError: string | null;
  tree: TreeEntry[];
  treeTruncated: boolean;
  document: DocumentSummary;
  documentRevision: number;
  currentDoc: CurrentDoc;
  contextFiles: ContextFile[];
  activeContextId: string;
  contextRevision: number;
  messages: ChatMessage[];
  conversationId: string;
  conversationCreatedAt: string;
  conversations: ConversationSummary[];
  plan: Plan | null;
  clientProfile: ClientProfile | null;
  onboarding: OnboardingState | null;
  onboardingStep: OnboardingStep | null;
}

export interface ViewActions {
  setMainView(view: MainView): void;
  openTab(id: string): void;
  closeTab(id: string): void;
  openSettings(tab?: SettingsTab): void;
  setSidePanelTab(tab: SidePanelTab): void;
  setSidePanelOpen(open: boolean): void;
  setMapOpen(open: boolean): void;
  setCreatingProject(creating: boolean): void;
  setEmailDraft(draft: EmailDraft | null): void;
  setAutomationChat(request: AutomationChatRequest | null): void;
  setChatDraft(draft: string | null): void;
  setAgentBusy(busy: boolean): void;
  setPlan(plan: Plan | null): void;
  setDocument(document: DocumentSummary): void;
  setActiveContext(id: string): void;
  setCurrentDoc(fields: Partial<CurrentDoc>): void;
  bumpDocumentRevision(): void;
}

export interface BackendActions {
  setBackend(backend: BackendInfo | null, online: boolean): void;
  refreshProviders(): Promise<void>;
  loadPendingAutomations(): Promise<void>;
  loadProfile(): Promise<void>;
  loadOnboarding(): Promise<OnboardingState | null>;
  openOnboarding(step?: OnboardingStep): void;
  closeOnboarding(): Promise<void>;
}

export interface ProjectActions {
  loadProjects(): Promise<void>;
  openProject(path: string, create: boolean, name: string): Promise<void>;
  switchProject(id: string): Promise<void>;
  forgetProject(id: string): Promise<void>;
  renameProject(name: string): Promise<void>;
  reloadProjectMeta(): Promise<void>;
  refreshDir(folder: string): Promise<void>;
  refreshTree(): Promise<void>;
  handleFileChange(projectId: string, folder?: string): void;
  clearProjectError(): void;
}

export interface ContextActions {
  updateContextContent(id: string, text: string): void;
  appendToContext(id: string, text: string): void;
  appendToContextByName(name: string, text: string): string;
  restoreContextFile(id: string, text: string): void;
  toggleContextInclusion(id: string): Promise<void>;
  addContextFile(name: string): Promise<string>;
  removeContextFile(id: string): Promise<void>;
}

export interface ConversationActions {
  addMessage(message: ChatMessage): void;
  updateMessage(id: string, change: (message: ChatMessage) => Partial<ChatMessage>): void;
  clearMessages(): void;
  saveConversation(): Promise<void>;
  loadConversation(id: string): Promise<void>;
  deleteConversation(id: string): Promise<void>;
  refreshConversations(): Promise<void>;
}

export type AppState = AppData & ViewActions & BackendActions & ProjectActions & ContextActions & ConversationActions;

export type SetState = StoreApi<AppState>['setState'];
export type GetState = StoreApi<AppState>['getState'];
