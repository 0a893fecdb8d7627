import { Select, useSave } from '../../../core/ui';
import { setTaxCategory, taxProfileKeys } from './api';
import { TAX_CATEGORIES, type TaxCategory, type TaxProfile } from './types';

export const TAX_CATEGORY_SAVED = 'Tax category saved';

export function taxCategoryLabel(code: string): string {
  return TAX_CATEGORIES.find((category) => category.code === code)?.label ?? code;
}

/** The profile's GST category: a select that saves on change for a manager, plain text otherwise. */
export function TaxCategoryControl({ profile, manage }: { profile: TaxProfile; manage: boolean }) {
  const save = useSave({
    save: (category: TaxCategory) => setTaxCategory(profile, category),
    invalidate: [taxProfileKeys.all],
    savedText: TAX_CATEGORY_SAVED,
  });
  if (!manage) return <span className="text-sm text-slate-600">{taxCategoryLabel(profile.taxCategory)}</span>;
  return (
    <Select
      label={<span className="sr-only">Tax category of {profile.name}</span>}
      controlClassName="h-8"
      value={profile.taxCategory}
      disabled={save.saving}
      onChange={(event) => void save.run(event.target.value as TaxCategory)}
    >
      {TAX_CATEGORIES.map((category) => (
        <option key={category.code} value={category.code}>
          {category.label}
        </option>
      ))}
    </Select>
  );
}
