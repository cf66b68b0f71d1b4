import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';

/** While `open`, a press outside every given element or the Escape key calls `close`. */
export function useDismiss(open: boolean, inside: RefObject<HTMLElement | null>[], close: () => void): void {
  useEffect(() => {
    if (!open) return;
    const onPress = (event: Event) => {
      const target = event.target as Node | null;
      if (inside.some((ref) => ref.current && target && ref.current.contains(target))) return;
      close();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') close();
    };
    document.addEventListener('mousedown', onPress);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('keydown', onKey);
    };
  }, [open, inside, close]);
}

/**
 * A floating menu anchored to its trigger: `toggle` places it from the trigger's rectangle
 * (or closes it); a press outside both or Escape closes it.
 */
export function useFloatingMenu<Placement>(place: (trigger: DOMRect) => Placement, beforeOpen?: () => void) {
  const [placement, setPlacement] = useState<Placement | null>(null);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const refs = useRef([triggerRef, menuRef]).current;
  const close = useCallback(() => setPlacement(null), []);
  const open = placement !== null;
  useDismiss(open, refs, close);
  const toggle = () => {
    if (open) {
      close();
      return;
    }
    const rect = triggerRef.current?.getBoundingClientRect();
    if (!rect) return;
    beforeOpen?.();
    setPlacement(place(rect));
  };
  return { placement, open, close, toggle, triggerRef, menuRef };
}
