import { useEffect, useState } from 'react';
import { isDesktopHost } from '../host/detect';
import type { AvailableUpdate } from '../host/updater';
import { Button } from '../ui/Button';
import { progressListener } from './updateProgress';

const loadUpdater = () => import('../host/updater');

/** Between the header and the page: offers a newer version of the program inside the host. */
export function UpdateBanner() {
  const [update, setUpdate] = useState<AvailableUpdate | null>(null);
  const [progress, setProgress] = useState<number | null>(null);
  const [error, setError] = useState('');

  // Once per mount; a failed check shows nothing.
  useEffect(() => {
    if (!isDesktopHost()) return;
    let mounted = true;
    loadUpdater()
      .then((updater) => updater.checkForUpdate())
      .then((found) => {
        if (mounted) setUpdate(found);
      })
      .catch(() => {});
    return () => {
      mounted = false;
    };
  }, []);

  if (update === null) return null;

  const install = async () => {
    setProgress(0);
    setError('');
    try {
      const updater = await loadUpdater();
      await updater.downloadAndInstall(progressListener(setProgress));
      await updater.processRestart();
    } catch (failure) {
      setProgress(null);
      setError(String(failure));
    }
  };

  const installing = progress !== null;
  return (
    <div className="no-print flex items-center justify-between gap-3 border-b border-brand-200 bg-brand-50 px-4 py-2 text-sm sm:px-6" role="status">
      <p>
        {`Corvandel ${update.version} is available`}
        {error !== '' && <span className="ml-2 text-red-700">{`Update failed: ${error}`}</span>}
      </p>
      <Button size="sm" loading={installing} onClick={() => void install()}>
        {installing ? `Installing ${progress}%` : 'Install and restart'}
      </Button>
    </div>
  );
}
