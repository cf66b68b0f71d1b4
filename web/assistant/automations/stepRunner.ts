// Carries out a prepared automation step that needs the document tab, the assistant or the
// e-mail dialog, and posts its result for the backend.
import type { DocumentTabApi } from '../../documents/document-tab/documentTabApi';
import { automationsApi } from '../../app/services/automationsApi';
import { projectsApi } from '../../app/services/projectsApi';
import type { AutomationStepRef, PendingAutomation } from '../../app/services/records';
import type { RunOutcome } from '../../app/store/appState';
import { useAppStore } from '../../app/store/appStore';
import { messageOf } from '../../app/store/storeHelpers';
import { nextStepIndex, type AutomationRun, type PreparedStep } from './automationModel';

export const PROJECT_UNAVAILABLE = 'No se pudo abrir el proyecto de la automatización.';
export const EDITOR_UNAVAILABLE = 'El editor no está disponible.';
export const UNSAVED_CHANGES_KEPT = 'Guarda o descarta los cambios del documento abierto y vuelve a intentar el paso.';

export type StepResult = { ok: true } | { ok: false; error: string } | RunOutcome;

type Prepared<T extends string> = Extract<PreparedStep, { type: T }>;

async function openRunProject(projectId: string): Promise<void> {
  const store = useAppStore.getState();
  if (store.project?.id === projectId) return;
  try {
    await store.switchProject(projectId);
  } catch {
    // The check below reports it in the step's own words.
  }
  if (useAppStore.getState().project?.id !== projectId) throw new Error(PROJECT_UNAVAILABLE);
}

function showDocumentTab(): void {
  useAppStore.getState().openTab('doc');
}

/** Hands the instruction to the chat and waits until it has run. */
function runInChat(ref: AutomationStepRef, instruction: string): Promise<RunOutcome> {
  const store = useAppStore.getState();
  store.setSidePanelTab('assistant');
  store.setSidePanelOpen(true);
  store.clearMessages();
  return new Promise((done) => store.setAutomationChat({ ref, instruction, done }));
}

async function runAgentStep(step: Prepared<'agent'>, ref: AutomationStepRef, editor: DocumentTabApi): Promise<RunOutcome> {
  let opened: boolean;
  if (step.base) {
    const { backend, refreshTree } = useAppStore.getState();
    if (!backend) throw new Error(PROJECT_UNAVAILABLE);
    const bytes = await projectsApi.readRelBytes(backend, ref.projectId, step.base);
    await projectsApi.writeRel(backend, ref.projectId, step.output, bytes);
    await refreshTree();
    opened = await editor.openForAutomation(step.output);
  } else {
    opened = await editor.newBlankAt(step.output);
  }
  if (!opened) throw new Error(UNSAVED_CHANGES_KEPT);
  showDocumentTab();
  const outcome = await runInChat(ref, step.instruction);
  await editor.saveForAutomation();
  return outcome;
}

async function runPdfStep(step: Prepared<'pdf'>, editor: DocumentTabApi): Promise<StepResult> {
  if (!(await editor.openForAutomation(step.source))) throw new Error(UNSAVED_CHANGES_KEPT);
  showDocumentTab();
  await editor.writePdf(step.pdf);
  return { ok: true };
}

function openEmailStep(step: Prepared<'email'>, ref: AutomationStepRef): null {
  useAppStore.getState().setEmailDraft({
    to: step.to,
    cc: step.cc,
    subject: step.subject,
    body: step.body,
    files: step.attachments,
    automation: ref,
  });
  return null;
}

/**
 * Does one prepared step. Returns the result to post, or null when there is nothing to
 * post here (the e-mail dialog reports its own decision); throws when the step failed.
 */
export async function runAutomationStep(
  entry: PendingAutomation,
  stepIndex: number,
  prepared: PreparedStep,
  editor: DocumentTabApi | null,
): Promise<StepResult | null> {
  await openRunProject(entry.projectId);
  if (!editor) throw new Error(EDITOR_UNAVAILABLE);
  const ref: AutomationStepRef = { projectId: entry.projectId, runId: entry.run.id, step: stepIndex };
  switch (prepared.type) {
    case 'agent':
      return runAgentStep(prepared as Prepared<'agent'>, ref, editor);
    case 'pdf':
      return runPdfStep(prepared as Prepared<'pdf'>, editor);
    case 'email':
      return openEmailStep(prepared as Prepared<'email'>, ref);
    default:
      return null;
  }
}

/** The list's main action: start the run's next step here, do it, post what came of it. */
export async function runNextStep(entry: PendingAutomation, editor: DocumentTabApi | null): Promise<void> {
  const { backend } = useAppStore.getState();
  if (!backend) return;
  const index = nextStepIndex(entry.run as AutomationRun);
  const reply = await automationsApi.start(backend, entry.projectId, entry.run.id, index);
  const prepared = reply.step as PreparedStep | undefined;
  if (!prepared || typeof prepared !== 'object') return;
  let result: StepResult | null;
  try {
    result = await runAutomationStep(entry, index, prepared, editor);
  } catch (error) {
    result = { ok: false, error: messageOf(error) };
  }
  if (!result) return;
  try {
    await automationsApi.result(backend, entry.projectId, entry.run.id, index, result);
  } catch {
    // The backend keeps the step running; the list's reload shows where it stands.
  }
}
