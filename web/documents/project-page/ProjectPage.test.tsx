import { act } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SentMail } from '../../app/services/mailApi';
import { useAppStore } from '../../app/store/appStore';
import { advance, buttonByText, click, mount, unmountAll } from '../../app/testing/render';
import { cleanUpStore, projectA, resetStore, withOpenProject } from '../../app/testing/storeKit';
import { installProjectBackend, type FakeProjectBackend } from '../explorer/fakeProjectBackend';
import { crepeInstances, liveEditors, resetCrepe, warmUpEditorLoader } from '../panes/fakeCrepe';
import { byTitle, fakeTimeouts, settle, typeInto, until } from '../work-view/testKit';
import { ProjectPage } from './ProjectPage';
import { INDEX_POLL_MS } from './ProjectSearchSettings';
import { projectProfileTemplate } from './projectTexts';

// Whole views mount here; a busy machine can take seconds for the first one.
vi.setConfig({ testTimeout: 20_000 });

vi.mock('@milkdown/crepe', async () => ({ Crepe: (await import('../panes/fakeCrepe')).FakeCrepe }));

let backend: FakeProjectBackend;
const state = () => useAppStore.getState();

beforeAll(warmUpEditorLoader);

beforeEach(() => {
  resetCrepe();
  backend = installProjectBackend();
});

afterEach(async () => {
  unmountAll();
  vi.useRealTimers();
  await cleanUpStore();
});

async function showPage() {
  const view = mount(<ProjectPage />);
  await settle();
  return view.container;
}

describe('new project form', () => {
  const nameField = (root: ParentNode) => root.querySelector<HTMLInputElement>('input[placeholder="Ej. Contratos Acme SAS"]')!;
  const locationField = (root: ParentNode) => root.querySelector<HTMLInputElement>('input[spellcheck="false"]')!;

  it('says projects cannot be opened while the assistant is offline', async () => {
    resetStore({ backendOnline: false });
    expect((await showPage()).textContent).toBe(
      'El asistente no está disponible en este momento, así que no se pueden abrir proyectos. Cierra y vuelve a abrir Quillory.',
    );
  });

  it.each([
    ['C:\\Datos\\Proyectos', 'C:\\Datos\\Proyectos\\Contratos-2024'],
    ['/srv/proyectos/', '/srv/proyectos/Contratos-2024'],
  ])('in %s shows that it will create %s', async (location, target) => {
    resetStore({ defaultBaseDir: '/home/ana/Proyectos' });
    const root = await showPage();
    expect(root.querySelector('.new-project-target')).toBeNull();
    expect(locationField(root).value).toBe('/home/ana/Proyectos');
    typeInto(nameField(root), 'Contratos/2024');
    typeInto(locationField(root), location);
    expect(root.querySelector('.new-project-target')?.textContent).toBe(`Se creará ${target}`);
  });

  it('creates the project with its typed name and opens the onboarding on its step', async () => {
    resetStore({ defaultBaseDir: '/home/ana/Proyectos', creatingProject: true });
    const root = await showPage();
    const submit = buttonByText(root, 'Crear proyecto')!;
    expect(submit.disabled).toBe(true);
    typeInto(nameField(root), '  Obra: Norte ');
    click(submit);
    await settle();
    expect(backend.changes()[0]).toBe('POST /api/projects {"path":"/home/ana/Proyectos/Obra- Norte","create":true,"name":"Obra: Norte"}');
    expect([state().project?.id, state().onboardingStep, state().creatingProject]).toEqual(['n', 'proyecto', false]);
  });

  it('shows a failure under the form and stays open', async () => {
    backend.fail('POST', '/api/projects', 'Ya existe una carpeta con ese nombre');
    resetStore({ defaultBaseDir: '/home/ana/Proyectos' });
    const root = await showPage();
    typeInto(nameField(root), 'Acme');
    click(buttonByText(root, 'Crear proyecto'));
    await settle();
    expect(root.querySelector('[role="alert"]')?.textContent).toBe('Ya existe una carpeta con ese nombre');
    expect(buttonByText(root, 'Crear proyecto')?.disabled).toBe(false);
  });

  it('lists recent projects whose folder exists and switches to one', async () => {
    const projects = [projectA, { id: 'b', name: 'Perdido', path: '/x', exists: false }];
    backend.projects = projects;
    resetStore({ projects });
    const root = await showPage();
    expect(buttonByText(root, 'Cancelar')).toBeUndefined();
    expect([...root.querySelectorAll('.recent-project-name')].map((item) => item.textContent)).toEqual(['Proyecto A']);
    click(root.querySelector('.recent-project'));
    await settle();
    expect(state().project?.id).toBe('a');
  });

  it('can be cancelled while a project is open', async () => {
    withOpenProject({ creatingProject: true });
    const root = await showPage();
    click(buttonByText(root, 'Cancelar'));
    expect(state().creatingProject).toBe(false);
    expect(root.querySelector('.project-heading')?.textContent).toContain('Proyecto A');
  });
});

