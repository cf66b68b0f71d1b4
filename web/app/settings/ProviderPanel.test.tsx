import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { LlmProvider, LlmState } from '../services/records';
import { useAppStore } from '../store/appStore';
import { buttonByText, click, mount, unmountAll } from '../testing/render';
import { cleanUpStore, resetStore } from '../testing/storeKit';
import { ProviderPanels } from './ProviderPanels';
import { Failure, inside, installBackend, leave, settle, submit, typeInto, type FakeBackend } from './settingsTestKit';

const openai: LlmProvider = {
  id: 'openai',
  name: 'OpenAI',
  model: '',
  configured: false,
  included: false,
  keyHint: 'sk-...',
  keyUrl: 'https://platform.example.com/keys',
};
const anthropic: LlmProvider = { id: 'anthropic', name: 'Anthropic', model: 'claude-x', configured: true, included: false };

let llm: LlmState;
let backend: FakeBackend;

function Panels() {
  const state = useAppStore((store) => store.llm);
  return state ? <ProviderPanels llm={state} included={false} /> : null;
}

const panel = (name: string) => inside(document, name);
const note = (name: string) => panel(name).querySelector('.provider-note');

async function show() {
  useAppStore.setState({ llm });
  const view = mount(<Panels />);
  await settle();
  return view;
}

beforeEach(() => {
  resetStore();
  llm = { providers: [openai, anthropic], defaultProvider: 'anthropic', levels: [], level: 2, research: { orchestrator: true, judge: 'zelk' } };
  backend = installBackend({
    'GET /api/llm/providers': () => llm,
    'GET /api/llm/providers/openai/models': { models: [{ id: 'gpt-a', name: 'GPT A' }, { id: 'gpt-b', name: 'gpt-b' }] },
    'GET /api/llm/providers/anthropic/models': { models: [{ id: 'claude-x', name: 'Claude X' }] },
    'PUT /api/llm/providers/openai/key': () => {
      llm = { ...llm, providers: [{ ...openai, configured: true }, anthropic] };
    },
    'DELETE /api/llm/providers/anthropic/key': () => {
      llm = { ...llm, providers: [openai, { ...anthropic, configured: false, model: '' }] };
    },
    'PUT /api/llm/preferences': () => undefined,
  });
});

afterEach(async () => {
  unmountAll();
  await cleanUpStore();
});

describe('provider status and key row', () => {
  it.each<[Partial<LlmProvider>, string]>([
    [{ included: true, configured: true }, 'Incluido con Quillory'],
    [{ included: true, configured: false }, 'Sin conexión con Quillory'],
    [{ configured: true, keyError: 'ilegible' }, 'No se pudo leer la clave'],
    [{ configured: true }, 'Clave guardada'],
    [{ configured: false }, 'Sin configurar'],
  ])('%o reads %s', async (fields, text) => {
    llm = { ...llm, providers: [{ ...openai, ...fields }] };
    useAppStore.setState({ llm });
    mount(<ProviderPanels llm={llm} included={fields.included === true} />);
    await settle();
    expect(panel('OpenAI').querySelector('.provider-title')?.textContent).toContain(text);
  });

  it('never shows a saved key: a mask of twelve dots, and an empty password field with the hint when changing it', async () => {
    await show();
    const saved = panel('Anthropic');
    expect(saved.querySelector('.provider-key-mask')?.textContent).toBe('••••••••••••');
    expect(saved.querySelector('input[type="password"]')).toBeNull();
    click(buttonByText(saved, 'Cambiar clave'));
    const field = saved.querySelector<HTMLInputElement>('input[type="password"]')!;
    expect(field.value).toBe('');
    expect(field.getAttribute('autocomplete')).toBe('off');
    click(buttonByText(saved, 'Cancelar'));
    expect(saved.querySelector('input[type="password"]')).toBeNull();

    const fresh = panel('OpenAI');
    expect(fresh.querySelector<HTMLInputElement>('input[type="password"]')!.placeholder).toBe('sk-...');
    expect(buttonByText(fresh, 'Cancelar')).toBeUndefined();
    expect(buttonByText(fresh, 'Guardar clave')!.disabled).toBe(true);
    const link = fresh.querySelector('a')!;
    expect([link.textContent, link.target, link.rel]).toEqual(['Obtener una clave', '_blank', 'noreferrer']);
  });

  it('saving a key for a provider without a model reports the models and chooses the first one', async () => {
    await show();
    const fresh = panel('OpenAI');
    typeInto(fresh.querySelector('input[type="password"]') as HTMLInputElement, ' sk-secreta ');
    submit(fresh.querySelector('form'));
    await settle();
    expect(backend.bodies('PUT /api/llm/providers/openai/key')).toEqual([{ apiKey: ' sk-secreta ' }]);
    expect(note('OpenAI')?.textContent).toBe('Conexión correcta: 2 modelos disponibles.');
    expect(backend.bodies('PUT /api/llm/preferences')).toEqual([{ models: { openai: 'gpt-a' } }]);
    // The key row now shows the mask, and the models were asked once for the report only.
    expect(panel('OpenAI').querySelector('.provider-key-mask')).not.toBeNull();
    expect(backend.count('GET /api/llm/providers/openai/models')).toBe(1);
    const options = [...panel('OpenAI').querySelectorAll('datalist option')].map((option) => [
      option.getAttribute('value'),
      option.getAttribute('label'),
    ]);
    expect(options).toEqual([
      ['gpt-a', 'GPT A'],
      ['gpt-b', null],
    ]);
  });

  it('a refused key shows the message as the note and chooses nothing', async () => {
    backend.routes.set('PUT /api/llm/providers/openai/key', new Failure('Clave no válida'));
    await show();
    const fresh = panel('OpenAI');
    typeInto(fresh.querySelector('input[type="password"]') as HTMLInputElement, 'mala');
    submit(fresh.querySelector('form'));
    await settle();
    expect(note('OpenAI')?.textContent).toBe('Clave no válida');
    expect(note('OpenAI')?.className).toContain('is-error');
    expect(backend.count('PUT /api/llm/preferences')).toBe(0);
  });

  it('removing the key empties the models and says so', async () => {
    await show();
    click(panel('Anthropic').querySelector('[title="Quitar la clave"]'));
    await settle();
    expect(backend.count('DELETE /api/llm/providers/anthropic/key')).toBe(1);
    expect(note('Anthropic')?.textContent).toBe('Clave eliminada.');
    expect(panel('Anthropic').querySelectorAll('datalist option')).toHaveLength(0);
    expect(panel('Anthropic').querySelector<HTMLInputElement>('.provider-model-input')!.placeholder).toBe(
      'Guarda primero la clave',
    );
  });
});

