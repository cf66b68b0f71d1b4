import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { OnboardingState, ProjectMeta, ProjectRecord } from '../services/records';
import { useAppStore } from '../store/appStore';
import type { OnboardingStep } from '../store/appState';
import { buttonByText, click, mount, press, unmountAll } from '../testing/render';
import { cleanUpStore, resetStore } from '../testing/storeKit';
import { Failure, installBackend, settle, submit, typeInto, type FakeBackend } from '../settings/settingsTestKit';
import { FIRST_TIME_TEXT } from './AccountStep';
import { OFFLINE_ACCOUNT_TEXT, OnboardingWizard, WIZARD_NAME } from './OnboardingWizard';

let onboarding: OnboardingState;
let backend: FakeBackend;

const wizard = () => document.querySelector<HTMLElement>(`[role="dialog"][aria-label="${WIZARD_NAME}"]`);
const body = () => wizard()!.querySelector<HTMLElement>('.wizard-body')!;
const stepTitle = () => body().querySelector('.wizard-step-title')?.textContent;
const alerts = () => [...body().querySelectorAll('.settings-alert')].map((item) => item.textContent);
const fieldLabelled = (label: string) =>
  [...body().querySelectorAll('label')]
    .find((item) => item.textContent?.startsWith(label))!
    .querySelector('input, textarea') as HTMLInputElement;
const steps = (states: Partial<Record<'cuenta' | 'perfil' | 'proyecto', OnboardingState['steps'][string]>>) => {
  onboarding = { closed: false, steps: { cuenta: 'pendiente', perfil: 'pendiente', proyecto: 'pendiente', ...states } };
};

async function show(step: OnboardingStep) {
  useAppStore.setState({ onboarding, onboardingStep: step });
  mount(<OnboardingWizard />);
  await settle();
}

beforeEach(() => {
  resetStore();
  steps({});
  backend = installBackend({
    'GET /api/onboarding': () => onboarding,
    'PUT /api/onboarding': (change: { closed?: boolean; skipped?: string[] }) => {
      if (change.closed) onboarding = { ...onboarding, closed: true };
      for (const id of change.skipped ?? []) onboarding.steps[id] = 'saltado';
      return onboarding;
    },
    'GET /api/account': { account: { email: 'ana@acme.co' } },
    'POST /api/account/code': (request: { email: string }) => ({ sentTo: request.email }),
    'POST /api/account/verify': () => {
      onboarding.steps.cuenta = 'hecho';
    },
    'PUT /api/profile': (request: { markdown: string }) => {
      onboarding.steps.perfil = 'hecho';
      return { exists: true, markdown: request.markdown };
    },
  });
});

afterEach(async () => {
  unmountAll();
  await cleanUpStore();
});

describe('frame of the wizard', () => {
  it('is shown only while a step is set, and "Terminar después" closes it for good', async () => {
    useAppStore.setState({ onboardingStep: null });
    mount(<OnboardingWizard />);
    expect(wizard()).toBeNull();
    await show('cuenta');
    expect(wizard()!.getAttribute('aria-modal')).toBe('true');
    expect(wizard()!.textContent).toContain('Puedes saltar cualquiera y retomarlo cuando quieras.');
    click(buttonByText(wizard()!, 'Terminar después'));
    await settle();
    expect(wizard()).toBeNull();
    expect(backend.bodies('PUT /api/onboarding')).toEqual([{ closed: true }]);
  });

  it('Escape hides it for this session only: nothing is stored, so it comes back at the next start', async () => {
    await show('perfil');
    press(document.body, 'Escape');
    await settle();
    expect(wizard()).toBeNull();
    expect(backend.bodies('PUT /api/onboarding')).toEqual([]);
    expect(onboarding.closed).toBe(false);
  });

  it('the step strip shows each state and moves between steps', async () => {
    steps({ cuenta: 'hecho', perfil: 'saltado' });
    await show('proyecto');
    const buttons = [...wizard()!.querySelectorAll('.wizard-step')];
    expect(buttons.map((button) => button.querySelector('.wizard-step-state')?.textContent)).toEqual([
      'Hecho',
      'Pendiente (saltado)',
      'Pendiente',
    ]);
    expect(buttons[1]!.querySelector('.is-skipped')).not.toBeNull();
    expect(buttons.map((button) => button.getAttribute('aria-current'))).toEqual([null, null, 'step']);
    click(buttons[1]);
    expect(stepTitle()).toBe('Sobre ti');
    expect(buttonByText(wizard()!, 'Saltar por ahora')).toBeDefined();
    click(buttons[0]);
    expect(buttonByText(wizard()!, 'Siguiente')).toBeDefined();
  });
});

