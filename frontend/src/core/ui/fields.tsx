import {
  useId,
  type InputHTMLAttributes,
  type ReactNode,
  type Ref,
  type SelectHTMLAttributes,
  type TextareaHTMLAttributes,
} from 'react';
import { cx } from './cx';

interface FieldOwnProps {
  label: ReactNode;
  /** Shown under the control in red and announced; replaces the hint. */
  error?: string | undefined;
  hint?: ReactNode | undefined;
  /** Marks the label with a red asterisk. */
  required?: boolean | undefined;
  /** Classes of the whole field (label, control and message), e.g. to span both columns. */
  className?: string | undefined;
}

interface FrameProps extends FieldOwnProps {
  controlId: string;
  messageId: string;
  children: ReactNode;
}

function FieldFrame({ label, error, hint, required, className, controlId, messageId, children }: FrameProps) {
  return (
    <div className={cx('flex min-w-0 flex-col gap-1', className)}>
      <label htmlFor={controlId} className="text-sm font-medium text-ink">
        {label}
        {required && (
          <span aria-hidden="true" className="ml-0.5 text-red-600">
            *
          </span>
        )}
      </label>
      {children}
      {error ? (
        <p id={messageId} role="alert" className="text-xs text-red-600">
          {error}
        </p>
      ) : hint !== undefined ? (
        <p id={messageId} className="text-xs text-slate-500">
          {hint}
        </p>
      ) : null}
    </div>
  );
}

const CONTROL =
  'w-full rounded-lg border bg-white px-3 text-sm text-ink placeholder:text-slate-400 ' +
  'focus:border-brand-500 focus:outline-none focus:ring-2 focus:ring-brand-200 ' +
  'disabled:cursor-not-allowed disabled:bg-slate-50 disabled:text-slate-500';

function controlState(error: string | undefined, hint: ReactNode, messageId: string, required: boolean | undefined) {
  return {
    'aria-invalid': error ? true : undefined,
    'aria-describedby': error || hint !== undefined ? messageId : undefined,
    'aria-required': required || undefined,
    borderClass: error ? 'border-red-500' : 'border-slate-300',
  };
}

function useFieldIds(id: string | undefined) {
  const generated = useId();
  const controlId = id ?? generated;
  return { controlId, messageId: `${controlId}-message` };
}

export interface InputProps extends FieldOwnProps, Omit<InputHTMLAttributes<HTMLInputElement>, 'className' | 'required'> {
  ref?: Ref<HTMLInputElement>;
  controlClassName?: string | undefined;
}

export function Input({ label, error, hint, required, className, controlClassName, id, ref, ...rest }: InputProps) {
  const { controlId, messageId } = useFieldIds(id);
  const { borderClass, ...aria } = controlState(error, hint, messageId, required);
  return (
    <FieldFrame {...{ label, error, hint, required, className, controlId, messageId }}>
      <input ref={ref} id={controlId} {...aria} {...rest} className={cx(CONTROL, 'h-10', borderClass, controlClassName)} />
    </FieldFrame>
  );
}

export interface SelectProps extends FieldOwnProps, Omit<SelectHTMLAttributes<HTMLSelectElement>, 'className' | 'required'> {
  ref?: Ref<HTMLSelectElement>;
  controlClassName?: string | undefined;
}

export function Select({ label, error, hint, required, className, controlClassName, id, ref, children, ...rest }: SelectProps) {
  const { controlId, messageId } = useFieldIds(id);
  const { borderClass, ...aria } = controlState(error, hint, messageId, required);
  return (
    <FieldFrame {...{ label, error, hint, required, className, controlId, messageId }}>
      <select ref={ref} id={controlId} {...aria} {...rest} className={cx(CONTROL, 'h-10 pr-8', borderClass, controlClassName)}>
        {children}
      </select>
    </FieldFrame>
  );
}

export interface TextAreaProps extends FieldOwnProps, Omit<TextareaHTMLAttributes<HTMLTextAreaElement>, 'className' | 'required'> {
  ref?: Ref<HTMLTextAreaElement>;
  controlClassName?: string | undefined;
}

export function TextArea({ label, error, hint, required, className, controlClassName, id, ref, rows = 3, ...rest }: TextAreaProps) {
  const { controlId, messageId } = useFieldIds(id);
  const { borderClass, ...aria } = controlState(error, hint, messageId, required);
  return (
    <FieldFrame {...{ label, error, hint, required, className, controlId, messageId }}>
      <textarea ref={ref} id={controlId} rows={rows} {...aria} {...rest} className={cx(CONTROL, 'py-2', borderClass, controlClassName)} />
    </FieldFrame>
  );
}

export interface CheckboxProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'className' | 'type'> {
  label: ReactNode;
  hint?: ReactNode | undefined;
  error?: string | undefined;
  className?: string | undefined;
  ref?: Ref<HTMLInputElement>;
}

export function Checkbox({ label, hint, error, className, id, ref, ...rest }: CheckboxProps) {
  const { controlId, messageId } = useFieldIds(id);
  return (
    <div className={cx('flex flex-col gap-1', className)}>
      <div className="flex items-center gap-2">
        <input
          ref={ref}
          id={controlId}
          type="checkbox"
          aria-invalid={error ? true : undefined}
          aria-describedby={error || hint !== undefined ? messageId : undefined}
          {...rest}
          className="size-4 rounded border-slate-300 accent-brand-500"
        />
        <label htmlFor={controlId} className="text-sm text-ink">
          {label}
        </label>
      </div>
      {error ? (
        <p id={messageId} role="alert" className="text-xs text-red-600">
          {error}
        </p>
      ) : hint !== undefined ? (
        <p id={messageId} className="text-xs text-slate-500">
          {hint}
        </p>
      ) : null}
    </div>
  );
}
