// The run's progress in the composer: phase and elapsed time, then how it ended.
import { Check, Info, LoaderCircle } from 'lucide-react';
import { useEffect, useState } from 'react';
import type { WorkProgress } from './chatRunner';
import { formatElapsed } from './runTexts';

const STOP_TEXTS: Record<string, string> = {
  max_steps: 'Se detuvo: llegó al límite de pasos de la respuesta',
  cancelled: 'Detenido',
  error: 'Terminó con un error',
};

function useSecondsSince(startedAt: number, running: boolean, now: () => number): number {
  const [current, setCurrent] = useState(now);
  useEffect(() => {
    if (!running) return;
    setCurrent(now());
    const timer = setInterval(() => setCurrent(now()), 1000);
    return () => clearInterval(timer);
  }, [running, startedAt, now]);
  return Math.max(0, Math.floor((current - startedAt) / 1000));
}

export function WorkIndicator({ progress, now = Date.now }: { progress: WorkProgress; now?: () => number }) {
  const running = !progress.done;
  const elapsed = useSecondsSince(progress.startedAt, running, now);
  if (!progress.done) {
    return (
      <div className="work-indicator" role="status">
        <LoaderCircle size={14} className="spin" aria-hidden />
        <span className="work-phase">{`${progress.phase}…`}</span>
        <span className="work-meta">{formatElapsed(elapsed)}</span>
      </div>
    );
  }
  const { stop, seconds } = progress.done;
  const stopText = Object.hasOwn(STOP_TEXTS, stop) ? STOP_TEXTS[stop] : undefined;
  if (stopText) {
    return (
      <div className="work-indicator is-done is-stopped" role="status">
        <Info size={14} aria-hidden />
        <span className="work-phase">{stopText}</span>
        <span className="work-meta">{formatElapsed(seconds)}</span>
      </div>
    );
  }
  return (
    <div className="work-indicator is-done" role="status">
      <Check size={14} aria-hidden />
      <span className="work-phase">Listo</span>
      <span className="work-meta">{`terminó en ${formatElapsed(seconds)}`}</span>
    </div>
  );
}
