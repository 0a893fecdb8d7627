import { useAuth } from '../../../core/auth';
import { FormDialog, Input, LOOKUPS_KEY, Select, useFormDialog } from '../../../core/ui';
import { STATES, stateLabel } from '../../../core/validate';
import { branchBody, branchKeys, branchSchema, branchValues, saveBranch, type Branch } from './api';

export const BRANCH_CREATED = 'Branch created';
export const BRANCH_SAVED = 'Branch saved';
const WIDE = 'md:col-span-2';

export interface BranchDialogProps {
  branch: Branch | null;
  onClose: () => void;
}

export function BranchDialog({ branch, onClose }: BranchDialogProps) {
  const { can } = useAuth();
  const isNew = branch === null;
  const { form, errors, onSubmit, saving } = useFormDialog({
    schema: branchSchema,
    defaults: branchValues(branch),
    save: (values) => saveBranch(branch, branchBody(values, branch)),
    invalidate: [branchKeys.all, LOOKUPS_KEY],
    savedText: isNew ? BRANCH_CREATED : BRANCH_SAVED,
    onSaved: onClose,
  });
  return (
    <FormDialog
      open
      wide
      title={isNew ? 'New branch' : `Branch ${branch.code}`}
      readOnly={!can('BRANCH_MANAGE')}
      saving={saving}
      onClose={onClose}
      onSubmit={onSubmit}
    >
      <Input label="Code" required error={errors.code?.message} {...form.register('code')} />
      <Input label="Name" required error={errors.name?.message} {...form.register('name')} />
      <Input label="GSTIN" error={errors.gstin?.message} {...form.register('gstin')} />
      <Select label="State" required error={errors.stateCode?.message} {...form.register('stateCode')}>
        <option value="">Select…</option>
        {STATES.map((state) => (
          <option key={state.code} value={state.code}>
            {stateLabel(state)}
          </option>
        ))}
      </Select>
      <Input label="Address line 1" className={WIDE} error={errors.addressLine1?.message} {...form.register('addressLine1')} />
      <Input label="Address line 2" className={WIDE} error={errors.addressLine2?.message} {...form.register('addressLine2')} />
      <Input label="City" error={errors.city?.message} {...form.register('city')} />
      <Input label="PIN code" error={errors.pincode?.message} {...form.register('pincode')} />
      <Input label="Phone" type="tel" error={errors.phone?.message} {...form.register('phone')} />
      <Input label="Email" type="email" error={errors.email?.message} {...form.register('email')} />
    </FormDialog>
  );
}
