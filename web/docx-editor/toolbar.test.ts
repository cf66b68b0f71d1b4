import { afterEach, describe, expect, it, vi } from 'vitest';
import type { DocxEditor } from './editor';
import { closeEditors, openEditor } from './testing/editor-fixture';
import { para } from './testing/fake-session';
import { createToolbar, nextZoom, WRAP_MODES } from './toolbar';

vi.mock('./docx-session', () => import('./testing/fake-session'));
vi.mock('./engine-loader', () => import('./testing/ready-engine'));

const made: Array<{ destroy(): void }> = [];

afterEach(() => {
  for (const toolbar of made.splice(0)) toolbar.destroy();
  closeEditors();
});

function mount(editor: DocxEditor, options?: Parameters<typeof createToolbar>[2]) {
  const container = document.createElement('div');
  document.body.append(container);
  const toolbar = createToolbar(editor, container, options);
  made.push(toolbar);
  const button = (label: string) => container.querySelector<HTMLButtonElement>(`button[aria-label="${label}"]`)!;
  return { container, toolbar, button, bar: container.querySelector<HTMLElement>('.docx-toolbar')! };
}

function emit(editor: DocxEditor, name: string, detail: unknown): void {
  editor.dispatchEvent(new CustomEvent(name, { detail }));
}

describe('building', () => {
  it('lays out the default items with the Spanish labels of the editor', async () => {
    const { editor } = await openEditor({ main: [para('Hola')] });
    const { bar } = mount(editor);
    expect(bar.getAttribute('role')).toBe('toolbar');
    const shape = Array.from(bar.children).map((child) =>
      child.classList.contains('docx-toolbar-separator') ? '|' : (child.getAttribute('aria-label') ?? child.className),
    );
    expect(shape).toEqual([
      'Deshacer', 'Rehacer', '|', 'Negrita', 'Cursiva', 'Subrayado', 'docx-toolbar-color', '|',
      'Alinear a la izquierda', 'Centrar', 'Alinear a la derecha', 'Justificar', '|',
      'Ajuste de texto de la imagen', '|', 'Reducir zoom', 'docx-toolbar-zoom', 'Aumentar zoom',
    ]);
    const undo = bar.querySelector<HTMLButtonElement>('button')!;
    expect([undo.type, undo.title, undo.className, undo.querySelector('svg')?.getAttribute('width')]).toEqual([
      'button', 'Deshacer', 'docx-toolbar-button', '17',
    ]);
    expect(bar.querySelector<HTMLInputElement>('.docx-toolbar-color input')!.value).toBe('#000000');
    const wrap = bar.querySelector<HTMLSelectElement>('.docx-toolbar-select')!;
    expect(wrap.disabled).toBe(true);
    expect(Array.from(wrap.options).map((option) => [option.value, option.textContent])).toEqual([
      ['inline', 'En línea con el texto'], ['square', 'Cuadrado'], ['tight', 'Estrecho'], ['through', 'Transparente'],
      ['topAndBottom', 'Arriba y abajo'], ['behind', 'Detrás del texto'], ['inFront', 'Delante del texto'],
    ]);
    expect(WRAP_MODES).toHaveLength(7);
    expect(bar.querySelector('.docx-toolbar-zoom')!.textContent).toBe('100%');
  });

  it('takes the items given, skips unknown names, and falls back to English with single overrides', async () => {
    const { editor } = await openEditor({ main: [para('Hola')] });
    const { bar } = mount(editor, { items: ['bold', 'nope', '|', 'center'], locale: 'fr', labels: { center: 'Middle' } });
    expect(Array.from(bar.children).map((child) => child.getAttribute('aria-label') ?? '|')).toEqual(['Bold', '|', 'Middle']);
  });

  it('destroy removes the toolbar and stops following the editor', async () => {
    const { editor } = await openEditor({ main: [para('Hola')] });
    const { container, toolbar, bar } = mount(editor, { items: ['bold'] });
    toolbar.destroy();
    expect(container.children).toHaveLength(0);
    emit(editor, 'selectionchange', { selection: null, format: { bold: true, align: 'left', color: null } });
    expect(bar.querySelector('button')!.classList.contains('active')).toBe(false);
  });
});

describe('zoom', () => {
  it.each([
    [1, 'Aumentar zoom', 1.25, '125%'],
    [1, 'Reducir zoom', 0.75, '75%'],
    [2, 'Aumentar zoom', 2, '200%'],
    [0.5, 'Reducir zoom', 0.5, '50%'],
    [0.8, 'Reducir zoom', 0.75, '75%'],
    [0.8, 'Aumentar zoom', 1, '100%'],
  ])('at %s, "%s" gives %s', async (start, label, expected, text) => {
    const { editor } = await openEditor({ main: [para('Hola')] }, { zoom: start });
    const { button, bar } = mount(editor);
    button(label).click();
    expect(editor.zoom).toBe(expected);
    expect(bar.querySelector('.docx-toolbar-zoom')!.textContent).toBe(text);
  });

  it('steps over the fixed list', () => {
    expect([nextZoom(1.2499999, 1), nextZoom(0.5000001, -1), nextZoom(0.25, -1), nextZoom(3, 1)]).toEqual([1.5, null, null, null]);
  });
});

