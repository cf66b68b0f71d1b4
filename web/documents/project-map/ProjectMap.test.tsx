import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ProjectRecord } from '../../app/services/records';
import { useAppStore } from '../../app/store/appStore';
import { installFetch, jsonReply } from '../../app/testing/fakeFetch';
import { buttonByText, click, mount, press, unmountAll } from '../../app/testing/render';
import { cleanUpStore, metaOf, projectA, projectB, withOpenProject } from '../../app/testing/storeKit';
import { useDialogStore } from '../../app/ui/dialogs';
import { answerDialogWith, fakeEditor, settle, typeInto, until } from '../work-view/testKit';
import type { MapData, MapNode } from './mapModel';
import { ProjectMap } from './ProjectMap';
import { mapNode } from './testNodes';

const threeD = vi.hoisted(() => ({ props: [] as unknown[] }));
vi.mock('./ProjectMap3D', () => ({
  default: (props: { selected: string | null }) => {
    threeD.props.push(props);
    return <div className="fake-3d">{props.selected ?? 'none'}</div>;
  },
}));

const node = (id: string, fields: Partial<MapNode> = {}) => mapNode(`a:${id}`, { name: `${id}.md`, ...fields });

const informe = node('informe', { name: 'informe.docx', kind: 'docx', dir: 'documentos' });
const cliente = node('cliente');
const charla = node('c-1', { name: 'c-1', kind: 'conversation', dir: undefined, title: 'Charla del informe' });
const apunte = node('apunte', { name: 'apunte.md', dir: 'notas' });

const sampleMap = (fields: Partial<MapData> = {}): MapData => ({
  available: true,
  nodes: [informe, cliente, charla, apunte],
  edges: [
    { source: informe.id, target: cliente.id, score: 0.6, why: { sourcePath: 'Plazos', sourceFrom: 2, targetPath: '', targetFrom: 5 } },
    { source: charla.id, target: informe.id, score: 0.9, why: { sourcePath: 'Entrega', sourceFrom: 1, targetPath: 'Fechas', targetFrom: 3 } },
  ],
  pending: 0,
  excluded: 0,
  projects: [{ id: 'a', name: 'Proyecto A' }],
  truncated: false,
  ...fields,
});

interface Backend {
  project: () => Response;
  global: () => Response;
  paths: string[];
}

function mapBackend(project: MapData | (() => Response), global: MapData | (() => Response) = sampleMap()): Backend {
  const reply = (value: MapData | (() => Response)) => () => (typeof value === 'function' ? value() : jsonReply(value));
  const backend: Backend = { project: reply(project), global: reply(global), paths: [] };
  installFetch((request) => {
    const path = new URL(request.url).pathname;
    backend.paths.push(`${request.method} ${path}`);
    if (path === '/api/projects/a/map') return backend.project();
    if (path === '/api/map') return backend.global();
    if (path.startsWith('/api/projects/') && request.method === 'DELETE') return new Response('', { status: 200 });
    if (path === '/api/projects') return jsonReply({ projects: [projectA], defaultBaseDir: '/p', active: 'a' });
    if (path === '/api/projects/a/meta') return jsonReply({ meta: metaOf('Proyecto A', ['cliente.md']) });
    return jsonReply({ message: `unexpected ${path}` }, 404);
  });
  return backend;
}

let area = { width: 1000, height: 600 };

async function open(data: Partial<Parameters<typeof withOpenProject>[0]> = {}) {
  withOpenProject(data);
  const onClose = vi.fn(() => useAppStore.getState().setMapOpen(false));
  const fake = fakeEditor();
  const view = mount(<ProjectMap editorRef={fake.ref} onClose={onClose} />);
  await settle();
  return { root: view.container, onClose, editor: fake.editor };
}

const overlay = () => document.querySelector<HTMLElement>('.project-map')!;
const nodeEl = (id: string) => document.querySelector<SVGGElement>(`[data-node-id="${id}"]`)!;
const drawing = () => document.querySelector<HTMLElement>('.map-drawing')!;
const group = () => drawing().querySelector('svg > g')!.getAttribute('transform');
const banners = () => [...document.querySelectorAll('.map-banner')].map((element) => element.textContent);

/** The x and y of a translate(x,y) attribute. */
function offset(transform: string): [number, number] {
  const match = /translate\(([^,]+),([^)]+)\)/.exec(transform)!;
  return [Number(match[1]), Number(match[2])];
}

