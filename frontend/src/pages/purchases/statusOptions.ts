import { codeText } from '../../core/format';
import type { FilterOption } from '../../core/ui';

/** "All statuses", then each status with its underscores as spaces. */
export function statusOptions<Status extends string>(statuses: readonly Status[]): FilterOption<'' | Status>[] {
  return [{ value: '', label: 'All statuses' }, ...statuses.map((status) => ({ value: status, label: codeText(status) }))];
}
