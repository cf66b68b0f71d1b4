// The formatting toolbar of one DocxEditor: undo and redo, character formatting, colour,
// alignment, picture wrapping and zoom. Its buttons call the editor's methods and follow
// its events to show the formatting at the caret.
import './toolbar.css';
import type { DocxEditor } from './editor';
import type { ToolbarOptions } from './extensions';
import type { EditorEventDetails, ImageWrap } from './types';

export const DEFAULT_TOOLBAR_ITEMS = [
  'undo', 'redo', '|', 'bold', 'italic', 'underline', 'color', '|', 'left', 'center', 'right', 'both', '|', 'imageWrap', '|', 'zoom',
] as const;

export const ZOOM_STEPS = [0.5, 0.75, 1, 1.25, 1.5, 2] as const;

export const WRAP_MODES: readonly ImageWrap[] = ['inline', 'square', 'tight', 'through', 'topAndBottom', 'behind', 'inFront'];

export interface ToolbarLabels {
  undo: string;
  redo: string;
  bold: string;
  italic: string;
  underline: string;
  color: string;
  left: string;
  center: string;
  right: string;
  both: string;
  zoomOut: string;
  zoomIn: string;
  imageWrap: string;
  wraps: Record<ImageWrap, string>;
}

export const TOOLBAR_LABELS: Record<'es' | 'en', ToolbarLabels> = {
  es: {
    undo: 'Deshacer',
    redo: 'Rehacer',
    bold: 'Negrita',
    italic: 'Cursiva',
    underline: 'Subrayado',
    color: 'Color de texto',
    left: 'Alinear a la izquierda',
    center: 'Centrar',
    right: 'Alinear a la derecha',
    both: 'Justificar',
    zoomOut: 'Reducir zoom',
    zoomIn: 'Aumentar zoom',
    imageWrap: 'Ajuste de texto de la imagen',
    wraps: {
      inline: 'En línea con el texto',
      square: 'Cuadrado',
      tight: 'Estrecho',
      through: 'Transparente',
      topAndBottom: 'Arriba y abajo',
      behind: 'Detrás del texto',
      inFront: 'Delante del texto',
    },
  },
  en: {
    undo: 'Undo',
    redo: 'Redo',
    bold: 'Bold',
    italic: 'Italic',
    underline: 'Underline',
    color: 'Text color',
    left: 'Align left',
    center: 'Center',
    right: 'Align right',
    both: 'Justify',
    zoomOut: 'Zoom out',
    zoomIn: 'Zoom in',
    imageWrap: 'Picture text wrapping',
    wraps: {
      inline: 'In line with text',
      square: 'Square',
      tight: 'Tight',
      through: 'Through',
      topAndBottom: 'Top and bottom',
      behind: 'Behind text',
      inFront: 'In front of text',
    },
  },
};

type IconName = 'undo' | 'redo' | 'bold' | 'italic' | 'underline' | 'left' | 'center' | 'right' | 'both' | 'zoomOut' | 'zoomIn';

/** Stroked paths on a 24 × 24 grid. */
export const TOOLBAR_ICONS: Record<IconName, string[]> = {
  undo: ['M9 14 4 9l5-5', 'M4 9h10.5a5.5 5.5 0 0 1 0 11H11'],
  redo: ['m15 14 5-5-5-5', 'M20 9H9.5a5.5 5.5 0 0 0 0 11H13'],
  bold: ['M6 12h9a4 4 0 0 1 0 8H6V4h8a4 4 0 0 1 0 8'],
  italic: ['M19 4h-9', 'M14 20H5', 'M15 4 9 20'],
  underline: ['M6 4v6a6 6 0 0 0 12 0V4', 'M4 20h16'],
  left: ['M21 6H3', 'M15 12H3', 'M17 18H3'],
  center: ['M21 6H3', 'M17 12H7', 'M19 18H5'],
  right: ['M21 6H3', 'M21 12H9', 'M21 18H7'],
  both: ['M21 6H3', 'M21 12H3', 'M21 18H3'],
  zoomOut: ['M11 3a8 8 0 1 0 0 16 8 8 0 0 0 0-16z', 'm21 21-4.3-4.3', 'M8 11h6'],
  zoomIn: ['M11 3a8 8 0 1 0 0 16 8 8 0 0 0 0-16z', 'm21 21-4.3-4.3', 'M8 11h6', 'M11 8v6'],
};

