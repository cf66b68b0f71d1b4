import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { draggedBox, dragChange } from './picture-frame';
import { pictureAt } from './input-controller';
import type { DisplayItem } from './display-list';
import { FakeSession, HF_BASE, para, TB_BASE } from './testing/fake-session';
import { clipboardEvent, closeEditors, eventsNamed, openEditor, press, pressCanvas, typeText, type Opened } from './testing/editor-fixture';

vi.mock('./docx-session', () => import('./testing/fake-session'));
vi.mock('./engine-loader', () => import('./testing/ready-engine'));

let now = 1_000_000;

beforeEach(() => {
  now = 1_000_000;
  vi.spyOn(Date, 'now').mockImplementation(() => now);
});

afterEach(closeEditors);

const open = openEditor;

const edits = (session: FakeSession) => session.callsOf('edit');

describe('typing and undo steps', () => {
  it('joins quick typing without blanks into one step and starts a new one at a blank or after a pause', async () => {
    const { editor, session, textarea } = await open({ main: [para('')] });
    editor.select({ paragraph: 0, offset: 0 });
    typeText(textarea, 'abc');
    expect(session.texts()).toEqual(['abc']);
    expect(session.undoDepth()).toBe(1);
    expect(edits(session).map((args) => args[6])).toEqual([false, true, true]);

    typeText(textarea, ' d');
    expect(session.undoDepth()).toBe(2);

    now += 1500;
    typeText(textarea, 'e');
    expect(session.undoDepth()).toBe(3);
    expect(session.texts()).toEqual(['abc de']);
  });

  it('sends the selection with every edit and puts the caret where the engine says', async () => {
    const { editor, session, textarea } = await open({ main: [para('Hola mundo')] });
    editor.select({ paragraph: 0, offset: 0 }, { paragraph: 0, offset: 4 });
    typeText(textarea, 'Adiós');
    expect(edits(session)[0]).toEqual([0, 0, 0, 4, 'A', '{"anchor":{"paragraph":0,"offset":0},"focus":{"paragraph":0,"offset":4}}', false]);
    expect(session.texts()).toEqual(['Adiós mundo']);
    expect(editor.selection).toMatchObject({ collapsed: true, focus: { paragraph: 0, offset: 5 } });
  });

  it('a caret move breaks the joining of typing', async () => {
    const { editor, session, textarea } = await open({ main: [para('xy')] });
    editor.select({ paragraph: 0, offset: 2 });
    typeText(textarea, 'a');
    press(textarea, 'ArrowLeft');
    press(textarea, 'ArrowRight');
    typeText(textarea, 'b');
    expect(session.undoDepth()).toBe(2);
  });

  it('undo restores the stored selection; nothing to undo is a hint', async () => {
    const { editor, session, textarea, ...rest } = await open({ main: [para('Hola')] });
    editor.select({ paragraph: 0, offset: 4 });
    typeText(textarea, '!');
    press(textarea, 'z', { ctrlKey: true });
    expect(session.texts()).toEqual(['Hola']);
    expect(editor.selection?.focus).toEqual({ paragraph: 0, offset: 4 });
    press(textarea, 'z', { ctrlKey: true });
    press(textarea, 'y', { ctrlKey: true });
    expect(session.texts()).toEqual(['Hola!']);
    press(textarea, 'y', { ctrlKey: true });
    const messages = eventsNamed({ editor, session, textarea, ...rest }, 'message');
    expect(messages).toEqual([
      { message: 'No hay nada para deshacer.', error: false },
      { message: 'No hay nada para rehacer.', error: false },
    ]);
  });

  it('an engine failure becomes a hint and changes nothing', async () => {
    const o = await open({ main: [para('Hola')] });
    o.editor.select({ paragraph: 0, offset: 1 });
    o.session.respond.edit = () => {
      throw 'El párrafo 9 no existe.';
    };
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    const changes = eventsNamed(o, 'change').length;
    typeText(o.textarea, 'x');
    expect(consoleError).toHaveBeenCalledWith('Edit failed:', 'El párrafo 9 no existe.');
    expect(eventsNamed(o, 'message')).toContainEqual({ message: 'El párrafo 9 no existe.', error: false });
    expect(eventsNamed(o, 'change').length).toBe(changes);
    expect(o.editor.selection?.focus).toEqual({ paragraph: 0, offset: 1 });
  });

  it('read-only editors take no edits but still move the caret', async () => {
    const { editor, session, textarea } = await open({ main: [para('Hola')] }, { readOnly: true });
    editor.select({ paragraph: 0, offset: 1 });
    typeText(textarea, 'x');
    press(textarea, 'Backspace');
    press(textarea, 'z', { ctrlKey: true });
    press(textarea, 'ArrowRight');
    expect(edits(session)).toEqual([]);
    expect(session.callsOf('undo')).toEqual([]);
    expect(editor.selection?.focus).toEqual({ paragraph: 0, offset: 2 });
  });
});

