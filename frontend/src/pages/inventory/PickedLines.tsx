import { BatchPicker } from '../../core/pickers';
import { DocumentLinesTable } from './DocumentLinesTable';
import { withPicked, withQuantity, without, type DocumentLine } from './documentLines';

export interface PickedLinesProps {
  warehouseId: string;
  lines: DocumentLine[];
  onLines: (change: (lines: DocumentLine[]) => DocumentLine[]) => void;
  quantityHeader: string;
}

/** A document's batch lines with the batch picker of its warehouse below them. */
export function PickedLines({ warehouseId, lines, onLines, quantityHeader }: PickedLinesProps) {
  return (
    <>
      <DocumentLinesTable
        lines={lines}
        quantityHeader={quantityHeader}
        onQuantity={(index, quantity) => onLines((current) => withQuantity(current, index, quantity))}
        onRemove={(index) => onLines((current) => without(current, index))}
      />
      <BatchPicker warehouseId={warehouseId} onPick={(pick) => onLines((current) => withPicked(current, pick))} />
    </>
  );
}