const SVG = 'http://www.w3.org/2000/svg';
const ZOOM_EPSILON = 0.000001;
const ALIGNMENTS = ['left', 'center', 'right', 'both'] as const;
type Alignment = (typeof ALIGNMENTS)[number];

function icon(name: IconName): SVGSVGElement {
  const svg = document.createElementNS(SVG, 'svg');
  for (const [key, value] of Object.entries({
    viewBox: '0 0 24 24',
    width: '17',
    height: '17',
    fill: 'none',
    stroke: 'currentColor',
    'stroke-width': '2',
    'stroke-linecap': 'round',
    'stroke-linejoin': 'round',
    'aria-hidden': 'true',
  })) {
    svg.setAttribute(key, value);
  }
  for (const d of TOOLBAR_ICONS[name]) {
    const path = document.createElementNS(SVG, 'path');
    path.setAttribute('d', d);
    svg.append(path);
  }
  return svg;
}

/** The labels of a locale (English for any other than "es") with single entries overridden. */
export function toolbarLabels(locale: string | undefined, overrides: Record<string, unknown> = {}): ToolbarLabels {
  const base = locale === 'es' ? TOOLBAR_LABELS.es : TOOLBAR_LABELS.en;
  const merged: ToolbarLabels = { ...base, wraps: { ...base.wraps } };
  for (const [key, value] of Object.entries(overrides ?? {})) {
    if (value === undefined) continue;
    if (key === 'wraps' && value && typeof value === 'object') Object.assign(merged.wraps, value);
    else if (typeof value === 'string') (merged as unknown as Record<string, unknown>)[key] = value;
  }
  return merged;
}

/** The next zoom step in a direction, or null at the end of the steps. */
export function nextZoom(zoom: number, direction: 1 | -1): number | null {
  if (direction > 0) return ZOOM_STEPS.find((step) => step > zoom + ZOOM_EPSILON) ?? null;
  return [...ZOOM_STEPS].reverse().find((step) => step < zoom - ZOOM_EPSILON) ?? null;
}

