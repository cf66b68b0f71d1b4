import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createRoot, type Root } from 'react-dom/client';
import '../../app/testing/render';
import type { FocusRequest, MapData, MapNode } from './mapModel';
import ProjectMap3D from './ProjectMap3D';
import { mapNode } from './testNodes';

type Accessor = (item: Record<string, unknown>) => unknown;

/** A stand-in for the 3D graph: records every setting and hands the callbacks to the test. */
const fake = vi.hoisted(() => {
  class FakeGraph {
    static created: FakeGraph[] = [];
    settings: Record<string, unknown[]> = {};
    data: { nodes: Record<string, unknown>[]; links: unknown[] } = { nodes: [], links: [] };
    destroyed = false;
    constructor(
      readonly element: HTMLElement,
      readonly options: unknown,
    ) {
      const proxy: FakeGraph = new Proxy(this, {
        get(target, key: string) {
          if (key in target) return (target as unknown as Record<string, unknown>)[key];
          return (...args: unknown[]) => {
            target.settings[key] = args;
            return proxy;
          };
        },
      });
      FakeGraph.created.push(proxy);
      return proxy;
    }
    graphData(data?: FakeGraph['data']) {
      if (data === undefined) return this.data;
      this.data = data;
      return this;
    }
    _destructor() {
      this.destroyed = true;
    }
    setting(name: string) {
      return this.settings[name];
    }
  }
  return { FakeGraph };
});

vi.mock('3d-force-graph', () => ({ default: fake.FakeGraph }));

const node = (id: string, fields: Partial<MapNode> = {}) => mapNode(id, { chunks: 3, ...fields });

const map: MapData = {
  available: true,
  nodes: [node('a', { title: 'Acta' }), node('b', { kind: 'docx', name: 'b.docx' }), node('c', { kind: 'conversation' }), node('d')],
  edges: [
    { source: 'a', target: 'b', score: 1 },
    { source: 'c', target: 'd', score: 0.2 },
  ],
};

const graphs = () => fake.FakeGraph.created;
const accessor = (graph: InstanceType<typeof fake.FakeGraph>, name: string) => graph.setting(name)![0] as Accessor;

beforeEach(() => {
  fake.FakeGraph.created = [];
  vi.stubGlobal(
    'ResizeObserver',
    class {
      observe() {}
      disconnect() {}
    },
  );
  document.documentElement.style.setProperty('--bg', '#101010');
  document.documentElement.style.setProperty('--text-strong', '#ffffff');
});

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.documentElement.removeAttribute('style');
  document.documentElement.removeAttribute('data-theme');
  vi.unstubAllGlobals();
});

let root: Root | null = null;

function render(props: { selected?: string | null; focus?: FocusRequest | null; data?: MapData } = {}) {
  const onSelect = vi.fn();
  const element = (next: typeof props) => (
    <ProjectMap3D map={next.data ?? map} selected={next.selected ?? null} focus={next.focus ?? null} onSelect={onSelect} />
  );
  const container = document.createElement('div');
  document.body.appendChild(container);
  const current = createRoot(container);
  root = current;
  act(() => current.render(element(props)));
  return {
    onSelect,
    rerender: (next: typeof props) => act(() => current.render(element(next))),
    unmount: () => act(() => current.unmount()),
  };
}

