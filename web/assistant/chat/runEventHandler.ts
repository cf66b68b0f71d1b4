// Applies one run's events, in order, to its reply message and the run progress.
import type { DocumentTabApi } from '../../documents/document-tab/documentTabApi';
import type { RunEvent } from '../../app/backend/runEvents';
import type { BackendInfo } from '../../app/backend/backendInfo';
import { agentRunsApi } from '../../app/services/agentRunsApi';
import type { Plan } from '../../app/services/records';
import type { RunOutcome } from '../../app/store/appState';
import { useAppStore } from '../../app/store/appStore';
import { messageOf } from '../../app/store/storeHelpers';
import { doneStepCount, planView, replyOf, type ChatReply, type StepEntry } from './chatRecords';
import {
  PHASE_NEXT_STEP,
  PHASE_REVIEWING,
  PHASE_THINKING,
  PHASE_WRITING_REPLY,
  failedStepLabel,
  phaseOfLabel,
  researchPhaseLabel,
  researchStartedLabel,
  stepKind,
  stepStartedLabel,
  toolPhase,
} from './runTexts';
import type { ChatToolkit, ToolOutcome, ToolRequest } from './toolkit';

export interface RunContext {
  backend: BackendInfo;
  runId: string;
  replyId: string;
  toolkit: ChatToolkit;
  editor: () => DocumentTabApi | undefined;
  outcome: RunOutcome;
  setPhase(phase: string): void;
  finishProgress(stop: string): void;
  keepUndo(action: () => void | Promise<void>): void;
}

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null;
const textOf = (value: unknown) => (typeof value === 'string' ? value : undefined);

function toolOf(value: unknown): ToolRequest | undefined {
  if (!isObject(value) || typeof value.id !== 'string' || typeof value.name !== 'string') return undefined;
  return { id: value.id, name: value.name, input: isObject(value.input) ? value.input : {} };
}

function updateReply(id: string, change: (reply: ChatReply) => Partial<ChatReply>): void {
  useAppStore.getState().updateMessage(id, (message) => change(replyOf(message)));
}

/** Replaces the step entry with the same id, or appends it. */
function withStep(steps: StepEntry[] | undefined, entry: StepEntry): StepEntry[] {
  const list = steps ?? [];
  return list.some((step) => step.id === entry.id)
    ? list.map((step) => (step.id === entry.id ? entry : step))
    : [...list, entry];
}

async function runTool(ctx: RunContext, tool: ToolRequest): Promise<ToolOutcome> {
  try {
    return await ctx.toolkit.executeTool(tool, ctx.editor());
  } catch (error) {
    // The executor answers every failure itself; this keeps the run alive if one slips through.
    const text = messageOf(error);
    return { ok: false, summary: text, output: text, docSteps: 0 };
  }
}

