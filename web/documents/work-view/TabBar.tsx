import { BookOpen, FileText, FolderKanban, Image, X } from 'lucide-react';
import { useEffect, useRef, type ReactNode } from 'react';
import { parseTab, tabLabel, type TabKind } from './tabModel';

const ICONS: Record<TabKind, ReactNode> = {
  doc: <FileText size={13} aria-hidden />,
  project: <FolderKanban size={13} aria-hidden />,
  ctx: <BookOpen size={13} aria-hidden />,
  md: <BookOpen size={13} aria-hidden />,
  img: <Image size={13} aria-hidden />,
};

export interface TabBarProps {
  tabs: readonly string[];
  active: string | null;
  documentName: string | null;
  documentDirty: boolean;
  onSelect(id: string): void;
  onClose(id: string): void;
}

export function TabBar({ tabs, active, documentName, documentDirty, onSelect, onClose }: TabBarProps) {
  const activeRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    activeRef.current?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
  }, [active]);

  return (
    <div className="tab-bar" role="tablist" aria-label="Archivos abiertos">
      {tabs.map((id) => {
        const label = tabLabel(id, documentName);
        const isActive = id === active;
        const kind = parseTab(id)?.kind ?? 'doc';
        return (
          <div key={id} ref={isActive ? activeRef : undefined} className={isActive ? 'tab is-active' : 'tab'} data-tab={id}>
            <button type="button" role="tab" aria-selected={isActive} className="tab-open" title={label} onClick={() => onSelect(id)}>
              {ICONS[kind]}
              <span className="tab-label truncate">{label}</span>
              {kind === 'doc' && documentDirty && (
                <span className="tab-dirty" title="Cambios sin guardar">
                  •
                </span>
              )}
            </button>
            <button type="button" className="tab-close" title="Cerrar" aria-label="Cerrar" onClick={() => onClose(id)}>
              <X size={12} aria-hidden />
            </button>
          </div>
        );
      })}
    </div>
  );
}
