import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { buttonByText, click, mount, unmountAll } from '../testing/render';
import { cleanUpStore, resetStore } from '../testing/storeKit';
import { Failure, installBackend, settle, submit, typeInto, type FakeBackend } from '../settings/settingsTestKit';
import { ACCOUNT_DELETED_NOTICE, AccountSection } from './AccountSection';

let account: { email: string } | null;
let backend: FakeBackend;

const emailField = (root: HTMLElement) => root.querySelector<HTMLInputElement>('input[type="email"]')!;
const codeField = (root: HTMLElement) => root.querySelector<HTMLInputElement>('input[aria-label="Código"]')!;
const terms = (root: HTMLElement) => root.querySelector<HTMLInputElement>('.account-terms input')!;
const alertText = (root: HTMLElement) => root.querySelector('.settings-alert')?.textContent ?? null;

async function show() {
  const view = mount(<AccountSection />);
  await settle();
  return view.container;
}

beforeEach(() => {
  resetStore();
  account = null;
  backend = installBackend({
    'GET /api/account': () => ({ account }),
    'POST /api/account/code': (body: { email: string }) => ({ sentTo: body.email }),
    'POST /api/account/verify': (body: { email: string }) => {
      account = { email: body.email };
    },
    'POST /api/account/logout': () => {
      account = null;
    },
    'POST /api/account/delete': () => {
      account = null;
    },
  });
});

afterEach(async () => {
  unmountAll();
  await cleanUpStore();
});

describe('signing in', () => {
  it('sends the code to the trimmed address, then signs in with the code and the ticked terms', async () => {
    const root = await show();
    const send = buttonByText(root, 'Enviar código')!;
    expect(send.disabled).toBe(true);
    typeInto(emailField(root), ' ana@acme.co ');
    expect(send.disabled).toBe(false);
    expect(root.textContent).toContain(
      'Acepto la política de tratamiento de datos personales (Ley 1581 de 2012) y que mis solicitudes al asistente se procesen con proveedores de IA fuera de Colombia.',
    );
    click(send);
    await settle();
    expect(backend.bodies('POST /api/account/code')).toEqual([{ email: 'ana@acme.co' }]);
    expect(root.textContent).toContain('Escribe el código de 6 dígitos que enviamos a ana@acme.co.');
    const code = codeField(root);
    expect([code.inputMode, code.autocomplete, code.maxLength]).toEqual(['numeric', 'one-time-code', 6]);

    const enter = () => buttonByText(root, 'Entrar')!;
    typeInto(code, '123456');
    expect(enter().disabled).toBe(true);
    click(terms(root));
    expect(enter().disabled).toBe(false);
    click(enter());
    await settle();
    expect(backend.bodies('POST /api/account/verify')).toEqual([{ email: 'ana@acme.co', code: '123456', acceptTerms: true }]);
    expect(root.querySelector('.settings-fact')?.textContent).toBe('Correoana@acme.co');
  });

  it.each([
    ['five digits', '12345'],
    ['five digits inside blanks', ' 1234 '],
  ])('a code of %s cannot be submitted', async (_case, text) => {
    const root = await show();
    typeInto(emailField(root), 'ana@acme.co');
    click(buttonByText(root, 'Enviar código'));
    await settle();
    click(terms(root));
    typeInto(codeField(root), text);
    expect(buttonByText(root, 'Entrar')!.disabled).toBe(true);
    submit(root.querySelector<HTMLFormElement>('form.account-form'));
    await settle();
    expect(backend.count('POST /api/account/verify')).toBe(0);
  });

  it('a refused code shows the message and keeps the code form', async () => {
    backend.routes.set('POST /api/account/verify', new Failure('Código incorrecto'));
    const root = await show();
    typeInto(emailField(root), 'ana@acme.co');
    click(buttonByText(root, 'Enviar código'));
    await settle();
    click(terms(root));
    typeInto(codeField(root), '000000');
    click(buttonByText(root, 'Entrar'));
    await settle();
    expect(alertText(root)).toBe('Código incorrecto');
    expect(codeField(root).value).toBe('000000');
  });

  it('a failed status shows the error and neither the form nor the facts', async () => {
    backend.routes.set('GET /api/account', new Failure('La cuenta no está disponible en esta versión.', 'cuenta_no_disponible', 503));
    const root = await show();
    expect(alertText(root)).toBe('La cuenta no está disponible en esta versión.');
    expect(root.querySelector('input')).toBeNull();
    expect(root.querySelector('.settings-fact')).toBeNull();
  });
});

describe('signed in', () => {
  beforeEach(() => {
    account = { email: 'ana@acme.co' };
  });

  it('signs out on this computer and shows the sign-in form again', async () => {
    const root = await show();
    click(buttonByText(root, 'Cerrar sesión en este equipo'));
    await settle();
    expect(backend.count('POST /api/account/logout')).toBe(1);
    expect(emailField(root)).not.toBeNull();
  });

  it('deletes the account with a code sent to its own address, then says so', async () => {
    const root = await show();
    click(buttonByText(root, 'Eliminar cuenta'));
    click(buttonByText(root, 'Cancelar'));
    expect(buttonByText(root, 'Enviar código')).toBeUndefined();
    click(buttonByText(root, 'Eliminar cuenta'));
    click(buttonByText(root, 'Enviar código'));
    await settle();
    expect(backend.bodies('POST /api/account/code')).toEqual([{ email: 'ana@acme.co' }]);
    expect(root.textContent).toContain(
      'Escribe el código de 6 dígitos que enviamos a ana@acme.co para confirmar que quieres eliminar tu cuenta.',
    );
    typeInto(codeField(root), ' 654321 ');
    const confirm = root.querySelector<HTMLButtonElement>('form.account-form button[type="submit"]')!;
    expect([confirm.textContent, confirm.className.includes('btn-danger'), confirm.disabled]).toEqual([
      'Eliminar cuenta',
      true,
      false,
    ]);
    click(confirm);
    await settle();
    expect(backend.bodies('POST /api/account/delete')).toEqual([{ code: '654321' }]);
    expect(root.querySelector('.settings-notice')?.textContent).toBe(ACCOUNT_DELETED_NOTICE);
    expect(emailField(root)).not.toBeNull();
    expect(codeField(root)).toBeNull();
  });

  it('"Reenviar" in the deletion flow sends to the account again; a failure shows and clears the notice', async () => {
    const root = await show();
    click(buttonByText(root, 'Eliminar cuenta'));
    click(buttonByText(root, 'Enviar código'));
    await settle();
    backend.routes.set('POST /api/account/code', new Failure('Demasiados intentos', undefined, 429));
    click(buttonByText(root, 'Reenviar'));
    await settle();
    expect(backend.bodies('POST /api/account/code')).toEqual([{ email: 'ana@acme.co' }, { email: 'ana@acme.co' }]);
    expect(alertText(root)).toBe('Demasiados intentos');
  });
});
