import { describe, expect, it } from 'vitest';
import { layoutMap } from './layoutMap';
import {
  connectionsOf,
  edgeWidth,
  fitTransform,
  focusTransform,
  neighbourhood,
  nodeLabel,
  nodeRadius,
  searchHit,
  zoomAt,
  type MapData,
  type MapNode,
  type PlacedNode,
} from './mapModel';
import { mapNode } from './testNodes';
import { forgetMessage, likenessText, missingNotice, missingProjectsText, scorePercent } from './mapTexts';

const node = mapNode;

const placed = (id: string, x: number, y: number): PlacedNode => ({ ...node(id), r: 9, x, y });

describe('derived values', () => {
  it.each([
    [0, 5],
    [4, 9],
    [100, 18],
  ])('a node of %i chunks has radius %d', (chunks, radius) => {
    expect(nodeRadius(chunks)).toBe(radius);
  });

  it.each([
    [{ name: 'Informe.DOCX' }, 'Informe'],
    [{ name: 'notas.Md' }, 'notas'],
    [{ name: 'datos.md.txt' }, 'datos.md.txt'],
    [{ name: 'c-17', title: 'Reunión con Ana' }, 'Reunión con Ana'],
    [{ name: 'plan.md', title: '' }, 'plan'],
  ])('labels %o as %s', (fields, label) => {
    expect(nodeLabel(fields)).toBe(label);
  });

  it.each([
    [0.2, 1],
    [0.35, 1],
    [0.675, 2.5],
    [1, 4],
  ])('an edge of score %d is %d wide', (score, width) => {
    expect(edgeWidth(score)).toBeCloseTo(width);
  });

  it('lists the connections of a node best first, with its neighbourhood', () => {
    const edges = [
      { source: 'a', target: 'b', score: 0.5 },
      { source: 'c', target: 'a', score: 0.9 },
      { source: 'b', target: 'c', score: 0.8 },
    ];
    expect(connectionsOf(edges, 'a').map((connection) => [connection.other, connection.edge.score])).toEqual([
      ['c', 0.9],
      ['b', 0.5],
    ]);
    expect([...neighbourhood(edges, 'b')].sort()).toEqual(['a', 'b', 'c']);
    expect(neighbourhood(edges, null).size).toBe(0);
  });

  it('finds the first node in reply order whose label or name contains the text', () => {
    const nodes = [
      node('1', { name: 'acta.md' }),
      node('2', { name: 'c-9', kind: 'conversation', title: 'Sobre el Informe anual' }),
      node('3', { name: 'informe.docx', kind: 'docx' }),
    ];
    expect(searchHit(nodes, '  INFORME ')?.id).toBe('2');
    expect(searchHit(nodes, 'c-9')?.id).toBe('2');
    expect(searchHit(nodes, 'acta.md')?.id).toBe('1');
    expect(searchHit(nodes, 'nada')).toBeUndefined();
    expect(searchHit(nodes, '   ')).toBeUndefined();
  });
});

describe('view transforms', () => {
  it('shows a single node at the centre at scale 2', () => {
    expect(fitTransform([placed('a', 12, -7)], { width: 240, height: 240 })).toEqual({ x: 120 - 24, y: 120 + 14, k: 2 });
  });

  it('fits a wide layout by its width and centres the middle of its extent', () => {
    const view = fitTransform([placed('a', -200, 0), placed('b', 200, 100)], { width: 520, height: 600 });
    expect(view.k).toBeCloseTo(1);
    expect(view.x).toBeCloseTo(260);
    expect(view.y).toBeCloseTo(300 - 50);
  });

  it('zooms around the pointer and clamps the scale', () => {
    const view = { x: 40, y: -20, k: 1 };
    const zoomed = zoomAt(view, -200, 100, 50);
    expect(zoomed.k).toBeCloseTo(Math.exp(0.3));
    // The graph point under the pointer stays under it.
    const before = [(100 - view.x) / view.k, (50 - view.y) / view.k];
    expect((100 - zoomed.x) / zoomed.k).toBeCloseTo(before[0]!);
    expect((50 - zoomed.y) / zoomed.k).toBeCloseTo(before[1]!);
    expect(zoomAt(view, 100000, 0, 0).k).toBe(0.2);
    expect(zoomAt({ ...view, k: 3.9 }, -100000, 0, 0).k).toBe(4);
  });

  it('centres a focused node, leaving room for the card on wide areas', () => {
    const view = { x: 0, y: 0, k: 2 };
    expect(focusTransform(view, { x: 10, y: 20 }, { width: 700, height: 400 })).toEqual({ x: 330, y: 160, k: 2 });
    expect(focusTransform(view, { x: 10, y: 20 }, { width: 701, height: 400 })).toEqual({ x: 350.5 - 20 - 160, y: 160, k: 2 });
  });
});

