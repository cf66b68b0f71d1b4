// The frame of a selected picture: its eight handles and the geometry of moving and
// resizing it by dragging.
export const HANDLE_DIRECTIONS = ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'] as const;
export type HandleDirection = (typeof HANDLE_DIRECTIONS)[number];
export const IMAGE_HANDLE_INSET = 5;
export const MIN_IMAGE_SIDE = 8;

export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface DragGeometry {
  kind: 'move' | 'resize';
  handle: HandleDirection | null;
  start: Box;
}

/** The box after dragging by (dx, dy) page pixels; `free` (Shift) drops the proportions. */
export function draggedBox(drag: DragGeometry, dx: number, dy: number, free: boolean): Box {
  const { start } = drag;
  if (drag.kind === 'move') return { ...start, x: start.x + dx, y: start.y + dy };
  const handle = drag.handle ?? 'se';
  let width = start.width;
  let height = start.height;
  if (handle.includes('e')) width += dx;
  if (handle.includes('w')) width -= dx;
  if (handle.includes('s')) height += dy;
  if (handle.includes('n')) height -= dy;
  width = Math.max(MIN_IMAGE_SIDE, width);
  height = Math.max(MIN_IMAGE_SIDE, height);
  if (handle.length === 2 && !free && start.width > 0 && start.height > 0) {
    const scale = Math.max(width / start.width, height / start.height);
    width = Math.max(MIN_IMAGE_SIDE, start.width * scale);
    height = Math.max(MIN_IMAGE_SIDE, start.height * scale);
  }
  const x = handle.includes('w') ? start.x + start.width - width : start.x;
  const y = handle.includes('n') ? start.y + start.height - height : start.y;
  return { x, y, width, height };
}

const round2 = (value: number) => Math.round(value * 100) / 100;

/** What a finished drag changes: the new size, and the movement of an anchored picture. */
export function dragChange(
  drag: DragGeometry,
  box: Box,
  anchored: boolean,
): { width?: number; height?: number; dx?: number; dy?: number } {
  const change: { width?: number; height?: number; dx?: number; dy?: number } = {};
  if (drag.kind === 'resize') {
    change.width = round2(box.width);
    change.height = round2(box.height);
  }
  const dx = round2(box.x) - round2(drag.start.x);
  const dy = round2(box.y) - round2(drag.start.y);
  if (anchored && (dx !== 0 || dy !== 0)) {
    change.dx = round2(dx);
    change.dy = round2(dy);
  }
  return change;
}

export function placeBox(element: HTMLElement, box: Box, zoom: number): void {
  element.style.left = `${box.x * zoom}px`;
  element.style.top = `${box.y * zoom}px`;
  element.style.width = `${box.width * zoom}px`;
  element.style.height = `${box.height * zoom}px`;
}

/** Builds the frame element with its handles; `onPress` gets every primary press on it. */
export function buildFrame(
  box: Box,
  zoom: number,
  anchored: boolean,
  onPress: (event: MouseEvent, handle: HandleDirection | null) => void,
): HTMLElement {
  const frame = document.createElement('div');
  frame.className = 'canvas-image-frame';
  if (anchored) frame.classList.add('movable');
  placeBox(frame, box, zoom);
  for (const direction of HANDLE_DIRECTIONS) {
    const handle = document.createElement('div');
    handle.className = `canvas-image-handle ${direction}`;
    handle.dataset.direction = direction;
    frame.append(handle);
  }
  frame.addEventListener('mousedown', (event) => {
    if (event.button !== 0) return;
    const target = event.target as HTMLElement | null;
    const direction = target?.dataset?.direction as HandleDirection | undefined;
    onPress(event, direction && HANDLE_DIRECTIONS.includes(direction) ? direction : null);
  });
  return frame;
}
