// Automation definitions and runs as the backend stores them, with the defaults of new
// definitions and steps and the tokens the editor offers.
import type {
  Automation,
  AutomationDefinition as DefinitionRecord,
  AutomationRun as RunRecord,
} from '../../app/services/records';

export type FileKind = 'docx' | 'pdf' | 'md' | 'image';
export type TriggerType = 'file' | 'schedule' | 'webhook' | 'manual';
export type ScheduleEvery = 'day' | 'weekdays' | 'weekly';

export type FileTrigger = { type: 'file'; folder: string; on: 'created' | 'created_or_changed'; kinds: FileKind[] };
export type ScheduleTrigger = { type: 'schedule'; every: ScheduleEvery; weekday?: number; time: string; guaranteed: boolean };
export type Trigger = FileTrigger | ScheduleTrigger | { type: 'webhook' } | { type: 'manual' };

export type ConditionOp = 'equals' | 'contains' | 'starts_with' | 'ends_with' | 'exists';
export interface Condition {
  field: string;
  op: ConditionOp;
  value: string;
}

export interface AgentStep {
  type: 'agent';
  source: 'blank' | 'trigger' | 'file';
  file?: string;
  output: string;
  instruction: string;
  contextFiles: string[];
  research: boolean;
}
export interface PdfStep {
  type: 'pdf';
  source: 'previous' | 'trigger';
}
export interface MoveStep {
  type: 'move';
  source: 'trigger' | 'previous';
  to: string;
}
export interface EmailStep {
  type: 'email';
  provider: 'smtp';
  to: string[];
  cc: string[];
  subject: string;
  body: string;
  attach: 'pdf' | 'docx' | 'both';
}
export type Step = AgentStep | PdfStep | MoveStep | EmailStep;
export type StepType = Step['type'];

/** A definition as the editor holds it and sends it: without id and times. */
export interface AutomationDefinition {
  name: string;
  enabled: boolean;
  trigger: Trigger;
  conditions: Condition[];
  steps: Step[];
}

export type RunStatus = 'pending' | 'running' | 'completed' | 'failed' | 'stopped';
export type RunStepStatus = 'pending' | 'running' | 'done' | 'skipped' | 'discarded' | 'failed';

export interface RunStep {
  type: string;
  status: RunStepStatus | string;
  error?: string;
  durationMs?: number;
  waitMs?: number;
  tools?: number;
  stopReason?: string;
  output?: { document?: string; pdf?: string; moved?: string };
}

export interface AutomationRun extends RunRecord {
  automationId?: string;
  reason?: string;
  scheduledFor?: string;
  triggerFile?: string;
  event?: { receivedAt?: string; fields?: string[] };
  createdAt?: string;
  next?: number;
  steps?: RunStep[];
}

export type PreparedStep =
  | { type: 'agent'; base?: string; output: string; instruction: string }
  | { type: 'pdf'; source: string; pdf: string }
  | { type: 'email'; to: string[]; cc: string[]; subject: string; body: string; attachments: string[] }
  | { type: string; [key: string]: unknown };

export const LIMITS = {
  name: 120,
  conditions: 10,
  steps: 10,
  instruction: 4000,
  subject: 300,
  body: 20000,
  automations: 30,
} as const;

export const STEP_TYPES: StepType[] = ['agent', 'pdf', 'move', 'email'];
export const FILE_KINDS: FileKind[] = ['docx', 'pdf', 'md', 'image'];
export const CONDITION_OPS: ConditionOp[] = ['equals', 'contains', 'starts_with', 'ends_with', 'exists'];

export function newAutomation(): AutomationDefinition {
  return { name: '', enabled: true, trigger: triggerDefaults('file', false), conditions: [], steps: [newStep('agent')] };
}

