// Form helpers for the automation tests: find fields by their accessible name and change them
// the way a user would, so React sees the change.
import { act } from 'react';

type Field = HTMLInputElement | HTMLSelectElement | HTMLTextAreaElement;

/** The field named `name` by aria-label, or the one inside a label whose text begins with `name`. */
export function field<T extends Field = HTMLInputElement>(root: ParentNode, name: string, index = 0): T {
  const labelled = [...root.querySelectorAll<Field>('input, select, textarea')].filter(
    (element) => element.getAttribute('aria-label') === name,
  );
  const wrapped = [...root.querySelectorAll('label')]
    .filter((label) => (label.textContent ?? '').trim().startsWith(name))
    .map((label) => label.querySelector<Field>('input, select, textarea'))
    .filter((element): element is Field => element !== null);
  const found = [...labelled, ...wrapped][index];
  if (!found) throw new Error(`no field ${name}`);
  return found as T;
}

export function setValue(element: Field, value: string): void {
  const prototype = Object.getPrototypeOf(element) as object;
  act(() => {
    Object.getOwnPropertyDescriptor(prototype, 'value')?.set?.call(element, value);
    element.dispatchEvent(new Event(element instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
  });
}

export function optionTexts(select: HTMLSelectElement): string[] {
  return [...select.options].map((option) => option.textContent ?? '');
}

export function buttonsWithText(root: ParentNode, text: string): HTMLButtonElement[] {
  return [...root.querySelectorAll('button')].filter((button) => button.textContent?.trim() === text);
}

export function byLabel(root: ParentNode, label: string): HTMLButtonElement[] {
  return [...root.querySelectorAll<HTMLButtonElement>('button')].filter((button) => button.getAttribute('aria-label') === label);
}
