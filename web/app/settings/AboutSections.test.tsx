import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { UpdateStatus } from '../shell/updates';
import { buttonByText, click, installBridge, mount, unmountAll } from '../testing/render';
import { cleanUpStore, resetStore } from '../testing/storeKit';
import { CHECK_FAILED_TEXT, VersionSection } from './AboutSections';
import { settle } from './settingsTestKit';

let status: UpdateStatus;
let check: () => unknown;

async function show() {
  const view = mount(<VersionSection />);
  await settle();
  return view.container;
}

beforeEach(() => {
  resetStore();
  status = { state: 'none' };
  check = () => ({ state: 'none' });
});

afterEach(async () => {
  unmountAll();
  delete window.quilloryNative;
  await cleanUpStore();
});

describe('version section', () => {
  it('outside the shell shows "—" and no check button', async () => {
    const section = await show();
    expect(section.querySelector('.settings-fact')?.textContent).toBe('Versión instalada—');
    expect(buttonByText(section, 'Buscar actualizaciones')).toBeUndefined();
  });

  it.each<[UpdateStatus, string]>([
    [{ state: 'downloading', version: '2.0.0', progress: 40 }, 'Descargando la versión 2.0.0 · 40 %'],
    [{ state: 'downloading', version: '2.0.0', progress: null }, 'Descargando la versión 2.0.0…'],
    [{ state: 'ready', version: '2.0.0', notes: null }, 'La versión 2.0.0 está lista: reinicia Quillory desde el aviso para instalarla.'],
    [
      { state: 'required', version: '3.0.0', progress: null, ready: false },
      'Hay que instalar la versión 3.0.0 para seguir usando Quillory.',
    ],
    [{ state: 'error', message: 'Sin red' }, 'Sin red'],
  ])('inside the shell, the status %o reads %s', async (shown, line) => {
    status = shown;
    installBridge({ update_status: () => status, 'plugin:app|version': () => '1.4.0' });
    const section = await show();
    expect(section.querySelector('.settings-fact')?.textContent).toBe('Versión instalada1.4.0');
    expect(section.querySelector('[role="status"]')?.textContent).toBe(line);
    expect(buttonByText(section, 'Buscar actualizaciones')!.disabled).toBe(shown.state === 'downloading');
  });

  it('says nothing about "none" until a check ran, then that this is the latest version', async () => {
    installBridge({ update_status: () => status, update_check: () => check(), 'plugin:app|version': () => '1.4.0' });
    const section = await show();
    expect(section.querySelector('[role="status"]')).toBeNull();
    click(buttonByText(section, 'Buscar actualizaciones'));
    await settle();
    expect(section.querySelector('[role="status"]')?.textContent).toBe('Tienes la versión más reciente.');
  });

  it('a check that finds a version shows it; a failing check shows the fixed error in red', async () => {
    // The shell's own status follows the check, as the poller asks again at once.
    check = () => (status = { state: 'downloading', version: '2.1.0', progress: 5 });
    installBridge({ update_status: () => status, update_check: () => check(), 'plugin:app|version': () => '1.4.0' });
    const section = await show();
    click(buttonByText(section, 'Buscar actualizaciones'));
    await settle();
    expect(section.querySelector('[role="status"]')?.textContent).toBe('Descargando la versión 2.1.0 · 5 %');

    check = () => {
      throw new Error('caído');
    };
    status = { state: 'none' };
    unmountAll();
    const again = await show();
    click(buttonByText(again, 'Buscar actualizaciones'));
    await settle();
    const line = again.querySelector('[role="status"]')!;
    expect(line.textContent).toBe(CHECK_FAILED_TEXT);
    expect(line.className).toContain('settings-error-line');
  });
});
