// The right-hand column: the assistant's chat and the context tab, both kept mounted so a
// run goes on while the other tab shows.
import { BookOpen, Bot, X, type LucideIcon } from 'lucide-react';
import type { EditorRef } from '../../app/frame/editorRef';
import type { SidePanelTab } from '../../app/store/appState';
import { useAppStore } from '../../app/store/appStore';
import { ChatPanel } from '../chat/ChatPanel';
import { localToolkit, type ChatToolkit } from '../chat/toolkit';
import { ContextList } from './ContextList';
import { ConversationsMenu } from './ConversationsMenu';
import './sidePanel.css';

const TABS: { id: SidePanelTab; label: string; icon: LucideIcon }[] = [
  { id: 'assistant', label: 'Asistente', icon: Bot },
  { id: 'context', label: 'Contexto', icon: BookOpen },
];

export interface SidePanelProps {
  editorRef: EditorRef;
  /** The local tools the chat runs; tests hand in a fake. */
  toolkit?: ChatToolkit;
}

export function SidePanel({ editorRef, toolkit = localToolkit }: SidePanelProps) {
  const tab = useAppStore((state) => state.sidePanelTab);
  const { setSidePanelTab, setSidePanelOpen } = useAppStore.getState();
  return (
    <aside className="panel side-panel">
      <header className="panel-header side-panel-header">
        <div className="tabs" role="tablist">
          {TABS.map(({ id, label, icon: Icon }) => (
            <button
              key={id}
              type="button"
              role="tab"
              aria-selected={tab === id}
              className={tab === id ? 'tab is-active' : 'tab'}
              onClick={() => setSidePanelTab(id)}
            >
              <Icon size={14} aria-hidden />
              {label}
            </button>
          ))}
        </div>
        <div className="panel-actions">
          <ConversationsMenu />
          <button type="button" className="btn btn-ghost btn-sm" title="Ocultar panel (⌘J)" onClick={() => setSidePanelOpen(false)}>
            <X size={15} aria-hidden />
          </button>
        </div>
      </header>
      <div className="side-panel-body" role="tabpanel" hidden={tab !== 'assistant'}>
        <ChatPanel editorRef={editorRef} toolkit={toolkit} />
      </div>
      <div className="side-panel-body" role="tabpanel" hidden={tab !== 'context'}>
        <ContextList />
      </div>
    </aside>
  );
}
