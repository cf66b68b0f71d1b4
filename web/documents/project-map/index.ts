export { ProjectMap, type ProjectMapProps } from './ProjectMap';
export { layoutMap } from './layoutMap';
export type { MapData, MapEdge, MapNode } from './mapModel';
