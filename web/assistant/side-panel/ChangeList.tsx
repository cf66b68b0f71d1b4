// The document changes one reply made, with the button that takes them back.
import { Check, Undo2, X } from 'lucide-react';
import type { ChangeEntry } from '../chat/chatRecords';
import { toolLook } from './toolLook';

export interface ChangeListProps {
  changes: ChangeEntry[];
  undone: boolean;
  undoBlockedReason?: string;
  onUndo: () => void;
}

const textOf = (value: unknown) => (typeof value === 'string' ? value : '');
const listOf = (value: unknown): Record<string, unknown>[] =>
  Array.isArray(value) ? value.filter((item): item is Record<string, unknown> => typeof item === 'object' && item !== null) : [];

function ChangeDetail({ change }: { change: ChangeEntry }) {
  const input = change.tool.input ?? {};
  switch (change.tool.name) {
    case 'replace_text': {
      const replacement = textOf(input.replacement);
      return (
        <div className="proposal-diff">
          <del>{textOf(input.search)}</del> <ins>{replacement === '' ? '(eliminado)' : replacement}</ins>
        </div>
      );
    }
    case 'fill_variables': {
      const values = listOf(input.values);
      return (
        <dl className="proposal-vars">
          {values.map((value, index) => (
            <div key={index}>
              <dt>{textOf(value.name)}</dt>
              <dd>{textOf(value.value)}</dd>
            </div>
          ))}
        </dl>
      );
    }
    case 'fill_pending': {
      const items = listOf(input.items);
      const first = items[0];
      if (!first) return null;
      const more = items.length > 1 ? ` y ${items.length - 1} más` : '';
      return <div className="change-excerpt">{`«${textOf(first.text)}»${more}`}</div>;
    }
    case 'insert_content': {
      const paragraph = listOf(input.paragraphs).find((item) => textOf(item.text).trim() !== '');
      return paragraph ? <div className="change-excerpt">{`«${textOf(paragraph.text)}»`}</div> : null;
    }
    default:
      return null;
  }
}

export function ChangeList({ changes, undone, undoBlockedReason, onUndo }: ChangeListProps) {
  const anySucceeded = changes.some((change) => change.ok);
  return (
    <div className={undone ? 'changes is-undone' : 'changes'}>
      {changes.map((change, index) => {
        const { icon: Icon, title } = toolLook(change.tool.name);
        return (
          <div key={`${change.tool.id}-${index}`} className={change.ok ? 'change' : 'change is-failed'}>
            <div className="change-row">
              <Icon size={13} aria-hidden />
              {title && <span className="change-title">{title}</span>}
              <span className="change-summary">
                {change.ok ? <Check size={12} aria-label="hecho" /> : <X size={12} aria-label="falló" />}
                {change.summary}
              </span>
            </div>
            <ChangeDetail change={change} />
          </div>
        );
      })}
      {anySucceeded && (
        <div className="changes-footer">
          {undone ? (
            <span className="changes-hint">Cambios deshechos.</span>
          ) : (
            <>
              {undoBlockedReason && <span className="changes-hint">{undoBlockedReason}</span>}
              <button type="button" className="btn btn-sm" disabled={undoBlockedReason !== undefined} onClick={onUndo}>
                <Undo2 size={13} aria-hidden />
                Deshacer cambios
              </button>
            </>
          )}
        </div>
      )}
    </div>
  );
}
