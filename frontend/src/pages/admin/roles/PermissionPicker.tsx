import { ErrorState, LoadingState } from '../../../core/ui';
import { groupPermissions, permissionLabel } from './permissionGroups';
import { usePermissions } from './api';

export interface PermissionPickerProps {
  ticked: ReadonlySet<string>;
  onToggle: (code: string, on: boolean) => void;
  /** Whether the signed-in user may grant this code. */
  grantable: (code: string) => boolean;
  readOnly: boolean;
}

/** The permission catalogue as tick boxes, one bordered box per module. */
export function PermissionPicker({ ticked, onToggle, grantable, readOnly }: PermissionPickerProps) {
  const permissions = usePermissions();
  if (permissions.error) return <ErrorState error={permissions.error} onRetry={() => void permissions.refetch()} />;
  if (permissions.data === undefined) return <LoadingState />;

  return (
    <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
      {groupPermissions(permissions.data).map((group) => (
        <fieldset key={group.module} className="min-w-0 rounded-lg border border-slate-200 px-3 pt-1 pb-3">
          <legend className="px-1 text-xs font-semibold tracking-wide text-slate-500 uppercase">{group.module}</legend>
          <div className="flex flex-col gap-1.5">
            {group.permissions.map((permission) => (
              <label key={permission.code} title={permission.code} className="flex items-start gap-2 text-sm text-ink">
                <input
                  type="checkbox"
                  checked={ticked.has(permission.code)}
                  disabled={readOnly || !grantable(permission.code)}
                  onChange={(event) => onToggle(permission.code, event.target.checked)}
                  className="mt-0.5 size-4 shrink-0 rounded border-slate-300 accent-brand-500 disabled:cursor-not-allowed"
                />
                <span>{permissionLabel(permission)}</span>
              </label>
            ))}
          </div>
        </fieldset>
      ))}
    </div>
  );
}
