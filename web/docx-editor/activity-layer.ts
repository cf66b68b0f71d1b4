// The activity layer: tinted ranges with a bar and label over the page canvases for the
// places being worked on and the short flashes after programmatic changes, plus a dock of
// chips that leads to each work activity when it is scrolled out of view.
import './activity-layer.css';
import { normaliseTarget, remapTarget, resolveTarget, type ActivityTarget, type ResolvedRange } from './activity-target';
import type { ActivityHost, ActivityLayer, ParagraphTextChange, SelectionRect } from './extensions';
import type { PageCard } from './page-card';
import type { ActivityInfo, ActivityOptions, ActivityTargetInput } from './types';

export const ACTIVITY_LABEL_MIN_MARGIN = 48;
const BAR_GAP = 10;
const BAR_MIN_LEFT = 2;

interface Activity {
  id: string;
  kind: 'work' | 'flash';
  label: string;
  color: string | null;
  target: ActivityTarget;
  timer: ReturnType<typeof setTimeout> | null;
}

interface Drawn {
  page: number;
  element: HTMLElement;
  top: number;
}

function layerOf(card: PageCard): HTMLElement {
  const sheet = card.canvas.parentElement ?? card.element;
  let layer = sheet.querySelector<HTMLElement>(':scope > .docx-activity-layer');
  if (!layer) {
    layer = document.createElement('div');
    layer.className = 'docx-activity-layer';
    sheet.append(layer);
  }
  layer.style.width = card.canvas.style.width;
  layer.style.height = card.canvas.style.height;
  return layer;
}

function box(element: HTMLElement, left: number, top: number, width?: number, height?: number): void {
  element.style.left = `${left}px`;
  element.style.top = `${top}px`;
  if (width !== undefined) element.style.width = `${width}px`;
  if (height !== undefined) element.style.height = `${height}px`;
}

function byPage(rects: SelectionRect[]): Map<number, SelectionRect[]> {
  const pages = new Map<number, SelectionRect[]>();
  for (const rect of rects) {
    const list = pages.get(rect.page) ?? [];
    list.push(rect);
    pages.set(rect.page, list);
  }
  return pages;
}

