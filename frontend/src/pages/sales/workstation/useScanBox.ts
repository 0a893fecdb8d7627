import { useCallback, useLayoutEffect, useRef, useState } from 'react';
import { type ApiError } from '../../../core/api';
import type { ProductPick } from '../../../core/ui';
import { searchActive } from '../../../core/ui/ProductPicker';

export const MIN_SCAN = 2;
export const SCAN_RESULTS = 10;

export const noMatchText = (searched: string) => `No active product matches "${searched}"`;

export interface ScanOutcome {
  /** Exactly one product answered: it goes on the bill. */
  onProduct: (product: ProductPick) => void;
  onNoMatch: (searched: string) => void;
  onFailure: (error: ApiError) => void;
}

export interface ScanBox {
  text: string;
  /** Null while the list of choices is closed. */
  choices: ProductPick[] | null;
  highlighted: number;
  /** Typing closes the list. */
  type: (text: string) => void;
  resolve: () => void;
  moveHighlight: (delta: number) => void;
  closeChoices: () => void;
  reset: () => void;
}

async function searchProducts(q: string): Promise<ProductPick[]> {
  return (await searchActive(q, SCAN_RESULTS)).items;
}

/** The scan box: a barcode, a code or a name, resolved to a product when Enter is pressed. */
export function useScanBox(outcome: ScanOutcome): ScanBox {
  const [text, setText] = useState('');
  const [choices, setChoices] = useState<ProductPick[] | null>(null);
  const [highlighted, setHighlighted] = useState(0);
  // Only the latest Enter's answer counts: an older one arriving late is dropped.
  const latest = useRef(0);
  // A late answer goes to the handlers of the latest render, not those of the Enter that asked.
  const outcomeRef = useRef(outcome);
  useLayoutEffect(() => {
    outcomeRef.current = outcome;
  });

  const reset = useCallback(() => {
    latest.current += 1;
    setText('');
    setChoices(null);
    setHighlighted(0);
  }, []);

  const resolve = () => {
    const searched = text.trim();
    if (searched.length < MIN_SCAN) return;
    const asked = ++latest.current;
    searchProducts(searched).then(
      (found) => {
        if (asked !== latest.current) return;
        if (found.length === 1) {
          outcomeRef.current.onProduct(found[0]!);
        } else if (found.length > 1) {
          setChoices(found);
          setHighlighted(0);
        } else {
          setText('');
          outcomeRef.current.onNoMatch(searched);
        }
      },
      (error: ApiError) => {
        if (asked === latest.current) outcomeRef.current.onFailure(error);
      },
    );
  };

  return {
    text,
    choices,
    highlighted,
    type: (next) => {
      setText(next);
      setChoices(null);
    },
    resolve,
    moveHighlight: (delta) =>
      setHighlighted((current) => Math.min((choices?.length ?? 1) - 1, Math.max(0, current + delta))),
    closeChoices: () => setChoices(null),
    reset,
  };
}
