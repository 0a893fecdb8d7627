import type { DownloadEvent } from '../host/updater';

/**
 * Turns download events into a whole percentage: the total from `Started` (0 when not announced,
 * which leaves the progress alone), the bytes so far from each `Progress`. Other events are ignored.
 */
export function progressListener(report: (percent: number) => void): (event: DownloadEvent) => void {
  let total = 0;
  let received = 0;
  return (event) => {
    if (event.event === 'Started') {
      const length = (event.data as { contentLength?: unknown } | undefined)?.contentLength;
      total = typeof length === 'number' && length > 0 ? length : 0;
    } else if (event.event === 'Progress') {
      const chunk = (event.data as { chunkLength?: unknown } | undefined)?.chunkLength;
      received += typeof chunk === 'number' ? chunk : 0;
      if (total > 0) report(Math.round((received / total) * 100));
    }
  };
}