describe('ProjectMap3D', () => {
  it('builds the graph with orbit controls and the map as data', () => {
    render();
    const [graph] = graphs();
    expect(graph!.options).toEqual({ controlType: 'orbit' });
    expect(graph!.setting('showNavInfo')).toEqual([false]);
    expect(graph!.setting('nodeId')).toEqual(['id']);
    expect(graph!.setting('enableNodeDrag')).toEqual([false]);
    expect(graph!.setting('cooldownTicks')).toEqual([120]);
    expect(graph!.setting('nodeOpacity')).toEqual([0.95]);
    expect(graph!.setting('linkOpacity')).toEqual([0.45]);
    expect(accessor(graph!, 'nodeVal')({ chunks: 3 })).toBe(4);
    expect(accessor(graph!, 'nodeLabel')({ title: 'Acta', name: 'a.md' })).toBe('Acta');
    expect(accessor(graph!, 'nodeLabel')({ name: 'b.docx' })).toBe('b.docx');
    expect(accessor(graph!, 'linkWidth')({ score: 1 })).toBeCloseTo(1.8);
    expect(accessor(graph!, 'linkWidth')({ score: 0.2 })).toBeCloseTo(0.3);
    expect(graph!.data.nodes.map((item) => item.id)).toEqual(['a', 'b', 'c', 'd']);
    expect(graph!.setting('backgroundColor')).toEqual(['#101010']);
  });

  it('selects on node and background clicks, and fits the camera only the first time the engine stops', () => {
    const { onSelect } = render();
    const [graph] = graphs();
    accessor(graph!, 'onNodeClick')({ id: 'c' });
    expect(onSelect).toHaveBeenLastCalledWith('c');
    (graph!.setting('onBackgroundClick')![0] as () => void)();
    expect(onSelect).toHaveBeenLastCalledWith(null);
    const stop = graph!.setting('onEngineStop')![0] as () => void;
    stop();
    stop();
    expect(graph!.setting('zoomToFit')).toEqual([600, 60]);
    graph!.settings.zoomToFit = [];
    stop();
    expect(graph!.setting('zoomToFit')).toEqual([]);
  });

  it('colours the selection, its neighbourhood and the rest from the theme', () => {
    const { rerender } = render();
    const [graph] = graphs();
    const colourOf = (id: string, kind: string) => accessor(graph!, 'nodeColor')({ id, kind });
    expect([colourOf('a', 'md'), colourOf('b', 'docx'), colourOf('c', 'conversation')]).toEqual(['#e4e4e4', '#8e8e8e', '#c8c8c8']);
    expect(accessor(graph!, 'linkColor')({ source: 'a', target: 'b' })).toBe('#8e8e8e');
    rerender({ selected: 'a' });
    expect([colourOf('a', 'md'), colourOf('b', 'docx'), colourOf('d', 'md')]).toEqual(['#ffffff', '#8e8e8e', '#3d3d3d']);
    expect(accessor(graph!, 'linkColor')({ source: { id: 'a' }, target: { id: 'b' } })).toBe('#e4e4e4');
    expect(accessor(graph!, 'linkColor')({ source: { id: 'c' }, target: { id: 'd' } })).toBe('#3d3d3d');
  });

  it('adds a text label under each node, in the muted colour', () => {
    const drawn: { text: string; colour: unknown }[] = [];
    const context = {
      font: '',
      fillStyle: '' as unknown,
      textBaseline: '',
      measureText: (text: string) => ({ width: text.length * 20 }),
      fillText(text: string) {
        drawn.push({ text, colour: this.fillStyle });
      },
    };
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(context as never);
    render();
    const [graph] = graphs();
    expect(graph!.setting('nodeThreeObjectExtend')).toEqual([true]);
    const sprite = accessor(graph!, 'nodeThreeObject')({ ...map.nodes[1] }) as { position: { y: number }; scale: { x: number; y: number } };
    expect(drawn).toEqual([{ text: 'b', colour: '#8e8e8e' }]);
    expect(sprite.position.y).toBe(-8);
    expect(sprite.scale.y).toBe(3);
  });

  it('reads the colours again when the theme changes', async () => {
    render();
    const [graph] = graphs();
    document.documentElement.style.setProperty('--bg', '#fafafa');
    await act(async () => {
      document.documentElement.setAttribute('data-theme', 'light');
      await Promise.resolve();
    });
    expect(graph!.setting('backgroundColor')).toEqual(['#fafafa']);
  });

  it('moves the camera to a focused node once it has a place, and again for a repeated request', () => {
    const { rerender } = render();
    const [graph] = graphs();
    rerender({ focus: { id: 'b', at: 1 } });
    expect(graph!.setting('cameraPosition')).toBeUndefined();
    Object.assign(graph!.data.nodes[1]!, { x: 30, y: 40, z: 0 });
    rerender({ focus: { id: 'b', at: 2 } });
    expect(graph!.setting('cameraPosition')).toEqual([{ x: 30 * 2.8, y: 40 * 2.8, z: 0 }, { x: 30, y: 40, z: 0 }, 1000]);
    graph!.settings.cameraPosition = [];
    rerender({ focus: { id: 'b', at: 3 } });
    expect(graph!.setting('cameraPosition')).toHaveLength(3);
  });

  it('makes a new graph for a new map and destroys the old one, and the last one on unmount', () => {
    const { rerender, unmount } = render();
    rerender({ data: { ...map, nodes: map.nodes.slice(0, 2), edges: [] } });
    expect(graphs()).toHaveLength(2);
    expect(graphs()[0]!.destroyed).toBe(true);
    expect(graphs()[1]!.data.nodes).toHaveLength(2);
    unmount();
    expect(graphs()[1]!.destroyed).toBe(true);
  });
});
