import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { LlmState } from '../services/records';
import { useAppStore } from '../store/appStore';
import type { SettingsTab } from '../store/appState';
import { buttonByText, click, installBridge, mount, unmountAll } from '../testing/render';
import { cleanUpStore, resetStore } from '../testing/storeKit';
import { THEME_KEY } from '../ui/theme';
import { SettingsPage } from './SettingsPage';
import { Failure, inside, installBackend, settle, type FakeBackend } from './settingsTestKit';

const levels = [
  { id: 1, name: 'Rápido' },
  { id: 2, name: 'Normal' },
  { id: 3, name: 'Profundo' },
];
const included = { id: 'quillory', name: 'Quillory', model: '', configured: true, included: true };
const own = { id: 'openai', name: 'OpenAI', model: '', configured: false, included: false };

let llm: LlmState;
let backend: FakeBackend;

async function show(tab: SettingsTab, online = true) {
  useAppStore.setState({ settingsTab: tab, backendOnline: online });
  const view = mount(<SettingsPage />);
  await settle();
  return view.container;
}

beforeEach(() => {
  resetStore();
  localStorage.clear();
  llm = { providers: [included, own], defaultProvider: 'quillory', levels, level: 3, research: { orchestrator: true, judge: 'zelk' } };
  backend = installBackend({
    'GET /api/llm/providers': () => llm,
    'PUT /api/llm/preferences': (body: Partial<LlmState>) => {
      llm = { ...llm, ...body };
    },
    'GET /api/skills': { skills: [] },
    'GET /api/library/embeddings': { enabled: false, provider: 'vercel', model: 'v-1', defaultModel: 'v-1' },
    'GET /api/llm/providers/vercel/models': { models: [] },
    'GET /api/account': { account: null },
  });
});

afterEach(async () => {
  unmountAll();
  delete window.quilloryNative;
  await cleanUpStore();
});

describe('frame', () => {
  it('shows the six tabs in order, marks the chosen one and switches through openSettings', async () => {
    const page = await show('perfil');
    const tabs = [...inside(page, 'Secciones de Ajustes').querySelectorAll('[role="tab"]')];
    expect(tabs.map((tab) => tab.textContent)).toEqual(['Cuenta', 'Perfil', 'Asistente', 'Integraciones', 'Apariencia', 'Avanzado']);
    expect(tabs.map((tab) => tab.getAttribute('aria-selected'))).toEqual(['false', 'true', 'false', 'false', 'false', 'false']);
    click(tabs[4]);
    expect(useAppStore.getState().settingsTab).toBe('apariencia');
    expect(page.textContent).toContain('La hoja del documento Word se ve siempre blanca.');
  });

  it('while offline says the assistant is unavailable and the engine sections say it is not running', async () => {
    const page = await show('avanzado', false);
    expect(page.querySelector('.settings-alert')?.textContent).toBe(
      'El asistente no está disponible en este momento. Cierra y vuelve a abrir Quillory.',
    );
    expect(inside(page, 'Habilidades del asistente').textContent).toContain('El motor local no está en ejecución.');
    expect(inside(page, 'Búsqueda en el proyecto').textContent).toContain('El motor local no está en ejecución.');
    expect(inside(page, 'Diagnóstico').textContent).toContain('Sin conexión');
    expect(backend.count('GET /api/llm/providers')).toBe(0);
  });

  it('loads the providers when the backend comes online', async () => {
    await show('asistente', false);
    useAppStore.setState({ backendOnline: true });
    await settle();
    expect(backend.count('GET /api/llm/providers')).toBe(1);
    expect(useAppStore.getState().llm).toEqual(llm);
  });
});

