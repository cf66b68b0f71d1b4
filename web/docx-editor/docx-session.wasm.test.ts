// The session wrapper over the real engine module, compiled from its .wasm in node.
import { beforeAll, describe, expect, it } from 'vitest';
import { DocxSession } from './docx-session';
import { engineInstance } from './engine-loader';
import { engineExports, loadRealEngine } from './testing/real-engine';

// An engine build from before the session exports existed has nothing to test here.
const hasSessions = engineExports('docxsession_new_sample');

describe.skipIf(!hasSessions)('DocxSession over the engine module', () => {
  beforeAll(loadRealEngine);

  it('opens the sample, reads it and saves bytes that open again', () => {
    const sample = DocxSession.new_sample();
    const text = sample.get_raw_text();
    expect(text.length).toBeGreaterThan(0);
    const saved = sample.export_bytes();
    expect([...saved.subarray(0, 2)]).toEqual([0x50, 0x4b]);
    const again = new DocxSession(saved);
    expect(again.get_raw_text()).toBe(text);
    expect(JSON.parse(again.get_stats_json())).toEqual(JSON.parse(sample.get_stats_json()));
    sample.free();
    again.free();
  });

  it('throws engine failures as plain texts and leaves the session usable', () => {
    let thrown: unknown;
    try {
      new DocxSession(new TextEncoder().encode('esto no es un paquete'));
    } catch (error) {
      thrown = error;
    }
    expect(typeof thrown).toBe('string');
    expect((thrown as string).length).toBeGreaterThan(0);
    const blank = DocxSession.new_blank('a4');
    expect(() => blank.edit(999999, 0, 999999, 0, 'x', '{"broken"', false)).toThrow();
    expect(typeof blank.get_raw_text()).toBe('string');
    blank.free();
  });

  it('answers the caret exports without a layout: null and an empty list, with absent hints', () => {
    const blank = DocxSession.new_blank(null);
    expect(blank.caret_box(0, 0)).toBe('null');
    expect(blank.caret_box(0, 0, null, 0)).toBe('null');
    expect(blank.selection_rects_range(0, 0, 0, 0)).toBe('[]');
    expect(JSON.parse(blank.undo())).toMatchObject({ done: false, selection: null });
    expect(blank.can_undo()).toBe(false);
    blank.free();
  });

  it('passes texts with characters beyond ASCII and keeps memory views across growth', () => {
    const sample = DocxSession.new_sample();
    const before = engineInstance().module.HEAPU8.buffer;
    // A large argument makes the module memory grow.
    const big = new Uint8Array(64 * 1024 * 1024);
    big.set([0x50, 0x4b, 0x03, 0x04]);
    expect(() => new DocxSession(big)).toThrow();
    expect(engineInstance().module.HEAPU8.buffer).not.toBe(before);
    expect(sample.get_raw_text().length).toBeGreaterThan(0);
    // The engine names the page size it was given: the text went in intact, past the ASCII start.
    const size = `a${'ñandú 😀'.repeat(40)}`;
    let thrown: unknown;
    try {
      DocxSession.new_blank(size);
    } catch (error) {
      thrown = error;
    }
    expect(thrown).toContain(`'${size}'`);
    sample.free();
  });

  it('lays out with the measure callback, sends unchanged pages as stubs and answers caret queries', () => {
    const sample = DocxSession.new_sample();
    const families = new Set<string>();
    const measure = (text: string, family: string, size: number) => {
      families.add(family);
      return [...text].length * size * 0.5;
    };
    const full = JSON.parse(sample.compute_canvas_layout_json('BORRADOR', 0, measure, false));
    expect(full.total_pages).toBeGreaterThanOrEqual(1);
    expect(full.pages[0].items.some((item: { type: string }) => item.type === 'watermark')).toBe(true);
    expect(families.size).toBeGreaterThan(0);
    const again = JSON.parse(sample.compute_canvas_layout_json('BORRADOR', 0, measure, true));
    expect(again.pages.every((page: { unchanged?: boolean }) => page.unchanged === true)).toBe(true);
    const caret = JSON.parse(sample.caret_box(0, 0, measure));
    expect(caret).toMatchObject({ page: 1 });
    sample.free();
  });

  it('refuses calls on a freed session and a call from inside the measure callback', () => {
    const sample = DocxSession.new_sample();
    const inner: unknown[] = [];
    sample.compute_canvas_layout_json(null, 0.2, (text) => {
      try {
        sample.get_raw_text();
      } catch (error) {
        inner.push(error);
      }
      return text.length * 7;
    });
    expect(inner.length).toBeGreaterThan(0);
    for (const error of inner) expect((error as Error).message).toMatch(/^docx-editor: .*busy/);
    sample.free();
    expect(() => sample.get_raw_text()).toThrow(/^docx-editor: .*freed session/);
  });
});
