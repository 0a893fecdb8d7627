import { useState } from 'react';
import { Button, Modal, Select } from '../../core/ui';
import type { OfflineDraft } from '../../offline';
import { isPaperFormat, PAPER_FORMATS, slipReference, type PaperFormat } from '../../print';
import { slipDocument } from './slipPrinting';

export interface SlipPreviewDialogProps {
  draft: OfflineDraft;
  companyName: string;
  startPaper: PaperFormat;
  printCount: number;
  printing: boolean;
  onPrint: (format: PaperFormat) => void;
  onClose: () => void;
}

export function SlipPreviewDialog({ draft, companyName, startPaper, printCount, printing, onPrint, onClose }: SlipPreviewDialogProps) {
  const [paper, setPaper] = useState<PaperFormat>(startPaper);
  return (
    <Modal
      open
      wide
      title={`Provisional slip ${slipReference(draft.id)}`}
      onClose={onClose}
      footer={
        <>
          <Button variant="secondary" onClick={onClose}>
            Close
          </Button>
          <Button loading={printing} onClick={() => onPrint(paper)}>
            {printCount > 0 ? 'Reprint provisional slip' : 'Print provisional slip'}
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-3">
        <Select
          label="Paper"
          value={paper}
          onChange={(event) => {
            if (isPaperFormat(event.target.value)) setPaper(event.target.value);
          }}
          className="max-w-xs"
        >
          {PAPER_FORMATS.map((format) => (
            <option key={format.value} value={format.value}>
              {format.label}
            </option>
          ))}
        </Select>
        <iframe
          title="Provisional slip preview"
          srcDoc={slipDocument(draft, companyName, paper)}
          className="h-[60vh] w-full rounded-lg border border-slate-200 bg-white"
        />
      </div>
    </Modal>
  );
}
