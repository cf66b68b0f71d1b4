import { useAppStore } from '../store/appStore';

export function OnboardingChip() {
  const onboarding = useAppStore((state) => state.onboarding);
  const wizardOpen = useAppStore((state) => state.onboardingStep !== null);
  const openOnboarding = useAppStore((state) => state.openOnboarding);
  if (!onboarding || wizardOpen) return null;
  const steps = Object.values(onboarding.steps);
  const done = steps.filter((step) => step === 'hecho').length;
  if (done >= steps.length) return null;
  return (
    <button type="button" className="status-item status-button" title="Retomar la configuración" onClick={() => openOnboarding()}>
      {`Configuración: ${done} de ${steps.length}`}
    </button>
  );
}
