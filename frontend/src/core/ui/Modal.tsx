import { X } from 'lucide-react';
import { useEffect, useEffectEvent, useId, useRef, type KeyboardEvent, type ReactNode, type SyntheticEvent } from 'react';
import { cx } from './cx';
import { dialogClosed, dialogOpened } from './openDialogs';

export interface ModalProps {
  open: boolean;
  onClose: () => void;
  title: ReactNode;
  children?: ReactNode;
  footer?: ReactNode | undefined;
  wide?: boolean | undefined;
}

/**
 * A native modal dialog. The dialog never closes itself: Escape and the close button ask the
 * owner through `onClose`, which decides (a form that is saving may refuse). Nothing is rendered
 * while closed.
 */
export function Modal(props: ModalProps) {
  if (!props.open) return null;
  return <OpenModal {...props} />;
}

function OpenModal({ onClose, title, children, footer, wide = false }: ModalProps) {
  const dialogRef = useRef<HTMLDialogElement>(null);
  const titleId = useId();
  // The latest onClose without re-running the effect that opens the dialog.
  const closedByBrowser = useEffectEvent(() => onClose());

  useEffect(() => {
    const dialog = dialogRef.current;
    if (!dialog) return;
    if (!dialog.open) dialog.showModal();
    dialogOpened(dialog);
    // A browser may still close the dialog on its own (a second Escape with no click between);
    // report it like any other close request. The event is queued: one left over from a close
    // that was followed by opening again (React's development remount) finds the dialog open
    // and is not a close request.
    const onBrowserClose = () => {
      if (!dialog.open) closedByBrowser();
    };
    dialog.addEventListener('close', onBrowserClose);
    return () => {
      dialog.removeEventListener('close', onBrowserClose);
      dialogClosed(dialog);
      if (dialog.open) dialog.close();
    };
  }, []);

  const handleKeyDown = (event: KeyboardEvent<HTMLDialogElement>) => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    event.stopPropagation();
    onClose();
  };

  const handleCancel = (event: SyntheticEvent<HTMLDialogElement>) => {
    event.preventDefault();
    onClose();
  };

  return (
    <dialog
      ref={dialogRef}
      aria-labelledby={titleId}
      onKeyDown={handleKeyDown}
      onCancel={handleCancel}
      className={cx(
        'm-auto w-full rounded-xl bg-white p-0 text-ink shadow-2xl animate-scale-in',
        wide ? 'max-w-[min(56rem,calc(100vw-2rem))]' : 'max-w-[min(32rem,calc(100vw-2rem))]',
      )}
    >
      <div className="flex items-center justify-between gap-3 border-b border-slate-100 px-5 py-3">
        <h2 id={titleId} className="text-base font-semibold">
          {title}
        </h2>
        <button
          type="button"
          aria-label="Close"
          title="Close"
          onClick={onClose}
          className="rounded-md p-1 text-slate-500 hover:bg-slate-100 hover:text-ink"
        >
          <X aria-hidden="true" className="size-4" />
        </button>
      </div>
      <div className="max-h-[70vh] overflow-y-auto px-5 py-4">{children}</div>
      {footer !== undefined && (
        <div className="flex flex-wrap items-center justify-end gap-2 border-t border-slate-100 px-5 py-3">{footer}</div>
      )}
    </dialog>
  );
}
