// The client profile, edited in place and saved a moment after the last key press.
import { Check, Loader2, UserRound } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { startMarkdownEditor } from '../../documents/panes/markdownEditor';
import { profileApi } from '../services/profileApi';
import { formatNumber } from '../services/text';
import { useAppStore } from '../store/appStore';
import { messageOf } from '../store/storeHelpers';
import { SettingsSection } from './parts';
import { CLIENT_PROFILE_LIMIT, PROFILE_SAVE_DELAY_MS } from './settingsModel';

type SaveStatus = { kind: 'idle' } | { kind: 'saving' } | { kind: 'saved' } | { kind: 'error'; message: string };

export const PROFILE_TOO_LONG = `El perfil pasa de ${formatNumber(CLIENT_PROFILE_LIMIT)} caracteres: acórtalo para guardarlo.`;

export function ClientProfileEditor() {
  const profileText = useAppStore((state) => state.clientProfile?.markdown ?? '');
  const mountRef = useRef<HTMLDivElement>(null);
  const lastKnown = useRef<string | null>(null);
  const pending = useRef<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const [build, setBuild] = useState(0);
  const [count, setCount] = useState(profileText.length);
  const [status, setStatus] = useState<SaveStatus>({ kind: 'idle' });

  const save = async (text: string) => {
    if (text.length > CLIENT_PROFILE_LIMIT) {
      setStatus({ kind: 'error', message: PROFILE_TOO_LONG });
      return;
    }
    const { backend } = useAppStore.getState();
    if (!backend) return;
    setStatus({ kind: 'saving' });
    try {
      const saved = await profileApi.save(backend, text);
      lastKnown.current = saved?.markdown ?? text;
      useAppStore.setState({ clientProfile: saved ?? { exists: true, markdown: text } });
      setStatus({ kind: 'saved' });
    } catch (failure) {
      setStatus({ kind: 'error', message: messageOf(failure) });
    }
  };
  const saveRef = useRef(save);
  saveRef.current = save;

  const cancelTimer = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };

  // A profile saved elsewhere (the onboarding) replaces what the editor shows.
  useEffect(() => {
    if (lastKnown.current !== null && lastKnown.current.trim() === profileText.trim()) return;
    lastKnown.current = profileText;
    setCount(profileText.length);
    setBuild((value) => value + 1);
  }, [profileText]);

  useEffect(() => {
    const root = mountRef.current;
    if (!root || build === 0) return;
    const session = startMarkdownEditor({
      root,
      text: lastKnown.current ?? '',
      onChange: (markdown) => {
        pending.current = markdown;
        setCount(markdown.length);
        cancelTimer();
        timer.current = setTimeout(() => {
          timer.current = null;
          const text = pending.current;
          pending.current = null;
          if (text !== null) void saveRef.current(text);
        }, PROFILE_SAVE_DELAY_MS);
      },
      onError: (failure) => setStatus({ kind: 'error', message: messageOf(failure) }),
    });
    return () => session.dispose();
  }, [build]);

  // Taken down with a save pending: save it now.
  useEffect(
    () => () => {
      cancelTimer();
      const text = pending.current;
      pending.current = null;
      if (text !== null) void saveRef.current(text);
    },
    [],
  );

  const over = count > CLIENT_PROFILE_LIMIT;
  return (
    <div className="profile-editor">
      <div ref={mountRef} className="profile-editor-area crepe-mount-target" />
      <div className="profile-editor-foot">
        <span className={status.kind === 'error' ? 'profile-status is-error' : 'profile-status text-muted'} role="status">
          {status.kind === 'saving' && (
            <>
              <Loader2 size={12} className="spin" aria-hidden="true" /> Guardando…
            </>
          )}
          {status.kind === 'saved' && (
            <>
              <Check size={12} aria-hidden="true" /> Guardado
            </>
          )}
          {status.kind === 'error' && status.message}
        </span>
        <span className={over ? 'profile-count is-error' : 'profile-count text-muted'}>
          {`${formatNumber(count)} / ${formatNumber(CLIENT_PROFILE_LIMIT)} caracteres`}
        </span>
      </div>
    </div>
  );
}

export function ProfileSection() {
  const profile = useAppStore((state) => state.clientProfile);
  const openOnboarding = useAppStore((state) => state.openOnboarding);
  const exists = profile !== null && profile.exists !== false;
  return (
    <SettingsSection
      icon={<UserRound size={18} />}
      title="Mi perfil"
      description="El asistente lo tiene presente en todos tus proyectos. Escribe directamente: se guarda solo."
    >
      {exists ? (
        <ClientProfileEditor />
      ) : (
        <div className="profile-empty">
          <button type="button" className="btn btn-primary" onClick={() => openOnboarding('perfil')}>
            Completar mi perfil
          </button>
          <span className="text-muted">Aún no tienes perfil.</span>
        </div>
      )}
    </SettingsSection>
  );
}