describe('skipping and going on', () => {
  it('skipping "perfil" while "cuenta" is skipped sends both and shows the next open step', async () => {
    steps({ cuenta: 'saltado' });
    await show('perfil');
    click(buttonByText(wizard()!, 'Saltar por ahora'));
    await settle();
    expect(backend.bodies('PUT /api/onboarding')).toEqual([{ skipped: ['cuenta', 'perfil'] }]);
    expect(useAppStore.getState().onboardingStep).toBe('proyecto');
  });

  it('skipping the last step shows the summary with what is left', async () => {
    steps({ cuenta: 'hecho' });
    await show('proyecto');
    click(buttonByText(wizard()!, 'Saltar por ahora'));
    await settle();
    expect(useAppStore.getState().onboardingStep).toBe('listo');
    expect(stepTitle()).toBe('Puedes empezar');
    expect([...body().querySelectorAll('li')].map((item) => item.textContent)).toEqual([
      'Sobre ti. Con tu perfil, los documentos salen con tus datos y en tu tono, sin repetírselos al asistente.',
      'Tu proyecto. El proyecto es la carpeta donde se guardan tus documentos y le dice al asistente en qué trabajas.',
    ]);
    expect(body().textContent).toContain('Lo retomas desde «Configuración» en la barra de abajo.');
  });

  it('a failed skip shows the error, stays on the step, and the error goes when the step changes', async () => {
    backend.routes.set('PUT /api/onboarding', new Failure('No se pudo guardar el avance'));
    await show('perfil');
    click(buttonByText(wizard()!, 'Saltar por ahora'));
    await settle();
    expect(alerts()).toEqual(['No se pudo guardar el avance']);
    expect(useAppStore.getState().onboardingStep).toBe('perfil');
    click(wizard()!.querySelectorAll('.wizard-step')[2]);
    expect(alerts()).toEqual([]);
  });

  it('"Siguiente" on a done step keeps the old progress when it cannot be reloaded', async () => {
    steps({ cuenta: 'hecho', perfil: 'hecho' });
    await show('cuenta');
    backend.routes.set('GET /api/onboarding', new Failure('sin red'));
    click(buttonByText(wizard()!, 'Siguiente'));
    await settle();
    expect(useAppStore.getState().onboardingStep).toBe('proyecto');
  });

  it('with every step done the summary says all is ready and "Empezar a trabajar" closes', async () => {
    steps({ cuenta: 'hecho', perfil: 'hecho', proyecto: 'hecho' });
    await show('listo');
    expect(stepTitle()).toBe('¡Todo listo!');
    expect(wizard()!.querySelector('.wizard-footer')).toBeNull();
    click(buttonByText(wizard()!, 'Empezar a trabajar'));
    await settle();
    expect(wizard()).toBeNull();
    expect(useAppStore.getState().onboarding?.closed).toBe(true);
  });
});

