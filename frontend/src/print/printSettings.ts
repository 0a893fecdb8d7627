import { useQuery } from '@tanstack/react-query';
import { api, type ApiError } from '../core/api';
import type { PaperFormat } from './paperFormats';

/** The tenant's invoice print format. */
export interface PrintSettings {
  defaultFormat: PaperFormat;
  headerNote: string | null;
  showBatchExpiry: boolean;
  showHsn: boolean;
  showGstSummary: boolean;
  showTerms: boolean;
  /** Concurrency token; absent until the settings have been read. */
  version?: number;
}

export const PRINT_SETTINGS_PATH = '/print-settings';
export const PRINT_SETTINGS_KEY = [PRINT_SETTINGS_PATH] as const;
export const PRINT_SETTINGS_FRESH_MS = 5 * 60_000;
export const HEADER_NOTE_MAX = 200;

/** What prints until the tenant's own settings have arrived. */
export const DEFAULT_PRINT_SETTINGS: Readonly<PrintSettings> = Object.freeze({
  defaultFormat: 'A4',
  headerNote: null,
  showBatchExpiry: true,
  showHsn: true,
  showGstSummary: true,
  showTerms: true,
});

export async function fetchPrintSettings(signal?: AbortSignal): Promise<PrintSettings> {
  return (await api.get<PrintSettings>(PRINT_SETTINGS_PATH, signal === undefined ? {} : { signal })).data;
}

/**
 * The print settings, with the built-in defaults standing in while they load or when they cannot
 * be read, so that printing never waits on them.
 */
export function usePrintSettings() {
  const query = useQuery<PrintSettings, ApiError>({
    queryKey: PRINT_SETTINGS_KEY,
    queryFn: ({ signal }) => fetchPrintSettings(signal),
    staleTime: PRINT_SETTINGS_FRESH_MS,
  });
  return { settings: query.data ?? DEFAULT_PRINT_SETTINGS, loaded: query.data !== undefined, query };
}