function pointer(target: Element, type: string, x: number, y: number) {
  act(() => {
    target.dispatchEvent(new MouseEvent(type, { bubbles: true, clientX: x, clientY: y }));
  });
}

beforeEach(() => {
  threeD.props = [];
  area = { width: 1000, height: 600 };
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(
    () => ({ left: 0, top: 0, x: 0, y: 0, right: area.width, bottom: area.height, ...area, toJSON: () => ({}) }) as DOMRect,
  );
});

afterEach(async () => {
  unmountAll();
  useDialogStore.setState({ request: null });
  await cleanUpStore();
  vi.unstubAllGlobals();
});

describe('loading and scope', () => {
  it('asks for the open project, then for every project in the scope "Todos"', async () => {
    const backend = mapBackend(sampleMap());
    await open();
    expect(overlay().getAttribute('role')).toBe('dialog');
    expect(overlay().getAttribute('aria-label')).toBe('Mapa del proyecto');
    expect(overlay().querySelector('h2')?.textContent).toBe('Mapa de Proyecto A');
    expect(backend.paths).toEqual(['GET /api/projects/a/map']);
    expect(document.querySelectorAll('.map-node')).toHaveLength(4);
    click(buttonByText(overlay(), 'Todos'));
    await settle();
    expect(overlay().querySelector('h2')?.textContent).toBe('Mapa de todos los proyectos');
    expect(backend.paths.at(-1)).toBe('GET /api/map');
    expect(buttonByText(overlay(), 'Todos')?.getAttribute('aria-pressed')).toBe('true');
    click(overlay().querySelector('[title="Actualizar el mapa"]'));
    await settle();
    expect(backend.paths.filter((path) => path === 'GET /api/map')).toHaveLength(2);
  });

  it('shows a failure in the banner and keeps the drawing it had', async () => {
    const backend = mapBackend(sampleMap());
    await open();
    backend.project = () => jsonReply({ message: 'El índice está ocupado.' }, 503);
    click(overlay().querySelector('[title="Actualizar el mapa"]'));
    await settle();
    expect(overlay().querySelector('[role="alert"]')?.textContent).toBe('El índice está ocupado.');
    expect(document.querySelectorAll('.map-node')).toHaveLength(4);
  });

  it('closes with Escape, and with "Cerrar"', async () => {
    mapBackend(sampleMap());
    const { onClose } = await open();
    press(document.body, 'Escape');
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(buttonByText(overlay(), 'Cerrar')?.title).toBe('Cerrar (Esc)');
    click(buttonByText(overlay(), 'Cerrar'));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

describe('when there is no map', () => {
  it.each([
    {
      name: 'search by meaning is off for a confidential project',
      reply: { available: false, reason: 'semantica-apagada' },
      meta: { ...metaOf('Proyecto A'), semanticSearch: false },
      text: 'El mapa une tus archivos por su significado, y este proyecto es confidencial: sus archivos solo se buscan por palabras. Puedes cambiarlo en «Búsqueda en el proyecto».',
      button: 'Volver al proyecto',
    },
    {
      name: 'search by meaning is off',
      reply: { available: false, reason: 'semantica-apagada' },
      text: 'El mapa une tus archivos por su significado, y la búsqueda por significado está apagada.',
      button: 'Ir a Ajustes › Avanzado',
    },
    {
      name: 'no embeddings provider',
      reply: { available: false, reason: 'sin-proveedor' },
      text: 'El mapa une tus archivos por su significado, y la búsqueda por significado aún no está lista en este equipo.',
      button: 'Ir a Ajustes › Avanzado',
    },
    {
      name: 'files still being prepared',
      reply: { available: true, pending: 4 },
      text: 'Tus archivos se están preparando para el mapa (4 pendientes). Vuelve a intentarlo en un momento.',
      button: 'Reintentar',
    },
    {
      name: 'nothing to show',
      reply: { available: true, pending: 0 },
      text: 'Aún no hay archivos de contexto ni documentos con contenido para mostrar en el mapa.',
      button: 'Reintentar',
    },
  ])('says why: $name', async ({ reply, meta, text, button }) => {
    const backend = mapBackend({ nodes: [], edges: [], ...reply } as MapData);
    const { onClose } = await open(meta ? { projectMeta: meta } : {});
    expect(overlay().querySelector('.map-unavailable p')?.textContent).toBe(text);
    expect(overlay().querySelector('[aria-label="Vista"]')).toBeNull();
    expect(overlay().querySelector('.map-search')).toBeNull();
    click(buttonByText(overlay(), button));
    await settle();
    if (button === 'Reintentar') {
      expect(backend.paths).toHaveLength(2);
      expect(onClose).not.toHaveBeenCalled();
    } else {
      expect(onClose).toHaveBeenCalled();
    }
    if (button === 'Ir a Ajustes › Avanzado') {
      expect(useAppStore.getState().mainView).toBe('settings');
      expect(useAppStore.getState().settingsTab).toBe('avanzado');
    }
  });
});

describe('notices', () => {
  it('tells what the map leaves out, counting hidden confidential projects apart from missing ones', async () => {
    const gone: ProjectRecord = { id: 'z', name: 'Viejo', path: '/p/viejo', exists: false };
    mapBackend(sampleMap({ pending: 2, truncated: true }), sampleMap({ excluded: 3 }));
    await open({ projects: [projectA, gone] });
    expect(banners()).toEqual([
      'Faltan 2 por preparar; aparecerán al actualizar. Hay muchos elementos: se muestran los 4 más extensos. ',
    ]);
    click(buttonByText(overlay(), 'Todos'));
    await settle();
    expect(banners()).toEqual([
      '2 proyectos confidenciales no aparecen: solo se buscan por palabras.',
      'Un proyecto de tu lista ya no tiene carpeta (se movió o se borró): Viejo.Quitarlos de la lista',
    ]);
    expect(overlay().querySelector('.map-missing span')?.getAttribute('title')).toBe('/p/viejo');
  });

  it('tells of hidden confidential projects over an empty map of all projects', async () => {
    mapBackend(sampleMap(), sampleMap({ nodes: [], edges: [], excluded: 1, pending: 3 }));
    await open();
    click(buttonByText(overlay(), 'Todos'));
    await settle();
    expect(banners()).toEqual(['1 proyecto confidencial no aparece: solo se buscan por palabras.']);
    expect(overlay().querySelector('.map-unavailable p')?.textContent).toBe(
      'Tus archivos se están preparando para el mapa (3 pendientes). Vuelve a intentarlo en un momento.',
    );
  });

  it('removes the projects without a folder after asking, then reloads', async () => {
    const gone = [
      { id: 'y', name: 'Uno', path: '/p/uno', exists: false },
      { id: 'z', name: 'Dos', path: '/p/dos', exists: false },
    ];
    const backend = mapBackend(sampleMap());
    await open({ projects: [projectA, ...gone] });
    click(buttonByText(overlay(), 'Todos'));
    await settle();
    expect(overlay().querySelector('.map-missing span')?.textContent).toBe(
      '2 proyectos de tu lista ya no tienen carpeta (se movió o se borró): Uno, Dos.',
    );
    click(buttonByText(overlay(), 'Quitarlos de la lista'));
    expect(await answerDialogWith(false)).toEqual({
      title: 'Quitar de la lista los proyectos sin carpeta',
      message: '«Uno», «Dos». No se borra ningún archivo: si recuperas una carpeta, ábrela de nuevo con «Abrir carpeta…».',
      confirmLabel: 'Quitar de la lista',
    });
    expect(backend.paths.some((path) => path.startsWith('DELETE'))).toBe(false);
    click(buttonByText(overlay(), 'Quitarlos de la lista'));
    await answerDialogWith(true);
    await settle();
    expect(backend.paths.filter((path) => path.startsWith('DELETE'))).toEqual(['DELETE /api/projects/y', 'DELETE /api/projects/z']);
    expect(backend.paths.filter((path) => path === 'GET /api/map')).toHaveLength(2);
  });
});

describe('the 2D drawing', () => {
  it('fits a single node at the centre at scale 2', async () => {
    area = { width: 240, height: 260 };
    mapBackend(sampleMap({ nodes: [informe], edges: [] }));
    await open();
    const [x, y] = offset(nodeEl(informe.id).getAttribute('transform')!);
    expect(group()).toBe(`translate(${120 - x! * 2},${130 - y! * 2}) scale(2)`);
  });

  it('draws kinds, pins, edge widths and lit edges around the selection', async () => {
    mapBackend(sampleMap({ nodes: [informe, { ...cliente, pinned: true }, charla, apunte] }));
    await open();
    expect(nodeEl(informe.id).getAttribute('class')).toBe('map-node is-documentos');
    expect(nodeEl(charla.id).querySelector('polygon')).not.toBeNull();
    expect(nodeEl(cliente.id).querySelector('.map-pin')?.getAttribute('r')).toBe('13');
    expect(nodeEl(apunte.id).querySelector('title')?.textContent).toBe('apunte.md');
    const widths = [...document.querySelectorAll('.map-edge')].map((edge) => Number(edge.getAttribute('stroke-width')));
    const k = Number(group()!.match(/scale\(([\d.]+)\)/)![1]);
    expect(widths[0]! * k).toBeCloseTo(1 + (3 * 0.25) / 0.65);
    expect(widths[1]! * k).toBeCloseTo(1 + (3 * 0.55) / 0.65);

    pointer(nodeEl(cliente.id).querySelector('circle:last-of-type')!, 'pointerdown', 10, 10);
    pointer(drawing(), 'pointerup', 12, 11);
    expect(nodeEl(cliente.id).getAttribute('class')).toBe('map-node is-contexto is-selected');
    expect(nodeEl(charla.id).getAttribute('class')).toBe('map-node is-conversaciones is-dim');
    expect([...document.querySelectorAll('.map-edge')].map((edge) => edge.getAttribute('class'))).toEqual([
      'map-edge is-lit',
      'map-edge',
    ]);
    expect(document.querySelectorAll('.map-edge')[1]?.getAttribute('stroke-opacity')).toBe('0.08');

    pointer(drawing(), 'pointerdown', 500, 500);
    pointer(drawing(), 'pointerup', 500, 500);
    expect(document.querySelector('.is-selected')).toBeNull();
  });

  it('drags a node moved more than 3 px without changing the selection, and pans the background', async () => {
    mapBackend(sampleMap());
    await open();
    const k = Number(group()!.match(/scale\(([\d.]+)\)/)![1]);
    const [x, y] = offset(nodeEl(informe.id).getAttribute('transform')!);
    const fitted = group();
    pointer(nodeEl(informe.id), 'pointerdown', 100, 100);
    pointer(drawing(), 'pointermove', 102, 102);
    pointer(drawing(), 'pointermove', 100 + 4 * k, 100 - 2 * k);
    pointer(drawing(), 'pointerup', 100 + 4 * k, 100 - 2 * k);
    const [x2, y2] = offset(nodeEl(informe.id).getAttribute('transform')!);
    expect(x2).toBeCloseTo(x! + 4);
    expect(y2).toBeCloseTo(y! - 2);
    expect(group()).toBe(fitted);
    expect(document.querySelector('.is-selected')).toBeNull();

    const view = group();
    pointer(drawing(), 'pointerdown', 0, 0);
    pointer(drawing(), 'pointermove', 2, 1);
    expect(group()).toBe(view);
    pointer(drawing(), 'pointermove', 30, -10);
    pointer(drawing(), 'pointerup', 30, -10);
    const [tx, ty] = offset(view!);
    expect(group()).toBe(`translate(${tx! + 30},${ty! - 10}) scale(${k})`);
  });

  it('zooms with the wheel, within 0.2 and 4', async () => {
    mapBackend(sampleMap());
    await open();
    for (let i = 0; i < 10; i++) {
      act(() => {
        drawing().dispatchEvent(new WheelEvent('wheel', { deltaY: -1000, clientX: 100, clientY: 100, cancelable: true }));
      });
    }
    expect(group()).toMatch(/scale\(4\)$/);
    act(() => {
      drawing().dispatchEvent(new WheelEvent('wheel', { deltaY: 100000, clientX: 100, clientY: 100, cancelable: true }));
    });
    expect(group()).toMatch(/scale\(0.2\)$/);
  });

  it('labels every node of a small map, and only the neighbourhood of a large one at scale 1', async () => {
    const many = Array.from({ length: 41 }, (_, i) => node(`n${i}`));
    mapBackend(sampleMap({ nodes: many, edges: [{ source: 'a:n0', target: 'a:n1', score: 0.5 }] }));
    area = { width: 100000, height: 100000 };
    await open();
    // Bring the scale to 1 whatever the fit gave.
    const k = Number(group()!.match(/scale\(([\d.]+)\)/)![1]);
    act(() => {
      drawing().dispatchEvent(new WheelEvent('wheel', { deltaY: Math.log(k) / 0.0015, clientX: 0, clientY: 0 }));
    });
    expect(Number(group()!.match(/scale\(([\d.]+)\)/)![1])).toBeCloseTo(1);
    expect(document.querySelectorAll('.map-label')).toHaveLength(0);
    pointer(nodeEl('a:n0'), 'pointerdown', 0, 0);
    pointer(drawing(), 'pointerup', 0, 0);
    expect([...document.querySelectorAll('.map-label')].map((label) => label.textContent)).toEqual(['n0', 'n1']);
  });
});

describe('search and details', () => {
  it('focuses the first node whose label or name contains the text, centred left of the card', async () => {
    mapBackend(sampleMap());
    await open();
    typeInto(overlay().querySelector<HTMLInputElement>('.map-search')!, 'informe');
    expect(overlay().querySelector<HTMLInputElement>('.map-search')?.placeholder).toBe('Buscar archivo o conversación…');
    expect(document.querySelector('.is-selected')?.getAttribute('data-node-id')).toBe(informe.id);
    const [x, y] = offset(nodeEl(informe.id).getAttribute('transform')!);
    const k = Number(group()!.match(/scale\(([\d.]+)\)/)![1]);
    expect(group()).toBe(`translate(${500 - x! * k - 160},${300 - y! * k}) scale(${k})`);
  });

  it('shows the selected node with its connections, best first, and focuses one on click', async () => {
    mapBackend(sampleMap());
    await open();
    typeInto(overlay().querySelector<HTMLInputElement>('.map-search')!, 'informe.docx');
    const card = overlay().querySelector('.map-details')!;
    expect(card.querySelector('h3')?.textContent).toBe('informe.docx');
    expect(card.querySelector('.map-details-facts')?.textContent).toBe('Documento · documentos');
    expect(card.querySelector('h4')?.textContent).toBe('Conectado con');
    expect([...card.querySelectorAll('li')].map((item) => item.textContent)).toEqual([
      'Charla del informe90 %Parecido entre «Fechas» y «Entrega»',
      'cliente60 %Parecido entre «Plazos» y el párrafo 5',
    ]);
    expect(buttonByText(card, 'Fijar')).toBeUndefined();
    click(card.querySelector('.map-connection'));
    expect(document.querySelector('.is-selected')?.getAttribute('data-node-id')).toBe(charla.id);
    expect(overlay().querySelector('.map-details-facts')?.textContent).toBe('Conversación');
  });

  it('names the folder and the project in the map of all projects, and says when nothing is alike', async () => {
    const lone = node('suelto', { project: 'b', dir: '', pinned: true, id: 'b:suelto' });
    mapBackend(sampleMap(), sampleMap({ nodes: [lone], edges: [], projects: [{ id: 'b', name: 'Proyecto B' }] }));
    await open();
    click(buttonByText(overlay(), 'Todos'));
    await settle();
    pointer(nodeEl('b:suelto'), 'pointerdown', 0, 0);
    pointer(drawing(), 'pointerup', 0, 0);
    const card = overlay().querySelector('.map-details')!;
    expect(card.querySelector('.map-details-facts')?.textContent).toBe('Nota · carpeta principal · Proyecto B · fijado');
    expect(card.querySelector('p:last-child')?.textContent).toBe('No se parece lo suficiente a ningún otro archivo.');
  });

  it('pins a context note of the open project and flips it at once', async () => {
    mapBackend(sampleMap());
    await open({
      contextFiles: [{ id: 'ctx1', name: 'cliente.md', title: 'cliente', content: '', includeInContext: false }],
    });
    typeInto(overlay().querySelector<HTMLInputElement>('.map-search')!, 'cliente');
    click(buttonByText(overlay().querySelector('.map-details')!, 'Fijar'));
    await settle();
    expect(buttonByText(overlay().querySelector('.map-details')!, 'Quitar de fijados')).toBeDefined();
    expect(nodeEl(cliente.id).querySelector('.map-pin')).not.toBeNull();
    expect(overlay().querySelector('.map-details-facts')?.textContent).toBe('Nota · contexto · fijado');
  });
});

describe('opening a node', () => {
  async function openFromCard(search: string) {
    typeInto(overlay().querySelector<HTMLInputElement>('.map-search')!, search);
    click(buttonByText(overlay().querySelector('.map-details')!, 'Abrir'));
    await settle();
  }

  it('opens a document in the document tab', async () => {
    mapBackend(sampleMap());
    const { onClose, editor } = await open();
    await openFromCard('informe.docx');
    expect(useAppStore.getState().activeTab).toBe('doc');
    expect(onClose).toHaveBeenCalled();
    expect(editor.openDocument).toHaveBeenCalledWith('documentos/informe.docx');
  });

  it('opens a conversation in the assistant', async () => {
    mapBackend(sampleMap());
    const loadConversation = vi.fn(async () => undefined);
    const { onClose } = await open({ loadConversation } as never);
    await openFromCard('charla');
    expect(useAppStore.getState().sidePanelTab).toBe('assistant');
    expect(onClose).toHaveBeenCalled();
    expect(loadConversation).toHaveBeenCalledWith('c-1');
  });

  it.each([
    { search: 'cliente', tab: 'ctx:ctx1' },
    { search: 'apunte', tab: 'md:notas/apunte.md' },
  ])('opens the note "$search" in its tab', async ({ search, tab }) => {
    mapBackend(sampleMap());
    const { onClose } = await open({
      contextFiles: [{ id: 'ctx1', name: 'cliente.md', title: 'cliente', content: '', includeInContext: false }],
    });
    await openFromCard(search);
    expect(useAppStore.getState().activeTab).toBe(tab);
    expect(onClose).toHaveBeenCalled();
  });

  it('asks before leaving a dirty document for another project; refusing changes nothing', async () => {
    const other = node('ajeno', { name: 'ajeno.docx', kind: 'docx', dir: 'documentos', project: 'b', id: 'b:ajeno' });
    mapBackend(sampleMap({ nodes: [other], edges: [] }));
    const switchProject = vi.fn(async () => undefined);
    const dirtyDoc = { name: 'x.docx', path: 'documentos/x.docx', dirty: true, changedOnDisk: false };
    const { onClose, editor } = await open({ currentDoc: dirtyDoc, switchProject, projects: [projectA, projectB] } as never);
    typeInto(overlay().querySelector<HTMLInputElement>('.map-search')!, 'ajeno');
    click(buttonByText(overlay().querySelector('.map-details')!, 'Abrir'));
    expect(await answerDialogWith(false)).toEqual({
      title: 'Hay cambios sin guardar en el documento',
      message:
        'Para abrirlo hay que cambiar de proyecto; el documento quedará abierto pero sin carpeta. Guárdalo antes si lo necesitas.',
      confirmLabel: 'Cambiar igualmente',
    });
    expect(switchProject).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
    expect(useAppStore.getState().currentDoc).toEqual(dirtyDoc);

    click(buttonByText(overlay().querySelector('.map-details')!, 'Abrir'));
    await answerDialogWith(true);
    expect(switchProject).toHaveBeenCalledWith('b');
    expect(editor.openDocument).toHaveBeenCalledWith('documentos/ajeno.docx');
  });

  it('stays open with the failure when the project switch fails', async () => {
    const other = node('ajeno', { name: 'ajeno.docx', kind: 'docx', project: 'b', id: 'b:ajeno' });
    mapBackend(sampleMap({ nodes: [other], edges: [] }));
    const switchProject = vi.fn(async () => {
      throw new Error('No existe la carpeta del proyecto.');
    });
    const { onClose, editor } = await open({ switchProject } as never);
    await openFromCard('ajeno');
    expect(overlay().querySelector('[role="alert"]')?.textContent).toBe('No existe la carpeta del proyecto.');
    expect(onClose).not.toHaveBeenCalled();
    expect(editor.openDocument).not.toHaveBeenCalled();
  });
});

describe('the 3D view', () => {
  it('is loaded when chosen, and a search hit there posts a new focus request each time', async () => {
    mapBackend(sampleMap());
    await open();
    expect(overlay().querySelector('.fake-3d')).toBeNull();
    click(buttonByText(overlay(), '3D'));
    await until(() => overlay().querySelector('.fake-3d') !== null);
    expect(document.querySelector('.map-drawing')).toBeNull();
    typeInto(overlay().querySelector<HTMLInputElement>('.map-search')!, 'cliente');
    const last = threeD.props.at(-1) as { selected: string; focus: { id: string; at: number }; map: MapData };
    expect(last.selected).toBe(cliente.id);
    expect(last.focus.id).toBe(cliente.id);
    expect(last.map.nodes).toHaveLength(4);
    typeInto(overlay().querySelector<HTMLInputElement>('.map-search')!, 'client');
    const again = threeD.props.at(-1) as { focus: unknown };
    expect(again.focus).not.toBe(last.focus);
  });
});
