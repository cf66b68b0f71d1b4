import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { initialAppData, useAppStore } from '../store/appStore';
import { resetStore } from '../testing/storeKit';
import { advance, buttonByText, click, flush, installBridge, mount, unmountAll } from '../testing/render';
import type { UpdateStatus } from './updates';
import { DOWNLOAD_PAGE_URL, UpdateNotices } from './UpdateNotices';

let status: UpdateStatus | Error;
let install: () => unknown;
let bridge: ReturnType<typeof installBridge>;

const statusAsks = () => bridge.calls.filter((call) => call.cmd === 'update_status').length;
const modal = () => document.querySelector('[role="dialog"][aria-label="Actualización necesaria"]');
const card = () => document.querySelector('.update-card');

async function show(): Promise<void> {
  mount(<UpdateNotices />);
  await flush();
}

beforeEach(() => {
  vi.useFakeTimers();
  resetStore();
  status = { state: 'none' };
  install = () => null;
  bridge = installBridge({
    update_status: () => {
      if (status instanceof Error) throw status;
      return status;
    },
    update_install_and_restart: () => install(),
    'plugin:opener|open_url': () => null,
  });
});

afterEach(() => {
  unmountAll();
  bridge.remove();
  vi.useRealTimers();
});

describe('status polling', () => {
  it('asks every second while downloading or required and every 30 s otherwise, at once on each switch', async () => {
    status = { state: 'downloading', version: '2.0.0', progress: 10 };
    await show();
    // The first answer moves the poll from the slow group to the fast one: one more ask at once.
    expect(statusAsks()).toBe(2);
    await advance(3000);
    expect(statusAsks()).toBe(5);

    status = { state: 'ready', version: '2.0.0', notes: null };
    await advance(1000);
    // The switch to the slow group asks once more at once.
    expect(statusAsks()).toBe(7);
    await advance(29000);
    expect(statusAsks()).toBe(7);
    await advance(1000);
    expect(statusAsks()).toBe(8);
  });

  it('keeps the last status when an ask fails and drops answers after unmounting', async () => {
    status = { state: 'ready', version: '2.0.0', notes: null };
    await show();
    expect(card()).not.toBeNull();
    status = new Error('sin red');
    await advance(30000);
    expect(card()).not.toBeNull();
    unmountAll();
    await advance(60000);
    expect(statusAsks()).toBe(2);
  });

  it('shows nothing and calls nothing outside the shell', async () => {
    bridge.remove();
    await show();
    await advance(60000);
    expect(bridge.calls).toEqual([]);
    expect(document.body.textContent).toBe('');
  });
});

describe('update ready card', () => {
  it('shows the version and the notes as plain text with line breaks kept', async () => {
    status = { state: 'ready', version: '2.3.0', notes: 'Arreglos\n<img src=x onerror="window.hit=1">' };
    await show();
    expect(card()?.getAttribute('role')).toBe('status');
    expect(card()?.querySelector('h3')?.textContent).toBe('Hay una versión nueva de Quillory (2.3.0)');
    const notes = card()?.querySelector('.update-notes');
    expect(notes?.textContent).toBe('Arreglos\n<img src=x onerror="window.hit=1">');
    expect(notes?.querySelector('img')).toBeNull();
  });

  it.each(['Más tarde', 'close'])('"%s" hides it for the page\'s life, even for a newer version', async (how) => {
    status = { state: 'ready', version: '2.3.0', notes: null };
    await show();
    click(how === 'close' ? card()?.querySelector('[title="Más tarde"]') : buttonByText(card()!, 'Más tarde'));
    expect(card()).toBeNull();
    status = { state: 'ready', version: '2.4.0', notes: null };
    await advance(30000);
    expect(card()).toBeNull();
  });

  it('"Reiniciar ahora" shows the restart blocker instead of restarting', async () => {
    useAppStore.setState({ currentDoc: { ...initialAppData().currentDoc, dirty: true, name: 'Contrato.docx' } });
    status = { state: 'ready', version: '2.3.0', notes: null };
    await show();
    click(buttonByText(card()!, 'Reiniciar ahora'));
    await flush();
    expect(card()?.querySelector('.update-error')?.textContent).toBe('Guarda «Contrato.docx» antes de reiniciar.');
    expect(bridge.calls.some((call) => call.cmd === 'update_install_and_restart')).toBe(false);
  });

  it('shows "Reiniciando…" while installing and an install failure unchanged', async () => {
    let fail!: (message: string) => void;
    install = () =>
      new Promise((_resolve, reject) => {
        fail = reject;
      });
    status = { state: 'ready', version: '2.3.0', notes: null };
    await show();
    click(buttonByText(card()!, 'Reiniciar ahora'));
    await flush();
    const busy = buttonByText(card()!, 'Reiniciando…');
    expect(busy?.disabled).toBe(true);
    fail('la firma del instalador no es válida');
    await flush();
    expect(card()?.querySelector('.update-error')?.textContent).toBe('la firma del instalador no es válida');
    expect(buttonByText(card()!, 'Reiniciar ahora')?.disabled).toBe(false);
  });
});

