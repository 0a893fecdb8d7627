import { Modal } from '../../../core/ui';
import { SHORTCUTS } from './shortcuts';

export const SCANNER_NOTE =
  'USB and Bluetooth barcode scanners work as keyboards: keep the cursor in the scan box (F2). A product already on the bill gets one more on each scan.';

/** The key table, so that a new cashier never needs the mouse. */
export function HelpDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  return (
    <Modal open={open} onClose={onClose} title="Keyboard shortcuts">
      <table className="w-full text-sm">
        <tbody>
          {SHORTCUTS.map((shortcut) => (
            <tr key={shortcut.key} className="border-b border-slate-100 last:border-0">
              <td className="py-1.5 pr-4 whitespace-nowrap">
                <kbd className="rounded border border-slate-300 bg-slate-50 px-1.5 py-0.5 font-mono text-xs shadow-sm">{shortcut.key}</kbd>
              </td>
              <td className="py-1.5">{shortcut.action}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <p className="mt-3 text-xs text-slate-500">{SCANNER_NOTE}</p>
    </Modal>
  );
}