export function createRunEventHandler(ctx: RunContext): (event: RunEvent) => Promise<void> {
  let newParagraph = false;
  const reply = (change: (reply: ChatReply) => Partial<ChatReply>) => updateReply(ctx.replyId, change);
  // The outcome of every tool request of this run, by call id, recorded as soon as the tool ran.
  const carriedOut = new Map<string, ToolOutcome>();

  const postResult = async (tool: ToolRequest, outcome: ToolOutcome) => {
    try {
      await agentRunsApi.toolResult(ctx.backend, ctx.runId, { callId: tool.id, ok: outcome.ok, output: outcome.output });
    } catch {
      // The backend goes on without the result and decides what to do.
    }
  };

  const relabelRunningStep = (label: string) => {
    ctx.setPhase(phaseOfLabel(label));
    reply((current) => {
      const steps = [...(current.steps ?? [])];
      for (let i = steps.length - 1; i >= 0; i--) {
        const step = steps[i];
        if (step?.running) {
          steps[i] = { ...step, label };
          return { steps };
        }
      }
      return {};
    });
  };

  const handlers = new Map<string, (event: RunEvent) => void | Promise<void>>(Object.entries({
    'run.started': (event) => {
      ctx.setPhase(PHASE_THINKING);
      const level = event.qualityLevel;
      if (typeof level === 'number') {
        const model = textOf(event.model);
        reply(() => (model ? { level, model } : { level }));
      }
    },

    'text.delta': (event) => {
      ctx.setPhase(PHASE_WRITING_REPLY);
      const text = textOf(event.text) ?? '';
      const breakFirst = newParagraph;
      newParagraph = false;
      reply((current) => ({
        content: current.content + (breakFirst && current.content !== '' ? '\n\n' : '') + text,
      }));
    },

    'tool.request': async (event) => {
      const tool = toolOf(event.tool);
      if (!tool) return;
      const recorded = carriedOut.get(tool.id);
      if (recorded) {
        // Asked again (a replayed event): answer with what was done, never do it twice.
        await postResult(tool, recorded);
        return;
      }
      newParagraph = true;
      const plan = useAppStore.getState().plan;
      ctx.setPhase(toolPhase(tool, plan ? planView(plan) : null));
      const outcome = await runTool(ctx, tool);
      carriedOut.set(tool.id, outcome);
      ctx.outcome.tools += 1;
      if (outcome.undoContext) ctx.keepUndo(outcome.undoContext);
      if (tool.name === 'read_document') {
        const entry: StepEntry = { id: tool.id, label: outcome.summary, ok: outcome.ok, kind: 'read' };
        reply((current) => ({ steps: withStep(current.steps, entry) }));
      } else {
        const change = { tool, ok: outcome.ok, summary: outcome.summary, docSteps: outcome.docSteps };
        const revision = useAppStore.getState().documentRevision;
        reply((current) => ({
          changes: [...(current.changes ?? []), change],
          ...(outcome.docSteps > 0 ? { documentRevision: revision } : {}),
        }));
      }
      await postResult(tool, outcome);
      ctx.setPhase(PHASE_NEXT_STEP);
    },

    'plan.updated': (event) => {
      if (!isObject(event.plan)) return;
      const plan = event.plan as unknown as Plan;
      useAppStore.getState().setPlan(plan);
      const view = planView(plan);
      const entry: StepEntry = {
        id: textOf(isObject(event.tool) ? event.tool.id : undefined) ?? `plan_${event.id}`,
        label: `Plan actualizado: ${doneStepCount(view)} de ${view.steps.length} pasos hechos`,
        ok: true,
        kind: 'read',
      };
      reply((current) => ({ steps: withStep(current.steps, entry) }));
    },

    'step.started': (event) => {
      const tool = toolOf(event.tool);
      if (!tool) return;
      newParagraph = true;
      const label = stepStartedLabel(tool.name, tool.input);
      const url = textOf(tool.input.url);
      const entry: StepEntry = { id: tool.id, label, ok: true, running: true, kind: stepKind(tool.name), ...(url !== undefined ? { url } : {}) };
      reply((current) => ({ steps: withStep(current.steps, entry) }));
      ctx.setPhase(phaseOfLabel(label));
    },

    'step.completed': (event) => {
      ctx.setPhase(PHASE_NEXT_STEP);
      const id = textOf(isObject(event.tool) ? event.tool.id : undefined);
      if (id === undefined) return;
      const summary = textOf(event.summary);
      const failed = event.ok === false;
      if (summary) {
        reply((current) => ({
          steps: current.steps?.map((step) =>
            step.id === id ? { ...step, label: summary, ok: !failed, running: false, kind: failed ? 'error' : step.kind } : step,
          ),
        }));
        return;
      }
      if (failed) newParagraph = true;
      reply((current) => {
        const known = current.steps?.some((step) => step.id === id) || current.changes?.some((change) => change.tool.id === id);
        if (known) {
          // Nothing new to show; the entry only stops pulsing.
          return { steps: current.steps?.map((step) => (step.id === id ? { ...step, running: false } : step)) };
        }
        if (!failed) return {};
        const entry: StepEntry = { id, label: failedStepLabel(event.message), ok: false, kind: 'error' };
        return { steps: [...(current.steps ?? []), entry] };
      });
    },

    notice: (event) => {
      const message = textOf(event.message) ?? '';
      reply((current) => ({ notices: [...(current.notices ?? []), message] }));
      if (message.startsWith('Revisando el documento')) ctx.setPhase(PHASE_REVIEWING);
    },

    'research.started': (event) => relabelRunningStep(researchStartedLabel(event.level)),

    'research.phase': (event) => relabelRunningStep(researchPhaseLabel(event.phase, event.done, event.total)),

    'run.failed': (event) => {
      const message = textOf(event.message) ?? '';
      ctx.outcome.ok = false;
      ctx.outcome.error = message;
      reply(() => ({ status: 'error', error: message }));
    },

    'run.completed': (event) => {
      const stop = textOf(event.stopReason) ?? '';
      ctx.finishProgress(stop);
      if (stop !== '') ctx.outcome.stopReason = stop;
      const model = textOf(event.model);
      const corrections = typeof event.reviewCorrections === 'number' ? event.reviewCorrections : 0;
      reply(() => ({
        status: stop === 'cancelled' ? 'stopped' : 'done',
        ...(model ? { model } : {}),
        ...(event.reviewed ? { reviewCorrections: corrections } : {}),
      }));
    },
  }));

  return async (event) => {
    await handlers.get(event.type)?.(event);
  };
}
