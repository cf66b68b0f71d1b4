import type { EditorRef } from '../../app/frame/editorRef';
import { AutomationsPage } from './AutomationsPage';
import { PendingRunsList } from './PendingRunsList';
import './automations.css';

/** The automations main view: the runs waiting for a click, then the project's automations. */
export function AutomationsView({ editorRef }: { editorRef: EditorRef }) {
  return (
    <div className="automations-view">
      <PendingRunsList editorRef={editorRef} />
      <AutomationsPage />
    </div>
  );
}
