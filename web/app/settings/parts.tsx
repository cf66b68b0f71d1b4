// Small building blocks every settings section shares.
import type { ReactNode } from 'react';

export function SettingsSection({
  icon,
  title,
  description,
  children,
  className,
}: {
  icon: ReactNode;
  title: string;
  description?: ReactNode;
  children?: ReactNode;
  className?: string;
}) {
  return (
    <section className={className ? `settings-section ${className}` : 'settings-section'} aria-label={title}>
      <header className="settings-section-header">
        <span className="settings-section-icon" aria-hidden="true">
          {icon}
        </span>
        <div>
          <h3 className="settings-section-title">{title}</h3>
          {description && <p className="text-muted settings-section-description">{description}</p>}
        </div>
      </header>
      {children}
    </section>
  );
}

export function Alert({ children }: { children: ReactNode }) {
  return (
    <div className="settings-alert" role="alert">
      {children}
    </div>
  );
}

export function Notice({ children }: { children: ReactNode }) {
  return (
    <div className="settings-notice" role="status">
      {children}
    </div>
  );
}

/** The red line under a control that failed. */
export function ErrorLine({ text }: { text: string | null }) {
  if (!text) return null;
  return (
    <p className="settings-error-line" role="alert">
      {text}
    </p>
  );
}

export interface Choice<T extends string> {
  value: T;
  label: string;
}

/** A row of joined buttons that behaves as a radio group. */
export function ChoiceGroup<T extends string>({
  label,
  choices,
  value,
  onChange,
  disabled,
}: {
  label: string;
  choices: readonly Choice<T>[];
  value: T;
  onChange: (value: T) => void;
  disabled?: boolean;
}) {
  return (
    <div className="segmented" role="radiogroup" aria-label={label}>
      {choices.map((choice) => (
        <button
          key={choice.value}
          type="button"
          role="radio"
          aria-checked={choice.value === value}
          disabled={disabled}
          onClick={() => onChange(choice.value)}
        >
          {choice.label}
        </button>
      ))}
    </div>
  );
}

export function Switch({
  on,
  label,
  disabled,
  onToggle,
}: {
  on: boolean;
  label: string;
  disabled?: boolean;
  onToggle: () => void;
}) {
  return (
    <button
      type="button"
      role="switch"
      className="switch"
      aria-checked={on}
      aria-label={label}
      disabled={disabled}
      onClick={onToggle}
    />
  );
}

export function StatusLine({ lit, children }: { lit: boolean; children: ReactNode }) {
  return (
    <span className="settings-status">
      <span className={lit ? 'status-dot status-on' : 'status-dot status-off'} aria-hidden="true" />
      <span className="truncate">{children}</span>
    </span>
  );
}

export function Fact({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="settings-fact">
      <span className="text-muted">{label}</span>
      <span>{children}</span>
    </div>
  );
}
