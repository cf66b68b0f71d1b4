// One chat panel's runs: sending, following the run, stopping, auto-continuing a plan and
// taking back a reply's changes. React reads its state through subscribe/getSnapshot.
import type { DocumentTabApi } from '../../documents/document-tab/documentTabApi';
import { followRunEvents } from '../../app/backend/runEvents';
import { agentRunsApi } from '../../app/services/agentRunsApi';
import { projectsApi } from '../../app/services/projectsApi';
import type { AutomationStepRef } from '../../app/services/records';
import type { AutomationChatRequest, RunOutcome } from '../../app/store/appState';
import { useAppStore } from '../../app/store/appStore';
import { formatTime } from '../../app/store/conversationRecords';
import { messageOf } from '../../app/store/storeHelpers';
import { replyOf, type ChatReply } from './chatRecords';
import { chosenProvider, levelApplies, levelInUse } from './providerChoice';
import { buildRunRequest } from './runRequest';
import { createRunEventHandler } from './runEventHandler';
import { CONTINUE_TEXT, NO_PROVIDER_TEXT, NOT_STARTED_TEXT, PHASE_PREPARING, STOPPED_TEXT } from './runTexts';
import type { ChatToolkit } from './toolkit';
import { undoBlockedReason } from './undoRules';

const MAX_CONTINUATIONS = 3;
const CONTINUE_DELAY_MS = 400;

export interface WorkProgress {
  phase: string;
  startedAt: number;
  done?: { seconds: number; stop: string };
}

export interface ChatRunnerState {
  busy: boolean;
  /** A send is reading the document for its request; the run has not started yet. */
  assembling: boolean;
  progress: WorkProgress | null;
  pickedProvider: string | null;
  pickedLevel: number | null;
}

export interface SendOptions {
  autoContinue?: boolean;
  automation?: AutomationStepRef;
  /** Called once the text is in the conversation, when it came from the input. */
  clearInput?: () => void;
}

const store = () => useAppStore.getState();

export class ChatRunner {
  private state: ChatRunnerState = { busy: false, assembling: false, progress: null, pickedProvider: null, pickedLevel: null };
  private readonly listeners = new Set<() => void>();
  private controller: AbortController | null = null;
  private runId: string | null = null;
  private sending = false;
  private continuations = 0;
  private lastStamp = 0;
  private readonly undoActions = new Map<string, (() => void | Promise<void>)[]>();
  private readonly timers = new Set<ReturnType<typeof setTimeout>>();

  constructor(
    private readonly toolkit: ChatToolkit,
    private readonly editor: () => DocumentTabApi | undefined,
    private readonly now: () => number = Date.now,
  ) {}

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = () => this.state;

  private setState(change: Partial<ChatRunnerState>): void {
    this.state = { ...this.state, ...change };
    this.listeners.forEach((listener) => listener());
  }

  private setPhase(phase: string): void {
    const progress = this.state.progress;
    if (progress && !progress.done) this.setState({ progress: { ...progress, phase } });
  }

  private finishProgress(stop: string): void {
    const progress = this.state.progress;
    if (!progress || progress.done) return;
    const seconds = Math.max(0, Math.floor((this.now() - progress.startedAt) / 1000));
    this.setState({ progress: { ...progress, done: { seconds, stop } } });
  }

  provider() {
    return chosenProvider(store().llm, this.state.pickedProvider);
  }

  /** The level a run sends, or undefined when the quality level does not apply. */
  level(): number | undefined {
    const { llm, projectMeta } = store();
    return levelApplies(llm, this.provider()) ? levelInUse(this.state.pickedLevel, projectMeta, llm) : undefined;
  }

  pickProvider(id: string): void {
    this.setState({ pickedProvider: id });
  }

  async pickLevel(level: number): Promise<void> {
    this.setState({ pickedLevel: level });
    const { backend, project } = store();
    if (!backend || !project) return;
    try {
      await projectsApi.updateMeta(backend, project.id, { level });
      await store().reloadProjectMeta();
    } catch {
      // The pick stays for this panel.
    }
  }

  /** The project's stored level wins again once it changes (another project, another pick). */
  dropLevelPick(): void {
    if (this.state.pickedLevel !== null) this.setState({ pickedLevel: null });
  }

  clearProgress(): void {
    this.setState({ progress: null });
  }

