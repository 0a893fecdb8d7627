// The report catalogue, report results and report files, with their cache keys; plus the option
// list the report filters offer that no shared hook holds (customers of any status; accounts come
// from the accounting area).
import { queryOptions } from '@tanstack/react-query';
import { api, bytesOrErrorBody } from '../../core/api';

export const FILTER_NAMES = ['from', 'to', 'branchId', 'warehouseId', 'customerId', 'supplierId', 'accountId', 'productId'] as const;
export type FilterName = (typeof FILTER_NAMES)[number];

export interface ReportDefinition {
  code: string;
  title: string;
  group: string;
  filters: FilterName[];
}

export interface ReportColumn {
  key: string;
  label: string;
  type: string;
}

export type ReportValue = string | number | boolean | null | undefined;

export interface ReportResult {
  title: string;
  filters: Record<string, string>;
  columns: ReportColumn[];
  rows: Record<string, ReportValue>[];
  totals: Record<string, ReportValue>;
}

export type ReportParams = Partial<Record<FilterName, string>>;
export type ReportFormat = 'xlsx' | 'pdf';

export interface CustomerOption {
  id: string;
  name: string;
}

export const reportKeys = {
  catalogue: ['/reports'] as const,
  result: (code: string, params: ReportParams) => ['/reports', code, params] as const,
  customers: ['/customers', 'report-options'] as const,
};

export const catalogueQuery = () =>
  queryOptions({
    queryKey: reportKeys.catalogue,
    queryFn: async ({ signal }) => (await api.get<ReportDefinition[]>('/reports', { signal })).data,
  });

export const resultQuery = (code: string, params: ReportParams) =>
  queryOptions({
    queryKey: reportKeys.result(code, params),
    queryFn: async ({ signal }) => (await api.get<ReportResult>(`/reports/${encodeURIComponent(code)}`, { params, signal })).data,
  });

export const customerOptionsQuery = () =>
  queryOptions({
    queryKey: reportKeys.customers,
    queryFn: async ({ signal }) =>
      (await api.get<{ items: CustomerOption[] }>('/customers', { params: { size: 200, sort: 'name,asc' }, signal })).data.items,
  });

const FILE_TYPES: Record<ReportFormat, string> = {
  xlsx: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
  pdf: 'application/pdf',
};

export async function fetchReportFile(code: string, params: ReportParams, format: ReportFormat): Promise<Blob> {
  const response = await api.get<ArrayBuffer>(`/reports/${encodeURIComponent(code)}`, {
    params: { ...params, format },
    responseType: 'arraybuffer',
    transformResponse: [bytesOrErrorBody],
  });
  return new Blob([response.data], { type: FILE_TYPES[format] });
}
