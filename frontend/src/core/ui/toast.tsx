import { CheckCircle2, X, XCircle } from 'lucide-react';
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { toApiError } from '../api/apiError';
import { frontDialog, subscribeDialogs } from './openDialogs';

export const SUCCESS_TOAST_MS = 3_500;
export const ERROR_TOAST_MS = 7_000;

type ToastKind = 'success' | 'error';

interface Toast {
  id: number;
  kind: ToastKind;
  text: string;
}

export interface ToastApi {
  success: (text: string) => void;
  /** A text, or any failure: its `ApiError` message is shown. */
  error: (failure: unknown) => void;
}

const ToastContext = createContext<ToastApi | null>(null);

export function ToastProvider({ children }: { children: ReactNode }) {
  const [toasts, setToasts] = useState<Toast[]>([]);
  const nextId = useRef(1);
  const timers = useRef(new Map<number, ReturnType<typeof setTimeout>>());

  const dismiss = useCallback((id: number) => {
    const timer = timers.current.get(id);
    if (timer !== undefined) clearTimeout(timer);
    timers.current.delete(id);
    setToasts((current) => current.filter((toast) => toast.id !== id));
  }, []);

  const show = useCallback(
    (kind: ToastKind, text: string) => {
      const id = nextId.current++;
      setToasts((current) => [...current, { id, kind, text }]);
      timers.current.set(
        id,
        setTimeout(() => dismiss(id), kind === 'success' ? SUCCESS_TOAST_MS : ERROR_TOAST_MS),
      );
    },
    [dismiss],
  );

  useEffect(() => {
    const pending = timers.current;
    return () => {
      pending.forEach((timer) => clearTimeout(timer));
      pending.clear();
    };
  }, []);

  const api = useMemo<ToastApi>(
    () => ({
      success: (text) => show('success', text),
      error: (failure) => show('error', typeof failure === 'string' ? failure : toApiError(failure).message),
    }),
    [show],
  );

  // With a dialog open the toasts show inside it: the page behind a modal dialog cannot be seen.
  const dialog = useSyncExternalStore(subscribeDialogs, frontDialog, () => null);
  const region = (
    <div
      className={
        dialog === null
          ? 'no-print pointer-events-none fixed right-4 bottom-4 z-50 flex w-80 max-w-[calc(100vw-2rem)] flex-col gap-2'
          : 'no-print pointer-events-none absolute top-14 right-4 left-4 z-50 flex flex-col gap-2'
      }
    >
      {toasts.map((toast) => (
        <div
          key={toast.id}
          role={toast.kind === 'error' ? 'alert' : 'status'}
          className={
            'pointer-events-auto flex items-start gap-2 rounded-lg border bg-white px-3 py-2.5 text-sm shadow-lg animate-fade-up ' +
            (toast.kind === 'error' ? 'border-red-200' : 'border-green-200')
          }
        >
          {toast.kind === 'error' ? (
            <XCircle aria-hidden="true" className="mt-0.5 size-4 shrink-0 text-red-600" />
          ) : (
            <CheckCircle2 aria-hidden="true" className="mt-0.5 size-4 shrink-0 text-green-600" />
          )}
          <p className="min-w-0 flex-1 break-words text-ink">{toast.text}</p>
          <button
            type="button"
            aria-label="Dismiss"
            title="Dismiss"
            onClick={() => dismiss(toast.id)}
            className="shrink-0 rounded p-0.5 text-slate-400 hover:bg-slate-100 hover:text-ink"
          >
            <X aria-hidden="true" className="size-4" />
          </button>
        </div>
      ))}
    </div>
  );

  return (
    <ToastContext.Provider value={api}>
      {children}
      {dialog === null ? region : createPortal(region, dialog)}
    </ToastContext.Provider>
  );
}

export function useToast(): ToastApi {
  const toasts = useContext(ToastContext);
  if (toasts === null) throw new Error('useToast outside ToastProvider');
  return toasts;
}
