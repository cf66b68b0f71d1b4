import { ChevronDown } from 'lucide-react';
import { createPortal } from 'react-dom';
import { levelMenuPlacement } from './menuGeometry';
import { DEFAULT_QUALITY_LEVEL, QUALITY_LEVEL_DESCRIPTIONS, shownQualityLevel, type QualityLevel } from './qualityLevels';
import { useFloatingMenu } from './floatingMenu';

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
  const { placement, open, close, toggle, triggerRef, menuRef } = useFloatingMenu(
    (rect) => levelMenuPlacement(rect, window.innerWidth, window.innerHeight),
    onOpen,
  );

  if (levels.length === 0) return null;
  if (variant === 'list') return <LevelList levels={levels} value={value} onChange={onChange} />;

  const shown = shownQualityLevel(levels, value);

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
