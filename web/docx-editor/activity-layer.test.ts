import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import './editor-extras';
import { normaliseTarget, remapTarget } from './activity-target';
import { closeEditors, eventsNamed, openEditor, type Opened } from './testing/editor-fixture';
import { para, TemplateSession } from './testing/fake-templates';
import type { DocxEditorOptions, SectionInfo } from './types';

vi.mock('./docx-session', () => import('./testing/fake-templates'));
vi.mock('./engine-loader', () => import('./testing/ready-engine'));

const scrolled: Array<{ element: Element; options: unknown }> = [];

beforeEach(() => {
  TemplateSession.sections = [];
  scrolled.length = 0;
  Element.prototype.scrollIntoView = function (this: Element, options?: unknown) {
    scrolled.push({ element: this, options });
  };
});

afterEach(() => {
  vi.useRealTimers();
  closeEditors();
});

function paragraphs(count: number) {
  return Array.from({ length: count }, (_, index) => para(`Párrafo ${index}`));
}

function open(count: number, options: DocxEditorOptions = {}): Promise<Opened> {
  return openEditor({ main: paragraphs(count) }, options);
}

function groups(opened: Opened, id?: string): HTMLElement[] {
  const selector = id ? `.docx-activity[data-activity="${id}"]` : '.docx-activity';
  return Array.from(opened.editor.root.querySelectorAll<HTMLElement>(selector));
}

function style(element: Element | null | undefined): Record<string, string> {
  const css = (element as HTMLElement).style;
  return Object.fromEntries(['left', 'top', 'width', 'height', 'max-width'].map((name) => [name, css.getPropertyValue(name)]).filter(([, value]) => value));
}

const INTRO: SectionInfo = { key: 'introduccion', title: 'Introducción', first: 1, last: 2, depth: 0, parent: null, locked: false };

describe('targets', () => {
  it.each([
    ['a section key', 'intro', { section: 'intro' }],
    ['a section record', { section: 'intro' }, { section: 'intro' }],
    ['from and to', { from: 3, to: 5 }, { from: 3, to: 5 }],
    ['to before from', { from: 3, to: 1 }, { from: 3, to: 3 }],
    ['from alone', { from: 3 }, { from: 3, to: 3 }],
    ['first and count', { first: 4, count: 3 }, { from: 4, to: 6 }],
    ['a count of 0', { first: 4, count: 0 }, { from: 4, to: 4 }],
    ['a span', { paragraph: 2, offset: -3, length: 4 }, { paragraph: 2, offset: 0, length: 4 }],
    ['a span without offset', { paragraph: 2, length: -1 }, { paragraph: 2, offset: 0, length: 0 }],
    ['a paragraph', { paragraph: 2 }, { from: 2, to: 2 }],
  ])('normalises %s', (_name, input, expected) => {
    expect(normaliseTarget(input)).toEqual(expected);
  });

  it.each([[''], [{ from: 1.5 }], [{ first: 1 }], [null], [7]])('refuses %j', (input) => {
    expect(() => normaliseTarget(input)).toThrow(
      'docx-editor: an activity needs a section key, {from, to}, {first, count} or {paragraph, offset, length}',
    );
  });

  it('moves targets after an edit as the paragraph texts changed', () => {
    const inserted = { head: 3, tail: 20, oldLength: 23, delta: 2 };
    expect(remapTarget({ from: 10, to: 12 }, inserted)).toEqual({ from: 12, to: 14 });
    expect(remapTarget({ from: 1, to: 2 }, inserted)).toEqual({ from: 1, to: 2 });
    expect(remapTarget({ paragraph: 16777216, offset: 0, length: 1 }, inserted)).toEqual({ paragraph: 16777216, offset: 0, length: 1 });
    expect(remapTarget({ section: 'a' }, inserted)).toEqual({ section: 'a' });
    // Paragraphs 4 to 8 became one: a range ending inside keeps its start and ends at the head.
    const merged = { head: 4, tail: 10, oldLength: 19, delta: -4 };
    expect(remapTarget({ from: 5, to: 7 }, merged)).toEqual({ from: 5, to: 5 });
    expect(remapTarget({ from: 2, to: 12 }, merged)).toEqual({ from: 2, to: 8 });
    expect(remapTarget({ from: 5, to: 7 }, { head: 4, tail: 10, oldLength: 19, delta: 0 })).toEqual({ from: 5, to: 7 });
  });
});

