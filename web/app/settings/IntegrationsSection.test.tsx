import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { SmtpStatus } from '../services/records';
import { buttonByText, click, mouseDown, mount, press, unmountAll } from '../testing/render';
import { cleanUpStore, resetStore } from '../testing/storeKit';
import { answerDialog, useDialogStore } from '../ui/dialogs';
import { IntegrationsSection } from './IntegrationsSection';
import { Failure, inside, installBackend, settle, submit, typeInto, type FakeBackend } from './settingsTestKit';

const configuredSmtp: SmtpStatus = {
  configured: true,
  host: 'mail.acme.co',
  port: 587,
  security: 'starttls',
  username: 'ventas',
  fromName: 'Ventas',
  fromEmail: 'ventas@acme.co',
  hasPassword: true,
};
// What the backend says for an account never configured: no other field.
const noSmtp = { configured: false, hasPassword: false } as SmtpStatus;

let smtp: SmtpStatus;
let backend: FakeBackend;

const dialog = () => document.querySelector<HTMLFormElement>('form[role="dialog"]');
const field = (label: string) =>
  [...dialog()!.querySelectorAll('label')]
    .find((item) => item.firstChild?.textContent === label)!
    .querySelector('input, select') as HTMLInputElement;
const card = (root: HTMLElement, name: string) => inside(root, name);

async function show() {
  const view = mount(<IntegrationsSection />);
  await settle();
  return view.container;
}

beforeEach(() => {
  resetStore();
  smtp = noSmtp;
  backend = installBackend({
    'GET /api/integrations/smtp': () => smtp,
    'PUT /api/integrations/smtp': (body: SmtpStatus) => {
      smtp = { ...body, configured: true, hasPassword: true };
    },
    'DELETE /api/integrations/smtp': () => {
      smtp = noSmtp;
    },
    'POST /api/integrations/smtp/test': { sentTo: 'ventas@acme.co' },
    'GET /api/integrations/google': { connected: false, configured: true },
    'POST /api/integrations/google/disconnect': () => undefined,
  });
});

afterEach(async () => {
  unmountAll();
  useDialogStore.setState({ request: null });
  await cleanUpStore();
});

describe('groups', () => {
  it('shows the three groups with placeholder cards for the providers still to come', async () => {
    const root = await show();
    expect([...root.querySelectorAll('.settings-section-title')].map((title) => title.textContent)).toEqual([
      'Correo electrónico',
      'Firma electrónica',
      'Almacenamiento en la nube',
    ]);
    for (const name of ['Gmail', 'Outlook / Microsoft 365', 'VEAD', 'OneDrive', 'Dropbox']) {
      const placeholder = card(root, name);
      expect(placeholder.textContent).toContain('No conectado');
      const button = buttonByText(placeholder, 'Conectar')!;
      expect([button.disabled, button.title]).toEqual([true, 'Disponible próximamente']);
    }
  });
});

