import { useCallback, useEffect, useEffectEvent, useMemo, useReducer, useRef, useState } from 'react';
import { useAuth } from '../../../core/auth';
import { today } from '../../../core/format';
import { ErrorState, LoadingState, PageHeader, useLookups, useToast, type ProductPick } from '../../../core/ui';
import { counterPaper, invoiceDocument, printHtml, usePrintSettings, useWorkstationPrintPrefs } from '../../../print';
import { loadBillProduct } from '../loadPackings';
import { changeDue } from '../../../core/money';
import { asksPrescriber, isReady, newLine, toSalesRequest, type EditorHeader, type EditorLine } from '../salesRequest';
import type { InvoiceType, SalesInvoice } from '../types';
import { beep } from './beep';
import { billReducer, freshBill } from './billState';
import { CounterCard } from './CounterCard';
import { HelpDialog } from './HelpDialog';
import { LinesCard, linesProblem } from './LinesCard';
import { billPayments, isCashShort } from './payment';
import { PaymentPanel } from './PaymentPanel';
import { ScanCard } from './ScanCard';
import { actionWhile, globalAction, type GlobalAction } from './shortcuts';
import { TotalPanel } from './TotalPanel';
import { useCounterPreview } from './useCounterPreview';
import { usePostBill } from './usePostBill';
import { noMatchText, useScanBox } from './useScanBox';

export const NOTHING_TO_REPRINT = 'No bill printed yet on this screen';
export const CLEAR_QUESTION = 'Clear this bill?';

type OpenDialog = 'none' | 'help';

const otherType = (type: InvoiceType): InvoiceType => (type === 'RETAIL' ? 'WHOLESALE' : 'RETAIL');

/**
 * The counter screen: scan, see the total, take the money, post with F8 and print on the
 * counter's own paper. Every key the cashier needs is on the keyboard.
 */
