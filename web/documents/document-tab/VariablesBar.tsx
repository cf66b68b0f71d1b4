// The bar of template variables and the menu of what is left to fill in.
import { ListTodo, Sparkles, Variable } from 'lucide-react';
import { useAppStore } from '../../app/store/appStore';
import { DropdownMenu, type MenuItem } from '../../app/ui/DropdownMenu';
import type { DocumentTabController } from './documentTabController';

export const PENDING_MENU_LIMIT = 12;
export const FILL_PENDING_REQUEST =
  'Completa las marcas [por completar] del documento con los datos del contexto y del proyecto. Deja marcadas las que no puedas confirmar y dime cuáles quedaron.';

export function pendingMenuItems(controller: DocumentTabController): MenuItem[] {
  const editor = controller.editor;
  const entries = controller.pendingEntries();
  if (!editor || entries.length === 0) return [];
  const items: MenuItem[] = entries.slice(0, PENDING_MENU_LIMIT).map(({ marker, section }) => ({
    label: marker.hint || 'Sin indicación',
    hint: section || undefined,
    onSelect: () =>
      editor.select(
        { paragraph: marker.paragraph, offset: marker.offset },
        { paragraph: marker.paragraph, offset: marker.offset + marker.length },
      ),
  }));
  if (entries.length > PENDING_MENU_LIMIT) {
    items.push({ label: `y ${entries.length - PENDING_MENU_LIMIT} más`, disabled: true, onSelect: () => {} });
  }
  items.push('divider', {
    icon: <Sparkles size={14} />,
    label: 'Pedir al asistente que las complete',
    onSelect: () => {
      const { setSidePanelTab, setChatDraft } = useAppStore.getState();
      setSidePanelTab('assistant');
      setChatDraft(FILL_PENDING_REQUEST);
    },
  });
  return items;
}

export function VariablesBar({ controller }: { controller: DocumentTabController }) {
  const variables = useAppStore((state) => state.document.variables);
  const pending = useAppStore((state) => state.document.pending);
  if (variables.length === 0 && pending === 0) return null;
  return (
    <div className="variables-bar">
      {pending > 0 && (
        <DropdownMenu
          trigger={
            <>
              <ListTodo size={14} aria-hidden />
              <span>
                {pending} por completar
              </span>
            </>
          }
          triggerClassName="btn btn-ghost btn-sm"
          triggerTitle="Ver lo que falta por completar"
          items={pendingMenuItems(controller)}
        />
      )}
      {variables.length > 0 && (
        <>
          <span className="variables-label">
            <Variable size={14} aria-hidden />
            {variables.length} variables
          </span>
          {variables.map((variable) => (
            <span key={variable} className="variable-chip">
              {variable}
            </span>
          ))}
        </>
      )}
    </div>
  );
}