export function newStep(type: StepType): Step {
  switch (type) {
    case 'agent':
      return { type, source: 'blank', output: 'documentos/{{date}}.docx', instruction: '', contextFiles: [], research: false };
    case 'pdf':
      return { type, source: 'previous' };
    case 'move':
      return { type, source: 'trigger', to: '' };
    case 'email':
      return { type, provider: 'smtp', to: [], cc: [], subject: '', body: '', attach: 'pdf' };
  }
}

/** The trigger a type starts with when chosen in the editor. */
export function triggerDefaults(type: TriggerType, signedIn: boolean): Trigger {
  switch (type) {
    case 'file':
      return { type, folder: '', on: 'created', kinds: ['docx'] };
    case 'schedule':
      return { type, every: 'weekdays', time: '08:00', guaranteed: signedIn };
    default:
      return { type };
  }
}

/** A new trigger keeps the conditions only when it is a file trigger. */
export function withTrigger(definition: AutomationDefinition, trigger: Trigger): AutomationDefinition {
  return { ...definition, trigger, conditions: trigger.type === 'file' ? definition.conditions : [] };
}

export function newCondition(triggerType: TriggerType): Condition {
  return { field: triggerType === 'webhook' ? 'evento.' : 'file.name', op: 'contains', value: '' };
}

/** The definition of a stored automation, without what the backend sets. */
export function definitionOf(automation: Automation): AutomationDefinition {
  const { id: _id, createdAt: _created, updatedAt: _updated, ...rest } = automation;
  const definition = rest as unknown as Partial<AutomationDefinition>;
  return {
    name: definition.name ?? '',
    enabled: definition.enabled !== false,
    trigger: (definition.trigger ?? { type: 'manual' }) as Trigger,
    conditions: definition.conditions ?? [],
    steps: definition.steps ?? [],
  };
}

/** The body of a create or update: webhook condition fields trimmed behind their prefix. */
export function definitionBody(definition: AutomationDefinition): DefinitionRecord {
  const webhook = definition.trigger.type === 'webhook';
  const body: AutomationDefinition = {
    ...definition,
    conditions: definition.conditions.map((condition) =>
      webhook ? { ...condition, field: `evento.${noticeField(condition.field).trim()}` } : condition,
    ),
  };
  return { ...body };
}

export const NOTICE_PREFIX = 'evento.';

/** A webhook condition's field as shown: without its prefix. */
export function noticeField(field: string): string {
  return field.startsWith(NOTICE_PREFIX) ? field.slice(NOTICE_PREFIX.length) : field;
}

export interface Token {
  token: string;
  label: string;
}

const FILE_TOKENS: Token[] = [
  { token: '{{file.name}}', label: 'Nombre del archivo' },
  { token: '{{file.path}}', label: 'Ruta del archivo' },
];
const DATE_TOKEN: Token = { token: '{{date}}', label: 'Fecha' };
const PRODUCT_TOKENS: Token[] = [
  { token: '{{document}}', label: 'Documento generado' },
  { token: '{{pdf}}', label: 'PDF generado' },
];

/** Tokens a text may get: file tokens only with a file trigger, products not in an output path. */
export function allowedTokens(fileTrigger: boolean, forOutputPath: boolean): Token[] {
  return [...(fileTrigger ? FILE_TOKENS : []), DATE_TOKEN, ...(forOutputPath ? [] : PRODUCT_TOKENS)];
}

export function noticeToken(field: string): string {
  return `{{evento.${field}}}`;
}

/** An agent output with the token put before its extension, which is always ".docx". */
export function insertOutputToken(output: string, token: string): string {
  return `${output.replace(/\.docx$/i, '')}${token}.docx`;
}

/** An address text split at commas, semicolons and line breaks; blanks dropped. */
export function splitRecipients(text: string): string[] {
  return text
    .split(/[,;\r\n]+/)
    .map((part) => part.trim())
    .filter((part) => part !== '');
}

/** The index of a run's next step (0 when the backend leaves it out). */
export function nextStepIndex(run: AutomationRun): number {
  return typeof run.next === 'number' ? run.next : 0;
}
