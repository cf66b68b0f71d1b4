import { afterEach, describe, expect, it, vi } from 'vitest';
import { buttonByText, click, mount, mouseDown, press, unmountAll } from '../testing/render';
import { DropdownMenu, type MenuItem } from './DropdownMenu';
import { dropdownPlacement, levelMenuPlacement } from './menuGeometry';
import { QualityLevelPicker } from './QualityLevelPicker';
import { qualityLevelName, shownQualityLevel } from './qualityLevels';

afterEach(() => {
  unmountAll();
  vi.restoreAllMocks();
});

const rect = (left: number, top: number, width = 80, height = 30) => ({ left, top, right: left + width, bottom: top + height });

describe('menu geometry', () => {
  it.each([
    ['start, inside the window', rect(100, 50), 'start', 1000, { top: 84, left: 100 }],
    ['start, past the left edge', rect(2, 50), 'start', 1000, { top: 84, left: 8 }],
    ['end, inside the window', rect(500, 10), 'end', 1000, { top: 44, right: 420 }],
    ['end, at the right edge', rect(925, 10), 'end', 1000, { top: 44, right: 8 }],
  ] as const)('drop-down %s', (_name, trigger, align, width, placement) => {
    expect(dropdownPlacement(trigger, align, width)).toEqual(placement);
  });

  it.each([
    ['wide window', rect(200, 700), 1200, 800, { width: 320, left: 200, bottom: 106 }],
    ['near the right edge', rect(1100, 700), 1200, 800, { width: 320, left: 864, bottom: 106 }],
    ['near the left edge', rect(4, 700), 1200, 800, { width: 320, left: 16, bottom: 106 }],
    ['a window 300 px wide', rect(150, 500), 300, 600, { width: 268, left: 16, bottom: 106 }],
  ])('level menu, %s', (_name, trigger, width, height, placement) => {
    expect(levelMenuPlacement(trigger, width, height)).toEqual(placement);
  });
});

describe('DropdownMenu', () => {
  function setUp(align?: 'start' | 'end') {
    const chosen: string[] = [];
    const items: MenuItem[] = [
      { label: 'Renombrar', hint: 'F2', onSelect: () => chosen.push('rename') },
      'divider',
      { label: 'Borrar', disabled: true, onSelect: () => chosen.push('delete') },
    ];
    const { container } = mount(<DropdownMenu trigger="Más" triggerTitle="Más acciones" items={items} align={align} />);
    const trigger = container.querySelector('button')!;
    vi.spyOn(trigger, 'getBoundingClientRect').mockReturnValue({ ...rect(960, 20), x: 960, y: 20, width: 80, height: 30, toJSON: () => ({}) });
    return { trigger, chosen, menu: () => document.querySelector<HTMLElement>('[role="menu"]') };
  }

  it('opens at the end of the body, placed from its trigger, with items, separators and hints', () => {
    const { trigger, menu } = setUp('end');
    expect([trigger.className, trigger.title, trigger.getAttribute('aria-haspopup'), trigger.getAttribute('aria-expanded')]).toEqual([
      'btn',
      'Más acciones',
      'menu',
      'false',
    ]);
    click(trigger);
    expect(trigger.getAttribute('aria-expanded')).toBe('true');
    expect(menu()?.parentElement).toBe(document.body);
    expect(menu()?.className).toBe('menu-popover menu-end');
    expect([menu()?.style.position, menu()?.style.top, menu()?.style.right]).toEqual(['fixed', '54px', '8px']);
    expect([...menu()!.children].map((child) => child.getAttribute('role'))).toEqual(['menuitem', 'separator', 'menuitem']);
    expect(buttonByText(menu()!, 'RenombrarF2')?.querySelector('.menu-item-hint')?.textContent).toBe('F2');
    click(trigger);
    expect(menu()).toBeNull();
  });

  it('closes before calling the chosen item and ignores disabled items', () => {
    const { trigger, chosen, menu } = setUp();
    click(trigger);
    const [rename, , remove] = [...menu()!.children] as HTMLButtonElement[];
    click(remove);
    expect(chosen).toEqual([]);
    expect(menu()).not.toBeNull();
    click(rename);
    expect(chosen).toEqual(['rename']);
    expect(menu()).toBeNull();
  });

  it.each([
    ['a press outside', () => mouseDown(document.body)],
    ['Escape', () => press(document.body, 'Escape')],
  ])('closes on %s but not on a press inside', (_name, dismiss) => {
    const { trigger, menu } = setUp();
    click(trigger);
    mouseDown(menu()!);
    expect(menu()).not.toBeNull();
    dismiss();
    expect(menu()).toBeNull();
  });
});

