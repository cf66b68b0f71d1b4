import { act } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { crepeInstances, liveEditors, resetCrepe, warmUpEditorLoader } from '../../documents/panes/fakeCrepe';
import type { ClientProfile } from '../services/records';
import { useAppStore } from '../store/appStore';
import { advance, buttonByText, click, mount, unmountAll } from '../testing/render';
import { cleanUpStore, resetStore } from '../testing/storeKit';
import { PROFILE_TOO_LONG, ProfileSection } from './ProfileSection';
import { Failure, fakeTimeouts, installBackend, settle, until, type FakeBackend } from './settingsTestKit';

vi.mock('@milkdown/crepe', async () => ({ Crepe: (await import('../../documents/panes/fakeCrepe')).FakeCrepe }));
vi.setConfig({ testTimeout: 20_000 });

let backend: FakeBackend;
const profile = (markdown: string): ClientProfile => ({ exists: true, markdown });
const typed = (markdown: string) => act(() => crepeInstances.at(-1)!.type(markdown));

async function show(markdown: string) {
  useAppStore.setState({ clientProfile: profile(markdown) });
  const view = mount(<ProfileSection />);
  await until(() => liveEditors().length === 1);
  return view.container;
}

const status = (root: HTMLElement) => root.querySelector('.profile-status')!;
const counter = (root: HTMLElement) => root.querySelector('.profile-count')!;

beforeAll(warmUpEditorLoader);

beforeEach(() => {
  resetCrepe();
  resetStore();
  fakeTimeouts();
  backend = installBackend({
    'PUT /api/profile': (body: { markdown: string }) => ({ exists: true, markdown: `${body.markdown.trim()}\n` }),
  });
});

afterEach(async () => {
  unmountAll();
  vi.useRealTimers();
  await cleanUpStore();
});

describe('profile section', () => {
  it('without a profile offers to complete it in the onboarding', () => {
    const { container } = mount(<ProfileSection />);
    expect(container.textContent).toContain('Aún no tienes perfil.');
    click(buttonByText(container, 'Completar mi perfil'));
    expect(useAppStore.getState().onboardingStep).toBe('perfil');
  });

  it('saves one second after the last change and shows the saved text without rebuilding the editor', async () => {
    const root = await show('# Perfil\n');
    expect(crepeInstances[0]!.defaultValue).toBe('# Perfil\n');
    expect(counter(root).textContent).toBe('9 / 6.000 caracteres');
    typed('# Perfil\n\nNIT');
    await advance(600);
    typed('# Perfil\n\nNIT 900');
    await advance(999);
    expect(backend.count('PUT /api/profile')).toBe(0);
    await advance(1);
    await settle();
    expect(backend.bodies('PUT /api/profile')).toEqual([{ markdown: '# Perfil\n\nNIT 900' }]);
    expect(useAppStore.getState().clientProfile).toEqual(profile('# Perfil\n\nNIT 900\n'));
    expect(status(root).textContent).toBe(' Guardado');
    expect(counter(root).textContent).toBe('17 / 6.000 caracteres');
    expect(crepeInstances).toHaveLength(1);
  });

  it('does not send a profile over 6.000 characters; shortened to the limit it is saved', async () => {
    const root = await show('');
    typed('x'.repeat(6001));
    expect(counter(root).className).toContain('is-error');
    expect(counter(root).textContent).toBe('6.001 / 6.000 caracteres');
    await advance(1000);
    await settle();
    expect(backend.count('PUT /api/profile')).toBe(0);
    expect(status(root).textContent).toBe(PROFILE_TOO_LONG);
    expect(PROFILE_TOO_LONG).toBe('El perfil pasa de 6.000 caracteres: acórtalo para guardarlo.');

    typed('x'.repeat(6000));
    expect(counter(root).className).not.toContain('is-error');
    await advance(1000);
    await settle();
    expect(backend.count('PUT /api/profile')).toBe(1);
  });

  it('a failed save shows its message', async () => {
    backend.routes.set('PUT /api/profile', new Failure('Disco lleno'));
    const root = await show('# Perfil\n');
    typed('# Perfil\n\nA');
    await advance(1000);
    await settle();
    expect(status(root).textContent).toBe('Disco lleno');
  });

  it('rebuilds the editor when the profile is saved elsewhere, not for blank differences', async () => {
    await show('# Perfil\n');
    act(() => useAppStore.setState({ clientProfile: profile('# Perfil\n\n') }));
    await settle();
    expect(crepeInstances).toHaveLength(1);
    act(() => useAppStore.setState({ clientProfile: profile('# Perfil del cliente\n\n- **Nombre o razón social:** Ana\n') }));
    await until(() => liveEditors().length === 1 && crepeInstances.length === 2);
    expect(crepeInstances[1]!.defaultValue).toBe('# Perfil del cliente\n\n- **Nombre o razón social:** Ana\n');
  });

  it('saves a pending change at once when taken down', async () => {
    await show('# Perfil\n');
    typed('# Perfil\n\nÚltimo cambio');
    unmountAll();
    await settle();
    expect(backend.bodies('PUT /api/profile')).toEqual([{ markdown: '# Perfil\n\nÚltimo cambio' }]);
    expect(useAppStore.getState().clientProfile?.markdown).toBe('# Perfil\n\nÚltimo cambio\n');
  });
});
