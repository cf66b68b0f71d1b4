// TEMPORARY: stands in for the document tab until it is available in document-tab/.
import type { EditorRef } from '../../app/frame/editorRef';

export function DocumentTabStandIn(_props: { editorRef: EditorRef }) {
  return <div className="empty-state">El editor de documentos todavía no está disponible en esta versión.</div>;
}