describe('QualityLevelPicker', () => {
  const levels = [
    { id: 1, name: 'Rápido' },
    { id: 2, name: 'Equilibrado' },
    { id: 3, name: 'A fondo' },
    { id: 4, name: 'Máximo' },
  ];

  it('names levels and picks the shown one: the value, else the second, else the first', () => {
    expect(qualityLevelName(levels, 3)).toBe('A fondo');
    expect(qualityLevelName(levels, 9)).toBe('');
    expect(shownQualityLevel(levels, 4)?.id).toBe(4);
    expect(shownQualityLevel(levels, 9)?.id).toBe(2);
    expect(shownQualityLevel(levels.slice(0, 1), 9)?.id).toBe(1);
    expect(shownQualityLevel([], 2)).toBeUndefined();
  });

  it('draws nothing without levels', () => {
    const { container } = mount(<QualityLevelPicker levels={[]} value={2} onChange={() => {}} variant="list" />);
    expect(container.innerHTML).toBe('');
  });

  it('lists every level as a radio option with its description and the default badge', () => {
    const onChange = vi.fn();
    const { container } = mount(<QualityLevelPicker levels={levels} value={3} onChange={onChange} variant="list" />);
    const group = container.querySelector('[role="radiogroup"]')!;
    expect(group.getAttribute('aria-label')).toBe('Nivel de calidad');
    const options = [...group.querySelectorAll('[role="radio"]')];
    expect(options.map((option) => option.getAttribute('aria-checked'))).toEqual(['false', 'false', 'true', 'false']);
    expect(options[1]?.querySelector('.badge')?.textContent).toBe('Predeterminado');
    expect(options.filter((option) => option.querySelector('.badge')).length).toBe(1);
    expect(options[0]?.textContent).toContain('Respuestas cortas y ediciones simples, sin pensar mucho.');
    click(options[3]);
    expect(onChange).toHaveBeenCalledWith(4);
  });

  it('opens its menu upwards after onOpen, and choosing a level closes it', () => {
    const onChange = vi.fn();
    const onOpen = vi.fn();
    const { container } = mount(<QualityLevelPicker levels={levels} value={7} onChange={onChange} onOpen={onOpen} />);
    const pill = container.querySelector('button')!;
    expect(pill.textContent).toBe('Equilibrado');
    expect(pill.title.startsWith('Nivel de calidad')).toBe(true);
    vi.spyOn(pill, 'getBoundingClientRect').mockReturnValue({ ...rect(40, 600), x: 40, y: 600, width: 80, height: 30, toJSON: () => ({}) });
    click(pill);
    expect(onOpen).toHaveBeenCalledTimes(1);
    const menu = document.querySelector<HTMLElement>('.level-menu')!;
    expect(menu.parentElement).toBe(document.body);
    expect([menu.style.left, menu.style.bottom, menu.style.width]).toEqual(['40px', `${window.innerHeight - 600 + 6}px`, '320px']);
    click(menu.querySelectorAll('[role="radio"]')[0]);
    expect(onChange).toHaveBeenCalledWith(1);
    expect(document.querySelector('.level-menu')).toBeNull();
  });

  it('cannot be opened while disabled', () => {
    const onOpen = vi.fn();
    const { container } = mount(<QualityLevelPicker levels={levels} value={2} onChange={() => {}} onOpen={onOpen} disabled />);
    click(container.querySelector('button'));
    expect(onOpen).not.toHaveBeenCalled();
    expect(document.querySelector('.level-menu')).toBeNull();
  });
});
