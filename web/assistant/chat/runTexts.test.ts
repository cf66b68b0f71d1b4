import { describe, expect, it } from 'vitest';
import { chosenProvider, levelApplies, levelInUse, providerOptionLabel } from './providerChoice';
import { formatElapsed, researchPhaseLabel, researchStartedLabel, stepStartedLabel, toolPhase } from './runTexts';
import { keyProvider, llmState, ownProvider } from './chatTestKit';

describe('step labels', () => {
  it.each([
    ['fetch_url', { url: 'https://www.ejemplo.org/a?b' }, 'Leyendo www.ejemplo.org…'],
    ['fetch_url', { url: 'no es una dirección' }, 'Leyendo la página…'],
    ['screenshot_url', {}, 'Capturando la página…'],
    ['list_project_files', {}, 'Revisando los archivos del proyecto…'],
    ['read_project_file', { name: 'notas.md' }, 'Leyendo «notas.md»…'],
    ['read_project_file', { name: 7 }, 'Leyendo «archivo»…'],
    ['search_library', { query: 'plazos' }, 'Buscando «plazos» en el proyecto…'],
    ['web_search', { query: 'IVA 2026' }, 'Buscando «IVA 2026» en la web…'],
    ['web_search', {}, 'Buscando en la web…'],
    ['investigate', { goal: 'precios' }, 'Investigando «precios»…'],
    ['something_else', {}, 'Trabajando…'],
  ])('%s %j', (name, input, label) => {
    expect(stepStartedLabel(name, input)).toBe(label);
  });

  it.each([
    ['extraccion', 'Investigando (extracción)…'],
    ['profunda', 'Investigando (investigación)…'],
  ])('research started at level %s', (level, label) => {
    expect(researchStartedLabel(level)).toBe(label);
  });

  it.each([
    ['buscar', 1, 4, 'Investigando: búsquedas 1 de 4…'],
    ['leer', 2, 5, 'Investigando: páginas leídas 2 de 5…'],
    ['extraer', 3, 6, 'Investigando: páginas revisadas 3 de 6…'],
    ['comprobar', 4, 7, 'Investigando: datos comprobados 4 de 7…'],
    [undefined, undefined, undefined, 'Investigando: búsquedas 0 de 0…'],
  ])('research phase %s', (phase, done, total, label) => {
    expect(researchPhaseLabel(phase, done, total)).toBe(label);
  });
});

describe('tool phases', () => {
  const plan = { title: 'P', steps: [{ title: 'Antecedentes', status: 'hecho' }, { title: 'Alcance', status: 'pendiente' }] };
  it.each([
    ['read_document', {}, 'Leyendo el documento'],
    ['replace_text', {}, 'Corrigiendo el documento'],
    ['fill_variables', {}, 'Corrigiendo el documento'],
    ['fill_pending', {}, 'Completando lo que faltaba'],
    ['insert_content', { new_section: { key: 'alc', title: 'Alcance' } }, 'Escribiendo «Alcance» (2 de 2)'],
    ['insert_content', { new_section: { key: 'x', title: 'Otro' } }, 'Escribiendo en el documento'],
    ['insert_table', {}, 'Escribiendo en el documento'],
  ])('%s %j', (name, input, phase) => {
    expect(toolPhase({ id: 't', name, input }, plan)).toBe(phase);
  });
});

describe('elapsed time', () => {
  it.each([
    [0, '0 s'],
    [59, '59 s'],
    [60, '1 min 00 s'],
    [125, '2 min 05 s'],
    [-3, '0 s'],
  ])('%d seconds', (seconds, text) => {
    expect(formatElapsed(seconds)).toBe(text);
  });
});

describe('provider and level', () => {
  const second = { ...keyProvider, id: 'other', configured: true };
  it.each([
    ['the panel pick', llmState({ providers: [ownProvider, second] }), 'other', 'other'],
    ['the default provider', llmState({ providers: [second, ownProvider], defaultProvider: 'quillory' }), null, 'quillory'],
    ['the first configured one', llmState({ providers: [{ ...ownProvider, configured: false }, second], defaultProvider: 'quillory' }), null, 'other'],
    ['a pick that is no longer configured', llmState({ providers: [ownProvider] }), 'other', 'quillory'],
  ])('chooses %s', (_name, llm, picked, id) => {
    expect(chosenProvider(llm, picked)?.id).toBe(id);
  });

  it('has no provider when none is configured', () => {
    expect(chosenProvider(llmState({ providers: [keyProvider].map((p) => ({ ...p, configured: false })) }), null)).toBeUndefined();
  });

  it.each([
    ['own provider without model', ownProvider, llmState(), true],
    ['own provider on auto', { ...ownProvider, model: 'auto' }, llmState(), true],
    ['own provider with a model', { ...ownProvider, model: 'x' }, llmState(), false],
    ['a provider with a key', keyProvider, llmState(), false],
    ['no levels listed', ownProvider, llmState({ levels: [] }), false],
  ])('the level applies: %s', (_name, provider, llm, applies) => {
    expect(levelApplies(llm, provider)).toBe(applies);
  });

  it('takes the pick, then the project, then the general level, then 2', () => {
    const meta = { name: 'A', pinned: [], semanticSearch: true, level: 3 };
    expect(levelInUse(1, meta, llmState({ level: 4 }))).toBe(1);
    expect(levelInUse(null, meta, llmState({ level: 4 }))).toBe(3);
    expect(levelInUse(null, { ...meta, level: undefined }, llmState({ level: 4 }))).toBe(4);
    expect(levelInUse(null, null, null)).toBe(2);
  });

  it.each([
    [{ ...keyProvider, name: 'OpenAI (GPT)' }, 'OpenAI (tu clave) · gpt-4o'],
    [{ ...ownProvider, name: 'Quillory' }, 'Quillory · sin modelo'],
  ])('provider option %#', (provider, label) => {
    expect(providerOptionLabel(provider)).toBe(label);
  });
});
