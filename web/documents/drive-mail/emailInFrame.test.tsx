import { act } from 'react';
import { afterEach, expect, it, vi } from 'vitest';
import { App } from '../../app/App';
import { useAppStore } from '../../app/store/appStore';
import { installFetch, jsonReply } from '../../app/testing/fakeFetch';
import { mount, unmountAll } from '../../app/testing/render';
import { cleanUpStore, withOpenProject } from '../../app/testing/storeKit';
import { documentTabSlots } from '../document-tab/panelSlots';
import { registerDriveSync } from '../explorer/driveSync';
import { settle } from '../work-view/testKit';
import { installDriveMail } from './wiring';

vi.mock('../../app/frame/startup', () => ({ startUp: vi.fn(async () => {}) }));
vi.mock('../../app/backend/backendEvents', () => ({ followBackendEvents: () => () => undefined }));

afterEach(async () => {
  unmountAll();
  documentTabSlots.EmailDialog = null;
  documentTabSlots.pushToDrive = null;
  registerDriveSync(null);
  await cleanUpStore();
  vi.unstubAllGlobals();
});

it('shows one e-mail dialog over the automations view, where the work view is hidden', async () => {
  installFetch((request) =>
    request.url.endsWith('/api/integrations/smtp') ? jsonReply({ configured: true, fromEmail: 'yo@x.co' }) : jsonReply({ message: 'sin datos' }, 404),
  );
  withOpenProject({ mainView: 'automations', loadPendingAutomations: vi.fn(async () => {}) } as never);
  installDriveMail();
  mount(<App />);
  await settle();
  act(() => useAppStore.getState().setEmailDraft({ to: ['ana@x.co'], files: ['a.pdf'] }));
  await settle();
  const dialogs = document.querySelectorAll('.email-dialog');
  expect(dialogs).toHaveLength(1);
  expect(dialogs[0]!.closest('.main-view, [aria-hidden="true"], [hidden]')).toBeNull();
  expect(document.querySelector('.main-view.is-visible')?.getAttribute('data-view')).toBe('automations');
});
