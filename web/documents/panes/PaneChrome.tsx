import { CircleAlert } from 'lucide-react';
import type { ReactNode } from 'react';

/** The header of a pane: an icon, the file as a pill, then the pane's actions at the right. */
export function PaneHeader({ icon, label, title, children }: { icon: ReactNode; label: string; title: string; children?: ReactNode }) {
  return (
    <header className="pane-header">
      {icon}
      <span className="file-pill" title={title}>
        {label}
      </span>
      <span className="pane-header-spacer" />
      {children}
    </header>
  );
}

export function ErrorBanner({ message }: { message: string | null }) {
  if (!message) return null;
  return (
    <div className="doc-banner is-error" role="alert">
      <CircleAlert size={14} aria-hidden />
      <span className="doc-banner-text">{message}</span>
    </div>
  );
}
