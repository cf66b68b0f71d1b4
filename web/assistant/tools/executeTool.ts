// Runs one of the assistant's local tools on the open document; every failure becomes an outcome.
import { headingBlocks, sectionOfMarker } from '../../documents/outline';
import { messageOf } from '../../app/store/storeHelpers';
import { useAppStore } from '../../app/store/appStore';
import { prepareEmail, saveToContext } from './contextTools';
import { documentParagraphs } from './documentViews';
import { insertContent, insertImage, insertTable, replaceSection } from './editTools';
import { fillPending, fillVariables, replaceText } from './fillTools';
import { readDocumentTool } from './readDocument';
import { EDITOR_NOT_READY, toolFailure, unknownTool } from './texts';
import type { ToolEditor, ToolInput, ToolOutcome, ToolRequest } from './types';

type Tool = (input: ToolInput, editor: ToolEditor | undefined) => ToolOutcome | Promise<ToolOutcome>;

interface ToolEntry {
  needsEditor: boolean;
  /** Edits get the document's new paragraph and pending counts appended. */
  edits: boolean;
  run: Tool;
}

const withEditor =
  (tool: (input: ToolInput, editor: ToolEditor) => ToolOutcome | Promise<ToolOutcome>): Tool =>
  (input, editor) =>
    tool(input, editor!);

const TOOLS: Record<string, ToolEntry> = {
  insert_content: { needsEditor: true, edits: true, run: withEditor(insertContent) },
  insert_table: { needsEditor: true, edits: true, run: withEditor(insertTable) },
  insert_image: { needsEditor: true, edits: true, run: withEditor(insertImage) },
  replace_section: { needsEditor: true, edits: true, run: withEditor(replaceSection) },
  fill_variables: { needsEditor: true, edits: true, run: withEditor(fillVariables) },
  fill_pending: { needsEditor: true, edits: true, run: withEditor(fillPending) },
  replace_text: { needsEditor: true, edits: true, run: withEditor(replaceText) },
  save_to_context: { needsEditor: false, edits: false, run: (input) => saveToContext(input) },
  prepare_email: { needsEditor: true, edits: false, run: withEditor(prepareEmail) },
  read_document: { needsEditor: false, edits: false, run: readDocumentTool },
};

export function withDocumentStatus(outcome: ToolOutcome, editor: ToolEditor): ToolOutcome {
  if (!outcome.ok) return outcome;
  const paragraphs = documentParagraphs(useAppStore.getState().document.extractedText).length;
  let output = `${outcome.output} El documento tiene ahora ${paragraphs} párrafos.`;
  const pending = editor.markers({ kind: 'pending' }).length;
  if (pending === 1) output += ' Queda 1 marca por completar.';
  else if (pending > 1) output += ` Quedan ${pending} marcas por completar.`;
  return { ...outcome, output };
}

export async function executeTool(request: ToolRequest, editor: ToolEditor | null | undefined): Promise<ToolOutcome> {
  const tab = editor ?? undefined;
  try {
    const tool = Object.hasOwn(TOOLS, request.name) ? TOOLS[request.name] : undefined;
    if (!tool) return toolFailure(unknownTool(request.name));
    if (tool.needsEditor && !tab) return toolFailure(EDITOR_NOT_READY);
    const input = typeof request.input === 'object' && request.input !== null ? request.input : {};
    const outcome = await tool.run(input, tab);
    return tool.edits && tab ? withDocumentStatus(outcome, tab) : outcome;
  } catch (error) {
    return toolFailure(messageOf(error));
  }
}

export interface SectionCount {
  section: string;
  count: number;
}

/** Pending markers per section, in the order each section first occurs; sent with every run. */
export function pendingCountsBySection(editor: ToolEditor | null | undefined): SectionCount[] {
  if (!editor) return [];
  const pending = editor.markers({ kind: 'pending' });
  if (pending.length === 0) return [];
  const blocks = editor.structure();
  const headings = headingBlocks(blocks);
  const counts: SectionCount[] = [];
  for (const marker of pending) {
    const section = sectionOfMarker(marker, blocks, headings);
    const entry = counts.find((item) => item.section === section);
    if (entry) entry.count++;
    else counts.push({ section, count: 1 });
  }
  return counts;
}
