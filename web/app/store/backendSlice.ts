import { automationsApi } from '../services/automationsApi';
import { llmApi } from '../services/llmApi';
import { onboardingApi, profileApi } from '../services/profileApi';
import type { BackendActions, GetState, OnboardingStep, SetState } from './appState';
import { messageOf } from './storeHelpers';

const ONBOARDING_ORDER: OnboardingStep[] = ['cuenta', 'perfil', 'proyecto'];

export function backendSlice(set: SetState, get: GetState): BackendActions {
  return {
    setBackend: (backend, backendOnline) => set({ backend, backendOnline }),

    refreshProviders: async () => {
      const { backend } = get();
      if (!backend) return;
      try {
        set({ llm: await llmApi.providers(backend), llmError: null });
      } catch (error) {
        set({ llmError: messageOf(error) });
      }
    },

    loadPendingAutomations: async () => {
      const { backend } = get();
      if (!backend) return;
      try {
        set({ pendingAutomations: await automationsApi.pending(backend) });
      } catch {
        // The list stays as it was; the next event reloads it.
      }
    },

    loadProfile: async () => {
      const { backend } = get();
      if (!backend) return;
      try {
        set({ clientProfile: await profileApi.get(backend) });
      } catch {
        // Without a profile the settings simply show an empty one.
      }
    },

    loadOnboarding: async () => {
      const { backend } = get();
      if (!backend) return null;
      try {
        const onboarding = await onboardingApi.get(backend);
        set({ onboarding });
        return onboarding;
      } catch {
        return null;
      }
    },

    openOnboarding: (step) => {
      if (step !== undefined) {
        set({ onboardingStep: step });
        return;
      }
      const { onboarding } = get();
      if (!onboarding) {
        set({ onboardingStep: 'cuenta' });
        return;
      }
      // With every step done the wizard opens on its closing summary.
      const open = ONBOARDING_ORDER.find((id) => onboarding.steps[id] !== 'hecho');
      set({ onboardingStep: open ?? 'listo' });
    },

    closeOnboarding: async () => {
      set({ onboardingStep: null });
      const { backend } = get();
      if (!backend) return;
      try {
        set({ onboarding: await onboardingApi.update(backend, { closed: true }) });
      } catch {
        // Closing stays local; the wizard offers itself again next start.
      }
    },
  };
}
