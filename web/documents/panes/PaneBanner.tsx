import { CircleAlert } from 'lucide-react';

export function ErrorBanner({ message }: { message: string | null }) {
  if (!message) return null;
  return (
    <div className="doc-banner is-error" role="alert">
      <CircleAlert size={14} aria-hidden />
      <span className="doc-banner-text">{message}</span>
    </div>
  );
}