describe('account step', () => {
  it('a new address is refused with "terminos", then signs in once the box is ticked with the same code', async () => {
    steps({ perfil: 'hecho' });
    let refusals = 0;
    backend.routes.set('POST /api/account/verify', (request: { acceptTerms: boolean }) => {
      if (!request.acceptTerms) {
        refusals++;
        return new Failure('Acepta los términos.', 'terminos');
      }
      onboarding.steps.cuenta = 'hecho';
      return undefined;
    });
    await show('cuenta');
    expect(body().textContent).toContain('Te enviamos un código de 6 dígitos. Si ya tienes cuenta, este equipo se suma a ella.');
    expect(document.activeElement).toBe(body().querySelector('input[type="email"]'));
    typeInto(body().querySelector('input[type="email"]') as HTMLInputElement, 'nueva@acme.co');
    click(buttonByText(body(), 'Enviar código'));
    await settle();
    expect(body().textContent).toContain('Escribe el código que enviamos a nueva@acme.co.');
    expect(body().querySelector('.account-terms')).toBeNull();
    typeInto(body().querySelector('input[aria-label="Código"]') as HTMLInputElement, '123456');
    click(buttonByText(body(), 'Entrar'));
    await settle();
    expect(refusals).toBe(1);
    expect(alerts()).toEqual([FIRST_TIME_TEXT]);
    expect(body().querySelector('.account-terms')?.textContent).toBe(
      'Acepto la política de tratamiento de datos personales (Ley 1581 de 2012) y que mis solicitudes al asistente se procesen con servicios fuera de Colombia.',
    );
    expect(buttonByText(body(), 'Entrar')!.disabled).toBe(true);
    click(body().querySelector('.account-terms input'));
    click(buttonByText(body(), 'Entrar'));
    await settle();
    expect(backend.bodies('POST /api/account/verify').at(-1)).toEqual({ email: 'nueva@acme.co', code: '123456', acceptTerms: true });
    // "perfil" is already done, so the wizard goes on to the project.
    expect(useAppStore.getState().onboardingStep).toBe('proyecto');
  });

  it('"Cambiar correo" goes back to the address and hides the terms box', async () => {
    backend.routes.set('POST /api/account/verify', new Failure('Acepta los términos.', 'terminos'));
    await show('cuenta');
    typeInto(body().querySelector('input[type="email"]') as HTMLInputElement, 'nueva@acme.co');
    click(buttonByText(body(), 'Enviar código'));
    await settle();
    typeInto(body().querySelector('input[aria-label="Código"]') as HTMLInputElement, '123456');
    click(buttonByText(body(), 'Entrar'));
    await settle();
    click(buttonByText(body(), 'Cambiar correo'));
    expect(body().querySelector('input[type="email"]')).not.toBeNull();
    click(buttonByText(body(), 'Enviar código'));
    await settle();
    expect(body().querySelector('.account-terms')).toBeNull();
    expect(buttonByText(body(), 'Entrar')!.disabled).toBe(true);
  });

  it('done: names the account; offline: warns above the panel', async () => {
    steps({ cuenta: 'hecho' });
    await show('cuenta');
    expect(body().querySelector('.settings-notice')?.textContent).toBe('Ya entraste con ana@acme.co. Este equipo usa tu cuenta.');
    unmountAll();
    onboarding = { ...onboarding, offline: true, steps: { cuenta: 'pendiente' } };
    await show('cuenta');
    expect(alerts()).toEqual([OFFLINE_ACCOUNT_TEXT]);
  });
});

describe('profile step', () => {
  it('needs a name or a business, saves the built profile, stores it and goes on', async () => {
    steps({ cuenta: 'hecho' });
    await show('perfil');
    const save = () => buttonByText(body(), 'Guardar y seguir')!;
    expect(save().disabled).toBe(true);
    typeInto(fieldLabelled('¿A qué te dedicas?'), 'consultoría');
    expect(save().disabled).toBe(false);
    typeInto(fieldLabelled('Moneda'), '');
    click(buttonByText(body().querySelector('[aria-label="Tono"]')!, 'Cercano'));
    click(save());
    await settle();
    const markdown = '# Perfil del cliente\n\n- **A qué se dedica:** consultoría\n- **Tono:** cercano\n';
    expect(backend.bodies('PUT /api/profile')).toEqual([{ markdown }]);
    expect(useAppStore.getState().clientProfile).toEqual({ exists: true, markdown });
    expect(useAppStore.getState().onboardingStep).toBe('proyecto');
  });

  it('a failed save shows in red and stays', async () => {
    backend.routes.set('PUT /api/profile', new Failure('Perfil demasiado largo'));
    await show('perfil');
    typeInto(fieldLabelled('Nombre o razón social'), 'Ana');
    submit(body().querySelector('form'));
    await settle();
    expect(body().querySelector('.settings-error-line')?.textContent).toBe('Perfil demasiado largo');
    expect(useAppStore.getState().onboardingStep).toBe('perfil');
  });
});