describe('models and default', () => {
  it.each([
    ['unchanged', 'claude-x', []],
    ['with only added blanks', '  claude-x ', []],
    ['changed', ' claude-y ', [{ models: { anthropic: 'claude-y' } }]],
    ['emptied', '', [{ models: { anthropic: '' } }]],
  ])('leaving the model field %s sends %o', async (_case, text, sent) => {
    await show();
    const field = panel('Anthropic').querySelector<HTMLInputElement>('.provider-model-input')!;
    typeInto(field, text);
    leave(field);
    await settle();
    expect(backend.bodies('PUT /api/llm/preferences')).toEqual(sent);
  });

  it('loads the models quietly when shown configured, and the reload button reports them', async () => {
    await show();
    expect(backend.count('GET /api/llm/providers/anthropic/models')).toBe(1);
    expect(note('Anthropic')).toBeNull();
    click(panel('Anthropic').querySelector('[title="Recargar modelos y probar la conexión"]'));
    await settle();
    expect(note('Anthropic')?.textContent).toBe('Conexión correcta: 1 modelos disponibles.');
  });

  it('a failed model list becomes the note and leaves the list empty', async () => {
    backend.routes.set('GET /api/llm/providers/anthropic/models', new Failure('Sin permiso', undefined, 401));
    await show();
    expect(note('Anthropic')?.textContent).toBe('Sin permiso');
    expect(panel('Anthropic').querySelectorAll('datalist option')).toHaveLength(0);
  });

  it('"Usar por defecto" sends only the default provider; the default shows its badge instead', async () => {
    llm = { ...llm, providers: [{ ...openai, configured: true, model: 'gpt-a' }, anthropic], defaultProvider: 'openai' };
    await show();
    expect(panel('OpenAI').querySelector('.badge')?.textContent).toContain('Predeterminado');
    click(buttonByText(panel('Anthropic'), 'Usar por defecto'));
    await settle();
    expect(backend.bodies('PUT /api/llm/preferences')).toEqual([{ defaultProvider: 'anthropic' }]);
  });

  it('a failed preference write shows in the note and leaves the store as it was', async () => {
    backend.routes.set('PUT /api/llm/preferences', new Failure('No se pudo guardar'));
    llm = { ...llm, providers: [{ ...openai, configured: true, model: 'gpt-a' }, anthropic] };
    await show();
    const before = useAppStore.getState().llm;
    click(buttonByText(panel('OpenAI'), 'Usar por defecto'));
    await settle();
    expect(note('OpenAI')?.textContent).toBe('No se pudo guardar');
    expect(useAppStore.getState().llm).toBe(before);
  });
});