describe('keys', () => {
  it('Enter splits, Shift+Enter inserts a soft break, Backspace at a start joins', async () => {
    const { editor, session, textarea } = await open({ main: [para('Hola mundo')] });
    editor.select({ paragraph: 0, offset: 4 });
    press(textarea, 'Enter');
    expect(session.texts()).toEqual(['Hola', ' mundo']);
    expect(editor.selection?.focus).toEqual({ paragraph: 1, offset: 0 });
    press(textarea, 'Backspace');
    expect(edits(session)[1]!.slice(0, 5)).toEqual([0, 4, 1, 0, '']);
    expect(session.texts()).toEqual(['Hola mundo']);
    press(textarea, 'Enter', { shiftKey: true });
    expect(session.texts()).toEqual(['Hola\u000b mundo']);
  });

  it('word-wise Backspace and Delete remove a word; a selection is cut', async () => {
    const { editor, session, textarea } = await open({ main: [para('uno dos tres')] });
    editor.select({ paragraph: 0, offset: 7 });
    press(textarea, 'Backspace', { ctrlKey: true });
    expect(session.texts()).toEqual(['uno  tres']);
    press(textarea, 'Delete', { ctrlKey: true });
    expect(session.texts()).toEqual(['uno ']);
    editor.select({ paragraph: 0, offset: 0 }, { paragraph: 0, offset: 2 });
    press(textarea, 'Delete');
    expect(session.texts()).toEqual(['o ']);
  });

  it('Backspace at the start of a table cell only moves to the preceding body paragraph', async () => {
    const { editor, session, textarea } = await open({ main: [para('Antes'), para('celda', '0:0:0'), para('otra', '0:0:1')] });
    editor.select({ paragraph: 1, offset: 0 });
    press(textarea, 'Backspace');
    expect(edits(session)).toEqual([]);
    expect(editor.selection?.focus).toEqual({ paragraph: 0, offset: 5 });
  });

  it('Backspace at the start of a text box does nothing', async () => {
    const { editor, session, textarea } = await open({
      main: [para('Ancla')],
      textBox: [para('Caja', 'tb')],
      images: [{ paragraph: 0, index: 0, anchored: true, text_box: true }],
    });
    editor.select({ paragraph: TB_BASE, offset: 0 });
    press(textarea, 'Backspace');
    expect(edits(session)).toEqual([]);
    expect(editor.selection?.focus).toEqual({ paragraph: TB_BASE, offset: 0 });
  });

  it('Tab moves between table cells, does nothing in the last one and types a tab in the body', async () => {
    const { editor, session, textarea } = await open({
      main: [para('Cuerpo'), para('A', '0:0:0'), para('Bcd', '0:0:1'), para('C', '0:1:0')],
    });
    editor.select({ paragraph: 1, offset: 0 });
    press(textarea, 'Tab');
    expect(editor.selection).toMatchObject({ anchor: { paragraph: 2, offset: 0 }, focus: { paragraph: 2, offset: 3 } });
    press(textarea, 'Tab', { shiftKey: true });
    expect(editor.selection).toMatchObject({ anchor: { paragraph: 1, offset: 0 }, focus: { paragraph: 1, offset: 1 } });
    editor.select({ paragraph: 3, offset: 1 });
    press(textarea, 'Tab');
    expect(editor.selection?.focus).toEqual({ paragraph: 3, offset: 1 });
    editor.select({ paragraph: 0, offset: 6 });
    press(textarea, 'Tab');
    expect(session.texts()[0]).toBe('Cuerpo\t');
    expect(edits(session)).toHaveLength(1);
  });

  it('arrows step by characters, words and lines and collapse a selection', async () => {
    const { editor, textarea } = await open({ main: [para('uno dos'), para('tres'), para('cinco')] });
    editor.select({ paragraph: 0, offset: 7 });
    press(textarea, 'ArrowRight');
    expect(editor.selection?.focus).toEqual({ paragraph: 1, offset: 0 });
    press(textarea, 'ArrowLeft', { ctrlKey: true });
    expect(editor.selection?.focus).toEqual({ paragraph: 0, offset: 7 });
    press(textarea, 'ArrowLeft', { ctrlKey: true });
    expect(editor.selection?.focus).toEqual({ paragraph: 0, offset: 4 });
    press(textarea, 'ArrowLeft', { shiftKey: true });
    expect(editor.selection).toMatchObject({ anchor: { paragraph: 0, offset: 4 }, focus: { paragraph: 0, offset: 3 } });
    press(textarea, 'ArrowRight');
    expect(editor.selection).toMatchObject({ collapsed: true, focus: { paragraph: 0, offset: 4 } });
    // The goal x survives a short line: 7 → 4 (end of "tres") → 7 is kept as 70 px.
    editor.select({ paragraph: 0, offset: 7 });
    press(textarea, 'ArrowDown');
    press(textarea, 'ArrowDown');
    expect(editor.selection?.focus).toEqual({ paragraph: 2, offset: 5 });
    press(textarea, 'ArrowDown');
    expect(editor.selection?.focus).toEqual({ paragraph: 2, offset: 5 });
    press(textarea, 'Home');
    expect(editor.selection?.focus).toEqual({ paragraph: 2, offset: 0 });
    press(textarea, 'End', { shiftKey: true });
    expect(editor.selection).toMatchObject({ anchor: { paragraph: 2, offset: 0 }, focus: { paragraph: 2, offset: 5 } });
  });

  it('select-all stays within the flow of the caret', async () => {
    const { editor, textarea } = await open({
      main: [para('uno'), para('dos', '0:0:0')],
      headerFooter: [para('Pie', 'hf'), para('de página', 'hf')],
    });
    editor.select({ paragraph: 1, offset: 1 });
    press(textarea, 'a', { ctrlKey: true });
    expect(editor.selection).toMatchObject({ start: { paragraph: 0, offset: 0 }, end: { paragraph: 1, offset: 3 } });
    editor.select({ paragraph: HF_BASE, offset: 1 });
    press(textarea, 'a', { ctrlKey: true });
    expect(editor.selection).toMatchObject({ start: { paragraph: HF_BASE, offset: 0 }, end: { paragraph: HF_BASE + 1, offset: 9 } });
  });

  it('keys during a composition are left alone and the composed text arrives as one insertion', async () => {
    const { editor, session, textarea } = await open({ main: [para('')] });
    editor.select({ paragraph: 0, offset: 0 });
    textarea.dispatchEvent(new CompositionEvent('compositionstart'));
    textarea.value = 'ni';
    textarea.dispatchEvent(new InputEvent('input', { isComposing: true }));
    expect(press(textarea, 'Backspace').defaultPrevented).toBe(false);
    textarea.value = 'にほん';
    textarea.dispatchEvent(new CompositionEvent('compositionend'));
    expect(edits(session).map((args) => args[4])).toEqual(['にほん']);
    expect(textarea.value).toBe('');
  });

  it('a typed character goes to the engine before the text area takes it; other input is left to the text area', async () => {
    const { editor, session, textarea } = await open({ main: [para('')] });
    editor.select({ paragraph: 0, offset: 0 });
    const before = (init: InputEventInit) => {
      const event = new InputEvent('beforeinput', { cancelable: true, ...init });
      textarea.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(before({ inputType: 'insertText', data: 'x' })).toBe(true);
    expect(before({ inputType: 'insertCompositionText', data: 'に', isComposing: true })).toBe(false);
    expect(before({ inputType: 'insertFromPaste', data: 'pegado' })).toBe(false);
    expect(before({ inputType: 'insertText', data: 'y', cancelable: false })).toBe(false);
    expect(edits(session).map((args) => args[4])).toEqual(['x']);
    expect(editor.selection?.focus).toEqual({ paragraph: 0, offset: 1 });
  });
});

describe('input methods', () => {
  // Committing "にほん" with Enter, in the order each engine sends the events.
  const commits: Array<[string, Array<'end' | 'enter-229' | 'enter-229-composing' | 'enter-13'>]> = [
    ['Chromium: Enter (229, composing) before compositionend', ['enter-229-composing', 'end']],
    ['WebKit: compositionend, then Enter with keyCode 229', ['end', 'enter-229']],
    ['WebKit: compositionend, then Enter with its own keyCode in the same task', ['end', 'enter-13']],
  ];
  it.each(commits)('%s commits the text once and does not split the paragraph', async (_, order) => {
    const { editor, session, textarea } = await open({ main: [para('')] });
    editor.select({ paragraph: 0, offset: 0 });
    textarea.dispatchEvent(new CompositionEvent('compositionstart'));
    textarea.value = 'にほん';
    textarea.dispatchEvent(new InputEvent('input', { isComposing: true }));
    for (const step of order) {
      if (step === 'end') {
        textarea.dispatchEvent(new CompositionEvent('compositionend'));
      } else {
        const keyCode = step === 'enter-13' ? 13 : 229;
        expect(press(textarea, 'Enter', { keyCode, isComposing: step === 'enter-229-composing' }).defaultPrevented).toBe(false);
      }
    }
    expect(edits(session).map((args) => args[4])).toEqual(['にほん']);
    expect(session.texts()).toEqual(['にほん']);
  });

  it('an Enter in a later task splits the paragraph again', async () => {
    const { editor, session, textarea } = await open({ main: [para('')] });
    editor.select({ paragraph: 0, offset: 0 });
    textarea.dispatchEvent(new CompositionEvent('compositionstart'));
    textarea.value = 'にほん';
    textarea.dispatchEvent(new CompositionEvent('compositionend'));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(press(textarea, 'Enter', { keyCode: 13 }).defaultPrevented).toBe(true);
    expect(session.texts()).toEqual(['にほん', '']);
  });

  it('a key with keyCode 229 outside a composition is left to the input method', async () => {
    const { editor, session, textarea } = await open({ main: [para('ab')] });
    editor.select({ paragraph: 0, offset: 2 });
    expect(press(textarea, 'Backspace', { keyCode: 229 }).defaultPrevented).toBe(false);
    expect(session.texts()).toEqual(['ab']);
  });
});

describe('clipboard', () => {
  it('copies the selected parts of each paragraph joined by LF and cuts them', async () => {
    const { editor, session, textarea } = await open({ main: [para('Hola mundo'), para('adiós')] });
    editor.select({ paragraph: 0, offset: 5 }, { paragraph: 1, offset: 3 });
    const copy = clipboardEvent('copy');
    textarea.dispatchEvent(copy.event);
    expect(copy.data.get('text/plain')).toBe('mundo\nadi');
    expect(copy.event.defaultPrevented).toBe(true);
    const cut = clipboardEvent('cut');
    textarea.dispatchEvent(cut.event);
    expect(session.texts()).toEqual(['Hola ós']);
    editor.select({ paragraph: 0, offset: 0 });
    const empty = clipboardEvent('copy');
    textarea.dispatchEvent(empty.event);
    expect(empty.event.defaultPrevented).toBe(false);
  });

  it('pastes with LF line ends', async () => {
    const { editor, session, textarea } = await open({ main: [para('')] });
    editor.select({ paragraph: 0, offset: 0 });
    const paste = clipboardEvent('paste', 'uno\r\ndos\rtres');
    textarea.dispatchEvent(paste.event);
    expect(paste.event.defaultPrevented).toBe(true);
    expect(edits(session)[0]![4]).toBe('uno\ndos\ntres');
    expect(session.texts()).toEqual(['uno', 'dos', 'tres']);
  });
});

describe('pointer and modes', () => {
  it('places the caret, selects a word on double click and the paragraph on triple click', async () => {
    const { editor } = await open({ main: [para('uno dos'), para('tres')] });
    pressCanvas(editor, 52, 105);
    expect(editor.selection).toMatchObject({ collapsed: true, focus: { paragraph: 0, offset: 5 } });
    pressCanvas(editor, 52, 105, { detail: 2 });
    expect(editor.selection).toMatchObject({ start: { paragraph: 0, offset: 4 }, end: { paragraph: 0, offset: 7 } });
    pressCanvas(editor, 10, 125, { detail: 3 });
    expect(editor.selection).toMatchObject({ start: { paragraph: 1, offset: 0 }, end: { paragraph: 1, offset: 4 } });
  });

  it('double-clicking the footer enters header/footer mode; Escape returns to the body caret', async () => {
    const { editor, session, textarea } = await open({ main: [para('Cuerpo')], headerFooter: [para('Pie', 'hf')] });
    editor.select({ paragraph: 0, offset: 3 });
    pressCanvas(editor, 10, 1005, { detail: 2 });
    expect(editor.selection?.focus).toEqual({ paragraph: HF_BASE, offset: 1 });
    const boxes = session.callsOf('caret_box');
    expect(boxes[boxes.length - 1]).toEqual([HF_BASE, 1, 1]);
    press(textarea, 'Escape');
    expect(editor.selection?.focus).toEqual({ paragraph: 0, offset: 3 });
  });

  it('after a change that removes the caret paragraph the caret moves to the last one, clamped', async () => {
    const { editor, session } = await open({ main: [para('uno'), para('dos'), para('tresss')] });
    editor.select({ paragraph: 2, offset: 6 });
    session.respond.set_background_color = () => {
      session.state.main.pop();
    };
    editor.setBackgroundColor('FFFFFF');
    expect(editor.selection?.focus).toEqual({ paragraph: 1, offset: 3 });
  });

  it('a text box is selected at its border and edited in its interior', async () => {
    const { editor } = await open({
      main: [para('Ancla')],
      textBox: [para('Caja', 'tb')],
      images: [{ paragraph: 0, index: 0, anchored: true, text_box: true, bounds: { page: 1, x: 300, y: 590, width: 200, height: 100 } }],
    });
    pressCanvas(editor, 302, 640);
    expect(editor.selectedImage).toMatchObject({ paragraph: 0, index: 0, kind: 'textbox' });
    document.dispatchEvent(new MouseEvent('mouseup'));
    pressCanvas(editor, 400, 640);
    expect(editor.selectedImage).toBeNull();
  });

  it('picture keys: arrows move an anchored picture, Delete removes it', async () => {
    const o = await open({
      main: [para('Texto')],
      images: [{ paragraph: 0, index: 0, anchored: true, h_relative: 'page', h_offset: 50, v_relative: 'page', v_offset: 20 }],
    });
    o.editor.selectImage({ paragraph: 0, index: 0 });
    press(o.textarea, 'ArrowRight', { shiftKey: true });
    expect(JSON.parse(String(o.session.callsOf('update_image')[0]![2]))).toEqual({ h_relative: 'page', h_offset: 60 });
    press(o.textarea, 'Delete');
    expect(o.session.callsOf('delete_image')[0]!.slice(0, 2)).toEqual([0, 0]);
    expect(eventsNamed(o, 'imageselect').at(-1)).toEqual({ image: null });
  });

  it('a drag of one pixel or less changes nothing; a real drag resizes', async () => {
    const { editor, session } = await open({
      main: [para('Texto')],
      images: [{ paragraph: 0, index: 0, anchored: false, width: 100, height: 50 }],
    });
    editor.selectImage({ paragraph: 0, index: 0 });
    const handle = () => editor.root.querySelector<HTMLElement>('.canvas-image-handle.se')!;
    const drag = (dx: number, dy: number) => {
      handle().dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, clientX: 400, clientY: 350 }));
      document.dispatchEvent(new MouseEvent('mousemove', { buttons: 1, clientX: 400 + dx, clientY: 350 + dy }));
      document.dispatchEvent(new MouseEvent('mouseup'));
    };
    drag(1, 0);
    expect(session.callsOf('update_image')).toEqual([]);
    drag(20, 0);
    expect(JSON.parse(String(session.callsOf('update_image')[0]![2]))).toEqual({ width: 120, height: 60 });
  });
});

