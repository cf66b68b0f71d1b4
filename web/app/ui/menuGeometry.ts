// Where floating menus go, from their trigger's rectangle and the window's size.
export interface TriggerRect {
  top: number;
  left: number;
  right: number;
  bottom: number;
}

export type MenuAlign = 'start' | 'end';
export type MenuPlacement = { top: number; left: number } | { top: number; right: number };

const MENU_GAP = 4;
const MENU_EDGE = 8;

/** Drop-down menus: 4 px below the trigger, kept 8 px inside the window on their aligned side. */
export function dropdownPlacement(trigger: TriggerRect, align: MenuAlign, windowWidth: number): MenuPlacement {
  const top = trigger.bottom + MENU_GAP;
  if (align === 'end') return { top, right: Math.max(MENU_EDGE, windowWidth - trigger.right) };
  return { top, left: Math.max(MENU_EDGE, trigger.left) };
}

const LEVEL_MENU_WIDTH = 320;
const LEVEL_MENU_EDGE = 16;
const LEVEL_MENU_GAP = 6;

export interface LevelMenuPlacement {
  width: number;
  left: number;
  bottom: number;
}

/** The level menu opens upwards, 6 px above its trigger, 16 px from both window edges. */
export function levelMenuPlacement(trigger: TriggerRect, windowWidth: number, windowHeight: number): LevelMenuPlacement {
  const width = Math.min(LEVEL_MENU_WIDTH, windowWidth - 2 * LEVEL_MENU_EDGE);
  const left = Math.max(LEVEL_MENU_EDGE, Math.min(trigger.left, windowWidth - LEVEL_MENU_EDGE - width));
  return { width, left, bottom: windowHeight - trigger.top + LEVEL_MENU_GAP };
}