describe('assistant tab', () => {
  it('shows the level list with the current level and only the included providers', async () => {
    const page = await show('asistente');
    const options = [...page.querySelectorAll('[role="radiogroup"][aria-label="Nivel de calidad"] [role="radio"]')];
    expect(options.map((option) => option.getAttribute('aria-checked'))).toEqual(['false', 'false', 'true']);
    expect(page.querySelector('[aria-label="Quillory"]')).not.toBeNull();
    expect(page.querySelector('[aria-label="OpenAI"]')).toBeNull();
  });

  it('hides the level without a configured included provider and shows the providers error', async () => {
    llm = { ...llm, providers: [{ ...included, configured: false }, own] };
    useAppStore.setState({ llmError: 'No se pudieron leer los proveedores' });
    backend.routes.set('GET /api/llm/providers', new Failure('No se pudieron leer los proveedores'));
    useAppStore.setState({ llm });
    const page = await show('asistente');
    expect(page.querySelector('[aria-label="Nivel de calidad"]')).toBeNull();
    expect(page.querySelector('.settings-alert')?.textContent).toBe('No se pudieron leer los proveedores');
  });

  it('choosing a level sends it alone and reloads; a failure shows in red', async () => {
    const page = await show('asistente');
    click(page.querySelectorAll('[aria-label="Nivel de calidad"] [role="radio"]')[0]);
    await settle();
    expect(backend.bodies('PUT /api/llm/preferences')).toEqual([{ level: 1 }]);
    expect(useAppStore.getState().llm?.level).toBe(1);

    backend.routes.set('PUT /api/llm/preferences', new Failure('Nivel no permitido'));
    click(page.querySelectorAll('[aria-label="Nivel de calidad"] [role="radio"]')[1]);
    await settle();
    expect(page.querySelector('.settings-error-line')?.textContent).toBe('Nivel no permitido');
    expect(useAppStore.getState().llm?.level).toBe(1);
  });

  it('research: the defaults, the texts of each choice and both values sent on every change', async () => {
    llm = { ...llm, research: undefined as unknown as LlmState['research'] };
    const page = await show('asistente');
    const mode = inside(page, 'Forma de investigar');
    expect(buttonByText(mode, 'Por fases')!.getAttribute('aria-checked')).toBe('true');
    expect(buttonByText(inside(page, 'Juez del orquestador'), 'Zelk')!.getAttribute('aria-checked')).toBe('true');
    expect(page.textContent).toContain(
      'Zelk (modelo de decisiones) elige qué leer y comprueba cada dato, también sobre las capturas de las páginas.',
    );

    click(buttonByText(inside(page, 'Juez del orquestador'), 'Modelo barato'));
    await settle();
    expect(page.textContent).toContain('Un modelo de lenguaje económico elige qué leer y comprueba cada dato.');
    click(buttonByText(inside(page, 'Forma de investigar'), 'Paso a paso'));
    await settle();
    expect(page.textContent).toContain('El asistente decide en cada paso qué buscar y qué leer.');
    expect(page.querySelector('[aria-label="Juez del orquestador"]')).toBeNull();
    // Choosing what is already chosen sends nothing.
    click(buttonByText(inside(page, 'Forma de investigar'), 'Paso a paso'));
    await settle();
    expect(backend.bodies('PUT /api/llm/preferences')).toEqual([
      { research: { orchestrator: true, judge: 'modelo_barato' } },
      { research: { orchestrator: false, judge: 'modelo_barato' } },
    ]);
  });
});

describe('advanced tab', () => {
  it('shows "Usar mi propia clave" with the providers that are not included', async () => {
    const page = await show('avanzado');
    const section = inside(page, 'Usar mi propia clave');
    expect(section.querySelector('[aria-label="OpenAI"]')).not.toBeNull();
    expect(section.querySelector('[aria-label="Quillory"]')).toBeNull();
  });

  it('with every provider included has no "Usar mi propia clave" section', async () => {
    llm = { ...llm, providers: [included] };
    const page = await show('avanzado');
    expect(page.querySelector('[aria-label="Usar mi propia clave"]')).toBeNull();
  });

  it('diagnostics outside the shell: the browser label and the engine address while online', async () => {
    const page = await show('avanzado');
    const facts = inside(page, 'Diagnóstico').textContent;
    expect(facts).toContain('Navegador (desarrollo)');
    expect(facts).toContain('En ejecución · 127.0.0.1:8089');
  });
});

describe('appearance', () => {
  it.each([
    ['Claro', 'light', 'light', 'Se mantiene aunque cambie el modo del sistema.'],
    ['Oscuro', 'dark', 'dark', 'Se mantiene aunque cambie el modo del sistema.'],
    ['Sistema', null, 'dark', 'Sigue el modo claro u oscuro del sistema y cambia con él.'],
  ])('choosing %s stores %s, applies %s and explains it', async (label, stored, applied, line) => {
    localStorage.setItem(THEME_KEY, label === 'Sistema' ? 'light' : 'dark');
    const page = await show('apariencia');
    click(buttonByText(inside(page, 'Tema'), label));
    expect(localStorage.getItem(THEME_KEY)).toBe(stored);
    expect(document.documentElement.getAttribute('data-theme')).toBe(applied);
    expect(buttonByText(inside(page, 'Tema'), label)!.getAttribute('aria-checked')).toBe('true');
    expect(page.textContent).toContain(line);
  });

  it('starts on the stored choice', async () => {
    localStorage.setItem(THEME_KEY, 'light');
    const page = await show('apariencia');
    expect(buttonByText(inside(page, 'Tema'), 'Claro')!.getAttribute('aria-checked')).toBe('true');
  });
});

describe('inside the shell', () => {
  it('diagnostics name the desktop application', async () => {
    installBridge({ update_status: () => ({ state: 'none' }), 'plugin:app|version': () => '1.2.3' });
    const page = await show('avanzado');
    expect(inside(page, 'Diagnóstico').textContent).not.toContain('Navegador (desarrollo)');
  });
});
