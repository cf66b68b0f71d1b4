// The wizard's client profile form, saved as the profile's markdown.
import { useState, type ReactNode } from 'react';
import { profileApi } from '../services/profileApi';
import { useAppStore } from '../store/appStore';
import { ChoiceGroup, ErrorLine, Notice } from '../settings/parts';
import { buildClientProfileMarkdown, emptyClientProfileForm, type ClientProfileForm, type Tone } from './onboardingModel';
import { useBusy } from './useBusy';

const TONE_CHOICES = [
  { value: 'formal', label: 'Formal' },
  { value: 'cercano', label: 'Cercano' },
] as const;

export function Field({ label, optional, children }: { label: string; optional?: boolean; children: ReactNode }) {
  return (
    <label className="dialog-field">
      <span>
        {label}
        {optional && <span className="text-muted"> (opcional)</span>}
      </span>
      {children}
    </label>
  );
}

function ProfileForm({ onDone }: { onDone: () => Promise<void> }) {
  const [form, setForm] = useState<ClientProfileForm>(emptyClientProfileForm);
  const { busy: saving, error, run } = useBusy();
  const set = <K extends keyof ClientProfileForm>(key: K, value: ClientProfileForm[K]) =>
    setForm((old) => ({ ...old, [key]: value }));
  const text = (key: Exclude<keyof ClientProfileForm, 'tone'>) => ({
    className: 'text-input',
    value: form[key],
    onChange: (event: { target: { value: string } }) => set(key, event.target.value),
  });
  const blank = form.name.trim() === '' && form.business.trim() === '';

  const submit = () =>
    run(async () => {
      const { backend } = useAppStore.getState();
      if (!backend || blank) return;
      const saved = await profileApi.save(backend, buildClientProfileMarkdown(form));
      useAppStore.setState({ clientProfile: saved });
      await onDone();
    });

  return (
    <form
      className="wizard-form"
      onSubmit={(event) => {
        event.preventDefault();
        void submit();
      }}
    >
      <Field label="Nombre o razón social">
        <input {...text('name')} autoFocus placeholder="Ej. Laura Gómez o Constructora Andina S.A.S." />
      </Field>
      <Field label="¿A qué te dedicas?">
        <input {...text('business')} placeholder="Ej. consultoría ambiental, venta de equipos, abogada laboral" />
      </Field>
      <Field label="¿Qué documentos haces y para quién?" optional>
        <textarea
          {...text('documents')}
          className="text-input wizard-textarea"
          rows={2}
          placeholder="Ej. propuestas para empresas, informes mensuales, contratos"
        />
      </Field>
      <div className="wizard-pair">
        <Field label="Identificación" optional>
          <input {...text('idNumber')} placeholder="NIT, cédula…" />
        </Field>
        <Field label="Ciudad y país" optional>
          <input {...text('location')} placeholder="Ej. Medellín, Colombia" />
        </Field>
      </div>
      <div className="wizard-pair">
        <Field label="Moneda">
          <input {...text('currency')} />
        </Field>
        <div className="dialog-field">
          <span>Tono de tus documentos</span>
          <ChoiceGroup<Tone> label="Tono" choices={TONE_CHOICES} value={form.tone} onChange={(tone) => set('tone', tone)} />
        </div>
      </div>
      <Field label="Página web" optional>
        <input {...text('website')} placeholder="https://…" />
      </Field>
      <ErrorLine text={error} />
      <div>
        <button type="submit" className="btn btn-primary" disabled={saving || blank}>
          Guardar y seguir
        </button>
      </div>
    </form>
  );
}

export function ProfileStep({ done, onDone }: { done: boolean; onDone: () => Promise<void> }) {
  return done ? <Notice>Ya tienes tu perfil. Puedes editarlo en Ajustes › Mi perfil.</Notice> : <ProfileForm onDone={onDone} />;
}
