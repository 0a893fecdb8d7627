// "Reports": the service's catalogue of reports, each run with the filters it declares, shown as
// a table with totals, exported as an Excel or PDF file, or printed.
import { useQuery, type UseQueryResult } from '@tanstack/react-query';
import { Download, FileText, Play, Printer } from 'lucide-react';
import { useState } from 'react';
import { today } from '../../core/format';
import {
  Button,
  Card,
  EmptyState,
  ErrorState,
  LoadingState,
  PageHeader,
  Select,
  useToast,
  type ProductPick,
} from '../../core/ui';
import {
  catalogueQuery,
  fetchReportFile,
  resultQuery,
  type FilterName,
  type ReportDefinition,
  type ReportFormat,
  type ReportParams,
  type ReportResult,
} from './api';
import { ReportFilters } from './ReportFilters';
import { ReportTable } from './ReportTable';
import { appliedFilters, exportFileName, groupedReports, reportParams, type FilterValues } from './reportParams';

export const FIRST_REPORT = 'daily-sales';
const EXPORTS = [
  { format: 'xlsx', label: 'Excel', Icon: Download },
  { format: 'pdf', label: 'PDF', Icon: FileText },
] as const;
/** The object address of a saved file is released after this long. */
export const FILE_URL_LIFETIME_MS = 10_000;

function saveFile(blob: Blob, name: string) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), FILE_URL_LIFETIME_MS);
}

export function ReportsPage() {
  const catalogue = useQuery(catalogueQuery());
  const toast = useToast();
  const [code, setCode] = useState(FIRST_REPORT);
  const [values, setValues] = useState<FilterValues>({});
  const [product, setProduct] = useState<ProductPick | null>(null);
  const [runParams, setRunParams] = useState<ReportParams | null>(null);
  const [exporting, setExporting] = useState<ReportFormat | null>(null);
  const definition = catalogue.data?.find((report) => report.code === code);
  const result = useQuery({ ...resultQuery(code, runParams ?? {}), enabled: runParams !== null });
  const shown = runParams !== null && result.data !== undefined;

  const choose = (next: string) => {
    setCode(next);
    setRunParams(null);
  };
  const setValue = (name: FilterName, value: string) => setValues((current) => ({ ...current, [name]: value }));

  const exportAs = async (report: ReportDefinition, format: ReportFormat) => {
    setExporting(format);
    try {
      saveFile(await fetchReportFile(report.code, reportParams(report, values, product), format), exportFileName(report.code, format, today()));
    } catch (failure) {
      toast.error(failure);
    } finally {
      setExporting(null);
    }
  };

  return (
    <div className="space-y-4">
      <PageHeader
        title="Reports"
        description="Business reports computed from posted documents, stock movements and the books. Export to Excel or PDF, or print."
      />
      <Card className="no-print">
        {catalogue.isPending ? (
          <LoadingState />
        ) : catalogue.isError ? (
          <ErrorState error={catalogue.error} onRetry={() => void catalogue.refetch()} />
        ) : (
          <div className="space-y-4">
            <Select label="Report" value={definition?.code ?? ''} onChange={(event) => choose(event.target.value)}>
              {definition === undefined && <option value="">Select…</option>}
              {groupedReports(catalogue.data).map(([group, reports]) => (
                <optgroup key={group} label={group}>
                  {reports.map((report) => (
                    <option key={report.code} value={report.code}>
                      {report.title}
                    </option>
                  ))}
                </optgroup>
              ))}
            </Select>
            {definition !== undefined && (
              <>
                <ReportFilters
                  definition={definition}
                  values={values}
                  onChange={setValue}
                  product={product}
                  onProductChange={setProduct}
                />
                <div className="flex flex-wrap gap-2">
                  <Button onClick={() => setRunParams(reportParams(definition, values, product))}>
                    <Play aria-hidden="true" className="size-4" />
                    Run report
                  </Button>
                  {EXPORTS.map(({ format, label, Icon }) => (
                    <Button
                      key={format}
                      variant="secondary"
                      loading={exporting === format}
                      disabled={exporting !== null}
                      onClick={() => void exportAs(definition, format)}
                    >
                      <Icon aria-hidden="true" className="size-4" />
                      {label}
                    </Button>
                  ))}
                  <Button variant="ghost" disabled={!shown} onClick={() => window.print()}>
                    <Printer aria-hidden="true" className="size-4" />
                    Print
                  </Button>
                </div>
              </>
            )}
          </div>
        )}
      </Card>
      {definition !== undefined && runParams !== null && <ReportResultCard definition={definition} result={result} />}
    </div>
  );
}

function ReportResultCard({ definition, result }: { definition: ReportDefinition; result: UseQueryResult<ReportResult> }) {
  return (
    <Card title={result.data?.title ?? definition.title}>
      {result.isPending ? (
        <LoadingState />
      ) : result.isError ? (
        <ErrorState error={result.error} onRetry={() => void result.refetch()} />
      ) : (
        <div className="space-y-3">
          <p className="text-xs text-slate-600">
            {appliedFilters(result.data.filters)} · {result.data.rows.length} row(s)
          </p>
          {result.data.rows.length === 0 ? (
            <EmptyState title="No data" description="Nothing matches the selected filters." />
          ) : (
            <ReportTable result={result.data} />
          )}
        </div>
      )}
    </Card>
  );
}
