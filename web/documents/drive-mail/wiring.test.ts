import { afterEach, expect, it, vi } from 'vitest';
import { installFetch, jsonReply } from '../../app/testing/fakeFetch';
import { cleanUpStore, resetStore, withOpenProject } from '../../app/testing/storeKit';
import { documentTabSlots } from '../document-tab/panelSlots';
import { driveSync, registerDriveSync } from '../explorer/driveSync';
import { EmailDialog } from './EmailDialog';
import { installDriveMail } from './wiring';

const link = { path: 'documentos/a.docx', name: 'a.docx', mimeType: 'application/octet-stream' };

afterEach(async () => {
  documentTabSlots.EmailDialog = null;
  documentTabSlots.pushToDrive = null;
  registerDriveSync(null);
  await cleanUpStore();
  vi.unstubAllGlobals();
});

it('fills the document tab slots and the explorer sync with transfers of the open project', async () => {
  const { requests } = installFetch((request) =>
    request.url.endsWith('/pull') ? jsonReply({ changed: true }) : jsonReply({ link: 'https://drive/a' }),
  );
  withOpenProject();
  installDriveMail();
  expect(documentTabSlots.EmailDialog).toBe(EmailDialog);
  expect(await documentTabSlots.pushToDrive?.(link)).toBe('https://drive/a');
  expect(await driveSync()?.pullFromDrive(link)).toEqual({ changed: true });
  expect(requests.map((request) => new URL(request.url).pathname)).toEqual([
    '/api/projects/a/drive/push',
    '/api/projects/a/drive/pull',
  ]);
});

it('refuses a transfer without an open project', async () => {
  installFetch(() => jsonReply({}));
  resetStore();
  installDriveMail();
  await expect(driveSync()!.pushToDrive(link)).rejects.toThrow('Abre un proyecto primero.');
});
