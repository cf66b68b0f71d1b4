// The project's saved conversations: start a new one, open one, delete the current one.
import { History, MessageSquare, MessageSquarePlus, Trash2 } from 'lucide-react';
import { useAppStore } from '../../app/store/appStore';
import { messageOf } from '../../app/store/storeHelpers';
import { confirmAction } from '../../app/ui/dialogs';
import { DropdownMenu, type MenuItem } from '../../app/ui/DropdownMenu';

const LISTED_CONVERSATIONS = 15;

/** Local day, short month, hour and minute. */
export function conversationTime(iso: string): string {
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return '';
  return date.toLocaleString([], { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' });
}

const reportFailure = (error: unknown) => useAppStore.setState({ projectError: messageOf(error) });

export function ConversationsMenu() {
  const project = useAppStore((state) => state.project);
  const conversations = useAppStore((state) => state.conversations);
  const conversationId = useAppStore((state) => state.conversationId);
  if (!project) return null;

  const { clearMessages, setSidePanelTab, loadConversation, deleteConversation } = useAppStore.getState();
  const current = conversations.find((conversation) => conversation.id === conversationId);

  const items: MenuItem[] = [
    {
      icon: <MessageSquarePlus size={14} />,
      label: 'Nueva conversación',
      onSelect: () => {
        clearMessages();
        setSidePanelTab('assistant');
      },
    },
  ];
  if (conversations.length > 0) items.push('divider');
  for (const conversation of conversations.slice(0, LISTED_CONVERSATIONS)) {
    items.push({
      icon: <MessageSquare size={14} />,
      label: conversation.title,
      hint: conversation.id === conversationId ? 'Actual' : conversationTime(conversation.updatedAt),
      onSelect: () => {
        setSidePanelTab('assistant');
        loadConversation(conversation.id).catch(reportFailure);
      },
    });
  }
  if (current) {
    items.push('divider', {
      icon: <Trash2 size={14} />,
      label: 'Borrar esta conversación',
      onSelect: async () => {
        const yes = await confirmAction({ title: `Borrar «${current.title}»`, confirmLabel: 'Borrar', danger: true });
        if (yes) await deleteConversation(current.id).catch(reportFailure);
      },
    });
  }

  return (
    <DropdownMenu
      trigger={<History size={15} />}
      triggerClassName="btn btn-ghost btn-sm"
      triggerTitle="Conversaciones de este proyecto"
      items={items}
      align="end"
    />
  );
}
