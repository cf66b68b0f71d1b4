import { afterEach, describe, expect, it, vi } from 'vitest';
import { installBridge } from '../testing/render';
import { discoverBackend, FALLBACK_BACKEND, invoke, isShell } from './bridge';
import { appVersion, openUrl, pickFolder, revealItemInDir } from './facilities';
import { isWebUrl } from './safeUrl';

afterEach(() => {
  delete window.quilloryNative;
  vi.restoreAllMocks();
});

describe('invoke', () => {
  it('sends the command and its arguments and parses the JSON text it gets back', async () => {
    const bridge = installBridge({ greet: (args) => ({ echoed: args.name }) });
    expect(isShell()).toBe(true);
    await expect(invoke('greet', { name: 'Ana' })).resolves.toEqual({ echoed: 'Ana' });
    await expect(invoke('greet')).resolves.toEqual({ echoed: undefined });
    expect(bridge.calls).toEqual([
      { cmd: 'greet', args: { name: 'Ana' } },
      { cmd: 'greet', args: {} },
    ]);
  });

  it.each([
    ['the command error text', { invoke: () => Promise.reject(new Error('sin permiso')) }, 'sin permiso'],
    ['a text rejection', { invoke: () => Promise.reject('falló') }, 'falló'],
    ['a result that is not JSON', { invoke: () => Promise.resolve('{oops') }, 'respuesta ilegible del comando x'],
  ])('rejects with %s as a string', async (_name, bridge, expected) => {
    window.quilloryNative = bridge as never;
    await expect(invoke('x')).rejects.toBe(expected);
  });

  it('is not a shell without a bridge object, or with one that has no invoke function', async () => {
    expect(isShell()).toBe(false);
    window.quilloryNative = {} as never;
    expect(isShell()).toBe(false);
    await expect(invoke('get_backend_info')).rejects.toMatch(/get_backend_info/);
  });
});

describe('discoverBackend', () => {
  it('uses the fallback at once outside the shell', async () => {
    await expect(discoverBackend()).resolves.toEqual({ host: '127.0.0.1', port: 8089, token: '', pid: 0 });
  });

  it('returns the descriptor of get_backend_info inside the shell', async () => {
    const info = { host: '127.0.0.1', port: 41234, token: 'a'.repeat(64), pid: 77 };
    installBridge({ get_backend_info: () => info });
    await expect(discoverBackend()).resolves.toEqual(info);
  });

  it.each([
    ['the command fails', () => { throw 'state `sidecar` has not been registered'; }, /get_backend_info.*sidecar/],
    ['the answer is no descriptor', () => ({ host: '127.0.0.1', port: 'x' }), /get_backend_info.*no válido/],
    ['the port is out of range', () => ({ host: '127.0.0.1', port: 70000, token: '', pid: 1 }), /get_backend_info/],
  ])('warns and falls back when %s', async (_name, handler, warning) => {
    installBridge({ get_backend_info: handler });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await expect(discoverBackend()).resolves.toEqual(FALLBACK_BACKEND);
    expect(warn).toHaveBeenCalledWith(expect.stringMatching(warning));
  });
});

describe('desktop facilities', () => {
  it('sends each facility its arguments in the shape the shell reads', async () => {
    const bridge = installBridge({
      'plugin:app|version': () => '1.4.0',
      'plugin:opener|open_url': () => null,
      'plugin:opener|reveal_item_in_dir': () => null,
      'plugin:dialog|open': () => '/home/ana/proyectos',
    });
    await expect(appVersion()).resolves.toBe('1.4.0');
    await openUrl('https://example.org/a?b=1');
    await revealItemInDir('/p/a/informe.docx');
    await revealItemInDir(['/p/a', '/p/b']);
    await expect(pickFolder({ title: 'Elegir carpeta', defaultPath: '' })).resolves.toBe('/home/ana/proyectos');
    await pickFolder({ title: 'Elegir carpeta', defaultPath: '/home/ana' });
    expect(bridge.calls.map(({ cmd, args }) => [cmd, args])).toEqual([
      ['plugin:app|version', {}],
      ['plugin:opener|open_url', { url: 'https://example.org/a?b=1' }],
      ['plugin:opener|reveal_item_in_dir', { paths: ['/p/a/informe.docx'] }],
      ['plugin:opener|reveal_item_in_dir', { paths: ['/p/a', '/p/b'] }],
      ['plugin:dialog|open', { options: { directory: true, multiple: false, title: 'Elegir carpeta' } }],
      ['plugin:dialog|open', { options: { directory: true, multiple: false, title: 'Elegir carpeta', defaultPath: '/home/ana' } }],
    ]);
    expect(Object.isFrozen(bridge.calls[4]?.args.options)).toBe(true);
  });

  it('reads a cancelled folder picker as null', async () => {
    installBridge({ 'plugin:dialog|open': () => null });
    await expect(pickFolder({ title: 'Elegir carpeta' })).resolves.toBeNull();
  });

  it.each([
    ['https://example.org', true],
    ['http://127.0.0.1:8089/x', true],
    ['javascript:alert(1)', false],
    ['file:///etc/passwd', false],
    ['data:text/html,<b>x</b>', false],
    ['mailto:ana@example.org', false],
    ['not a url', false],
  ])('opens %s only when it is a web address (%s)', async (url, allowed) => {
    expect(isWebUrl(url)).toBe(allowed);
    const bridge = installBridge({ 'plugin:opener|open_url': () => null });
    const opened = openUrl(url);
    if (allowed) await expect(opened).resolves.toBeUndefined();
    else await expect(opened).rejects.toMatch(/http\(s\)/);
    expect(bridge.calls.length).toBe(allowed ? 1 : 0);
  });
});