describe('actions', () => {
  it('calls the editor method of each button and keeps the focus on mouse down', async () => {
    const { editor } = await openEditor({ main: [para('Hola')] });
    const { button } = mount(editor);
    const calls: string[] = [];
    for (const name of ['undo', 'redo', 'toggleBold', 'toggleItalic', 'toggleUnderline', 'setAlignment'] as const) {
      vi.spyOn(editor, name).mockImplementation((...args: unknown[]) => void calls.push([name, ...args].join(' ')));
    }
    for (const label of ['Deshacer', 'Rehacer', 'Negrita', 'Cursiva', 'Subrayado', 'Alinear a la izquierda', 'Justificar']) {
      button(label).click();
    }
    expect(calls).toEqual(['undo', 'redo', 'toggleBold', 'toggleItalic', 'toggleUnderline', 'setAlignment left', 'setAlignment both']);
    const press = new MouseEvent('mousedown', { bubbles: true, cancelable: true });
    button('Negrita').dispatchEvent(press);
    expect(press.defaultPrevented).toBe(true);
  });

  it('does nothing without an open document', async () => {
    const { editor } = await openEditor({ main: [para('Hola')] });
    editor.close();
    const { button, container } = mount(editor);
    const bold = vi.spyOn(editor, 'toggleBold');
    const zoom = vi.spyOn(editor, 'setZoom');
    const color = vi.spyOn(editor, 'setColor');
    button('Negrita').click();
    button('Aumentar zoom').click();
    const input = container.querySelector<HTMLInputElement>('input[type=color]')!;
    input.value = '#ff0000';
    input.dispatchEvent(new Event('input'));
    expect([bold, zoom, color].map((spy) => spy.mock.calls.length)).toEqual([0, 0, 0]);
  });

  it('sets the colour on every input without refocusing the editor', async () => {
    const { editor } = await openEditor({ main: [para('Hola')] });
    const { container } = mount(editor);
    const color = vi.spyOn(editor, 'setColor').mockImplementation(() => {});
    const input = container.querySelector<HTMLInputElement>('input[type=color]')!;
    input.value = '#ff0000';
    input.dispatchEvent(new Event('input'));
    expect(color).toHaveBeenCalledWith('#ff0000', { refocus: false });
  });

  it('aligns a selected picture, except "Justificar", which justifies its paragraph', async () => {
    const { editor } = await openEditor({ main: [para('Hola'), para('')], images: [{ paragraph: 1, index: 0 }] });
    const { button, container } = mount(editor);
    const alignImage = vi.spyOn(editor, 'alignImage').mockReturnValue(null);
    const setAlignment = vi.spyOn(editor, 'setAlignment').mockImplementation(() => {});
    editor.selectImage({ paragraph: 1, index: 0 });
    button('Centrar').click();
    button('Justificar').click();
    expect(alignImage.mock.calls).toEqual([[expect.objectContaining({ paragraph: 1, index: 0 }), 'center']]);
    expect(setAlignment.mock.calls).toEqual([['both']]);
    const wrap = container.querySelector<HTMLSelectElement>('.docx-toolbar-select')!;
    expect([wrap.disabled, wrap.value]).toEqual([false, 'inline']);
    const setWrap = vi.spyOn(editor, 'setImageWrap').mockReturnValue(null);
    const focus = vi.spyOn(editor, 'focus');
    wrap.value = 'behind';
    wrap.dispatchEvent(new Event('change'));
    expect(setWrap.mock.calls).toEqual([[expect.objectContaining({ paragraph: 1, index: 0 }), 'behind']]);
    expect(focus).toHaveBeenCalled();
  });
});

describe('following the editor', () => {
  it('marks the formatting at the caret and takes its colour', async () => {
    const { editor } = await openEditor({ main: [para('Hola')] });
    const { button, container } = mount(editor);
    emit(editor, 'selectionchange', { selection: null, format: { bold: true, italic: false, underline: true, color: '#FF0000', align: 'center' } });
    const active = ['Negrita', 'Cursiva', 'Subrayado', 'Alinear a la izquierda', 'Centrar'].map((label) => button(label).classList.contains('active'));
    expect(active).toEqual([true, false, true, false, true]);
    expect(container.querySelector<HTMLInputElement>('input[type=color]')!.value).toBe('#ff0000');
    emit(editor, 'selectionchange', { selection: null, format: { bold: false, italic: false, underline: false, color: null, align: 'both' } });
    expect(button('Justificar').classList.contains('active')).toBe(true);
    expect(container.querySelector<HTMLInputElement>('input[type=color]')!.value).toBe('#ff0000');
  });

  it('enables the wrap list for a selected picture and shows its wrap', async () => {
    const { editor } = await openEditor({ main: [para('Hola')] });
    const { container } = mount(editor);
    const wrap = container.querySelector<HTMLSelectElement>('.docx-toolbar-select')!;
    emit(editor, 'imageselect', { image: { wrap: 'square' } });
    expect([wrap.disabled, wrap.value]).toEqual([false, 'square']);
    emit(editor, 'imageselect', { image: null });
    expect(wrap.disabled).toBe(true);
  });

  it('disables all but the zoom buttons in read-only mode and follows the switch', async () => {
    const { editor } = await openEditor({ main: [para('Hola')] }, { readOnly: true });
    const { bar } = mount(editor);
    const enabled = () =>
      Array.from(bar.querySelectorAll<HTMLButtonElement | HTMLInputElement | HTMLSelectElement>('button, input, select'))
        .filter((control) => !control.disabled)
        .map((control) => control.getAttribute('aria-label'));
    expect(enabled()).toEqual(['Reducir zoom', 'Aumentar zoom']);
    expect(bar.classList.contains('read-only')).toBe(true);
    emit(editor, 'imageselect', { image: { wrap: 'square' } });
    expect(enabled()).toEqual(['Reducir zoom', 'Aumentar zoom']);
    editor.setReadOnly(false);
    expect(enabled()).toHaveLength(13);
    expect(bar.classList.contains('read-only')).toBe(false);
  });
});
