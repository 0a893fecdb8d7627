/**
 * The modal dialogs on screen, newest last. A modal dialog sits in the browser's top layer, above
 * everything else, so whatever must be read while it is open (a failure toast) goes inside it.
 */
const open: HTMLDialogElement[] = [];
const listeners = new Set<() => void>();

const changed = () => listeners.forEach((listener) => listener());

export function dialogOpened(dialog: HTMLDialogElement): void {
  open.push(dialog);
  changed();
}

export function dialogClosed(dialog: HTMLDialogElement): void {
  const at = open.lastIndexOf(dialog);
  if (at === -1) return;
  open.splice(at, 1);
  changed();
}

export function subscribeDialogs(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** The dialog in front, or null when none is open. */
export const frontDialog = (): HTMLDialogElement | null => open.at(-1) ?? null;
