// The assistant reply's own fields, kept on the store's chat messages.
import type { ChatMessage, Plan } from '../../app/services/records';
import type { ToolRequest } from './toolkit';

export type StepKind = 'read' | 'web' | 'error';

export interface StepEntry {
  id: string;
  label: string;
  ok: boolean;
  running?: boolean;
  kind?: StepKind;
  url?: string;
}

export interface ChangeEntry {
  tool: ToolRequest;
  ok: boolean;
  summary: string;
  docSteps: number;
}

export interface ReplyFields {
  error?: string;
  model?: string;
  runId?: string;
  level?: number;
  steps?: StepEntry[];
  changes?: ChangeEntry[];
  documentRevision?: number;
  notices?: string[];
  reviewCorrections?: number;
  undone?: boolean;
}

export type ChatReply = ChatMessage & ReplyFields;

/** A stored message read as a reply; fields of the wrong type read as absent. */
export function replyOf(message: ChatMessage): ChatReply {
  return message as ChatReply;
}

export interface PlanStepView {
  id?: string;
  title: string;
  status: string;
  notes?: string;
}

export interface PlanView {
  title?: string;
  steps: PlanStepView[];
}

export function planView(plan: Plan): PlanView {
  const view = plan as unknown as Partial<PlanView>;
  return { title: typeof view.title === 'string' ? view.title : '', steps: Array.isArray(view.steps) ? view.steps : [] };
}

export const doneStepCount = (plan: PlanView) => plan.steps.filter((step) => step.status === 'hecho').length;
