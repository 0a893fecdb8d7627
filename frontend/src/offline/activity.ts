/**
 * Work in progress that screens show (a spinner on their button) whoever started it: a count of
 * runs, readable as an external store.
 */
export function activity() {
  let running = 0;
  const listeners = new Set<() => void>();
  const notify = () => {
    for (const listener of [...listeners]) listener();
  };
  return {
    isRunning: (): boolean => running > 0,
    subscribe: (listener: () => void): (() => void) => {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    track: async <Result>(work: () => Promise<Result>): Promise<Result> => {
      running += 1;
      notify();
      try {
        return await work();
      } finally {
        running -= 1;
        notify();
      }
    },
  };
}