describe('open project', () => {
  it('shows the project folder and creates the profile from the template, pinned', async () => {
    withOpenProject();
    const root = await showPage();
    const path = root.querySelector('.project-path')!;
    expect([path.textContent, path.getAttribute('title')]).toEqual(['/p/a', '/p/a']);
    click(buttonByText(root, 'Crear perfil'));
    await until(() => liveEditors().length === 1);
    const template = projectProfileTemplate('Proyecto A');
    expect(crepeInstances.at(-1)!.defaultValue).toBe(template);
    expect(backend.meta.pinned).toEqual(['perfil-del-proyecto.md']);
    expect(buttonByText(root, 'Crear perfil')).toBeUndefined();
    await act(() => new Promise((resolve) => setTimeout(resolve, 700)));
    expect(backend.files.get('contexto/perfil-del-proyecto.md')).toBe(template);
  });

  it('lists sent mail, reloading it when the e-mail dialog closes', async () => {
    const mail = (i: number): SentMail => ({
      messageId: `m${i}`,
      subject: `Asunto ${i}`,
      at: '2024-05-01T10:00:00Z',
      to: ['ana@acme.co'],
      cc: ['luis@acme.co'],
      attachments: ['documentos/informe.docx', 'entregas/informe.pdf'],
    });
    backend.sent = [mail(1)];
    withOpenProject();
    const root = await showPage();
    const line = root.querySelector('.sent-mail-line')!;
    expect([line.textContent, line.getAttribute('title')]).toEqual([
      'Para ana@acme.co, luis@acme.co · informe.docx, informe.pdf',
      'ana@acme.co, luis@acme.co',
    ]);
    act(() => state().setEmailDraft({ subject: 'nuevo' }));
    backend.sent = Array.from({ length: 21 }, (_, i) => mail(i));
    act(() => state().setEmailDraft(null));
    await settle();
    expect(root.querySelectorAll('.sent-mail')).toHaveLength(20);
    click(buttonByText(root, 'Ver todos (21)'));
    expect(root.querySelectorAll('.sent-mail')).toHaveLength(21);
    expect(buttonByText(root, 'Ver menos')).toBeDefined();
  });

  it('hides the sent section while nothing was sent', async () => {
    withOpenProject();
    expect((await showPage()).textContent).not.toContain('Enviados');
  });
});

describe('project search', () => {
  it('polls the index every 3 s while shown and stops when it goes', async () => {
    fakeTimeouts();
    withOpenProject();
    backend.index = { ...backend.index, files: 1, indexing: true };
    const view = mount(<ProjectPage />);
    await settle();
    const headline = () => view.container.querySelector('.project-search-headline')?.textContent;
    expect(headline()).toBe('Preparando la búsqueda en tus archivos (1 archivo)…');
    backend.index = { ...backend.index, indexing: false };
    await advance(INDEX_POLL_MS);
    await settle();
    expect(headline()).toBe('Lista: el asistente puede buscar en tus 1 archivo.');
    const polls = () => backend.requests.filter((request) => request.url.endsWith('/index')).length;
    expect(polls()).toBe(2);
    view.unmount();
    await advance(INDEX_POLL_MS * 3);
    expect(polls()).toBe(2);
  });

  it('with no embeddings provider reads as ready for word search and sends nothing anywhere', async () => {
    withOpenProject();
    // What the backend answers with search by meaning off: no provider, nothing pending.
    backend.index = { files: 3, chunks: 7, pending: 0, embedded: 0, indexing: false, provider: '', semanticSearch: true, errors: [] };
    const root = await showPage();
    expect(root.querySelector('.project-search-headline')?.textContent).toBe('Lista: el asistente puede buscar en tus 3 archivos.');
    const details = root.querySelector('.project-search-details')?.textContent ?? '';
    expect(details).toContain('3 archivos, 7 fragmentos. Búsqueda por palabras (la búsqueda por significado no está activa en Ajustes › Avanzado).');
    expect(details).not.toContain('⚠');
    expect(details).not.toContain('se envían a');
  });

  it('makes the project confidential and says where fragments go otherwise', async () => {
    withOpenProject();
    backend.index = { ...backend.index, provider: 'vercel', errors: ['informe.pdf: ilegible', 'No se pudieron calcular los vectores: sin red'] };
    const root = await showPage();
    expect(root.querySelector('.project-search-details')?.textContent).toContain(
      '⚠ informe.pdf: ilegible⚠ No se pudieron calcular los vectores: sin redLos fragmentos de los archivos de este proyecto se envían a Vercel AI Gateway para calcular sus vectores.',
    );
    const box = root.querySelector<HTMLInputElement>('.project-search-confidential input')!;
    expect(box.checked).toBe(false);
    click(box);
    await settle();
    expect(backend.changes()).toEqual(['PUT /api/projects/a/meta {"semanticSearch":false}']);
    expect([state().projectMeta?.semanticSearch, box.checked]).toEqual([false, true]);
    expect(root.textContent).not.toContain('se envían a');
  });

  it('rebuilds the index and keeps showing a failure after later successes', async () => {
    fakeTimeouts();
    withOpenProject();
    backend.fail('POST', '/api/projects/a/index/rebuild', 'El índice está ocupado');
    const root = await showPage();
    click(byTitle(root, 'Borra el índice y lo vuelve a crear'));
    await settle();
    expect(root.querySelector('[role="alert"]')?.textContent).toContain('El índice está ocupado');
    await advance(INDEX_POLL_MS);
    await settle();
    expect(backend.requests.filter((request) => request.url.endsWith('/index')).length).toBe(2);
    expect(root.querySelector('[role="alert"]')?.textContent).toContain('El índice está ocupado');
  });
});
