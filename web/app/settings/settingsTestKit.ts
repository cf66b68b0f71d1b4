// Test helpers for the settings and account views: a fake backend answering by route, and
// ways to type, choose and wait that go through React's own events.
import { act } from 'react';
import { vi } from 'vitest';
import { installFetch, jsonReply, type RecordedRequest } from '../testing/fakeFetch';

/** A failing reply as the backend sends it. */
export class Failure {
  constructor(
    readonly message: string,
    readonly reason?: string,
    readonly status = 400,
  ) {}
}

export type Route = unknown | ((body: any, request: RecordedRequest) => unknown);

export interface FakeBackend {
  requests: RecordedRequest[];
  routes: Map<string, Route>;
  /** The parsed bodies of the requests sent to "METHOD /path" (query included when given). */
  bodies(key: string): any[];
  count(key: string): number;
}

/** JSON bodies parsed; anything else (a raw file write) as its text. */
const parsed = (body: string | undefined): any => {
  if (body === undefined) return undefined;
  try {
    return JSON.parse(body);
  } catch {
    return body;
  }
};

const keyOf = (request: RecordedRequest, withQuery: boolean) => {
  const url = new URL(request.url);
  return `${request.method} ${url.pathname}${withQuery ? url.search : ''}`;
};

/** Routes are "METHOD /path" (or with the query); a missing route answers 404. */
export function installBackend(routes: Record<string, Route>): FakeBackend {
  const table = new Map<string, Route>(Object.entries(routes));
  const { requests } = installFetch(async (request) => {
    const route = table.has(keyOf(request, true)) ? table.get(keyOf(request, true)) : table.get(keyOf(request, false));
    if (route === undefined) return jsonReply({ message: `sin ruta ${keyOf(request, true)}` }, 404);
    try {
      const body = parsed(request.body);
      const value = typeof route === 'function' ? await route(body, request) : route;
      if (value instanceof Failure) throw value;
      return value === undefined ? new Response('', { status: 200 }) : jsonReply(value);
    } catch (failure) {
      if (failure instanceof Failure) return jsonReply({ message: failure.message, reason: failure.reason }, failure.status);
      throw failure;
    }
  });
  const matching = (key: string) =>
    requests.filter((request) => keyOf(request, true) === key || keyOf(request, false) === key);
  return {
    requests,
    routes: table,
    bodies: (key) => matching(key).map((request) => parsed(request.body)),
    count: (key) => matching(key).length,
  };
}

/** Lets pending replies and state updates run; works with faked timeouts too. */
export async function settle(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 8; i++) await new Promise((resolve) => setImmediate(resolve));
  });
}

export async function until(condition: () => boolean): Promise<void> {
  for (let i = 0; i < 100 && !condition(); i++) await settle();
  if (!condition()) throw new Error('condition never held');
}

/** Fakes timeouts only, so the fake backend's replies still arrive. */
export function fakeTimeouts(): void {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
}

type Field = HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement;

export function typeInto(field: Field | null | undefined, text: string): void {
  if (!field) throw new Error('no field to type into');
  const prototype = Object.getPrototypeOf(field) as object;
  act(() => {
    Object.getOwnPropertyDescriptor(prototype, 'value')?.set?.call(field, text);
    field.dispatchEvent(new Event(field instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
  });
}

export function leave(field: Element | null | undefined): void {
  if (!field) throw new Error('no field to leave');
  act(() => {
    field.dispatchEvent(new FocusEvent('focusout', { bubbles: true }));
  });
}

export function submit(form: HTMLFormElement | null | undefined): void {
  if (!form) throw new Error('no form');
  act(() => {
    form.dispatchEvent(new Event('submit', { bubbles: true, cancelable: true }));
  });
}

export const texts = (root: ParentNode, selector: string) =>
  [...root.querySelectorAll(selector)].map((element) => element.textContent ?? '');

export const inside = (root: ParentNode, label: string) => {
  const found = root.querySelector(`[aria-label="${label}"]`);
  if (!found) throw new Error(`nothing labelled ${label}`);
  return found as HTMLElement;
};