describe('painting', () => {
  it('highlights a section with areas, a bar, a label and a chip that names the section', async () => {
    TemplateSession.sections = [INTRO];
    const opened = await open(4);
    const handle = opened.editor.markActivity('introduccion', { label: 'Revisando', color: '#0ea5e9' });
    const [group] = groups(opened, handle.id);
    expect(group!.className).toBe('docx-activity docx-activity-work');
    expect(group!.style.getPropertyValue('--docx-activity')).toBe('#0ea5e9');
    expect(group!.parentElement!.className).toBe('docx-activity-layer');
    expect(Array.from(group!.querySelectorAll('.docx-activity-area')).map(style)).toEqual([
      { left: '0px', top: '120px', width: '90px', height: '20px' },
      { left: '0px', top: '140px', width: '90px', height: '20px' },
    ]);
    expect(style(group!.querySelector('.docx-activity-bar'))).toEqual({ left: '2px', top: '120px', height: '40px' });
    const label = group!.querySelector<HTMLElement>('.docx-activity-label')!;
    expect([label.textContent, label.title, label.classList.contains('in-margin')]).toEqual(['Revisando', 'Revisando', false]);
    const chip = opened.editor.root.querySelector<HTMLElement>('.docx-activity-dock > .docx-activity-chip')!;
    expect(opened.editor.root.firstElementChild!.className).toBe('docx-activity-dock');
    expect([chip.textContent, chip.title, chip.dataset.activity]).toEqual(['Revisando · Introducción', 'Ir a donde se está trabajando', 'a1']);
    expect(opened.editor.activities()).toEqual([
      { id: 'a1', kind: 'work', label: 'Revisando', from: 1, to: 2, section: 'introduccion', page: 1 },
    ]);
  });

  it.each([
    ['80 px from the edge goes into the margin', 8, true, { left: '66px', top: '100px', 'max-width': '64px' }],
    ['40 px from the edge sits above the range', 4, false, { left: '30px', top: '100px' }],
  ])('a label %s', async (_name, offset, inMargin, expected) => {
    const opened = await open(2);
    opened.editor.markActivity({ paragraph: 0, offset, length: 2 });
    const label = opened.editor.root.querySelector('.docx-activity-label')!;
    expect([label.textContent, label.classList.contains('in-margin'), style(label)]).toEqual(['Agente', inMargin, expected]);
  });

  it('scales the drawing with the zoom and draws unresolved targets nowhere', async () => {
    const opened = await open(3, { zoom: 2 });
    opened.editor.markActivity({ paragraph: 1, offset: 2, length: 50 });
    opened.editor.markActivity('nadie');
    const area = opened.editor.root.querySelector('.docx-activity-area');
    // The span stops at the paragraph's end (9 code points).
    expect(style(area)).toEqual({ left: '40px', top: '240px', width: '140px', height: '40px' });
    expect(opened.editor.activities().map((info) => [info.id, info.from, info.page, info.section])).toEqual([
      ['a1', 1, 1, null],
      ['a2', null, null, 'nadie'],
    ]);
  });

  it('keeps a work activity on its paragraphs when two paragraphs are inserted before it', async () => {
    const opened = await open(16);
    opened.editor.markActivity({ from: 10, to: 12 });
    opened.editor.insertParagraphs(['x', 'y'], { at: { paragraph: 0, offset: 9 } });
    const work = opened.editor.activities().find((info) => info.kind === 'work')!;
    expect([work.from, work.to]).toEqual([12, 14]);
    expect(style(groups(opened, 'a1')[0]!.querySelector('.docx-activity-bar'))).toEqual({ left: '2px', top: '340px', height: '60px' });
  });

  it('sends the activity event only when the list changed', async () => {
    const opened = await open(3);
    const handle = opened.editor.markActivity({ from: 0, to: 1 });
    opened.editor.setZoom(1);
    opened.editor.setZoom(1);
    handle.update({ from: 2 }, { label: 'Otro' });
    handle.done();
    expect(eventsNamed(opened, 'activity').map((detail) => detail.activities.map((info) => [info.label, info.from]))).toEqual([
      [['Agente', 0]],
      [['Otro', 2]],
      [],
    ]);
    expect(opened.editor.root.querySelector('.docx-activity-dock')).toBeNull();
  });
});

