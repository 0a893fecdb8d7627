import { useState } from 'react';
import { useToast, type PageParams } from '../../../core/ui';
import { exportRegister, type RegisterSheet } from './registerExport';

/** "Export to Excel" of a register: busy while the pages are read; a failure is a toast. */
export function useRegisterExport<Row>(path: string, sheet: RegisterSheet<Row>) {
  const toast = useToast();
  const [exporting, setExporting] = useState(false);
  const run = async (params: PageParams) => {
    setExporting(true);
    try {
      await exportRegister(path, params, sheet);
    } catch (failure) {
      toast.error(failure);
    } finally {
      setExporting(false);
    }
  };
  return { exporting, run: (params: PageParams) => void run(params) };
}
