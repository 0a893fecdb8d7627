// The desktop host's updater, through the command bridge. Load lazily, inside the host only.
import { invokeHost, processRestart } from './bridge';

/** What the update host offers; the page shows only the version. */
export interface AvailableUpdate {
  version: string;
  currentVersion: string;
  notes: string;
  date: string;
}

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: string; data?: unknown };

/** The offered update, or null when no newer version is offered. */
export async function checkForUpdate(): Promise<AvailableUpdate | null> {
  const value = await invokeHost<AvailableUpdate | null>('updater_check');
  return value !== null && typeof value === 'object' && typeof value.version === 'string' ? value : null;
}

/** Downloads, verifies and installs the offered update; resolves once it is installed. */
export async function downloadAndInstall(onEvent: (event: DownloadEvent) => void): Promise<void> {
  await invokeHost('updater_download_and_install', {}, (event) => onEvent(event as DownloadEvent));
}

export { processRestart };
