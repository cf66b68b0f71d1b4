import { useEffect, useState } from 'react';
import { NO_UPDATE, pollPeriodFor, updaterApi, type UpdateStatus } from './updates';

/**
 * Polls the updater's status while mounted. Moving between the fast and the slow period
 * asks again at once and re-arms the timer; failed asks keep the last status.
 */
export function useUpdateStatus(): [UpdateStatus, (status: UpdateStatus) => void] {
  const [status, setStatus] = useState<UpdateStatus>(NO_UPDATE);
  const period = pollPeriodFor(status);

  useEffect(() => {
    let live = true;
    const ask = () => {
      updaterApi.status().then(
        (next) => {
          if (live) setStatus(next);
        },
        () => {},
      );
    };
    ask();
    const timer = setInterval(ask, period);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [period]);

  return [status, setStatus];
}
