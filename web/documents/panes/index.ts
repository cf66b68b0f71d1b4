export { ContextEditor } from './ContextEditor';
export { ContextFilePane, PINNED_TOOLTIP, UNPINNED_TOOLTIP, trashContextFile } from './ContextFilePane';
export { ImagePane, NO_DOCUMENT_FOR_IMAGE } from './ImagePane';
export { MARKDOWN_SAVE_DELAY_MS, MarkdownFilePane } from './MarkdownFilePane';
