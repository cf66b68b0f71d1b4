import type { BackendInfo } from '../backend/backendInfo';
import { apiRequest } from '../backend/client';
import type { ClientProfile, OnboardingState } from './records';

export const profileApi = {
  get: (backend: BackendInfo) => apiRequest<ClientProfile>(backend, 'GET', '/api/profile'),

  save: (backend: BackendInfo, markdown: string) =>
    apiRequest<ClientProfile>(backend, 'PUT', '/api/profile', { markdown }),
};

export const onboardingApi = {
  get: (backend: BackendInfo) => apiRequest<OnboardingState>(backend, 'GET', '/api/onboarding'),

  update: (backend: BackendInfo, change: { closed: true } | { skipped: string[] }) =>
    apiRequest<OnboardingState>(backend, 'PUT', '/api/onboarding', change),
};
