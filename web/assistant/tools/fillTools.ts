// The tools that fill what a template leaves open and replace plain text.
import type { EditorMarker } from '../../documents/document-tab/editorSurface';
import { messageOf } from '../../app/store/storeHelpers';
import { recordsOf, textOf } from './inputs';
import { FILLING, NO_VARIABLES_FOUND, TEXT_NOT_FOUND, countLabel, toolFailure } from './texts';
import type { ToolEditor, ToolInput, ToolOutcome } from './types';


export function fillVariables(input: ToolInput, editor: ToolEditor): ToolOutcome {
  const values: Record<string, string> = {};
  for (const item of recordsOf(input.values)) {
    if (typeof item.name === 'string' && item.name !== '') values[item.name] = textOf(item.value);
  }
  const count = Object.keys(values).length > 0 ? editor.replaceVariables(values) : 0;
  if (count === 0) return toolFailure(NO_VARIABLES_FOUND);
  const summary = countLabel(count, 'marcador rellenado', 'marcadores rellenados');
  return { ok: true, summary, output: `${summary}.`, docSteps: 1 };
}

export function fillPending(input: ToolInput, editor: ToolEditor): ToolOutcome {
  const items = recordsOf(input.items).map((item) => ({ id: textOf(item.id), text: textOf(item.text) }));
  const byId = new Map(editor.markers().map((marker) => [marker.id, marker]));
  const missing = items.filter((item) => !byId.has(item.id)).map((item) => item.id);
  if (missing.length > 0) {
    return toolFailure(
      `No existen las marcas ${missing.join(', ')}: el documento cambió. Vuelve a listarlas con read_document mode=pending.`,
    );
  }
  // Last marker first, so that the positions of the earlier ones stay valid.
  const work = items
    .map((item) => ({ ...item, marker: byId.get(item.id)! }))
    .sort((a, b) => b.marker.paragraph - a.marker.paragraph || b.marker.offset - a.marker.offset);
  const filled: EditorMarker[] = [];
  for (const { marker, text } of work) {
    try {
      editor.fillMarker(marker, text);
    } catch (error) {
      const summary = `${countLabel(filled.length, 'marca completada', 'marcas completadas')}; la marca ${marker.id} falló: ${messageOf(error)}`;
      return { ok: false, summary, output: `${summary}. Vuelve a listarlas con read_document mode=pending.`, docSteps: filled.length };
    }
    filled.push(marker);
  }
  const placed = filled.filter((marker) => marker.place === 'body' || marker.place === 'table').map((marker) => marker.paragraph);
  if (placed.length > 0) editor.showActivity({ from: Math.min(...placed), to: Math.max(...placed) }, FILLING);
  const summary = countLabel(filled.length, 'marca completada', 'marcas completadas');
  return { ok: true, summary, output: `${summary}.`, docSteps: filled.length };
}

export function replaceText(input: ToolInput, editor: ToolEditor): ToolOutcome {
  const search = textOf(input.search);
  // An empty search matches nothing a person could mean.
  const count = search === '' ? 0 : editor.replaceText(search, textOf(input.replacement));
  if (count === 0) return toolFailure(TEXT_NOT_FOUND);
  const summary = countLabel(count, 'reemplazo', 'reemplazos');
  return { ok: true, summary, output: `${summary} hechos.`, docSteps: 1 };
}
