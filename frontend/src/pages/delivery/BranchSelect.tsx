import { Select, useLookups } from '../../core/ui';

export interface BranchSelectProps {
  /** '' for the default branch. */
  value: string;
  onChange: (branchId: string) => void;
}

/** "Default branch", then the lookups' branches by name. */
export function BranchSelect({ value, onChange }: BranchSelectProps) {
  const lookups = useLookups();
  const branches = [...(lookups.data?.branches ?? [])].sort((a, b) => a.name.localeCompare(b.name));
  return (
    <Select label="Branch" value={value} onChange={(event) => onChange(event.target.value)}>
      <option value="">Default branch</option>
      {branches.map((branch) => (
        <option key={branch.id} value={branch.id}>
          {branch.name}
        </option>
      ))}
    </Select>
  );
}