describe('flashes and timers', () => {
  it('flashes an insertion for the flash time and then removes it', async () => {
    const opened = await open(3);
    vi.useFakeTimers();
    opened.editor.insertText('nuevo', { at: { paragraph: 0, offset: 0 } });
    const flash = groups(opened)[0]!;
    expect(flash.className).toBe('docx-activity docx-activity-flash');
    expect(flash.querySelector('.docx-activity-label')).toBeNull();
    expect(opened.editor.root.querySelector('.docx-activity-dock')).toBeNull();
    vi.advanceTimersByTime(1799);
    expect(opened.editor.activities()).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(opened.editor.activities()).toEqual([]);
    expect(groups(opened)).toEqual([]);
    expect(eventsNamed(opened, 'activity').at(-1)).toEqual({ activities: [] });
  });

  it('honours a work activity ttl and a shorter flash option', async () => {
    const opened = await open(3, { flash: 500 });
    vi.useFakeTimers();
    opened.editor.markActivity({ from: 0 }, { ttl: 1000 });
    opened.editor.insertText('x', { at: { paragraph: 2, offset: 0 } });
    vi.advanceTimersByTime(500);
    expect(opened.editor.activities().map((info) => info.kind)).toEqual(['work']);
    vi.advanceTimersByTime(500);
    expect(opened.editor.activities()).toEqual([]);
  });

  it('closing the document clears every activity and its timer', async () => {
    const opened = await open(3);
    vi.useFakeTimers();
    opened.editor.markActivity({ from: 0 }, { ttl: 1000 });
    opened.editor.close();
    expect(opened.editor.activities()).toEqual([]);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('the dock', () => {
  function place(element: Element, top: number, bottom: number): void {
    element.getBoundingClientRect = () => ({ top, bottom, left: 0, right: 100, width: 100, height: bottom - top, x: 0, y: top, toJSON: () => null });
  }

  it('points at a work activity out of view, follows scrolling and reveals it on a click', async () => {
    const opened = await open(6);
    place(opened.editor.root, 0, 400);
    const first = opened.editor.markActivity({ from: 1 }, { label: 'Uno' });
    opened.editor.markActivity({ from: 3 }, { label: 'Dos' });
    const chips = () => Array.from(opened.editor.root.querySelectorAll<HTMLElement>('.docx-activity-chip'));
    const arrows = () => chips().map((chip) => [chip.querySelector('.docx-activity-arrow')!.textContent, chip.classList.contains('in-view')]);
    expect(arrows()).toEqual([['', true], ['', true]]);

    vi.useFakeTimers();
    const bars = Array.from(opened.editor.root.querySelectorAll('.docx-activity-bar'));
    place(bars[0]!, -200, -180);
    place(bars[1]!, 900, 920);
    document.dispatchEvent(new Event('scroll'));
    document.dispatchEvent(new Event('scroll'));
    expect(arrows()).toEqual([['', true], ['', true]]);
    vi.advanceTimersByTime(32);
    expect(arrows()).toEqual([['↑', false], ['↓', false]]);

    chips()[0]!.click();
    expect(scrolled).toEqual([{ element: bars[0], options: { behavior: 'smooth', block: 'center' } }]);
    expect(opened.editor.revealActivity()).toBe(true);
    expect(scrolled[1]!.element).toBe(bars[1]);
    expect(first.reveal()).toBe(true);
    expect(opened.editor.revealActivity('a9')).toBe(false);
  });

  it('is removed with the last work activity and when the editor is destroyed', async () => {
    const opened = await open(3);
    opened.editor.markActivity({ from: 0 });
    opened.editor.clearActivity('a1');
    expect(opened.editor.root.querySelector('.docx-activity-dock')).toBeNull();
    opened.editor.markActivity({ from: 0 });
    const root = opened.editor.root;
    opened.editor.destroy();
    expect(root.querySelector('.docx-activity-dock')).toBeNull();
  });
});
