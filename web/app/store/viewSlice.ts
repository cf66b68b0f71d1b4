import type { GetState, SetState, ViewActions } from './appState';

const CONTEXT_TAB_PREFIX = 'ctx:';

function contextIdOfTab(tab: string): string | undefined {
  return tab.startsWith(CONTEXT_TAB_PREFIX) ? tab.slice(CONTEXT_TAB_PREFIX.length) : undefined;
}

export function viewSlice(set: SetState, get: GetState): ViewActions {
  return {
    setMainView: (mainView) => set({ mainView }),

    openTab: (id) => {
      const { tabs } = get();
      const contextId = contextIdOfTab(id);
      set({
        mainView: 'work',
        tabs: tabs.includes(id) ? tabs : [...tabs, id],
        activeTab: id,
        ...(contextId === undefined ? {} : { activeContextId: contextId }),
      });
    },

    closeTab: (id) => {
      const { tabs, activeTab } = get();
      const index = tabs.indexOf(id);
      if (index === -1) return;
      const remaining = tabs.filter((tab) => tab !== id);
      if (activeTab !== id) {
        set({ tabs: remaining });
        return;
      }
      const next = remaining[Math.max(0, index - 1)] ?? 'doc';
      const contextId = contextIdOfTab(next);
      set({
        tabs: remaining,
        activeTab: next,
        ...(contextId === undefined ? {} : { activeContextId: contextId }),
      });
    },

    openSettings: (tab) => set(tab === undefined ? { mainView: 'settings' } : { mainView: 'settings', settingsTab: tab }),

    setSidePanelTab: (sidePanelTab) => set({ sidePanelTab, sidePanelOpen: true }),
    setSidePanelOpen: (sidePanelOpen) => set({ sidePanelOpen }),
    setMapOpen: (mapOpen) => set({ mapOpen }),
    setCreatingProject: (creatingProject) => set({ creatingProject }),
    setEmailDraft: (emailDraft) => set({ emailDraft }),
    setAutomationChat: (automationChat) => set({ automationChat }),
    setChatDraft: (chatDraft) => set({ chatDraft }),
    setAgentBusy: (agentBusy) => set({ agentBusy }),
    setPlan: (plan) => set({ plan }),
    setDocument: (document) => set({ document }),
    setActiveContext: (activeContextId) => set({ activeContextId }),
    setCurrentDoc: (fields) => set({ currentDoc: { ...get().currentDoc, ...fields } }),
    bumpDocumentRevision: () => set({ documentRevision: get().documentRevision + 1 }),
  };
}
