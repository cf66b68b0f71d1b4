import type { ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { dropdownPlacement, type MenuAlign } from './menuGeometry';
import { useFloatingMenu } from './floatingMenu';

export interface MenuAction {
  icon?: ReactNode;
  label: string;
  hint?: string;
  disabled?: boolean;
  onSelect: () => void;
}

export type MenuItem = MenuAction | 'divider';

export interface DropdownMenuProps {
  trigger: ReactNode;
  triggerClassName?: string;
  triggerTitle?: string;
  items: MenuItem[];
  align?: MenuAlign;
}

export function DropdownMenu({ trigger, triggerClassName = 'btn', triggerTitle, items, align = 'start' }: DropdownMenuProps) {
  const { placement, open, close, toggle, triggerRef, menuRef } = useFloatingMenu((rect) =>
    dropdownPlacement(rect, align, window.innerWidth),
  );

  return (
    <>
      <button
        ref={triggerRef}
        type="button"
        className={triggerClassName}
        title={triggerTitle}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={toggle}
      >
        {trigger}
      </button>
      {placement &&
        createPortal(
          <div ref={menuRef} role="menu" className={`menu-popover menu-${align}`} style={{ position: 'fixed', ...placement }}>
            {items.map((item, index) =>
              item === 'divider' ? (
                <div key={`divider-${index}`} role="separator" className="menu-divider" />
              ) : (
                <button
                  key={`${item.label}-${index}`}
                  type="button"
                  role="menuitem"
                  className="menu-item"
                  disabled={item.disabled}
                  onClick={() => {
                    if (item.disabled) return;
                    close();
                    item.onSelect();
                  }}
                >
                  {item.icon && <span className="menu-item-icon">{item.icon}</span>}
                  <span className="menu-item-label truncate">{item.label}</span>
                  {item.hint && <span className="menu-item-hint">{item.hint}</span>}
                </button>
              ),
            )}
          </div>,
          document.body,
        )}
    </>
  );
}
