import { useMemo, useState } from 'react';
import { Button, Modal, Select, useToast } from '../../../core/ui';
import {
  PAPER_FORMATS,
  counterPaper,
  invoiceDocument,
  isPaperFormat,
  printHtml,
  readWorkstationPrintPrefs,
  usePrintSettings,
  type PaperFormat,
  type PrintableInvoice,
} from '../../../print';

export const PRINT_NOTE =
  'Choose your A4 or receipt printer in the print dialog. Print format options are under Settings → Company profile.';

const FRAME_WIDTH: Record<PaperFormat, string> = { A4: '210mm', THERMAL_80: '80mm', THERMAL_58: '58mm' };

export interface PrintDialogProps {
  invoice: PrintableInvoice;
  onClose: () => void;
}

/** The invoice laid out for a paper of the user's choice, previewed and printed as shown. */
export function PrintDialog({ invoice, onClose }: PrintDialogProps) {
  const toast = useToast();
  const { settings } = usePrintSettings();
  // Until the user picks a paper the dialog follows the counter's paper, or the tenant's default
  // once the settings arrive. A paper picked here is for this print only.
  const [counterChoice] = useState(() => readWorkstationPrintPrefs());
  const [picked, setPicked] = useState<PaperFormat | null>(null);
  const [printing, setPrinting] = useState(false);
  const paper = picked ?? counterPaper(counterChoice, settings.defaultFormat);
  const html = useMemo(() => invoiceDocument(invoice, settings, paper), [invoice, settings, paper]);

  const print = async () => {
    setPrinting(true);
    try {
      await printHtml(html);
    } catch (failure) {
      toast.error(failure);
    } finally {
      setPrinting(false);
    }
  };

  return (
    <Modal
      open
      wide
      title={`Print ${invoice.documentNo ?? ''}`}
      onClose={onClose}
      footer={
        <>
          <Button variant="secondary" onClick={onClose}>
            Close
          </Button>
          <Button loading={printing} onClick={() => void print()}>
            Print
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-3">
        <Select
          label="Paper"
          value={paper}
          onChange={(event) => {
            if (isPaperFormat(event.target.value)) setPicked(event.target.value);
          }}
          className="max-w-xs"
        >
          {PAPER_FORMATS.map((format) => (
            <option key={format.value} value={format.value}>
              {format.label}
            </option>
          ))}
        </Select>
        <div className="overflow-x-auto rounded-lg border border-slate-200 bg-slate-50 p-2">
          <iframe
            title="Print preview"
            sandbox="allow-same-origin"
            srcDoc={html}
            style={{ width: FRAME_WIDTH[paper] }}
            className="mx-auto block h-[60vh] border-0 bg-white shadow-sm"
          />
        </div>
        <p className="text-xs text-slate-500">{PRINT_NOTE}</p>
      </div>
    </Modal>
  );
}
