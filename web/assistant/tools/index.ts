export { executeTool, pendingCountsBySection, withDocumentStatus, type SectionCount } from './executeTool';
export { countLabel, toolFailure } from './texts';
export { paragraphSpecs } from './paragraphSpecs';
export { insertionPoint, type InsertionPoint } from './insertionPoint';
export { findHeadingSection, findLogicalSection, normalizeTitle } from './documentViews';
export { loadToolImage } from './toolImage';
export { markerExcerpt, pendingReport, readDocumentTool } from './readDocument';
export type { ToolOutcome, ToolRequest } from './types';
