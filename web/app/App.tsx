// The root of the web interface: start-up, the general event stream and the window layout.
import { useEffect, useRef, useState } from 'react';
import { Panel, PanelGroup, PanelResizeHandle, type ImperativePanelHandle } from 'react-resizable-panels';
import { followBackendEvents } from './backend/backendEvents';
import { ActivityBar } from './frame/ActivityBar';
import { AUTOMATION_NOTICE_MS, omittedRunNotice } from './frame/automationNotice';
import { StatusBar } from './frame/StatusBar';
import { startUp } from './frame/startup';
import { isShell } from './shell/bridge';
import { appVersion } from './shell/facilities';
import { UpdateNotices } from './shell/UpdateNotices';
import {
  AutomationsView,
  OnboardingWizard,
  ProjectMap,
  SettingsPage,
  SidePanel,
  WorkView,
} from './slots';
import type { MainView } from './store/appState';
import { useAppStore } from './store/appStore';
import { DialogHost } from './ui/DialogHost';
import type { EditorRef } from './frame/editorRef';
import type { DocumentTabApi } from '../documents/document-tab/documentTabApi';

export const LAYOUT_AUTOSAVE_ID = 'kestrune.layout';

function MainSection({ view, children }: { view: MainView; children: React.ReactNode }) {
  const visible = useAppStore((state) => state.mainView === view);
  return (
    <section className={visible ? 'main-view is-visible' : 'main-view'} aria-hidden={visible ? undefined : true} data-view={view}>
      {children}
    </section>
  );
}

function useAutomationNotice(): [string | null, (text: string) => void] {
  const [notice, setNotice] = useState<{ id: number; text: string } | null>(null);
  const nextId = useRef(0);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  useEffect(() => {
    const pending = timers.current;
    return () => pending.forEach(clearTimeout);
  }, []);
  const show = (text: string) => {
    const id = ++nextId.current;
    setNotice({ id, text });
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      // Only this notice's own timer removes it; a newer one stays its full time.
      setNotice((shown) => (shown?.id === id ? null : shown));
    }, AUTOMATION_NOTICE_MS);
    timers.current.add(timer);
  };
  return [notice?.text ?? null, show];
}

export function App() {
  const editorRef: EditorRef = useRef<DocumentTabApi | null>(null);
  const sidePanelRef = useRef<ImperativePanelHandle>(null);
  const [version, setVersion] = useState<string | null>(null);
  const [notice, showNotice] = useAutomationNotice();
  const backend = useAppStore((state) => state.backend);
  const backendOnline = useAppStore((state) => state.backendOnline);
  const sidePanelOpen = useAppStore((state) => state.sidePanelOpen);
  const mapOpen = useAppStore((state) => state.mapOpen);
  const projectOpen = useAppStore((state) => state.project !== null);
  const setSidePanelOpen = useAppStore((state) => state.setSidePanelOpen);
  const setMapOpen = useAppStore((state) => state.setMapOpen);

  useEffect(() => {
    let wanted = true;
    if (isShell()) {
      appVersion().then(
        (text) => {
          if (wanted && typeof text === 'string') setVersion(text);
        },
        () => {},
      );
    }
    void startUp(() => wanted);
    return () => {
      wanted = false;
    };
  }, []);

  const showNoticeRef = useRef(showNotice);
  showNoticeRef.current = showNotice;
  useEffect(() => {
    if (!backend || !backendOnline) return;
    const store = useAppStore.getState;
    void store().loadPendingAutomations();
    return followBackendEvents(
      backend,
      (event) => store().handleFileChange(event.projectId, event.dir),
      (event) => {
        void store().loadPendingAutomations();
        if (event.status === 'omitted') showNoticeRef.current(omittedRunNotice(event.reason));
      },
    );
  }, [backend, backendOnline]);

  // The panel reports its first (possibly restored) layout through its callbacks; until
  // then it has no size to read.
  const sidePanelLaidOut = useRef(false);
  const onSidePanelLayout = (open: boolean) => {
    sidePanelLaidOut.current = true;
    setSidePanelOpen(open);
  };

  useEffect(() => {
    const panel = sidePanelRef.current;
    if (!panel || !sidePanelLaidOut.current) return;
    // The flag may have moved since this render (the panel reports its restored layout first).
    const open = useAppStore.getState().sidePanelOpen;
    if (open && panel.isCollapsed()) panel.expand();
    else if (!open && !panel.isCollapsed()) panel.collapse();
  }, [sidePanelOpen]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'j') {
        event.preventDefault();
        const { sidePanelOpen: open, setSidePanelOpen: setOpen } = useAppStore.getState();
        setOpen(!open);
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);

  return (
    <div className="app-root">
      <h1 className="sr-only">Quillory</h1>
      <div className="app-body">
        <ActivityBar />
        <PanelGroup direction="horizontal" autoSaveId={LAYOUT_AUTOSAVE_ID} className="workspace">
          <Panel id="main" order={1} minSize={35} className="workspace-main">
            <MainSection view="work">
              <WorkView editorRef={editorRef} />
            </MainSection>
            <MainSection view="automations">
              <AutomationsView editorRef={editorRef} />
            </MainSection>
            <MainSection view="settings">
              <SettingsPage />
            </MainSection>
          </Panel>
          <PanelResizeHandle className="resize-handle" />
          <Panel
            id="side"
            order={2}
            ref={sidePanelRef}
            defaultSize={32}
            minSize={22}
            maxSize={55}
            collapsible
            collapsedSize={0}
            className="workspace-side"
            onCollapse={() => onSidePanelLayout(false)}
            onExpand={() => onSidePanelLayout(true)}
          >
            <SidePanel editorRef={editorRef} />
          </Panel>
        </PanelGroup>
      </div>
      <StatusBar notice={notice} version={version} />
      {mapOpen && projectOpen && <ProjectMap editorRef={editorRef} onClose={() => setMapOpen(false)} />}
      <OnboardingWizard />
      <UpdateNotices />
      <DialogHost />
    </div>
  );
}
