import { describe, expect, it } from 'vitest';
import type { TreeEntry } from '../../app/services/records';
import { kindOf } from './fakeProjectBackend';
import { checkedName, childPath, imageName, noteName, renamedName } from './names';
import { nativeProjectPath, withoutExtension } from './projectFiles';
import { buildTree, contextNameOf, fileCount, searchEntries, type TreeNode } from './treeModel';

const entries = (...paths: string[]): TreeEntry[] =>
  paths.map((path) => (path.endsWith('/') ? { path: path.slice(0, -1), kind: 'folder' } : { path, kind: kindOf(path) }));

const shape = (nodes: TreeNode[]): unknown[] =>
  nodes.map((node) => (node.children.length > 0 ? { [node.name]: shape(node.children) } : node.name));

describe('buildTree', () => {
  it('puts folders before files at every level, by name with accents and case ignored', () => {
    const tree = buildTree(
      entries('zeta.md', 'Árbol.docx', 'documentos/', 'documentos/b.docx', 'documentos/Anexos/', 'documentos/Anexos/x.pdf', 'documentos/a.docx', 'contexto/', 'arbol2.md'),
    );
    expect(shape(tree)).toEqual([
      'contexto',
      { documentos: [{ Anexos: ['x.pdf'] }, 'a.docx', 'b.docx'] },
      'Árbol.docx',
      'arbol2.md',
      'zeta.md',
    ]);
  });

  it('places an entry whose folder is not listed at the root', () => {
    const tree = buildTree(entries('huerfano/nota.md', 'documentos/', 'documentos/a.docx'));
    expect(shape(tree)).toEqual([{ documentos: ['a.docx'] }, 'nota.md']);
    expect(tree[1]!.entry.path).toBe('huerfano/nota.md');
  });

  it('counts only the files directly in a folder', () => {
    const [folder] = buildTree(entries('a/', 'a/b/', 'a/b/c.md'));
    expect(fileCount(folder!)).toBe(0);
    expect(fileCount(folder!.children[0]!)).toBe(1);
  });
});

describe('contextNameOf', () => {
  it.each([
    ['contexto/cliente.md', 'cliente.md'],
    ['contexto/sub/cliente.md', undefined],
    ['otros/contexto/cliente.md', undefined],
    ['cliente.md', undefined],
  ])('%s gives %s', (path, name) => {
    expect(contextNameOf(path)).toBe(name);
  });
});

describe('searchEntries', () => {
  const tree = entries('documentos/', 'documentos/informe.docx', 'contexto/', 'contexto/info.md', 'imagenes/logo.png', 'informes/');

  it('lists the files whose path contains the trimmed text in any case, never folders', () => {
    expect(searchEntries(tree, '  INF ')?.map((entry) => entry.path)).toEqual(['documentos/informe.docx', 'contexto/info.md']);
  });

  it('gives no list while nothing is typed and an empty one when nothing matches', () => {
    expect(searchEntries(tree, '   ')).toBeNull();
    expect(searchEntries(tree, 'zzz')).toEqual([]);
  });
});

describe('names typed by the user', () => {
  it.each([
    ['informe.docx', 'final', 'final.docx'],
    ['informe.docx', 'final.DOCX', 'final.DOCX'],
    ['LEEME', 'nuevo', 'nuevo'],
    ['acta.v1.md', ' acta/v2 ', 'acta-v2.md'],
    ['informe.docx', '   ', ''],
  ])('renaming the file %j to %j gives %j', (oldName, typed, expected) => {
    expect(renamedName(oldName, typed, false)).toBe(expected);
  });

  it('never adds an extension to a folder', () => {
    expect(renamedName('anexos.2024', 'viejos', true)).toBe('viejos');
  });

  it.each([
    ['', 'a/b:c\\d', 'a-b-c-d'],
    ['documentos', '  Anexos ', 'documentos/Anexos'],
    ['documentos', '../secretos', 'documentos/..-secretos'],
    ['', '   ', null],
  ])('a new item in %j named %j is %j', (folder, typed, expected) => {
    expect(childPath(folder, typed)).toBe(expected);
  });

  it.each(['.', '..', '...', ' .. '])('refuses the name %j', (typed) => {
    expect(() => childPath('documentos', typed)).toThrow(`El nombre «${typed.trim()}» no es válido.`);
    expect(() => checkedName(typed.trim())).toThrow('no es válido');
  });

  it.each([
    ['notas', 'notas.md'],
    ['Notas.MD', 'Notas.MD'],
    ['  ', ''],
  ])('note %j is named %j', (typed, expected) => {
    expect(noteName(typed)).toBe(expected);
  });

  it.each([
    ['..logo.png', 'logo.png'],
    ['mi:foto.jpg', 'mi-foto.jpg'],
    ['...', ''],
  ])('picture %j is stored as %j', (fileName, expected) => {
    expect(imageName(fileName)).toBe(expected);
  });
});

describe('project file helpers', () => {
  it.each([
    ['/home/ana/Acme', 'contexto/perfil.md', '/home/ana/Acme/contexto/perfil.md'],
    ['C:\\Datos\\Acme\\', 'contexto/perfil.md', 'C:\\Datos\\Acme\\contexto\\perfil.md'],
    ['/srv/p/', 'informe.pdf', '/srv/p/informe.pdf'],
  ])('the native path of %s and %s is %s', (project, rel, expected) => {
    expect(nativeProjectPath(project, rel)).toBe(expected);
  });

  it.each([
    ['logo.final.png', 'logo.final'],
    ['logo', 'logo'],
    ['.oculto', '.oculto'],
  ])('%s without its extension is %s', (name, expected) => {
    expect(withoutExtension(name)).toBe(expected);
  });
});
