import { FilePlus } from 'lucide-react';
import { useEffect, useMemo, type ReactNode } from 'react';
import { Panel, PanelGroup, PanelResizeHandle } from 'react-resizable-panels';
import type { EditorRef } from '../../app/frame/editorRef';
import { DocxEditorPanel } from '../document-tab';
import { useAppStore } from '../../app/store/appStore';
import { FileExplorer } from '../explorer/FileExplorer';
import { ContextFilePane } from '../panes/ContextFilePane';
import { ImagePane } from '../panes/ImagePane';
import { MarkdownFilePane } from '../panes/MarkdownFilePane';
import { ProjectPage } from '../project-page/ProjectPage';
import { workspaceEditor } from './editorOps';
import { TabBar } from './TabBar';
import { DOC_TAB, PROJECT_TAB, parseTab, shownActiveTab, shownTabs } from './tabModel';
import './workView.css';

export const WORK_AUTOSAVE_ID = 'kestrune.work';

function TabPane({ visible, children }: { visible: boolean; children: ReactNode }) {
  return (
    <div className={visible ? 'tab-pane is-visible' : 'tab-pane'} aria-hidden={visible ? undefined : true}>
      {children}
    </div>
  );
}

/** The main view "work": the explorer beside the open tabs. */
export function WorkView({ editorRef }: { editorRef: EditorRef }) {
  const tabs = useAppStore((state) => state.tabs);
  const activeTab = useAppStore((state) => state.activeTab);
  const contextFiles = useAppStore((state) => state.contextFiles);
  const tree = useAppStore((state) => state.tree);
  const documentName = useAppStore((state) => state.currentDoc.name);
  const documentDirty = useAppStore((state) => state.currentDoc.dirty);
  const openTab = useAppStore((state) => state.openTab);
  const closeTab = useAppStore((state) => state.closeTab);

  const editor = useMemo(() => workspaceEditor(editorRef), [editorRef]);
  const shown = useMemo(() => shownTabs(tabs, contextFiles, tree), [tabs, contextFiles, tree]);
  const active = shownActiveTab(activeTab, shown);
  const activeKind = active === null ? null : parseTab(active);

  // A document opened or changed while its tab is closed (by the assistant or an
  // automation) brings the tab back.
  useEffect(() => {
    if ((documentName !== null || documentDirty) && !useAppStore.getState().tabs.includes(DOC_TAB)) openTab(DOC_TAB);
  }, [documentName, documentDirty, openTab]);

  const close = async (id: string) => {
    if (id !== DOC_TAB) {
      closeTab(id);
      return;
    }
    await editor.newBlank();
    if (!useAppStore.getState().currentDoc.dirty) closeTab(DOC_TAB);
  };

  const newDocument = async () => {
    openTab(DOC_TAB);
    await editor.newBlank();
  };

  return (
    <PanelGroup direction="horizontal" autoSaveId={WORK_AUTOSAVE_ID} className="work-view">
      <Panel id="explorer" order={1} defaultSize={24} minSize={16} maxSize={40} className="work-explorer">
        <FileExplorer editorRef={editorRef} />
      </Panel>
      <PanelResizeHandle className="resize-handle" />
      <Panel id="editor" order={2} minSize={40} className="work-editor">
        <TabBar
          tabs={shown}
          active={active}
          documentName={documentName}
          documentDirty={documentDirty}
          onSelect={openTab}
          onClose={(id) => void close(id)}
        />
        <div className="tab-body">
          <TabPane visible={active === DOC_TAB}>
            <DocxEditorPanel ref={editorRef} />
          </TabPane>
          <TabPane visible={activeKind?.kind === 'ctx'}>
            <ContextFilePane />
          </TabPane>
          {active === PROJECT_TAB && (
            <TabPane visible>
              <ProjectPage />
            </TabPane>
          )}
          {activeKind?.kind === 'md' && (
            <TabPane key={active} visible>
              <MarkdownFilePane rel={activeKind.target} />
            </TabPane>
          )}
          {activeKind?.kind === 'img' && (
            <TabPane visible>
              <ImagePane rel={activeKind.target} editorRef={editorRef} />
            </TabPane>
          )}
          {active === null && (
            <div className="empty-state work-empty">
              <p>Abre un archivo desde el explorador o crea un documento.</p>
              <button type="button" className="btn" onClick={() => void newDocument()}>
                <FilePlus size={14} aria-hidden />
                <span>Nuevo documento</span>
              </button>
            </div>
          )}
        </div>
      </Panel>
    </PanelGroup>
  );
}