export function createActivityLayer(host: ActivityHost): ActivityLayer {
  const activities = new Map<string, Activity>();
  const drawn = new Map<string, Drawn>();
  const usedLayers = new Set<HTMLElement>();
  let counter = 0;
  let dock: HTMLElement | null = null;
  let frame: number | null = null;

  const sectionKeyOf = (activity: Activity, range: ResolvedRange | null): string | null => {
    if ('section' in activity.target) return activity.target.section;
    return range ? (host.sectionAt(range.startParagraph)?.key ?? null) : null;
  };

  const resolve = (activity: Activity) => resolveTarget(activity.target, host.sections, host.paragraphLength);

  function list(): ActivityInfo[] {
    const infos = [...activities.values()].map((activity): ActivityInfo => {
      const range = resolve(activity);
      return {
        id: activity.id,
        kind: activity.kind,
        label: activity.label,
        from: range ? range.startParagraph : null,
        to: range ? range.endParagraph : null,
        section: sectionKeyOf(activity, range),
        page: drawn.get(activity.id)?.page ?? null,
      };
    });
    return infos.sort((a, b) => (a.from ?? Infinity) - (b.from ?? Infinity));
  }

  function drawLabel(group: HTMLElement, label: string, barLeft: number, top: number): void {
    const element = document.createElement('div');
    element.className = 'docx-activity-label';
    element.textContent = label;
    element.title = label;
    const room = barLeft - 6;
    if (room >= ACTIVITY_LABEL_MIN_MARGIN) {
      element.classList.add('in-margin');
      box(element, barLeft - 4, top);
      element.style.maxWidth = `${room}px`;
    } else {
      box(element, barLeft, top);
    }
    group.append(element);
  }

  function draw(activity: Activity, cards: ReadonlyMap<number, PageCard>, zoom: number): void {
    const range = resolve(activity);
    if (!range) return;
    const rects = host.rects(range.startParagraph, range.startOffset, range.endParagraph, range.endOffset);
    const pages = byPage(rects);
    for (const page of [...pages.keys()].sort((a, b) => a - b)) {
      const card = cards.get(page);
      if (!card) continue;
      const pageRects = pages.get(page)!;
      const group = document.createElement('div');
      group.className = `docx-activity docx-activity-${activity.kind}`;
      group.dataset.activity = activity.id;
      if (activity.color) group.style.setProperty('--docx-activity', activity.color);
      for (const rect of pageRects) {
        const area = document.createElement('div');
        area.className = 'docx-activity-area';
        box(area, rect.x * zoom, rect.y * zoom, rect.width * zoom, rect.height * zoom);
        group.append(area);
      }
      const left = Math.min(...pageRects.map((rect) => rect.x));
      const top = Math.min(...pageRects.map((rect) => rect.y));
      const bottom = Math.max(...pageRects.map((rect) => rect.y + rect.height));
      const bar = document.createElement('div');
      bar.className = 'docx-activity-bar';
      const barLeft = Math.max(BAR_MIN_LEFT, left * zoom - BAR_GAP);
      box(bar, barLeft, top * zoom, undefined, (bottom - top) * zoom);
      group.append(bar);
      const first = !drawn.has(activity.id);
      if (first && activity.kind === 'work' && activity.label) drawLabel(group, activity.label, barLeft, top * zoom);
      const layer = layerOf(card);
      usedLayers.add(layer);
      layer.append(group);
      if (first) drawn.set(activity.id, { page, element: bar, top: top * zoom });
    }
  }

  function paint(): void {
    const cards = host.cards();
    // Only the layers drawn into are emptied: a render without activities touches no page.
    for (const layer of usedLayers) layer.replaceChildren();
    usedLayers.clear();
    drawn.clear();
    const zoom = host.zoom();
    for (const activity of activities.values()) draw(activity, cards, zoom);
    rebuildDock();
    host.sendActivity(list());
  }

  // ---- the dock of chips ----

  const scheduleDockUpdate = () => {
    if (frame !== null) return;
    frame = requestAnimationFrame(() => {
      frame = null;
      updateArrows();
    });
  };

  function stopListening(): void {
    document.removeEventListener('scroll', scheduleDockUpdate, { capture: true });
    window.removeEventListener('resize', scheduleDockUpdate);
    if (frame !== null) cancelAnimationFrame(frame);
    frame = null;
  }

  function chipText(activity: Activity): string {
    if (!('section' in activity.target)) return activity.label;
    const key = activity.target.section;
    const section = host.sections().find((item) => item.key === key);
    return `${activity.label} · ${section?.title || key}`;
  }

  function rebuildDock(): void {
    const work = [...activities.values()].filter((activity) => activity.kind === 'work');
    if (work.length === 0) {
      if (dock) {
        dock.remove();
        dock = null;
        stopListening();
      }
      return;
    }
    if (!dock) {
      dock = document.createElement('div');
      dock.className = 'docx-activity-dock';
      host.root.prepend(dock);
      document.addEventListener('scroll', scheduleDockUpdate, { capture: true, passive: true });
      window.addEventListener('resize', scheduleDockUpdate, { passive: true });
    }
    dock.replaceChildren(
      ...work.map((activity) => {
        const chip = document.createElement('button');
        chip.type = 'button';
        chip.className = 'docx-activity-chip';
        chip.dataset.activity = activity.id;
        chip.title = host.labels.goToActivity;
        if (activity.color) chip.style.setProperty('--docx-activity', activity.color);
        const dot = document.createElement('span');
        dot.className = 'docx-activity-dot';
        const text = document.createElement('span');
        text.className = 'docx-activity-chip-text';
        text.textContent = chipText(activity);
        const arrow = document.createElement('span');
        arrow.className = 'docx-activity-arrow';
        chip.append(dot, text, arrow);
        chip.addEventListener('click', () => reveal(activity.id));
        return chip;
      }),
    );
    updateArrows();
  }

  function updateArrows(): void {
    if (!dock) return;
    const root = host.root.getBoundingClientRect();
    const viewTop = Math.max(root.top, 0);
    const viewBottom = Math.min(root.bottom, window.innerHeight);
    for (const chip of dock.querySelectorAll<HTMLElement>('.docx-activity-chip')) {
      const bar = drawn.get(chip.dataset.activity ?? '')?.element;
      const arrow = chip.querySelector('.docx-activity-arrow')!;
      let text = '';
      if (bar) {
        const rect = bar.getBoundingClientRect();
        if (rect.bottom < viewTop) text = '↑';
        else if (rect.top > viewBottom) text = '↓';
      }
      arrow.textContent = text;
      chip.classList.toggle('in-view', !!bar && text === '');
    }
  }

  // ---- records ----

  function lastWork(): string | undefined {
    return [...activities.values()].filter((activity) => activity.kind === 'work').pop()?.id;
  }

  function reveal(id?: string): boolean {
    const wanted = id ?? lastWork();
    const place = wanted === undefined ? undefined : drawn.get(wanted);
    if (!place) return false;
    try {
      place.element.scrollIntoView({ behavior: 'smooth', block: 'center' });
    } catch {
      // Pages without scroll options take the plain form.
      place.element.scrollIntoView();
    }
    return true;
  }

  function drop(activity: Activity): void {
    if (activity.timer !== null) clearTimeout(activity.timer);
    activities.delete(activity.id);
  }

  function add(kind: 'work' | 'flash', input: ActivityTargetInput, options: ActivityOptions = {}): string {
    const target = normaliseTarget(input);
    counter += 1;
    const activity: Activity = {
      id: `a${counter}`,
      kind,
      label: options.label ?? host.labels.agent,
      color: options.color ? String(options.color) : null,
      target,
      timer: null,
    };
    const ttl = Number(options.ttl);
    if (ttl > 0) {
      activity.timer = setTimeout(() => {
        activity.timer = null;
        if (activities.get(activity.id) === activity) {
          activities.delete(activity.id);
          paint();
        }
      }, ttl);
    }
    activities.set(activity.id, activity);
    paint();
    return activity.id;
  }

  function remove(id: string): boolean {
    const activity = activities.get(id);
    if (!activity) return false;
    drop(activity);
    paint();
    return true;
  }

  function update(id: string, input: ActivityTargetInput, options: { label?: string } = {}): boolean {
    const activity = activities.get(id);
    if (!activity) return false;
    activity.target = normaliseTarget(input);
    if (options.label !== undefined) activity.label = String(options.label);
    paint();
    return true;
  }

  function remap(change: ParagraphTextChange): void {
    for (const activity of activities.values()) activity.target = remapTarget(activity.target, change);
  }

  function clear(): void {
    for (const activity of [...activities.values()]) drop(activity);
    paint();
  }

  return {
    add,
    remove,
    list,
    paint,
    reveal,
    has: (id) => activities.has(id),
    size: () => activities.size,
    update,
    remap,
    clear,
    destroy() {
      for (const activity of [...activities.values()]) drop(activity);
      drawn.clear();
      dock?.remove();
      dock = null;
      stopListening();
    },
  };
}
