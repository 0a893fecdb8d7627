import type { PaperFormat } from './paperFormats';

// Class names shared by every layout.
const SHARED = `
.num { text-align: right; }
.center { text-align: center; }
.bold { font-weight: bold; }
.muted { color: #444; }
`;

export const A4_STYLE = `
@page { size: A4; margin: 12mm; }
body { font: 11px/1.35 Arial, sans-serif; color: #000; margin: 0; }
h1 { font-size: 16px; margin: 0 0 2px; }
.title { font-size: 14px; font-weight: bold; }
table { width: 100%; border-collapse: collapse; }
th, td { border: 1px solid #999; padding: 3px 4px; vertical-align: top; }
th { background: #eee; text-align: left; }
th.num { text-align: right; }
.head { display: grid; grid-template-columns: 1fr auto; gap: 16px; border-bottom: 2px solid #000; padding-bottom: 6px; margin-bottom: 8px; }
.bill-to { margin-bottom: 8px; }
table.gst { width: 60%; margin-top: 6px; }
table.totals { width: 45%; margin-left: auto; margin-top: 6px; }
table.totals td { border: none; padding: 2px 4px; }
table.totals tr.grand td { font-size: 14px; font-weight: bold; border-top: 1px solid #000; }
.note { white-space: pre-line; margin-top: 10px; }
/* Every column of the lines fits the page: smaller type, figures kept whole, names wrapped. */
table.lines { font-size: 9.5px; }
table.lines td, table.lines th { padding: 2px 3px; }
table.lines .num { white-space: nowrap; }
table.lines td { overflow-wrap: anywhere; }
.nobreak { white-space: nowrap; }
.words { margin-top: 6px; }
.sign { margin-top: 28px; text-align: right; }
${SHARED}`;

const THERMAL_80_STYLE = `
@page { size: 80mm auto; margin: 2mm; }
body { width: 76mm; font: 11px/1.3 "Courier New", monospace; color: #000; margin: 0; }
`;

const THERMAL_58_STYLE = `
@page { size: 58mm auto; margin: 1mm; }
body { width: 56mm; font: 10px/1.25 "Courier New", monospace; color: #000; margin: 0; }
`;

export const THERMAL_STYLE = `
h1 { font-size: 1.2em; text-align: center; margin: 0; }
table { width: 100%; border-collapse: collapse; }
th, td { padding: 1px 0; vertical-align: top; text-align: left; }
hr { border: none; border-top: 1px dashed #000; margin: 3px 0; }
.large { font-size: 1.25em; font-weight: bold; }
.note { white-space: pre-line; text-align: center; }
${SHARED}`;

export const SLIP_STYLE = `
.warning { border: 2px solid #000; padding: 4px; margin: 6px 0; text-align: center; }
.warning .first { font-weight: bold; font-size: 1.3em; }
.warning .second { font-weight: bold; }
.disclaimer { margin-top: 6px; font-size: 0.92em; }
.reprint { font-weight: bold; }
`;

/** The paper's own rules, plus the receipt rules on a thermal roll. */
export function paperStyle(format: PaperFormat): string {
  switch (format) {
    case 'THERMAL_80':
      return THERMAL_80_STYLE + THERMAL_STYLE;
    case 'THERMAL_58':
      return THERMAL_58_STYLE + THERMAL_STYLE;
    default:
      return A4_STYLE;
  }
}
