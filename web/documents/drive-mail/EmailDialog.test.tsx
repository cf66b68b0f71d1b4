import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { SmtpStatus } from '../../app/services/records';
import type { EmailDraft } from '../../app/store/appState';
import { useAppStore } from '../../app/store/appStore';
import { installFetch, jsonReply, type RecordedRequest } from '../../app/testing/fakeFetch';
import { buttonByText, click, mount, press, unmountAll } from '../../app/testing/render';
import { cleanUpStore, deferred, withOpenProject } from '../../app/testing/storeKit';
import { settle, typeInto } from '../work-view/testKit';
import { EmailDialog } from './EmailDialog';

const configured: SmtpStatus = {
  configured: true,
  host: 'smtp.example.com',
  port: 465,
  security: 'tls',
  username: 'yo',
  fromName: 'Yo',
  fromEmail: 'yo@example.com',
  hasPassword: true,
};

interface Options {
  smtp?: Response | (() => Response);
  send?: () => Response | Promise<Response>;
}

/** The backend as the dialog sees it: SMTP status, sending, step results and pending runs. */
function mailBackend(options: Options = {}) {
  const requests: RecordedRequest[] = [];
  installFetch((request) => {
    requests.push(request);
    const path = new URL(request.url).pathname;
    if (path === '/api/integrations/smtp') {
      const smtp = options.smtp ?? jsonReply(configured);
      return typeof smtp === 'function' ? smtp() : smtp.clone();
    }
    if (path === '/api/projects/a/mail/send') return options.send?.() ?? jsonReply({ messageId: '<m1@example.com>' });
    if (path.endsWith('/result')) return new Response('', { status: 200 });
    if (path === '/api/automations/pending') return jsonReply({ pending: [] });
    return jsonReply({ message: `unexpected ${path}` }, 404);
  });
  const bodyOf = (suffix: string) =>
    requests.filter((request) => request.url.endsWith(suffix)).map((request) => JSON.parse(request.body ?? 'null'));
  return { requests, bodyOf };
}

const ref = { projectId: 'a', runId: 'r1', step: 2 };
const automationResult = '/api/projects/a/automations/runs/r1/steps/2/result';

async function open(draft: EmailDraft, prepareDocument = vi.fn(async (_attach: string) => ['documentos/informe.pdf'])) {
  const view = mount(<EmailDialog prepareDocument={prepareDocument} />);
  act(() => useAppStore.getState().setEmailDraft(draft));
  await settle();
  return { view, prepareDocument };
}

const dialog = () => document.body.querySelector<HTMLFormElement>('form[role="dialog"]');
const field = (label: string) =>
  [...document.body.querySelectorAll('label')]
    .find((element) => element.querySelector('span')?.textContent === label)
    ?.querySelector<HTMLInputElement>('input, textarea') ?? null;
const sendButton = () => buttonByText(document.body, 'Enviar') ?? buttonByText(document.body, 'Enviando…');
const alerts = () => [...document.body.querySelectorAll('[role="alert"]')].map((element) => element.textContent);

