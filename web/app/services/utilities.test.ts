// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFetch, testBackend } from '../testing/fakeFetch';
import { joinChildPath, joinNativePath, splitPath } from './paths';
import { pendingSaves } from './pendingSaves';
import { projectsApi } from './projectsApi';
import { countOpenPlanSteps, cutText, formatNumber } from './text';

describe('path utilities', () => {
  it.each([
    ['documentos/informes/a.docx', 'documentos/informes', 'a.docx'],
    ['a.docx', '', 'a.docx'],
    ['carpeta/', 'carpeta', ''],
  ])('splitPath(%j)', (path, folder, name) => {
    expect(splitPath(path)).toEqual({ folder, name });
    expect(joinChildPath(folder, name)).toBe(folder === '' ? name : path);
  });

  it.each([
    ['/home/ana/Proyectos', 'Nuevo', '/home/ana/Proyectos/Nuevo'],
    ['/home/ana/Proyectos//', 'Nuevo', '/home/ana/Proyectos/Nuevo'],
    ['C:\\Users\\ana\\Docs\\', 'Nuevo', 'C:\\Users\\ana\\Docs\\Nuevo'],
    ['C:\\Users/ana', 'Nuevo', 'C:\\Users/ana/Nuevo'], // mixed: "/" wins
    ['', 'Nuevo', '/Nuevo'],
  ])('joinNativePath(%j, %j)', (folder, name, expected) => {
    expect(joinNativePath(folder, name)).toBe(expected);
  });
});

describe('text utilities', () => {
  it.each([
    [1234567.5, '1.234.567,5'],
    [1234, '1.234'],
    [-42, '-42'],
  ])('formatNumber(%d)', (value, expected) => {
    expect(formatNumber(value)).toBe(expected);
  });

  it('counts the plan steps that are not done', () => {
    expect(countOpenPlanSteps(null)).toBe(0);
    expect(
      countOpenPlanSteps({
        steps: [
          { title: 'a', status: 'hecho' },
          { title: 'b', status: 'en_curso' },
          { title: 'c', status: 'pendiente' },
        ],
      }),
    ).toBe(2);
  });

  it.each([
    ['abcdef', 3, 'abc'],
    ['ab', 3, 'ab'],
    ['ab😀cd', 3, 'ab'], // the cut would fall inside the emoji's surrogate pair
    ['ab😀cd', 4, 'ab😀'],
  ])('cutText(%j, %d)', (text, max, expected) => {
    expect(cutText(text, max)).toBe(expected);
  });
});

describe('pending saves and moves', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('writes pending saves under a moved or trashed path before the request, and only those', async () => {
    const order: string[] = [];
    const { requests } = installFetch((request) => {
      order.push(`${request.method} ${decodeURIComponent(new URL(request.url).pathname)}`);
      return new Response('');
    });
    const saved = (name: string) => async () => void order.push(`save ${name}`);
    pendingSaves.schedule('contexto/a.md', 600, saved('a'));
    pendingSaves.schedule('contexto/b.md', 600, saved('b'));
    pendingSaves.schedule('contexto-viejo/c.md', 600, saved('c'));

    await projectsApi.move(testBackend, 'p', 'contexto/a.md', 'archivo/a.md');
    await projectsApi.trashRel(testBackend, 'p', 'contexto', true);
    expect(order).toEqual(['save a', 'POST /api/projects/p/move', 'save b', 'DELETE /api/projects/p/folder']);
    expect(requests).toHaveLength(2);

    // Flushed saves never fire again; the unrelated one still does, on time.
    await vi.advanceTimersByTimeAsync(600);
    expect(order.slice(4)).toEqual(['save c']);
  });

  it('restarts the delay on every new change and keeps the latest save', async () => {
    const save = vi.fn(async () => {});
    const latest = vi.fn(async () => {});
    pendingSaves.schedule('contexto/n.md', 600, save);
    await vi.advanceTimersByTimeAsync(500);
    pendingSaves.schedule('contexto/n.md', 600, latest);
    await vi.advanceTimersByTimeAsync(599);
    expect(latest).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(save).not.toHaveBeenCalled();
    expect(latest).toHaveBeenCalledTimes(1);
  });
});
