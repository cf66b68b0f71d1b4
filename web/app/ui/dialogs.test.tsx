import { afterEach, describe, expect, it } from 'vitest';
import { buttonByText, click, flush, mount, mouseDown, press, unmountAll } from '../testing/render';
import { act } from 'react';
import { confirmAction, promptSelectionEnd, promptText, useDialogStore } from './dialogs';
import { DialogHost } from './DialogHost';

afterEach(() => {
  unmountAll();
  useDialogStore.setState({ request: null });
});

const dialog = () => document.querySelector<HTMLFormElement>('form.dialog');
const input = () => dialog()?.querySelector('input') ?? null;

function typeInto(field: HTMLInputElement, text: string): void {
  act(() => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set;
    setter?.call(field, text);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

function submit(): void {
  act(() => {
    dialog()?.requestSubmit();
  });
}

// The answer is wrapped so awaiting the opening does not wait for the answer too.
async function ask<T>(open: () => Promise<T>): Promise<{ answer: Promise<T> }> {
  mount(<DialogHost />);
  let answer!: Promise<T>;
  act(() => {
    answer = open();
  });
  await flush();
  return { answer };
}

describe('promptSelectionEnd', () => {
  it.each([
    ['informe.final.docx', 13],
    ['notas', 5],
    ['.env', 4],
    ['', 0],
    ['a.', 1],
  ])('selects %j up to %i', (text, end) => {
    expect(promptSelectionEnd(text)).toBe(end);
  });
});

describe('text prompt', () => {
  it('opens with the default value, the name before its extension selected, and answers the trimmed text', async () => {
    const { answer } = await ask(() => promptText({ title: 'Renombrar', label: 'Nombre', defaultValue: 'Contrato.v2.docx', confirmLabel: 'Renombrar' }));
    const field = input()!;
    expect(document.activeElement).toBe(field);
    expect([field.value, field.selectionStart, field.selectionEnd]).toEqual(['Contrato.v2.docx', 0, 11]);
    expect(field.getAttribute('spellcheck')).toBe('false');
    expect(dialog()?.getAttribute('role')).toBe('dialog');
    expect(dialog()?.querySelector('#dialog-title')?.textContent).toBe('Renombrar');
    expect(dialog()?.querySelector('label')?.textContent).toBe('Nombre');
    typeInto(field, '  Acta final.docx  ');
    submit();
    await expect(answer).resolves.toBe('Acta final.docx');
    expect(useDialogStore.getState().request).toBeNull();
    expect(dialog()).toBeNull();
  });

  it('cannot be confirmed while blank', async () => {
    const { answer } = await ask(() => promptText({ title: 'Nueva carpeta' }));
    expect(buttonByText(dialog()!, 'Aceptar')?.disabled).toBe(true);
    typeInto(input()!, '   ');
    submit();
    expect(dialog()).not.toBeNull();
    typeInto(input()!, 'Anexos');
    submit();
    await expect(answer).resolves.toBe('Anexos');
  });

  it.each([
    ['Escape', () => press(input()!, 'Escape')],
    ['a press on the backdrop', () => mouseDown(document.querySelector('.dialog-backdrop')!)],
    ['"Cancelar"', () => click(buttonByText(dialog()!, 'Cancelar'))],
  ])('resolves null on %s', async (_name, cancel) => {
    const { answer } = await ask(() => promptText({ title: 'Nombre', defaultValue: 'x' }));
    cancel();
    await expect(answer).resolves.toBeNull();
    expect(dialog()).toBeNull();
  });

  it('stays open on a press inside the dialog', async () => {
    await ask(() => promptText({ title: 'Nombre' }));
    mouseDown(dialog()!);
    mouseDown(input()!);
    expect(dialog()).not.toBeNull();
  });
});

describe('confirmation', () => {
  it('focuses the confirm button, shows the message and draws a destructive action', async () => {
    const { answer } = await ask(() =>
      confirmAction({ title: '¿Borrar el proyecto?', message: 'Se moverá a la papelera.', confirmLabel: 'Borrar', danger: true }),
    );
    const confirm = buttonByText(dialog()!, 'Borrar')!;
    expect(document.activeElement).toBe(confirm);
    expect(confirm.className).toContain('btn-danger');
    expect(dialog()?.querySelector('.dialog-message')?.textContent).toBe('Se moverá a la papelera.');
    click(confirm);
    await expect(answer).resolves.toBe(true);
  });

  it.each([
    ['Escape', () => press(dialog()!, 'Escape')],
    ['a press on the backdrop', () => mouseDown(document.querySelector('.dialog-backdrop')!)],
    ['"Cancelar"', () => click(buttonByText(dialog()!, 'Cancelar'))],
  ])('resolves false on %s', async (_name, cancel) => {
    const { answer } = await ask(() => confirmAction({ title: '¿Seguro?' }));
    expect(buttonByText(dialog()!, 'Aceptar')?.className).toContain('btn-primary');
    cancel();
    await expect(answer).resolves.toBe(false);
  });
});

it('settles a request replaced before its answer as cancelled', async () => {
  mount(<DialogHost />);
  let first!: Promise<string | null>;
  let second!: Promise<boolean>;
  act(() => {
    first = promptText({ title: 'Primero', defaultValue: 'uno' });
  });
  act(() => {
    second = confirmAction({ title: 'Segundo' });
  });
  await expect(first).resolves.toBeNull();
  await flush();
  expect(dialog()?.querySelector('#dialog-title')?.textContent).toBe('Segundo');
  click(buttonByText(dialog()!, 'Aceptar'));
  await expect(second).resolves.toBe(true);
});
