import { useRef, useState } from 'react';
import { messageOf } from '../store/storeHelpers';

/**
 * Runs one action at a time: marks busy and clears the error first, keeps a failure's
 * message as the error, and always clears busy. `onStart` clears anything else the caller shows.
 */
export function useBusy(onStart?: () => void) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const running = useRef(false);

  const run = async (action: () => Promise<void>, onFailure?: (failure: unknown) => string | null) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setError(null);
    onStart?.();
    try {
      await action();
    } catch (failure) {
      setError(onFailure ? onFailure(failure) : messageOf(failure));
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  return { busy, error, setError, run };
}
