// A map node for tests: a context note of project "a" unless the fields say otherwise.
import type { MapNode } from './mapModel';

export const mapNode = (id: string, fields: Partial<MapNode> = {}): MapNode => ({
  id,
  name: `${id}.md`,
  kind: 'md',
  dir: 'contexto',
  project: 'a',
  chunks: 4,
  pinned: false,
  ...fields,
});
