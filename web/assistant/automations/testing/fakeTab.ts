// The four document tab operations the step runner calls, as mocks behind an editor ref.
import { vi } from 'vitest';
import type { EditorRef } from '../../../app/frame/editorRef';
import type { DocumentTabApi } from '../../../documents/document-tab/documentTabApi';

type Runner = Pick<DocumentTabApi, 'openForAutomation' | 'newBlankAt' | 'saveForAutomation' | 'writePdf'>;

export function fakeTab(overrides: Partial<Runner> = {}) {
  const tab = {
    openForAutomation: vi.fn<Runner['openForAutomation']>(overrides.openForAutomation ?? (async () => true)),
    newBlankAt: vi.fn<Runner['newBlankAt']>(overrides.newBlankAt ?? (async () => true)),
    saveForAutomation: vi.fn<Runner['saveForAutomation']>(overrides.saveForAutomation ?? (async () => undefined)),
    writePdf: vi.fn<Runner['writePdf']>(overrides.writePdf ?? (async () => undefined)),
  };
  const api = tab as unknown as DocumentTabApi;
  const ref = { current: api } as EditorRef;
  return { tab, api, ref };
}
