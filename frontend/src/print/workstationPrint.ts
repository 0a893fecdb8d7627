import { useCallback, useState } from 'react';
import { WORKSTATION_PRINT_KEY } from '../core/storage';
import { isPaperFormat, type PaperFormat } from './paperFormats';

/** This counter's own printing choices; kept in plain local storage, per device. */
export interface WorkstationPrintPrefs {
  /** Empty: the tenant's default paper. */
  format: PaperFormat | '';
  autoPrint: boolean;
}

export const DEFAULT_WORKSTATION_PRINT: Readonly<WorkstationPrintPrefs> = Object.freeze({ format: '', autoPrint: true });

export function readWorkstationPrintPrefs(): WorkstationPrintPrefs {
  let stored: unknown;
  try {
    const text = localStorage.getItem(WORKSTATION_PRINT_KEY);
    stored = text === null ? null : JSON.parse(text);
  } catch {
    stored = null;
  }
  if (typeof stored !== 'object' || stored === null || Array.isArray(stored)) return { ...DEFAULT_WORKSTATION_PRINT };
  const { format, autoPrint } = stored as Record<string, unknown>;
  // Field by field, so one unreadable value does not lose the other.
  return {
    format: format === '' || isPaperFormat(format) ? format : DEFAULT_WORKSTATION_PRINT.format,
    autoPrint: typeof autoPrint === 'boolean' ? autoPrint : DEFAULT_WORKSTATION_PRINT.autoPrint,
  };
}

/** Writes the whole object back; returns it. A storage that refuses still applies for this run. */
export function writeWorkstationPrintPrefs(prefs: WorkstationPrintPrefs): WorkstationPrintPrefs {
  try {
    localStorage.setItem(WORKSTATION_PRINT_KEY, JSON.stringify(prefs));
  } catch {
    // Quota or a locked-down browser: the choice lasts until the page closes.
  }
  return prefs;
}

/** The paper a counter prints on: its own choice, else the tenant's default. */
export function counterPaper(prefs: WorkstationPrintPrefs, tenantDefault: PaperFormat): PaperFormat {
  return prefs.format === '' ? tenantDefault : prefs.format;
}

export function useWorkstationPrintPrefs(): [WorkstationPrintPrefs, (change: Partial<WorkstationPrintPrefs>) => void] {
  const [prefs, setPrefs] = useState(readWorkstationPrintPrefs);
  const update = useCallback((change: Partial<WorkstationPrintPrefs>) => {
    setPrefs((current) => writeWorkstationPrintPrefs({ ...current, ...change }));
  }, []);
  return [prefs, update];
}
