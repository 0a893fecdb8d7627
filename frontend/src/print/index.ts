// Printed documents: invoices on A4 and receipt rolls, the provisional order slip, the print
// settings and the hidden-frame print.
export { PAPER_FORMATS, isPaperFormat, isThermal, type PaperFormat } from './paperFormats';
export {
  DEFAULT_PRINT_SETTINGS,
  PRINT_SETTINGS_KEY,
  PRINT_SETTINGS_PATH,
  PRINT_SETTINGS_FRESH_MS,
  fetchPrintSettings,
  usePrintSettings,
  type PrintSettings,
} from './printSettings';
export {
  DEFAULT_WORKSTATION_PRINT,
  readWorkstationPrintPrefs,
  writeWorkstationPrintPrefs,
  counterPaper,
  useWorkstationPrintPrefs,
  type WorkstationPrintPrefs,
} from './workstationPrint';
export { escapeHtml } from './escape';
export { gstSummary, type GstSummaryRow } from './gstSummary';
export { invoiceDocument } from './invoiceDocument';
export { provisionalSlipDocument, slipReference, slipEstimate, slipTotalLabel, type SlipEstimate } from './provisionalSlip';
export { printHtml, PRINT_FRAME_UNAVAILABLE } from './printHtml';
export { PrintSettingsEditor, PRINT_FORMAT_SAVED } from './PrintSettingsEditor';
export type { PrintableInvoice, PrintableLine, PrintablePayment, SlipDraft, SlipDraftLine } from './types';
