import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ProjectRecord } from '../../app/services/records';
import { useAppStore } from '../../app/store/appStore';
import { click, mount, unmountAll } from '../../app/testing/render';
import { cleanUpStore, projectA, withOpenProject } from '../../app/testing/storeKit';
import { useDialogStore } from '../../app/ui/dialogs';
import { installProjectBackend, type FakeProjectBackend } from '../explorer/fakeProjectBackend';
import { answerDialogWith, settle } from '../work-view/testKit';
import { ProjectSwitcher } from './ProjectSwitcher';

// Whole views mount here; a busy machine can take seconds for the first one.
vi.setConfig({ testTimeout: 20_000 });

let backend: FakeProjectBackend;
const state = () => useAppStore.getState();

const others: ProjectRecord[] = Array.from({ length: 10 }, (_, i) => ({
  id: `p${i}`,
  name: `Proyecto ${i}`,
  path: i === 0 ? 'D:\\Proyectos\\Acme' : `/home/ana/Clientes/p${i}`,
  exists: true,
}));

function openMenu() {
  const view = mount(<ProjectSwitcher />);
  const trigger = view.container.querySelector<HTMLButtonElement>('.project-switcher')!;
  click(trigger);
  return trigger;
}

const menuItems = () =>
  [...document.querySelectorAll('[role="menu"] [role="menuitem"]')].map((item) =>
    [item.querySelector('.menu-item-label')?.textContent, item.querySelector('.menu-item-hint')?.textContent].filter(Boolean).join(' | '),
  );
const choose = (label: string) =>
  click([...document.querySelectorAll('[role="menuitem"]')].find((item) => item.querySelector('.menu-item-label')?.textContent === label));

beforeEach(() => {
  backend = installProjectBackend();
  backend.projects = [projectA, ...others, { id: 'gone', name: 'Perdido', path: '/x/gone', exists: false }];
  withOpenProject({ projects: backend.projects, defaultBaseDir: '/home/ana/Proyectos' });
});

afterEach(async () => {
  unmountAll();
  useDialogStore.setState({ request: null });
  await cleanUpStore();
});

describe('ProjectSwitcher', () => {
  it('lists up to 8 other projects with their parent folder, then the general and project actions', () => {
    const trigger = openMenu();
    expect([trigger.textContent, trigger.title]).toEqual(['Proyecto A', 'Proyecto: cambiar, ajustes, Finder…']);
    expect(menuItems()).toEqual([
      'Proyecto 0 | Proyectos',
      ...[1, 2, 3, 4, 5, 6, 7].map((i) => `Proyecto ${i} | Clientes`),
      'Nuevo proyecto…',
      'Abrir carpeta…',
      'Ajustes del proyecto | Perfil y búsqueda',
      'Renombrar proyecto…',
      'Quitar de la lista | No borra archivos',
    ]);
  });

  it('without a project offers only creating and opening', () => {
    act(() => useAppStore.setState({ project: null, projects: [] }));
    expect(openMenu().textContent).toBe('Proyectos');
    expect(menuItems()).toEqual(['Nuevo proyecto…', 'Abrir carpeta…']);
  });

  it('asks before switching away from a dirty document, which stays open unbound and clean', async () => {
    act(() => state().setCurrentDoc({ name: 'informe.docx', path: 'documentos/informe.docx', dirty: true }));
    openMenu();
    choose('Proyecto 3');
    expect(await answerDialogWith(true)).toEqual({
      title: 'Hay cambios sin guardar en el documento',
      message: 'Si cambias de proyecto, el documento quedará abierto pero sin carpeta. Guárdalo antes si lo necesitas.',
      confirmLabel: 'Cambiar igualmente',
    });
    expect(backend.changes()).toContain('POST /api/projects/p3/activate');
    expect([state().project?.id, state().currentDoc]).toEqual(['p3', { name: null, dirty: false, changedOnDisk: false }]);
  });

  it('stays when the switch is refused', async () => {
    act(() => state().setCurrentDoc({ dirty: true }));
    openMenu();
    choose('Proyecto 3');
    await answerDialogWith(false);
    expect([backend.changes(), state().project?.id]).toEqual([[], 'a']);
  });

  it('opens the new-project form in the project tab', () => {
    openMenu();
    choose('Nuevo proyecto…');
    expect([state().creatingProject, state().activeTab, state().mainView]).toEqual([true, 'project', 'work']);
  });

  it('opens a typed folder in a plain browser', async () => {
    openMenu();
    choose('Abrir carpeta…');
    expect(await answerDialogWith('/home/ana/Obras')).toEqual({
      title: 'Abrir carpeta de proyecto',
      label: 'Ruta completa de la carpeta',
      defaultValue: '/home/ana/Proyectos',
      confirmLabel: 'Usar esta carpeta',
    });
    expect(backend.changes()[0]).toBe('POST /api/projects {"path":"/home/ana/Obras","create":false,"name":""}');
  });

  it('renames and forgets the open project', async () => {
    openMenu();
    choose('Renombrar proyecto…');
    expect(await answerDialogWith('Acme 2024')).toMatchObject({ title: 'Renombrar proyecto', defaultValue: 'Proyecto A' });
    expect(backend.changes()).toEqual(['PUT /api/projects/a/meta {"name":"Acme 2024"}']);

    openMenu();
    choose('Quitar de la lista');
    expect(await answerDialogWith(true)).toEqual({
      title: 'Quitar «Acme 2024» de la lista',
      message: 'La carpeta y sus archivos se quedan donde están; podrás volver a abrirla.',
      confirmLabel: 'Quitar',
    });
    expect(backend.changes()[1]).toBe('DELETE /api/projects/a');
    expect([state().project, state().tabs, state().activeTab]).toEqual([null, ['project'], 'project']);
  });

  it('reports a failing switch in the explorer banner', async () => {
    backend.fail('POST', '/api/projects/p1/activate', 'La carpeta no existe');
    openMenu();
    choose('Proyecto 1');
    await settle();
    expect(state().projectError).toBe('La carpeta no existe');
  });
});