export function WorkstationPage() {
  const { can } = useAuth();
  const toast = useToast();
  const lookups = useLookups();
  const { settings } = usePrintSettings();
  const [prefs, updatePrefs] = useWorkstationPrintPrefs();
  const [bill, dispatch] = useReducer(billReducer, undefined, () => freshBill(crypto.randomUUID(), today()));
  const [dialog, setDialog] = useState<OpenDialog>('none');
  const [lastBill, setLastBill] = useState<SalesInvoice | null>(null);
  const { post, posting, fieldErrors, clearFieldError } = usePostBill();

  const scanRef = useRef<HTMLInputElement>(null);
  const customerNameRef = useRef<HTMLInputElement>(null);
  const customerSelectRef = useRef<HTMLInputElement>(null);
  const amountRef = useRef<HTMLInputElement>(null);
  const focusScan = () => scanRef.current?.focus();

  const { header, lines, payment } = bill;
  const invoiceType = header.invoiceType;

  const warehouses = lookups.data?.warehouses;
  useEffect(() => {
    const first = warehouses?.[0];
    if (first !== undefined && header.warehouseId === '') dispatch({ type: 'changeHeader', change: { warehouseId: first.id } });
  }, [warehouses, header.warehouseId]);

  // Derived from the bill once per change of it, not on every keystroke in the scan box.
  const ready = useMemo(() => isReady(header, lines), [header, lines]);
  const previewBody = useMemo(() => JSON.stringify(toSalesRequest(header, lines, [], false)), [header, lines]);
  const problem = useMemo(() => linesProblem(lines), [lines]);
  const prescriber = useMemo(() => asksPrescriber(lines), [lines]);
  const preview = useCounterPreview(previewBody, ready);
  const total = preview.answer?.totalAmount ?? null;
  const canPost = can('SALES_POST');
  const postable = canPost && ready && preview.current && !posting && !isCashShort(invoiceType, payment, total);

  const scan = useScanBox({
    onProduct: (product) => addProduct(product),
    onNoMatch: (searched) => {
      beep();
      toast.error(noMatchText(searched));
    },
    onFailure: (error) => {
      beep();
      toast.error(error);
    },
  });

  function addProduct(product: ProductPick) {
    loadBillProduct(product.id).then(
      ({ packings, scheduled }) => {
        dispatch({ type: 'add', line: { ...newLine(product.id, product.name, packings), scheduled } });
        scan.reset();
        focusScan();
      },
      (error: unknown) => {
        // Without its packs the product cannot be billed; the scan text stays for another try.
        beep();
        toast.error(error);
      },
    );
  }

  const clearBill = () => {
    dispatch({ type: 'clear', idempotencyKey: crypto.randomUUID(), invoiceDate: today() });
    scan.reset();
    focusScan();
  };

  const printBill = async (invoice: SalesInvoice) => {
    try {
      await printHtml(invoiceDocument(invoice, settings, counterPaper(prefs, settings.defaultFormat)));
    } catch (failure) {
      toast.error(failure);
    }
    // The print frame took the focus to print; the next scan must land in the scan box again.
    focusScan();
  };

  const postBill = async () => {
    if (!postable) return;
    const request = toSalesRequest(header, lines, billPayments(invoiceType, payment, total), true);
    const change = invoiceType === 'RETAIL' && payment.mode === 'CASH' ? changeDue(payment.received, total) : 0n;
    const posted = await post(request, bill.idempotencyKey, change);
    if (posted === null) return;
    setLastBill(posted);
    clearBill();
    if (prefs.autoPrint) await printBill(posted);
  };

  const setType = (type: InvoiceType) => dispatch({ type: 'setType', invoiceType: type });
  const changeHeader = (change: Partial<EditorHeader>) => {
    for (const field of Object.keys(change)) clearFieldError(field);
    dispatch({ type: 'changeHeader', change });
  };
  // The rows' handlers keep their identity, so a scan renders only the rows it changed.
  const changeLine = useCallback(
    (index: number, change: Partial<EditorLine>) => {
      for (const field of Object.keys(change)) clearFieldError(`items[${index}].${field}`);
      dispatch({ type: 'changeLine', index, change });
    },
    [clearFieldError],
  );
  const selectLine = useCallback((index: number) => dispatch({ type: 'select', index }), []);
  const removeLine = useCallback((index: number) => dispatch({ type: 'remove', index }), []);
  const askToClear = () => {
    if (lines.length > 0 && window.confirm(CLEAR_QUESTION)) clearBill();
  };

  const actions: Record<GlobalAction, () => void> = {
    help: () => setDialog((open) => (open === 'help' ? 'none' : 'help')),
    scan: focusScan,
    customer: () => (customerNameRef.current ?? customerSelectRef.current)?.focus(),
    amount: () => amountRef.current?.focus(),
    switchType: () => {
      setType(otherType(invoiceType));
      focusScan();
    },
    post: () => void postBill(),
    // The key and the "Last bill (F9)" button both send the last bill to the counter's printer again.
    reprint: () => (lastBill === null ? toast.error(NOTHING_TO_REPRINT) : void printBill(lastBill)),
    clear: askToClear,
  };
  // The window listener is installed once and always sees this render's state.
  const onKeyDown = useEffectEvent((event: KeyboardEvent) => {
    const action = actionWhile(dialog !== 'none', globalAction(event));
    if (action === null) return;
    event.preventDefault();
    actions[action]();
  });
  useEffect(() => {
    const listener = (event: KeyboardEvent) => onKeyDown(event);
    window.addEventListener('keydown', listener);
    return () => window.removeEventListener('keydown', listener);
  }, []);

  // Closing a dialog puts the cursor back where the scanner types.
  const hadDialog = useRef(false);
  useEffect(() => {
    if (dialog === 'none' && hadDialog.current) scanRef.current?.focus();
    hadDialog.current = dialog !== 'none';
  }, [dialog]);

  let body;
  if (lookups.error) {
    body = <ErrorState error={lookups.error} onRetry={() => void lookups.refetch()} />;
  } else if (lookups.data === undefined) {
    body = <LoadingState />;
  } else {
    body = (
      <div className="grid items-start gap-4 lg:grid-cols-[minmax(0,1fr)_22rem]">
        <div className="flex min-w-0 flex-col gap-4">
          <ScanCard
            scan={scan}
            scanRef={scanRef}
            onPick={addProduct}
            lineKeys={{
              count: lines.length,
              move: (delta) => dispatch({ type: 'moveSelection', delta }),
              step: (delta) => dispatch({ type: 'stepTarget', delta }),
              removeTarget: () => dispatch({ type: 'removeTarget' }),
            }}
            header={header}
            warehouses={lookups.data.warehouses}
            onType={setType}
            onHeader={changeHeader}
            onShowHelp={() => setDialog('help')}
          />
          <LinesCard
            lines={lines}
            selected={bill.selected}
            priced={preview.answer?.items}
            previewError={preview.error}
            warehouseId={header.warehouseId}
            canChooseBatch={can('BATCH_OVERRIDE')}
            onSelect={selectLine}
            onChange={changeLine}
            fieldErrors={fieldErrors}
            onRemove={removeLine}
          />
        </div>
        <div className="flex flex-col gap-4">
          <TotalPanel
            total={total}
            answer={preview.answer}
            itemCount={lines.length}
            updating={preview.inFlight}
            problem={problem}
          />
          <PaymentPanel
            header={header}
            payment={payment}
            total={total}
            canPost={canPost}
            postable={postable}
            posting={posting}
            hasLastBill={lastBill !== null}
            hasLines={lines.length > 0}
            asksPrescriber={prescriber}
            customerNameRef={customerNameRef}
            customerSelectRef={customerSelectRef}
            amountRef={amountRef}
            onHeader={changeHeader}
            onPayment={(change) => dispatch({ type: 'changePayment', change })}
            onPost={() => void postBill()}
            onLastBill={() => actions.reprint()}
            onClear={askToClear}
            fieldErrors={fieldErrors}
          />
          <CounterCard prefs={prefs} onPrefs={updatePrefs} tenantPaper={settings.defaultFormat} lastBill={lastBill} />
        </div>
      </div>
    );
  }

  return (
    <div>
      <PageHeader title="Billing workstation" />
      {body}
      <HelpDialog open={dialog === 'help'} onClose={() => setDialog('none')} />
    </div>
  );
}