describe('picture geometry', () => {
  const start = { x: 10, y: 10, width: 100, height: 50 };
  it.each([
    ['se keeps proportions', 'se', 20, 0, false, { x: 10, y: 10, width: 120, height: 60 }],
    ['se with Shift is free', 'se', 20, 0, true, { x: 10, y: 10, width: 120, height: 50 }],
    ['w keeps the right edge', 'w', 30, 0, false, { x: 40, y: 10, width: 70, height: 50 }],
    ['n never goes below 8 px', 'n', 0, 100, false, { x: 10, y: 52, width: 100, height: 8 }],
  ] as const)('%s', (_name, handle, dx, dy, free, expected) => {
    expect(draggedBox({ kind: 'resize', handle, start }, dx, dy, free)).toEqual(expected);
  });

  it('a finished move of an anchored picture reports the movement, an inline one none', () => {
    const geometry = { kind: 'move' as const, handle: null, start };
    const box = draggedBox(geometry, 12.345, -3, false);
    expect(dragChange(geometry, box, true)).toEqual({ dx: 12.35, dy: -3 });
    expect(dragChange(geometry, box, false)).toEqual({});
  });

  it('a background picture lets a click on a text line through', () => {
    const items: DisplayItem[] = [
      { type: 'image', x: 0, y: 0, width: 800, height: 1000, is_background: true, paragraph_index: 0, image_index: 0 },
      { type: 'text', text: 'Hola', x: 0, y: 115, height: 20, line: { top: 100, left: 0, right: 40 } },
    ];
    expect(pictureAt(items, 20, 110)).toBeNull();
    expect(pictureAt(items, 200, 500)).toMatchObject({ is_background: true });
  });
});
