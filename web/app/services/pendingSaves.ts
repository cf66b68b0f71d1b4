// Debounced saves of project files, keyed by project-relative path. Moving or trashing a
// path first writes whatever is pending under it, so a file never reappears at its old
// place after a late save.

type Save = () => Promise<void>;

interface PendingSave {
  timer: ReturnType<typeof setTimeout>;
  save: Save;
}

const pending = new Map<string, PendingSave>();

function isUnder(path: string, root: string): boolean {
  return path === root || path.startsWith(root.endsWith('/') ? root : `${root}/`);
}

function run(path: string): Promise<void> {
  const entry = pending.get(path);
  if (!entry) return Promise.resolve();
  clearTimeout(entry.timer);
  pending.delete(path);
  // Each save reports its own failure; flushing callers only wait for it.
  return entry.save().catch(() => undefined);
}

export const pendingSaves = {
  /** (Re)starts the delay for `path`; the latest save replaces an earlier one. */
  schedule(path: string, delayMs: number, save: Save): void {
    const earlier = pending.get(path);
    if (earlier) clearTimeout(earlier.timer);
    pending.set(path, { timer: setTimeout(() => void run(path), delayMs), save });
  },

  cancel(path: string): void {
    const entry = pending.get(path);
    if (!entry) return;
    clearTimeout(entry.timer);
    pending.delete(path);
  },

  isPending(path: string): boolean {
    return pending.has(path);
  },

  /** Saves at once everything pending at or below `root` (a file or a folder). */
  async flushUnder(root: string): Promise<void> {
    await Promise.all([...pending.keys()].filter((path) => isUnder(path, root)).map(run));
  },

  async flushAll(): Promise<void> {
    await Promise.all([...pending.keys()].map(run));
  },
};
