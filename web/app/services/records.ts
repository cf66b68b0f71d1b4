// Records exchanged with the backend, limited to the keys the interface reads.

export type ProjectFolder = 'contexto' | 'documentos' | 'plantillas' | 'imagenes';

export interface ProjectRecord {
  id: string;
  name: string;
  path: string;
  exists?: boolean;
}

export interface ProjectMeta {
  name: string;
  pinned: string[];
  semanticSearch: boolean;
  level?: number;
}

export interface ProjectReply {
  project: ProjectRecord;
  meta: ProjectMeta;
}

export interface ProjectList {
  projects: ProjectRecord[];
  defaultBaseDir: string;
  active: string | null;
}

export type MetaChange =
  | { pinned: string[] }
  | { name: string }
  | { semanticSearch: boolean }
  | { level: number }
  | { pinned: string[]; semanticSearch: false };

export interface MetaReply {
  project?: ProjectRecord;
  meta: ProjectMeta;
}

export interface FileRecord {
  name: string;
  [key: string]: unknown;
}

export interface TreeEntry {
  path: string;
  kind: string;
  modified?: string;
}

export interface ProjectTree {
  entries: TreeEntry[];
  truncated: boolean;
}

export type PlanStepStatus = 'hecho' | 'en_curso' | 'pendiente';

export interface Plan {
  title?: string;
  steps: { id?: string; title: string; status: PlanStepStatus; notes?: string }[];
}

export interface ChatMessage {
  id: string;
  role: 'user' | 'assistant';
  content: string;
  timestamp: string;
  status?: 'streaming' | 'done' | 'stopped' | 'error';
  [key: string]: unknown;
}

export interface ConversationSummary {
  id: string;
  title: string;
  updatedAt: string;
}

export interface Conversation extends ConversationSummary {
  createdAt: string;
  messages: ChatMessage[];
}

export interface LlmProvider {
  id: string;
  name: string;
  model: string;
  configured: boolean;
  included: boolean;
  keyHint?: string;
  keyUrl?: string;
  keyError?: string;
}

export interface LlmState {
  providers: LlmProvider[];
  defaultProvider: string;
  levels: { id: number; name: string }[];
  level: number;
  research: { orchestrator: boolean; judge: string };
}

export interface ModelChoice {
  id: string;
  name: string;
}

export type PreferenceChange =
  | { defaultProvider: string }
  | { models: Record<string, string> }
  | { level: number }
  | { research: { orchestrator: boolean; judge: 'zelk' | 'modelo_barato' } };

export interface ClientProfile {
  exists: boolean;
  markdown: string;
}

export type OnboardingStepState = 'hecho' | 'pendiente' | 'saltado';

export interface OnboardingState {
  closed: boolean;
  steps: Record<string, OnboardingStepState>;
  offline?: boolean;
}

export interface AutomationRun {
  id: string;
  status: string;
  [key: string]: unknown;
}

export interface Automation {
  id: string;
  createdAt: string;
  updatedAt: string;
  trigger: { type: string; [key: string]: unknown };
  [key: string]: unknown;
}

export type AutomationDefinition = Omit<Automation, 'id' | 'createdAt' | 'updatedAt'>;

export interface PendingAutomation {
  projectId: string;
  projectName: string;
  automationName: string;
  run: AutomationRun;
}

export interface SmtpSettings {
  host: string;
  port: number;
  security: 'tls' | 'starttls';
  username: string;
  fromName: string;
  fromEmail: string;
  password?: string;
}

export interface SmtpStatus extends Omit<SmtpSettings, 'password'> {
  configured: boolean;
  hasPassword: boolean;
}

export interface MailMessage {
  provider: 'smtp';
  to: string[];
  cc: string[];
  subject: string;
  body: string;
  attachments: string[];
}

export interface EmbeddingSettings {
  enabled: boolean;
  provider: 'vercel' | 'openai';
  model?: string;
  defaultModel?: string;
}

export interface AutomationStepRef {
  projectId: string;
  runId: string;
  step: number;
}

export interface RunRequest {
  provider: string;
  model?: string;
  messages: { role: 'user' | 'assistant'; content: string }[];
  document: { name: string; text: string; variables: string[]; outline: string; pending: unknown };
  contextFiles: { name: string; content: string }[];
  images: string[];
  conversationId: string;
  level?: number;
  automation?: AutomationStepRef;
}

export interface ToolResult {
  callId: string;
  ok: boolean;
  output: string;
}

export interface Skill {
  id: string;
  label: string;
  description: string;
  privacy: string;
  enabled: boolean;
  /** False while the skill cannot work until it is set up (web search without a service). */
  configured?: boolean;
  /** The web search service, on the web_search skill only; its key never comes back. */
  search?: SearchServiceSettings;
}

export type SearchProtocol = 'searxng' | 'brave';

export interface SearchServiceSettings {
  protocol: SearchProtocol;
  address: string;
  hasKey: boolean;
  configured: boolean;
}

/** What the search form saves; a key only when one was typed. */
export interface SearchServiceInput {
  protocol: SearchProtocol;
  address: string;
  key?: string;
}
