export { workspaceEditor, type WorkspaceEditor } from './editorOps';
export { WorkView } from './WorkView';
