// Pieces shared by the service objects: path segments, query values and raw bodies.
import type { RawBody } from '../backend/client';

/** One path segment; "/", "?" and spaces never split or end the path. */
export const segment = encodeURIComponent;

export const projectPath = (projectId: string): string => `/api/projects/${segment(projectId)}`;

export const relPathQuery = (rel: string): string => `?path=${encodeURIComponent(rel)}`;

export const TEXT_BODY_TYPE = 'text/markdown; charset=utf-8';
export const BYTES_BODY_TYPE = 'application/octet-stream';

export function rawBodyType(content: RawBody): string {
  return typeof content === 'string' ? TEXT_BODY_TYPE : BYTES_BODY_TYPE;
}

export async function bodyBytes(response: Response): Promise<Uint8Array> {
  return new Uint8Array(await response.arrayBuffer());
}
