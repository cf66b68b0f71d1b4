// The first-run walk through: account, client profile and first project. Progress lives in
// the backend; the shown step is the store's `onboardingStep`.
import { Check } from 'lucide-react';
import { useEffect, useState } from 'react';
import { onboardingApi } from '../services/profileApi';
import { useAppStore } from '../store/appStore';
import { messageOf } from '../store/storeHelpers';
import { Alert } from '../settings/parts';
import { AccountStep } from './AccountStep';
import {
  ONBOARDING_STEPS,
  STEP_STATE_LABELS,
  firstOpenStep,
  nextStep,
  stepState,
  type StepId,
} from './onboardingModel';
import { ProfileStep } from './ProfileStep';
import { ProjectStep } from './ProjectStep';
import './account.css';

export const WIZARD_NAME = 'Configuración de Quillory';
export const OFFLINE_ACCOUNT_TEXT =
  'Sin conexión con Quillory: no pudimos revisar tu cuenta. Revisa tu internet e inténtalo de nuevo.';

const logo = `${import.meta.env.BASE_URL}logo.svg`;

/** After a step: reload the progress, then the first open step after it, or the summary. */
async function goOn(from: StepId): Promise<void> {
  const { loadOnboarding, openOnboarding } = useAppStore.getState();
  const fresh = await loadOnboarding();
  const state = fresh ?? useAppStore.getState().onboarding;
  const following = nextStep(from);
  openOnboarding((following && firstOpenStep(state, following)) ?? 'listo');
}

function Summary() {
  const onboarding = useAppStore((state) => state.onboarding);
  const closeOnboarding = useAppStore((state) => state.closeOnboarding);
  const remaining = ONBOARDING_STEPS.filter((step) => stepState(onboarding, step.id) !== 'hecho');
  return (
    <div className="wizard-summary">
      <h2 className="wizard-step-title">{remaining.length > 0 ? 'Puedes empezar' : '¡Todo listo!'}</h2>
      {remaining.length > 0 ? (
        <>
          <p>Te falta:</p>
          <ul className="wizard-remaining">
            {remaining.map((step) => (
              <li key={step.id}>
                <strong>{step.title}.</strong> {step.reason}
              </li>
            ))}
          </ul>
          <p className="text-muted">Lo retomas desde «Configuración» en la barra de abajo.</p>
        </>
      ) : (
        <p>Escribe en el asistente lo que necesitas: un documento, una cotización, una revisión…</p>
      )}
      <div>
        <button type="button" className="btn btn-primary" onClick={() => void closeOnboarding()}>
          Empezar a trabajar
        </button>
      </div>
    </div>
  );
}

export function OnboardingWizard() {
  const step = useAppStore((state) => state.onboardingStep);
  const onboarding = useAppStore((state) => state.onboarding);
  const openOnboarding = useAppStore((state) => state.openOnboarding);
  const closeOnboarding = useAppStore((state) => state.closeOnboarding);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => setError(null), [step]);

  // Escape hides the wizard for this session only: unlike its buttons, it does not mark
  // the wizard closed, so it opens again at the next start.
  const isOpen = step !== null;
  useEffect(() => {
    if (!isOpen) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && !event.defaultPrevented) useAppStore.setState({ onboardingStep: null });
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [isOpen]);

  if (step === null) return null;

  const skip = async (id: StepId) => {
    const { backend } = useAppStore.getState();
    if (!backend) return;
    setError(null);
    try {
      const skipped = ONBOARDING_STEPS.filter((item) => item.id === id || stepState(onboarding, item.id) === 'saltado').map(
        (item) => item.id,
      );
      useAppStore.setState({ onboarding: await onboardingApi.update(backend, { skipped }) });
      await goOn(id);
    } catch (failure) {
      setError(messageOf(failure));
    }
  };

  const current = step === 'listo' ? null : ONBOARDING_STEPS.find((item) => item.id === step) ?? null;
  const currentDone = current !== null && stepState(onboarding, current.id) === 'hecho';
  const done = () => (current ? goOn(current.id) : Promise.resolve());

  return (
    <div className="onboarding-overlay" role="dialog" aria-modal="true" aria-label={WIZARD_NAME}>
      <div className="onboarding-column">
        <header className="wizard-header">
          <div className="wizard-heading">
            <img src={logo} height={56} alt="Quillory" className="wizard-logo" />
            <h1 className="wizard-title">Configura Quillory</h1>
            <p className="text-muted">Son tres pasos cortos. Puedes saltar cualquiera y retomarlo cuando quieras.</p>
          </div>
          <button type="button" className="btn btn-ghost" onClick={() => void closeOnboarding()}>
            Terminar después
          </button>
        </header>

        <nav className="wizard-steps" aria-label="Pasos">
          {ONBOARDING_STEPS.map((item, index) => {
            const state = stepState(onboarding, item.id);
            return (
              <button
                key={item.id}
                type="button"
                className={item.id === step ? 'wizard-step is-current' : 'wizard-step'}
                aria-current={item.id === step ? 'step' : undefined}
                onClick={() => openOnboarding(item.id)}
              >
                <span className="wizard-step-number">{state === 'hecho' ? <Check size={14} aria-label="Hecho" /> : index + 1}</span>
                <span className="wizard-step-text">
                  <strong>{item.title}</strong>
                  <span className={state === 'saltado' ? 'wizard-step-state is-skipped' : 'wizard-step-state text-muted'}>
                    {STEP_STATE_LABELS[state]}
                  </span>
                </span>
              </button>
            );
          })}
        </nav>

        <div className="wizard-body">
          {current ? (
            <>
              <h2 className="wizard-step-title">{current.title}</h2>
              <p className="text-muted">{current.reason}</p>
              {current.id === 'cuenta' && onboarding?.offline === true && <Alert>{OFFLINE_ACCOUNT_TEXT}</Alert>}
              {error && <Alert>{error}</Alert>}
              {current.id === 'cuenta' && <AccountStep key="cuenta" done={currentDone} onDone={done} />}
              {current.id === 'perfil' && <ProfileStep key="perfil" done={currentDone} onDone={done} />}
              {current.id === 'proyecto' && <ProjectStep key="proyecto" done={currentDone} onDone={done} />}
            </>
          ) : (
            <Summary />
          )}
        </div>

        {current && (
          <footer className="wizard-footer">
            {currentDone ? (
              <button type="button" className="btn btn-primary" onClick={() => void goOn(current.id)}>
                Siguiente
              </button>
            ) : (
              <button type="button" className="btn btn-ghost" onClick={() => void skip(current.id)}>
                Saltar por ahora
              </button>
            )}
          </footer>
        )}
      </div>
    </div>
  );
}