export function createToolbar(editor: DocxEditor, container: HTMLElement, options: ToolbarOptions = {}): { destroy(): void } {
  const labels = toolbarLabels(options.locale ?? editor.options.locale, options.labels);
  const items = options.items ?? [...DEFAULT_TOOLBAR_ITEMS];
  const bar = document.createElement('div');
  bar.className = 'docx-toolbar';
  bar.setAttribute('role', 'toolbar');

  const buttons: HTMLButtonElement[] = [];
  const zoomButtons = new Set<HTMLButtonElement>();
  const marked = new Map<'bold' | 'italic' | 'underline' | Alignment, HTMLButtonElement>();
  let colorInput: HTMLInputElement | null = null;
  let wrapList: HTMLSelectElement | null = null;
  let zoomText: HTMLElement | null = null;
  let pictureSelected = false;

  const button = (name: IconName, action: () => void): HTMLButtonElement => {
    const element = document.createElement('button');
    element.type = 'button';
    element.className = 'docx-toolbar-button';
    element.title = labels[name];
    element.setAttribute('aria-label', labels[name]);
    element.append(icon(name));
    // Keep the editor's focus (and its selection) while the button is pressed.
    element.addEventListener('mousedown', (event) => event.preventDefault());
    element.addEventListener('click', () => {
      if (editor.hasDocument) action();
    });
    buttons.push(element);
    bar.append(element);
    return element;
  };

  const showZoom = () => {
    if (zoomText) zoomText.textContent = `${Math.round(editor.zoom * 100)}%`;
  };

  const stepZoom = (direction: 1 | -1) => {
    const next = nextZoom(editor.zoom, direction);
    if (next !== null) editor.setZoom(next);
    showZoom();
  };

  const align = (alignment: Alignment) => {
    const picture = editor.selectedImage;
    if (picture && alignment !== 'both') editor.alignImage(picture, alignment);
    else editor.setAlignment(alignment);
  };

  for (const item of items) {
    switch (item) {
      case '|': {
        const separator = document.createElement('span');
        separator.className = 'docx-toolbar-separator';
        bar.append(separator);
        break;
      }
      case 'undo':
        button('undo', () => editor.undo());
        break;
      case 'redo':
        button('redo', () => editor.redo());
        break;
      case 'bold':
        marked.set('bold', button('bold', () => editor.toggleBold()));
        break;
      case 'italic':
        marked.set('italic', button('italic', () => editor.toggleItalic()));
        break;
      case 'underline':
        marked.set('underline', button('underline', () => editor.toggleUnderline()));
        break;
      case 'left':
      case 'center':
      case 'right':
      case 'both':
        marked.set(item, button(item, () => align(item)));
        break;
      case 'color': {
        const label = document.createElement('label');
        label.className = 'docx-toolbar-color';
        label.title = labels.color;
        const input = document.createElement('input');
        input.type = 'color';
        input.value = '#000000';
        input.setAttribute('aria-label', labels.color);
        input.addEventListener('input', () => {
          if (editor.hasDocument) editor.setColor(input.value, { refocus: false });
        });
        label.append(input);
        bar.append(label);
        colorInput = input;
        break;
      }
      case 'imageWrap': {
        const select = document.createElement('select');
        select.className = 'docx-toolbar-select';
        select.title = labels.imageWrap;
        select.setAttribute('aria-label', labels.imageWrap);
        select.disabled = true;
        for (const mode of WRAP_MODES) {
          const option = document.createElement('option');
          option.value = mode;
          option.textContent = labels.wraps[mode];
          select.append(option);
        }
        select.addEventListener('change', () => {
          const picture = editor.hasDocument ? editor.selectedImage : null;
          if (!picture) return;
          editor.setImageWrap(picture, select.value as ImageWrap);
          editor.focus();
        });
        bar.append(select);
        wrapList = select;
        break;
      }
      case 'zoom': {
        zoomButtons.add(button('zoomOut', () => stepZoom(-1)));
        const text = document.createElement('span');
        text.className = 'docx-toolbar-zoom';
        bar.append(text);
        zoomText = text;
        showZoom();
        zoomButtons.add(button('zoomIn', () => stepZoom(1)));
        break;
      }
      default:
        break;
    }
  }

  const applyReadOnly = () => {
    const readOnly = editor.readOnly;
    for (const element of buttons) if (!zoomButtons.has(element)) element.disabled = readOnly;
    if (colorInput) colorInput.disabled = readOnly;
    if (wrapList) wrapList.disabled = readOnly || !pictureSelected;
    bar.classList.toggle('read-only', readOnly);
  };

  const onSelection = (event: Event) => {
    const format = (event as CustomEvent<EditorEventDetails['selectionchange']>).detail?.format;
    for (const [name, element] of marked) {
      const active = (ALIGNMENTS as readonly string[]).includes(name)
        ? format?.align === name
        : format?.[name as 'bold' | 'italic' | 'underline'] === true;
      element.classList.toggle('active', active);
    }
    if (colorInput && format?.color) colorInput.value = format.color.toLowerCase();
  };

  const onImage = (event: Event) => {
    const image = (event as CustomEvent<EditorEventDetails['imageselect']>).detail?.image ?? null;
    pictureSelected = image !== null;
    if (!wrapList) return;
    wrapList.disabled = !pictureSelected || editor.readOnly;
    if (image) wrapList.value = image.wrap;
  };

  editor.addEventListener('selectionchange', onSelection);
  editor.addEventListener('imageselect', onImage);
  editor.addEventListener('readonlychange', applyReadOnly);
  applyReadOnly();
  container.append(bar);

  return {
    destroy() {
      editor.removeEventListener('selectionchange', onSelection);
      editor.removeEventListener('imageselect', onImage);
      editor.removeEventListener('readonlychange', applyReadOnly);
      bar.remove();
    },
  };
}
