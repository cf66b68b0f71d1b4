import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { EmbeddingSettings, SearchServiceSettings, Skill } from '../services/records';
import { click, mount, unmountAll } from '../testing/render';
import { cleanUpStore, deferred, resetStore } from '../testing/storeKit';
import { SearchEmbeddingsSection } from './SearchEmbeddingsSection';
import { SkillsSection } from './SkillsSection';
import { Failure, inside, installBackend, settle, submit, typeInto, type FakeBackend } from './settingsTestKit';

const skill = (id: string, label: string, enabled: boolean): Skill => ({
  id,
  label,
  description: `Descripción de ${label}`,
  privacy: `Privacidad de ${label}`,
  enabled,
});

let backend: FakeBackend;

afterEach(async () => {
  unmountAll();
  await cleanUpStore();
});

describe('skills', () => {
  let skills: Skill[];

  beforeEach(() => {
    resetStore();
    skills = [skill('web_search', 'Buscar en la web', true), skill('otra', 'Otra', false)];
    backend = installBackend({
      'GET /api/skills': () => ({ skills }),
      'PUT /api/skills/web_search': (body: { enabled: boolean }) => {
        skills = [{ ...skills[0]!, enabled: body.enabled }, skills[1]!];
        return { skills };
      },
    });
  });

  it('lists each skill with its texts and a switch named by its action', async () => {
    const { container } = mount(<SkillsSection />);
    await settle();
    const switches = [...container.querySelectorAll('[role="switch"]')];
    expect(switches.map((item) => [item.getAttribute('aria-label'), item.getAttribute('aria-checked')])).toEqual([
      ['Desactivar Buscar en la web', 'true'],
      ['Activar Otra', 'false'],
    ]);
    expect(container.textContent).toContain('Privacidad de Otra');
  });

  it('flipping sends the opposite value, disables that switch meanwhile and shows the new list', async () => {
    const gate = deferred<void>();
    const route = backend.routes.get('PUT /api/skills/web_search') as (body: { enabled: boolean }) => unknown;
    backend.routes.set('PUT /api/skills/web_search', async (body: { enabled: boolean }) => {
      await gate.promise;
      return route(body);
    });
    const { container } = mount(<SkillsSection />);
    await settle();
    click(inside(container, 'Desactivar Buscar en la web'));
    await settle();
    expect((inside(container, 'Desactivar Buscar en la web') as HTMLButtonElement).disabled).toBe(true);
    expect((inside(container, 'Activar Otra') as HTMLButtonElement).disabled).toBe(false);
    gate.resolve();
    await settle();
    expect(backend.bodies('PUT /api/skills/web_search')).toEqual([{ enabled: false }]);
    expect(inside(container, 'Activar Buscar en la web').getAttribute('aria-checked')).toBe('false');
  });

  it('a failed list shows as the alert', async () => {
    backend.routes.set('GET /api/skills', new Failure('No hay habilidades'));
    const { container } = mount(<SkillsSection />);
    await settle();
    expect(container.querySelector('.settings-alert')?.textContent).toBe('No hay habilidades');
  });
});

describe('the web search service on its skill card', () => {
  let search: SearchServiceSettings;
  const searchSkill = (): Skill => ({ ...skill('web_search', 'Buscar en la web', true), configured: search.configured, search });
  const button = (root: HTMLElement, text: string) =>
    [...root.querySelectorAll('button')].find((item) => item.textContent === text) as HTMLButtonElement;
  const field = (root: HTMLElement, label: string) =>
    [...root.querySelectorAll('label')].find((item) => item.textContent?.startsWith(label))!.querySelector('input')!;
  const radio = (root: HTMLElement, text: string) =>
    [...root.querySelectorAll('[role="radio"]')].find((item) => item.textContent === text) as HTMLElement;

  beforeEach(() => {
    resetStore();
    search = { protocol: 'searxng', address: '', hasKey: false, configured: false };
    backend = installBackend({
      'GET /api/skills': () => ({ skills: [searchSkill()] }),
      'PUT /api/skills/web_search/settings': (body: { protocol: 'searxng' | 'brave'; address: string; key?: string }) => {
        if (body.protocol === 'brave' && !body.key && !search.hasKey) throw new Failure('Este buscador necesita una clave.');
        search = { protocol: body.protocol, address: body.address, hasKey: body.protocol === 'brave', configured: true };
        return { skills: [searchSkill()] };
      },
      'DELETE /api/skills/web_search/settings': () => {
        search = { protocol: 'searxng', address: '', hasKey: false, configured: false };
        return { skills: [searchSkill()] };
      },
    });
  });

  it('says it needs setting up, saves a service and shows where it searches', async () => {
    const { container } = mount(<SkillsSection />);
    await settle();
    expect(container.textContent).toContain('Necesita configuración: indica el buscador que usará el asistente.');
    click(button(container, 'Configurar'));
    typeInto(field(container, 'Dirección'), ' http://127.0.0.1:8888 ');
    submit(container.querySelector('form'));
    await settle();
    expect(backend.bodies('PUT /api/skills/web_search/settings')).toEqual([{ protocol: 'searxng', address: 'http://127.0.0.1:8888' }]);
    expect(container.querySelector('form')).toBeNull();
    expect(container.textContent).toContain('SearXNG · http://127.0.0.1:8888');
    expect(button(container, 'Cambiar el buscador')).toBeTruthy();
  });

  it('sends a typed key only, keeps the form open on a failure and removes the service', async () => {
    const { container } = mount(<SkillsSection />);
    await settle();
    click(button(container, 'Configurar'));
    click(radio(container, 'Brave Search'));
    submit(container.querySelector('form'));
    await settle();
    expect(container.querySelector('.settings-error-line')?.textContent).toBe('Este buscador necesita una clave.');
    typeInto(field(container, 'Clave'), 'clave-secreta');
    submit(container.querySelector('form'));
    await settle();
    expect(container.textContent).toContain('Brave Search · clave guardada');
    expect(container.textContent).not.toContain('clave-secreta');

    click(button(container, 'Cambiar el buscador'));
    expect(field(container, 'Clave (vacía para conservar la guardada)').value).toBe('');
    submit(container.querySelector('form'));
    await settle();
    expect(backend.bodies('PUT /api/skills/web_search/settings')).toEqual([
      { protocol: 'brave', address: '' },
      { protocol: 'brave', address: '', key: 'clave-secreta' },
      { protocol: 'brave', address: '' },
    ]);

    click(button(container, 'Cambiar el buscador'));
    click(button(container, 'Quitar'));
    await settle();
    expect(backend.count('DELETE /api/skills/web_search/settings')).toBe(1);
    expect(container.textContent).toContain('Necesita configuración');
  });
});