function typeText(element: HTMLInputElement | HTMLTextAreaElement | null, text: string) {
  if (!element) throw new Error('no such field');
  if (element instanceof HTMLInputElement) return typeInto(element, text);
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')?.set?.call(element, text);
    element.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

async function submit() {
  click(sendButton());
  await settle();
}

afterEach(async () => {
  unmountAll();
  await cleanUpStore();
  vi.unstubAllGlobals();
});

describe('showing and filling', () => {
  it('renders nothing without a draft', () => {
    mailBackend();
    withOpenProject();
    mount(<EmailDialog prepareDocument={vi.fn()} />);
    expect(dialog()).toBeNull();
  });

  it('is drawn in the page body, outside a hidden view, with the draft and its defaults', async () => {
    mailBackend();
    withOpenProject({ currentDoc: { name: 'Informe.DOCX', path: 'documentos/Informe.DOCX', dirty: false, changedOnDisk: false } });
    const { view } = await open({ to: ['ana@x.co', 'luis@x.co'], cc: ['eva@x.co'], body: 'Hola' });
    view.container.hidden = true;
    expect(view.container.contains(dialog())).toBe(false);
    expect(dialog()?.parentElement?.className).toBe('dialog-backdrop dialog-under');
    expect(dialog()?.className).toBe('dialog dialog-wide email-dialog');
    expect(document.getElementById(dialog()!.getAttribute('aria-labelledby')!)?.textContent).toBe('Enviar por correo');
    expect(field('Para (separa las direcciones con comas)')?.value).toBe('ana@x.co, luis@x.co');
    expect(document.activeElement).toBe(field('Para (separa las direcciones con comas)'));
    expect(field('CC')?.value).toBe('eva@x.co');
    expect(field('Asunto')?.value).toBe('Informe');
    expect(field('Mensaje')?.value).toBe('Hola');
    expect(document.body.querySelector('legend')?.textContent).toBe('Adjuntar «Informe»');
    const checked = document.body.querySelector<HTMLInputElement>('input[type="radio"]:checked');
    expect(checked?.parentElement?.textContent).toBe('PDF (se guarda junto al documento)');
    expect(document.body.querySelector('.email-from')?.textContent).toBe('Se envía desde yo@example.com (SMTP).');
    expect(buttonByText(document.body, 'Cancelar')).toBeDefined();
    expect(sendButton()?.disabled).toBe(false);
  });

  it('takes the draft subject and attach choice, and names no document when none is open', async () => {
    mailBackend();
    withOpenProject();
    await open({ subject: 'Contrato firmado', attach: 'both' });
    expect(field('Asunto')?.value).toBe('Contrato firmado');
    expect(field('Para (separa las direcciones con comas)')?.value).toBe('');
    expect(document.body.querySelector('legend')?.textContent).toBe('Adjuntar el documento');
    const checked = document.body.querySelector<HTMLInputElement>('input[type="radio"]:checked');
    expect(checked?.parentElement?.textContent).toBe('PDF y Word');
  });

  it('refills the fields when a new draft replaces the shown one', async () => {
    mailBackend();
    withOpenProject();
    await open({ to: ['a@x.co'], subject: 'Uno' });
    typeText(field('Mensaje'), 'borrador');
    act(() => useAppStore.getState().setEmailDraft({ to: ['b@x.co'], subject: 'Dos' }));
    await settle();
    expect(field('Para (separa las direcciones con comas)')?.value).toBe('b@x.co');
    expect(field('Mensaje')?.value).toBe('');
  });
});

describe('what keeps "Enviar" disabled', () => {
  it.each([
    { name: 'a blank recipient', draft: { subject: 'S' } as EmailDraft },
    { name: 'a blank subject', draft: { to: ['a@x.co'], subject: '   ' } as EmailDraft },
  ])('$name', async ({ draft }) => {
    mailBackend();
    withOpenProject();
    await open(draft);
    expect(sendButton()?.disabled).toBe(true);
  });

  it('an SMTP account that is not configured, with the hint to set it up', async () => {
    mailBackend({ smtp: jsonReply({ ...configured, configured: false, fromEmail: '' }) });
    withOpenProject();
    await open({ to: ['a@x.co'], subject: 'S' });
    expect(sendButton()?.disabled).toBe(true);
    expect(alerts()).toEqual(['Configura el correo de salida en Ajustes › Integraciones › Correo electrónico.']);
    expect(document.body.querySelector('.email-from')).toBeNull();
  });

  it('an SMTP status that could not be loaded', async () => {
    mailBackend({ smtp: () => jsonReply({ message: 'boom' }, 500) });
    withOpenProject();
    await open({ to: ['a@x.co'], subject: 'S' });
    expect(sendButton()?.disabled).toBe(true);
    expect(alerts()).toEqual([]);
  });

  it('no open project', async () => {
    const { requests } = mailBackend();
    withOpenProject({ project: null });
    await open({ to: ['a@x.co'], subject: 'S' });
    expect(alerts()).toEqual(['Abre un proyecto para enviar documentos.']);
    expect(sendButton()?.disabled).toBe(true);
    act(() => dialog()?.requestSubmit());
    await settle();
    expect(requests.some((request) => request.url.endsWith('/mail/send'))).toBe(false);
  });
});

describe('sending', () => {
  it('prepares the chosen attachments, splits the recipients and reports where it went', async () => {
    const { bodyOf } = mailBackend();
    withOpenProject({ currentDoc: { name: 'informe.docx', path: 'documentos/informe.docx', dirty: false, changedOnDisk: false } });
    const prepare = vi.fn(async () => ['documentos/informe.pdf', 'documentos/informe.docx']);
    await open({}, prepare);
    typeText(field('Para (separa las direcciones con comas)'), 'ana@x.co; luis@x.co,,  eva@x.co,');
    typeText(field('CC'), 'jefe@x.co');
    typeText(field('Mensaje'), 'Te lo mando.');
    click(document.body.querySelector<HTMLInputElement>('input[value="both"]'));
    await submit();
    expect(prepare).toHaveBeenCalledWith('both');
    expect(bodyOf('/mail/send')).toEqual([
      {
        provider: 'smtp',
        to: ['ana@x.co', 'luis@x.co', 'eva@x.co'],
        cc: ['jefe@x.co'],
        subject: 'informe',
        body: 'Te lo mando.',
        attachments: ['documentos/informe.pdf', 'documentos/informe.docx'],
      },
    ]);
    expect(document.body.querySelector('[role="status"]')?.textContent).toBe(
      'Enviado a ana@x.co, luis@x.co, eva@x.co, jefe@x.co.',
    );
    expect(field('Asunto')).toBeNull();
    expect(document.activeElement).toBe(buttonByText(document.body, 'Cerrar'));
    click(buttonByText(document.body, 'Cerrar'));
    expect(useAppStore.getState().emailDraft).toBeNull();
    expect(dialog()).toBeNull();
  });

  it('sends the draft files as they are, without preparing the document', async () => {
    const { bodyOf } = mailBackend();
    withOpenProject();
    const { prepareDocument } = await open({ to: ['a@x.co'], subject: 'S', files: ['entregas/acta.pdf', 'anexo.docx'] });
    expect(document.body.querySelector('.email-attached')?.textContent).toBe('Adjunto: acta.pdf, anexo.docx');
    expect(document.body.querySelector('input[type="radio"]')).toBeNull();
    await submit();
    expect(prepareDocument).not.toHaveBeenCalled();
    expect(bodyOf('/mail/send')[0].attachments).toEqual(['entregas/acta.pdf', 'anexo.docx']);
  });

  it('adds the backend warning after the recipients', async () => {
    const warning = 'El correo se envió, pero no quedó registrado en la lista de enviados.';
    mailBackend({ send: () => jsonReply({ messageId: 'm', warning }) });
    withOpenProject();
    await open({ to: ['a@x.co'], subject: 'S' });
    await submit();
    expect(document.body.querySelector('[role="status"]')?.textContent).toBe(`Enviado a a@x.co. ${warning}`);
  });

  it.each([
    {
      reason: 'smtp_auth',
      shown:
        'El servidor de correo rechazó el usuario o la clave. Revisa el usuario y la clave en Ajustes › Integraciones › SMTP (en Gmail, una contraseña de aplicación).',
      message: 'El servidor de correo rechazó el usuario o la clave.',
    },
    {
      reason: 'smtp_unreachable',
      message: 'No se pudo conectar con el servidor de correo: timeout',
      shown:
        'No se pudo conectar con el servidor de correo: timeout Revisa el servidor, el puerto y la seguridad, y tu conexión a internet.',
    },
    {
      reason: 'smtp_not_configured',
      message: 'El correo de salida no está configurado.',
      shown:
        'El correo de salida no está configurado. Configura el correo de salida en Ajustes › Integraciones › Correo electrónico.',
    },
    { reason: 'smtp_rejected', message: 'El servidor de correo no aceptó el mensaje: 550', shown: 'El servidor de correo no aceptó el mensaje: 550' },
    { reason: 'toString', message: 'Raro.', shown: 'Raro.' },
  ])('shows a $reason failure with its hint and keeps the fields', async ({ reason, message, shown }) => {
    mailBackend({ send: () => jsonReply({ message, reason }, 502) });
    withOpenProject();
    await open({ to: ['a@x.co'], subject: 'S' });
    await submit();
    expect(alerts()).toEqual([shown]);
    expect(field('Asunto')?.value).toBe('S');
    expect(sendButton()?.disabled).toBe(false);
    expect(useAppStore.getState().emailDraft).not.toBeNull();
  });

  it('shows a failure to prepare the document and sends nothing', async () => {
    const { requests } = mailBackend();
    withOpenProject();
    const prepare = vi.fn(async () => {
      throw new Error('Guarda el documento en el proyecto antes de enviarlo.');
    });
    await open({ to: ['a@x.co'], subject: 'S' }, prepare);
    await submit();
    expect(alerts()).toEqual(['Guarda el documento en el proyecto antes de enviarlo.']);
    expect(requests.some((request) => request.url.endsWith('/mail/send'))).toBe(false);
  });

  it('ignores closing and a second press while sending', async () => {
    const reply = deferred<Response>();
    const { bodyOf } = mailBackend({ send: () => reply.promise });
    withOpenProject();
    await open({ to: ['a@x.co'], subject: 'S' });
    await submit();
    expect(sendButton()?.textContent).toBe('Enviando…');
    expect(sendButton()?.disabled).toBe(true);
    expect(buttonByText(document.body, 'Cancelar')?.disabled).toBe(true);
    act(() => dialog()?.requestSubmit());
    press(dialog()!, 'Escape');
    await settle();
    expect(useAppStore.getState().emailDraft).not.toBeNull();
    reply.resolve(jsonReply({ messageId: 'm' }));
    await settle();
    expect(bodyOf('/mail/send')).toHaveLength(1);
    expect(document.body.querySelector('[role="status"]')?.textContent).toBe('Enviado a a@x.co.');
  });
});

describe('closing', () => {
  it.each([
    { how: 'Cancelar', close: () => click(buttonByText(document.body, 'Cancelar')) },
    { how: 'Escape', close: () => press(dialog()!, 'Escape') },
    {
      how: 'a press on the backdrop',
      close: () =>
        act(() => {
          dialog()!.parentElement!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
        }),
    },
  ])('with $how clears the draft', async ({ close }) => {
    const { requests } = mailBackend();
    withOpenProject();
    await open({ to: ['a@x.co'] });
    close();
    await settle();
    expect(useAppStore.getState().emailDraft).toBeNull();
    expect(requests.some((request) => request.url.endsWith('/result'))).toBe(false);
  });

  it('does not close on a press inside the dialog', async () => {
    mailBackend();
    withOpenProject();
    await open({ to: ['a@x.co'] });
    act(() => {
      field('CC')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    });
    await settle();
    expect(useAppStore.getState().emailDraft).not.toBeNull();
  });
});

describe('a draft prepared by an automation step', () => {
  it('says so, and reports "discarded" when closed without sending', async () => {
    const { bodyOf, requests } = mailBackend();
    withOpenProject();
    await open({ to: ['a@x.co'], subject: 'S', files: ['x.pdf'], automation: ref });
    expect(document.body.querySelector('.email-note')?.textContent).toBe(
      'Lo preparó una automatización. Revisa y pulsa «Enviar», o «Descartar» para no enviarlo.',
    );
    click(buttonByText(document.body, 'Descartar'));
    await settle();
    expect(bodyOf(automationResult)).toEqual([{ decision: 'discarded' }]);
    const resultAt = requests.findIndex((request) => request.url.endsWith(automationResult));
    expect(requests.findIndex((request) => request.url.endsWith('/api/automations/pending'))).toBeGreaterThan(resultAt);
    expect(useAppStore.getState().emailDraft).toBeNull();
  });

  it('reports "sent" with the message id, and nothing more when closed afterwards', async () => {
    const { bodyOf } = mailBackend({ send: () => jsonReply({ messageId: '<id-7@x>' }) });
    withOpenProject();
    await open({ to: ['a@x.co'], subject: 'S', files: ['x.pdf'], automation: ref });
    await submit();
    expect(document.body.querySelector('.email-note')).toBeNull();
    expect(bodyOf(automationResult)).toEqual([{ decision: 'sent', messageId: '<id-7@x>' }]);
    click(buttonByText(document.body, 'Cerrar'));
    await settle();
    expect(bodyOf(automationResult)).toHaveLength(1);
    expect(useAppStore.getState().emailDraft).toBeNull();
  });

  it('still closes when the report fails', async () => {
    installFetch((request) =>
      request.url.endsWith('/api/integrations/smtp') ? jsonReply(configured) : jsonReply({ message: 'caído' }, 500),
    );
    withOpenProject();
    await open({ to: ['a@x.co'], automation: ref });
    click(buttonByText(document.body, 'Descartar'));
    await settle();
    expect(useAppStore.getState().emailDraft).toBeNull();
  });
});