describe('SMTP card and dialog', () => {
  it('configures a new account from a preset: username falls back to the sender, the typed password goes', async () => {
    const root = await show();
    const smtpCard = card(root, 'SMTP');
    expect(smtpCard.textContent).toContain('No configurado');
    expect(buttonByText(smtpCard, 'Probar')).toBeUndefined();
    click(buttonByText(smtpCard, 'Configurar'));
    expect(dialog()?.getAttribute('aria-labelledby')).toBeTruthy();
    expect(field('Puerto').value).toBe('465');
    expect(field('Clave').required).toBe(true);

    click(buttonByText(dialog()!, 'Outlook / Microsoft 365'));
    expect([field('Servidor').value, field('Puerto').value, field('Seguridad').value]).toEqual([
      'smtp.office365.com',
      '587',
      'starttls',
    ]);
    click(buttonByText(dialog()!, 'Gmail'));
    expect([field('Servidor').value, field('Puerto').value, field('Seguridad').value]).toEqual(['smtp.gmail.com', '465', 'tls']);
    typeInto(field('Correo del remitente'), 'yo@gmail.com');
    typeInto(field('Nombre del remitente'), 'Yo');
    typeInto(field('Clave'), 'app pass');
    submit(dialog());
    await settle();
    expect(backend.bodies('PUT /api/integrations/smtp')).toEqual([
      {
        host: 'smtp.gmail.com',
        port: 465,
        security: 'tls',
        username: 'yo@gmail.com',
        fromName: 'Yo',
        fromEmail: 'yo@gmail.com',
        password: 'app pass',
      },
    ]);
    expect(dialog()).toBeNull();
    expect(smtpCard.querySelector('.integration-note')?.textContent).toBe('Guardado. Usa «Probar» para comprobar la conexión.');
    expect(smtpCard.textContent).toContain('yo@gmail.com');
  });

  it('edits a configured account with the password left empty and sends none unless typed', async () => {
    smtp = configuredSmtp;
    const root = await show();
    click(buttonByText(card(root, 'SMTP'), 'Editar'));
    const password = field('Clave (vacía para conservar la guardada)');
    expect([password.value, password.required]).toEqual(['', false]);
    expect([field('Servidor').value, field('Usuario (si lo dejas vacío, el correo del remitente)').value]).toEqual([
      'mail.acme.co',
      'ventas',
    ]);
    submit(dialog());
    await settle();
    const [sent] = backend.bodies('PUT /api/integrations/smtp');
    expect(sent).toEqual({
      host: 'mail.acme.co',
      port: 587,
      security: 'starttls',
      username: 'ventas',
      fromName: 'Ventas',
      fromEmail: 'ventas@acme.co',
    });
  });

  it('a refused save keeps the dialog open with what was typed and the message', async () => {
    backend.routes.set('PUT /api/integrations/smtp', new Failure('Servidor no válido'));
    const root = await show();
    click(buttonByText(card(root, 'SMTP'), 'Configurar'));
    typeInto(field('Servidor'), 'x');
    typeInto(field('Correo del remitente'), 'a@b.co');
    typeInto(field('Clave'), 'c');
    submit(dialog());
    await settle();
    expect(dialog()?.querySelector('.settings-error-line')?.textContent).toBe('Servidor no válido');
    expect(field('Clave').value).toBe('c');
  });

  it.each([
    ['Cancelar', () => click(buttonByText(dialog()!, 'Cancelar'))],
    ['Escape', () => press(field('Servidor'), 'Escape')],
    ['the backdrop', () => mouseDown(dialog()!.parentElement!)],
  ])('%s closes the dialog without saving', async (_how, close) => {
    const root = await show();
    click(buttonByText(card(root, 'SMTP'), 'Configurar'));
    mouseDown(dialog()!);
    expect(dialog()).not.toBeNull();
    close();
    expect(dialog()).toBeNull();
    expect(backend.count('PUT /api/integrations/smtp')).toBe(0);
  });

  it('"Probar" reports where the test went; a failing test shows in red', async () => {
    smtp = configuredSmtp;
    const root = await show();
    const smtpCard = card(root, 'SMTP');
    expect(buttonByText(smtpCard, 'Probar')!.title).toBe('Envía un correo de prueba al remitente');
    click(buttonByText(smtpCard, 'Probar'));
    await settle();
    expect(smtpCard.querySelector('.integration-note')?.textContent).toBe('Correo de prueba enviado a ventas@acme.co');

    backend.routes.set('POST /api/integrations/smtp/test', new Failure('Usuario o clave rechazados', 'smtp_auth', 502));
    click(buttonByText(smtpCard, 'Probar'));
    await settle();
    const note = smtpCard.querySelector('.integration-note')!;
    expect([note.textContent, note.className.includes('is-error')]).toEqual(['Usuario o clave rechazados', true]);
  });

  it('"Quitar" asks first and removes only when confirmed', async () => {
    smtp = configuredSmtp;
    const root = await show();
    const smtpCard = card(root, 'SMTP');
    for (const answer of [false, true]) {
      click(buttonByText(smtpCard, 'Quitar'));
      const request = useDialogStore.getState().request!;
      expect(request.options).toEqual({
        title: 'Quitar el correo de salida',
        message: 'Se borran la configuración y la clave de este equipo.',
        confirmLabel: 'Quitar',
        danger: true,
      });
      act(() => answerDialog(request, answer));
      await settle();
    }
    expect(backend.count('DELETE /api/integrations/smtp')).toBe(1);
    expect(smtpCard.textContent).toContain('No configurado');
  });

  it('a status that cannot be read becomes the red note', async () => {
    backend.routes.set('GET /api/integrations/smtp', new Failure('No se pudo leer el correo'));
    const root = await show();
    expect(card(root, 'SMTP').querySelector('.integration-note.is-error')?.textContent).toBe('No se pudo leer el correo');
  });
});

describe('Google Drive card', () => {
  it('while in development cannot start the connection, even when the backend is configured', async () => {
    const root = await show();
    const drive = card(root, 'Google Drive');
    expect(drive.textContent).toContain('En desarrollo');
    const connect = buttonByText(drive, 'Conectar')!;
    expect([connect.disabled, connect.title]).toEqual([true, 'La conexión con Google Drive está en desarrollo']);
  });

  it('connected: shows the account and disconnects, then reads the status again; failures in red', async () => {
    let connected = true;
    backend.routes.set('GET /api/integrations/google', () => ({ connected, configured: true, email: 'yo@gmail.com' }));
    backend.routes.set('POST /api/integrations/google/disconnect', () => {
      connected = false;
    });
    const root = await show();
    const drive = card(root, 'Google Drive');
    expect(drive.textContent).toContain('yo@gmail.com');
    expect(buttonByText(drive, 'Desconectar')!.title).toBe('Revoca el permiso en Google y lo borra de este equipo');
    click(buttonByText(drive, 'Desconectar'));
    await settle();
    expect(drive.textContent).toContain('En desarrollo');
    expect(backend.count('GET /api/integrations/google')).toBe(2);

    backend.routes.set('GET /api/integrations/google', new Failure('Google no está configurado', 'google_not_configured'));
    unmountAll();
    const again = await show();
    expect(card(again, 'Google Drive').querySelector('.integration-note.is-error')?.textContent).toBe(
      'Google no está configurado',
    );
  });
});