describe('search embeddings', () => {
  let setting: EmbeddingSettings;

  const select = (root: HTMLElement, label: string) =>
    [...root.querySelectorAll('label')].find((item) => item.textContent?.startsWith(label))!.querySelector('select')!;
  const warnings = (root: HTMLElement) => [...root.querySelectorAll('.settings-warning')].map((item) => item.textContent);

  beforeEach(() => {
    resetStore();
    setting = { enabled: true, provider: 'vercel', model: 'v-small', defaultModel: 'v-small' };
    backend = installBackend({
      'GET /api/library/embeddings': () => setting,
      'PUT /api/library/embeddings': (body: EmbeddingSettings) => {
        setting = { ...body, defaultModel: 'v-small' };
        return setting;
      },
      'GET /api/llm/providers/vercel/models?type=embedding': {
        models: [
          { id: 'v-small', name: 'Small' },
          { id: 'v-large', name: 'Large' },
        ],
      },
      'GET /api/llm/providers/openai/models?type=embedding': { models: [{ id: 'o-3', name: 'Three' }] },
    });
  });

  async function show() {
    const view = mount(<SearchEmbeddingsSection />);
    await settle();
    return view.container;
  }

  it('labels the vercel default model and names the provider in the privacy note', async () => {
    const section = await show();
    const options = [...select(section, 'Modelo de embeddings').options].map((option) => option.textContent);
    expect(options).toEqual(['Small (predeterminado)', 'Large']);
    expect(section.textContent).toContain(
      'Para calcular los vectores, los fragmentos de los archivos del proyecto se envían a Vercel AI Gateway al indexarlos',
    );
    expect(warnings(section)).toEqual([]);
  });

  it('switching to openai saves nothing until a model is chosen, and the switch waits for it', async () => {
    const section = await show();
    typeInto(select(section, 'Proveedor'), 'openai');
    await settle();
    expect(backend.count('PUT /api/library/embeddings')).toBe(0);
    expect(backend.count('GET /api/llm/providers/openai/models?type=embedding')).toBe(1);
    expect([...select(section, 'Modelo de embeddings').options].map((option) => option.textContent)).toEqual([
      'Elige un modelo…',
      'Three',
    ]);
    expect(warnings(section)).toEqual([
      'Elige el modelo de embeddings para usar OpenAI; hasta entonces sigue la configuración anterior.',
    ]);
    expect((inside(section, 'Desactivar la búsqueda por significado') as HTMLButtonElement).disabled).toBe(true);

    typeInto(select(section, 'Modelo de embeddings'), 'o-3');
    await settle();
    expect(backend.bodies('PUT /api/library/embeddings')).toEqual([{ enabled: true, provider: 'openai', model: 'o-3' }]);
    expect(warnings(section)).toEqual([]);
  });

  it('choosing vercel saves at once with its default model; the switch sends the opposite state', async () => {
    setting = { enabled: false, provider: 'openai', model: 'o-3', defaultModel: 'v-small' };
    const section = await show();
    typeInto(select(section, 'Proveedor'), 'vercel');
    await settle();
    click(inside(section, 'Activar la búsqueda por significado'));
    await settle();
    expect(backend.bodies('PUT /api/library/embeddings')).toEqual([
      { enabled: false, provider: 'vercel', model: 'v-small' },
      { enabled: true, provider: 'vercel', model: 'v-small' },
    ]);
  });

  it('keeps a chosen model missing from the list first, and explains a failed model list', async () => {
    setting = { enabled: true, provider: 'openai', model: 'o-viejo', defaultModel: 'v-small' };
    backend.routes.set('GET /api/llm/providers/openai/models?type=embedding', new Failure('Clave no válida', undefined, 401));
    const section = await show();
    expect([...select(section, 'Modelo de embeddings').options].map((option) => option.value)).toEqual(['o-viejo']);
    expect(warnings(section)).toEqual([
      'No se pudieron cargar los modelos de OpenAI: Clave no válida. Revisa su clave en Ajustes › Avanzado.',
    ]);
  });

  it('a failed save shows the alert and keeps the card as it was', async () => {
    backend.routes.set('PUT /api/library/embeddings', new Failure('No se pudo guardar la búsqueda'));
    const section = await show();
    click(inside(section, 'Desactivar la búsqueda por significado'));
    await settle();
    expect(section.querySelector('.settings-alert')?.textContent).toBe('No se pudo guardar la búsqueda');
    expect(inside(section, 'Desactivar la búsqueda por significado').getAttribute('aria-checked')).toBe('true');
  });
});
