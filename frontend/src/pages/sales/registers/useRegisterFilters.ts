import { useState } from 'react';
import type { DateRange } from '../../../core/format';
import { useDateRange } from '../../../core/ui';
import { registerParams } from './registerExport';

/**
 * A register's page, period and search: a new period or search starts again at the first page.
 * `filters` are the period and search as request parameters.
 */
export function useRegisterFilters() {
  const [page, setPage] = useState(0);
  const [range, setRangeState] = useDateRange();
  const [search, setSearchText] = useState('');
  const setRange = (next: DateRange) => {
    setRangeState(next);
    setPage(0);
  };
  const setSearch = (text: string) => {
    setSearchText(text);
    setPage(0);
  };
  return { page, setPage, range, setRange, search, setSearch, filters: registerParams(range, search) };
}