describe('layoutMap', () => {
  const map: MapData = {
    available: true,
    nodes: [node('a', { chunks: 0 }), node('b', { chunks: 100 }), node('c'), node('d')],
    edges: [
      { source: 'a', target: 'b', score: 0.95 },
      { source: 'c', target: 'gone', score: 0.9 },
    ],
  };

  it('gives the same places for the same reply, with each node sized by its chunks', () => {
    const first = layoutMap(map);
    expect(layoutMap(map)).toEqual(first);
    expect(first.map((item) => item.r)).toEqual([5, 18, 9, 9]);
    expect(first.every((item) => Number.isFinite(item.x) && Number.isFinite(item.y))).toBe(true);
    expect(Object.keys(first[0]!).sort()).toEqual(['chunks', 'dir', 'id', 'kind', 'name', 'pinned', 'project', 'r', 'x', 'y']);
  });

  it('draws closely related nodes near each other and skips edges to unknown nodes', () => {
    const [a, b, c, d] = layoutMap(map);
    const distance = (p: PlacedNode, q: PlacedNode) => Math.hypot(p.x - q.x, p.y - q.y);
    expect(distance(a!, b!)).toBeLessThan(distance(c!, d!));
  });

  it('lays out an empty reply as nothing', () => {
    expect(layoutMap({ available: true, nodes: [], edges: [] })).toEqual([]);
  });
});

describe('texts', () => {
  it.each([
    [0, false, 10, 0, ''],
    [3, false, 10, 0, 'Faltan 3 por preparar; aparecerán al actualizar. '],
    [0, true, 200, 0, 'Hay muchos elementos: se muestran los 200 más extensos. '],
    [0, false, 10, 1, '1 proyecto confidencial no aparece: solo se buscan por palabras.'],
    [
      2,
      true,
      200,
      3,
      'Faltan 2 por preparar; aparecerán al actualizar. Hay muchos elementos: se muestran los 200 más extensos. 3 proyectos confidenciales no aparecen: solo se buscan por palabras.',
    ],
  ])('notice for pending %i, truncated %s, %i shown, %i hidden', (pending, truncated, shown, hidden, text) => {
    expect(missingNotice(pending, truncated, shown, hidden)).toBe(text);
  });

  it('names the projects without a folder', () => {
    expect(missingProjectsText(['Viejo'])).toBe('Un proyecto de tu lista ya no tiene carpeta (se movió o se borró): Viejo.');
    expect(missingProjectsText(['A', 'B'])).toBe('2 proyectos de tu lista ya no tienen carpeta (se movió o se borró): A, B.');
    expect(forgetMessage(['A', 'B'])).toBe(
      '«A», «B». No se borra ningún archivo: si recuperas una carpeta, ábrela de nuevo con «Abrir carpeta…».',
    );
  });

  it('tells the passages that make two nodes alike from either end', () => {
    const edge = { source: 'a', target: 'b', score: 0.734, why: { sourcePath: 'Plazos', sourceFrom: 3, targetPath: '', targetFrom: 12 } };
    expect(likenessText(edge, 'a')).toBe('Parecido entre «Plazos» y el párrafo 12');
    expect(likenessText(edge, 'b')).toBe('Parecido entre el párrafo 12 y «Plazos»');
    expect(scorePercent(edge.score)).toBe('73 %');
  });
});
