import { ChevronDown } from 'lucide-react';
import { useCallback, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { levelMenuPlacement, type LevelMenuPlacement } from './menuGeometry';
import { DEFAULT_QUALITY_LEVEL, QUALITY_LEVEL_DESCRIPTIONS, shownQualityLevel, type QualityLevel } from './qualityLevels';
import { useDismiss } from './useDismiss';

export interface QualityLevelPickerProps {
  levels: QualityLevel[];
  value: number;
  onChange: (id: number) => void;
  variant?: 'menu' | 'list';
  disabled?: boolean;
  onOpen?: () => void;
}

function LevelList({ levels, value, onChange }: Pick<QualityLevelPickerProps, 'levels' | 'value' | 'onChange'>) {
  return (
    <div role="radiogroup" aria-label="Nivel de calidad" className="level-list">
      {levels.map((level) => (
        <button
          key={level.id}
          type="button"
          role="radio"
          aria-checked={level.id === value}
          className={level.id === value ? 'level-option is-selected' : 'level-option'}
          onClick={() => onChange(level.id)}
        >
          <span className="level-option-head">
            <strong>{level.name}</strong>
            {level.id === DEFAULT_QUALITY_LEVEL && <span className="badge">Predeterminado</span>}
          </span>
          <span className="level-option-text text-muted">{QUALITY_LEVEL_DESCRIPTIONS[level.id] ?? ''}</span>
        </button>
      ))}
    </div>
  );
}

export function QualityLevelPicker({ levels, value, onChange, variant = 'menu', disabled, onOpen }: QualityLevelPickerProps) {
  const [placement, setPlacement] = useState<LevelMenuPlacement | null>(null);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const refs = useRef([triggerRef, menuRef]).current;
  const close = useCallback(() => setPlacement(null), []);
  const open = placement !== null;
  useDismiss(open, refs, close);

  if (levels.length === 0) return null;
  if (variant === 'list') return <LevelList levels={levels} value={value} onChange={onChange} />;

  const shown = shownQualityLevel(levels, value);
  const toggle = () => {
    if (open) {
      close();
      return;
    }
    const rect = triggerRef.current?.getBoundingClientRect();
    if (!rect) return;
    onOpen?.();
    setPlacement(levelMenuPlacement(rect, window.innerWidth, window.innerHeight));
  };

  return (
    <>
      <button
        ref={triggerRef}
        type="button"
        className="level-pill"
        title={`Nivel de calidad: ${shown?.name ?? ''}`}
        aria-haspopup="menu"
        aria-expanded={open}
        disabled={disabled}
        onClick={toggle}
      >
        <span className="truncate">{shown?.name ?? ''}</span>
        <ChevronDown size={12} />
      </button>
      {placement &&
        createPortal(
          <div ref={menuRef} className="level-menu" style={{ position: 'fixed', ...placement }}>
            <LevelList
              levels={levels}
              value={value}
              onChange={(id) => {
                onChange(id);
                close();
              }}
            />
          </div>,
          document.body,
        )}
    </>
  );
}