describe('required update modal', () => {
  const primary = () => modal()?.querySelector<HTMLButtonElement>('.btn-primary');

  it.each<[UpdateStatus, string | null, string, boolean]>([
    [{ state: 'required', version: '3.0.0', progress: 42, ready: false }, 'Descargando · 42 %', 'Actualizar y reiniciar', true],
    [{ state: 'required', version: '3.0.0', progress: null, ready: false }, 'Descargando…', 'Actualizar y reiniciar', true],
    [{ state: 'required', version: '3.0.0', progress: 100, ready: true }, null, 'Actualizar y reiniciar', false],
  ])('for %j shows the download line %j and the action %j (disabled: %s)', async (polled, line, action, disabled) => {
    status = polled;
    await show();
    expect(modal()?.getAttribute('aria-modal')).toBe('true');
    expect(modal()?.querySelector('h2')?.textContent).toBe('Actualiza Quillory para continuar');
    expect(modal()?.textContent).toContain(
      'Esta versión de Quillory ya no es compatible. Instala la versión 3.0.0; tus proyectos y documentos no cambian.',
    );
    expect(modal()?.querySelector('.update-progress')?.textContent ?? null).toBe(line);
    expect(primary()?.textContent).toBe(action);
    expect(primary()?.disabled).toBe(disabled);
    expect(card()).toBeNull();
  });

  it('stays after the status turns to error, offering a retry and the download page', async () => {
    status = { state: 'required', version: '3.0.0', progress: 100, ready: true };
    await show();
    status = { state: 'error', message: 'No se pudo descargar la actualización.' };
    await advance(1000);
    expect(modal()?.querySelector('.update-error')?.textContent).toBe('No se pudo descargar la actualización.');
    expect(primary()?.textContent).toBe('Reintentar');
    click(buttonByText(modal()!, 'Descargar desde la página'));
    await flush();
    expect(bridge.calls.filter((call) => call.cmd === 'plugin:opener|open_url')).toEqual([
      { cmd: 'plugin:opener|open_url', args: { url: DOWNLOAD_PAGE_URL } },
    ]);
    status = { state: 'none' };
    await advance(30000);
    expect(modal()).not.toBeNull();
  });

  it('installs when forced and shows a failure as its error line', async () => {
    install = () => {
      throw 'no se pudo reiniciar';
    };
    status = { state: 'required', version: '3.0.0', progress: 100, ready: true };
    await show();
    expect(buttonByText(modal()!, 'Descargar desde la página')).toBeUndefined();
    click(primary());
    await flush();
    expect(bridge.calls.filter((call) => call.cmd === 'update_install_and_restart').length).toBe(1);
    expect(modal()?.querySelector('.update-error')?.textContent).toBe('no se pudo reiniciar');
  });

  it('lets a busy assistant finish: two minutes of grace, then the modal returns by itself', async () => {
    useAppStore.setState({ agentBusy: true });
    status = { state: 'required', version: '3.0.0', progress: 100, ready: true };
    await show();
    expect(primary()?.disabled).toBe(true);
    expect(modal()?.querySelector('.update-blocker')?.textContent).toBe('Espera a que termine el asistente.');
    click(buttonByText(modal()!, 'Volver 2 minutos para terminar'));
    expect(modal()).toBeNull();
    await advance(119000);
    expect(modal()).toBeNull();
    await advance(1100);
    expect(modal()).not.toBeNull();
    useAppStore.setState({ agentBusy: false });
    await flush();
    expect(buttonByText(modal()!, 'Volver 2 minutos para terminar')).toBeUndefined();
    expect(primary()?.disabled).toBe(false);
  });
});
