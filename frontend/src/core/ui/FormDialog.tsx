import { useId, type FormEvent, type ReactNode } from 'react';
import { Button } from './Button';
import { cx } from './cx';
import { Modal } from './Modal';

export interface FormDialogProps {
  open: boolean;
  title: ReactNode;
  onClose: () => void;
  onSubmit: (event: FormEvent<HTMLFormElement>) => void;
  saving?: boolean | undefined;
  wide?: boolean | undefined;
  /** Shows the record without letting it change: fields disabled, no Save. */
  readOnly?: boolean | undefined;
  extraActions?: ReactNode | undefined;
  children?: ReactNode;
  /** Extra classes for the fieldset, e.g. to span a field across both columns. */
  fieldsClassName?: string | undefined;
}

export function FormDialog({
  open,
  title,
  onClose,
  onSubmit,
  saving = false,
  wide = false,
  readOnly = false,
  extraActions,
  children,
  fieldsClassName,
}: FormDialogProps) {
  const formId = useId();
  return (
    <Modal
      open={open}
      title={title}
      wide={wide}
      onClose={() => {
        if (!saving) onClose();
      }}
      footer={
        <>
          {extraActions}
          <Button variant="secondary" disabled={!readOnly && saving} onClick={onClose}>
            {readOnly ? 'Close' : 'Cancel'}
          </Button>
          {!readOnly && (
            <Button type="submit" form={formId} loading={saving}>
              Save
            </Button>
          )}
        </>
      }
    >
      <form id={formId} noValidate onSubmit={onSubmit}>
        <fieldset
          disabled={readOnly}
          className={cx('grid min-w-0 grid-cols-1 gap-4 sm:grid-cols-2', fieldsClassName)}
        >
          {children}
        </fieldset>
      </form>
    </Modal>
  );
}
