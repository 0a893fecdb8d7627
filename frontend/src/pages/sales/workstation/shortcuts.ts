/** The workstation's keys, as the help dialog lists them. */
export const SHORTCUTS: ReadonlyArray<{ key: string; action: string }> = [
  { key: 'F1', action: 'Show these shortcuts' },
  { key: 'F2', action: 'Scan / search product' },
  { key: 'F3', action: 'Customer' },
  { key: 'F4', action: 'Amount received' },
  { key: 'F6', action: 'Switch retail / wholesale' },
  { key: 'F8 or Ctrl+Enter', action: 'Post bill (and print)' },
  { key: 'F9', action: 'Reprint last bill' },
  { key: 'F10', action: 'Clear bill' },
  { key: '↑ / ↓', action: 'Select line (scan box empty)' },
  { key: '+ / −', action: 'Change quantity of selected line' },
  { key: 'Delete', action: 'Remove selected line' },
  { key: 'Esc', action: 'Close list / clear scan box' },
];

export type GlobalAction = 'help' | 'scan' | 'customer' | 'amount' | 'switchType' | 'post' | 'reprint' | 'clear';

const FUNCTION_KEYS: Readonly<Record<string, GlobalAction>> = {
  F1: 'help',
  F2: 'scan',
  F3: 'customer',
  F4: 'amount',
  F6: 'switchType',
  F8: 'post',
  F9: 'reprint',
  F10: 'clear',
};

/** The window-wide action a key stands for, if any. */
export function globalAction(event: Pick<KeyboardEvent, 'key' | 'ctrlKey'>): GlobalAction | null {
  if (event.key === 'Enter' && event.ctrlKey) return 'post';
  return FUNCTION_KEYS[event.key] ?? null;
}

/** With a dialog open only the help key still works: it closes (or swaps to) the help. */
export function actionWhile(dialogOpen: boolean, action: GlobalAction | null): GlobalAction | null {
  if (action === null) return null;
  return dialogOpen && action !== 'help' ? null : action;
}