describe('project step', () => {
  const created: ProjectRecord = { id: 'p1', name: 'Obras/2027', path: '/home/ana/Quillory/Obras-2027', exists: true };
  let meta: ProjectMeta;

  beforeEach(() => {
    meta = { name: created.name, pinned: ['notas.md'], semanticSearch: true };
    useAppStore.setState({ defaultBaseDir: '/home/ana/Quillory/' });
    for (const [key, route] of Object.entries({
      'POST /api/projects': () => ({ project: created, meta }),
      'GET /api/projects': () => ({ projects: [created], defaultBaseDir: '/home/ana/Quillory', active: 'p1' }),
      'GET /api/projects/p1': () => ({ project: created, meta }),
      'GET /api/projects/p1/files/contexto': { files: [] },
      'GET /api/projects/p1/files/documentos': { files: [] },
      'GET /api/projects/p1/files/plantillas': { files: [] },
      'GET /api/projects/p1/files/imagenes': { files: [] },
      'GET /api/projects/p1/tree': { entries: [], truncated: false },
      'GET /api/projects/p1/conversations': { conversations: [] },
      'PUT /api/projects/p1/files/contexto/perfil-del-proyecto.md': () => undefined,
      'PUT /api/projects/p1/meta': (change: Partial<ProjectMeta>) => {
        meta = { ...meta, ...change };
        onboarding.steps.proyecto = 'hecho';
        return { meta };
      },
    })) {
      backend.routes.set(key, route);
    }
  });

  it('creates a project whose folder name has "-" for "/", keeps the typed name, and saves its confidential profile', async () => {
    steps({ cuenta: 'hecho', perfil: 'hecho' });
    await show('proyecto');
    const create = () => buttonByText(body(), 'Crear proyecto y seguir')!;
    expect(create().disabled).toBe(true);
    typeInto(fieldLabelled('Nombre del proyecto'), ' Obras/2027 ');
    click(body().querySelectorAll<HTMLInputElement>('.wizard-sources input')[1]!);
    click(
      [...body().querySelectorAll('label')]
        .find((label) => label.textContent?.startsWith('Es confidencial'))!
        .querySelector('input'),
    );
    click(create());
    await settle();
    expect(backend.bodies('POST /api/projects')).toEqual([
      { path: '/home/ana/Quillory/Obras-2027', create: true, name: 'Obras/2027' },
    ]);
    expect(backend.bodies('PUT /api/projects/p1/files/contexto/perfil-del-proyecto.md')).toEqual([
      '# Perfil del proyecto: Obras/2027\n\n' +
        '- **De dónde vienen los datos:** los archivos del proyecto, páginas de internet\n' +
        '- **Confidencial:** sí; no compartir su contenido fuera del proyecto\n',
    ]);
    expect(backend.bodies('PUT /api/projects/p1/meta')).toEqual([
      { pinned: ['notas.md', 'perfil-del-proyecto.md'], semanticSearch: false },
    ]);
    expect(useAppStore.getState().projectMeta?.semanticSearch).toBe(false);
    expect(useAppStore.getState().onboardingStep).toBe('listo');
    expect(stepTitle()).toBe('¡Todo listo!');
  });

  it('gives the open project its profile when it has none, pinning it once', async () => {
    meta = { ...meta, pinned: ['perfil-del-proyecto.md'] };
    useAppStore.setState({ project: created, projectMeta: meta, contextFiles: [] });
    await show('proyecto');
    expect(body().textContent).toContain('Cuéntanos de Obras/2027.');
    typeInto(fieldLabelled('¿Para qué es?'), 'licitaciones');
    click(buttonByText(body(), 'Guardar y seguir'));
    await settle();
    expect(backend.count('POST /api/projects')).toBe(0);
    expect(backend.bodies('PUT /api/projects/p1/meta')).toEqual([{ pinned: ['perfil-del-proyecto.md'] }]);
  });

  it('done with a configured project offers to create another', async () => {
    steps({ proyecto: 'hecho' });
    const note = { id: 'perfil-del-proyecto.md', name: 'perfil-del-proyecto.md', title: 'perfil-del-proyecto', content: '', includeInContext: true };
    useAppStore.setState({ project: created, projectMeta: meta, contextFiles: [note] });
    await show('proyecto');
    expect(body().querySelector('.settings-notice')?.textContent).toBe('Ya tienes un proyecto configurado («Obras/2027»).');
    click(buttonByText(body(), 'Crear otro proyecto'));
    expect(fieldLabelled('Nombre del proyecto')).not.toBeNull();
  });

  it('a project that cannot be created shows the failure in red', async () => {
    backend.routes.set('POST /api/projects', new Failure('La carpeta ya existe'));
    await show('proyecto');
    typeInto(fieldLabelled('Nombre del proyecto'), 'Obras');
    click(buttonByText(body(), 'Crear proyecto y seguir'));
    await settle();
    expect(body().querySelector('.settings-error-line')?.textContent).toBe('La carpeta ya existe');
    expect(useAppStore.getState().onboardingStep).toBe('proyecto');
  });
});