  async send(rawText: string, options: SendOptions = {}): Promise<RunOutcome | undefined> {
    const text = rawText.trim();
    const { backend } = store();
    const provider = this.provider();
    if (!text || this.state.busy || this.sending || !backend || !provider) return undefined;
    if (!options.autoContinue) this.continuations = 0;

    // Building the request reads the document; a second send must not slip in meanwhile.
    this.sending = true;
    this.setState({ assembling: true });
    const level = this.level();
    let request;
    try {
      request = await buildRunRequest({
        state: store(),
        provider,
        text,
        level,
        automation: options.automation,
        toolkit: this.toolkit,
        editor: this.editor(),
      });
    } catch (error) {
      this.setState({ assembling: false });
      throw error;
    } finally {
      this.sending = false;
    }

    // Message ids carry the time; two sends within one millisecond still get distinct ids.
    const startedAt = Math.max(this.now(), this.lastStamp + 1);
    this.lastStamp = startedAt;
    store().addMessage({ id: `user_${startedAt}`, role: 'user', content: text, timestamp: formatTime(new Date(startedAt)) });
    options.clearInput?.();
    const replyId = `bot_${startedAt}`;
    const reply: ChatReply = {
      id: replyId,
      role: 'assistant',
      content: '',
      timestamp: formatTime(new Date(startedAt)),
      status: 'streaming',
      ...(provider.model ? { model: provider.model } : {}),
    };
    store().addMessage(reply);
    // Busy takes over from assembling in one step, so nothing waiting sees the panel idle.
    this.setState({ busy: true, assembling: false, progress: { phase: PHASE_PREPARING, startedAt } });
    store().setAgentBusy(true);

    const controller = new AbortController();
    this.controller = controller;
    const outcome: RunOutcome = { ok: true, tools: 0 };
    try {
      const started = await agentRunsApi.start(backend, request);
      this.runId = started.runId;
      store().updateMessage(replyId, (message) => ({
        runId: started.runId,
        model: started.model || replyOf(message).model,
      }));
      const handler = createRunEventHandler({
        backend,
        runId: started.runId,
        replyId,
        toolkit: this.toolkit,
        editor: this.editor,
        outcome,
        setPhase: (phase) => this.setPhase(phase),
        finishProgress: (stop) => this.finishProgress(stop),
        keepUndo: (action) => this.undoActions.set(replyId, [...(this.undoActions.get(replyId) ?? []), action]),
      });
      await followRunEvents(backend, started.runId, handler, controller.signal);
      const aborted = controller.signal.aborted;
      store().updateMessage(replyId, (message) =>
        message.status === 'streaming' ? { status: aborted ? 'stopped' : 'done' } : {},
      );
    } catch (error) {
      const message = messageOf(error);
      outcome.ok = false;
      outcome.error = message;
      store().updateMessage(replyId, () => ({ status: 'error', error: message }));
    } finally {
      try {
        this.editor()?.endActivity();
      } catch {
        // The highlight is cosmetic.
      }
      this.runId = null;
      this.controller = null;
      this.finishProgress(controller.signal.aborted ? 'cancelled' : 'error');
      this.setState({ busy: false });
      store().setAgentBusy(false);
      await store().saveConversation();
    }

    if (outcome.stopReason === 'cancelled' || controller.signal.aborted) {
      outcome.ok = false;
      outcome.error ||= STOPPED_TEXT;
    }
    this.maybeContinue(outcome, options);
    return outcome;
  }

  private maybeContinue(outcome: RunOutcome, options: SendOptions): void {
    if (options.automation || outcome.stopReason !== 'max_steps') return;
    const plan = store().plan;
    if (!plan || !plan.steps.some((step) => step.status !== 'hecho')) return;
    if (this.continuations >= MAX_CONTINUATIONS) return;
    this.continuations += 1;
    const timer = setTimeout(() => {
      this.timers.delete(timer);
      void this.send(CONTINUE_TEXT, { autoContinue: true });
    }, CONTINUE_DELAY_MS);
    this.timers.add(timer);
  }

  /** Cancels through the backend when the run is known, else stops following it here. */
  async stop(): Promise<void> {
    const controller = this.controller;
    if (!controller) return;
    const { backend } = store();
    if (this.runId && backend) {
      try {
        await agentRunsApi.cancel(backend, this.runId);
        return;
      } catch {
        // Fall through: stop following locally.
      }
    }
    controller.abort();
  }

  /** Takes the automation's request once no run is being assembled or followed; until then it stays waiting. */
  async serveAutomation(request: AutomationChatRequest): Promise<void> {
    if (this.sending || this.state.busy || this.state.assembling) return;
    store().setAutomationChat(null);
    if (!this.provider()) {
      request.done({ ok: false, error: NO_PROVIDER_TEXT, tools: 0 });
      return;
    }
    const outcome = await this.send(request.instruction, { automation: request.ref });
    request.done(outcome ?? { ok: false, error: NOT_STARTED_TEXT, tools: 0 });
  }

  holdsUndo(replyId: string): boolean {
    return (this.undoActions.get(replyId)?.length ?? 0) > 0;
  }

  blockedReason(reply: ChatReply): string | undefined {
    return undoBlockedReason(reply, this.holdsUndo(reply.id), store().documentRevision);
  }

  /** Takes back the reply's document steps and its changes outside the document. */
  async undoReply(replyId: string): Promise<void> {
    const message = store().messages.find((candidate) => candidate.id === replyId);
    if (!message) return;
    const reply = replyOf(message);
    if (reply.undone || this.blockedReason(reply) !== undefined) return;
    const steps = (reply.changes ?? []).reduce((sum, change) => sum + (change.docSteps ?? 0), 0);
    if (steps > 0) {
      const tab = this.editor();
      // Without the document tab nothing can be taken back; the reply stays as it is.
      if (!tab) return;
      await tab.undo(steps);
    }
    const actions = this.undoActions.get(replyId) ?? [];
    this.undoActions.delete(replyId);
    for (const action of [...actions].reverse()) {
      try {
        await action();
      } catch (error) {
        useAppStore.setState({ projectError: messageOf(error) });
      }
    }
    store().updateMessage(replyId, () => ({ undone: true }));
    await store().saveConversation();
  }

  dispose(): void {
    this.timers.forEach(clearTimeout);
    this.timers.clear();
    this.controller?.abort();
  }
}
