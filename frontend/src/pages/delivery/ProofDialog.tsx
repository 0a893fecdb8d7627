import { useQuery } from '@tanstack/react-query';
import { useEffect } from 'react';
import type { ApiError } from '../../core/api';
import { ErrorState, LoadingState, Modal } from '../../core/ui';
import { fetchProof, ORDERS_PATH } from './api';
import type { DeliveryStop } from './types';

export interface ProofDialogProps {
  orderId: string;
  stop: DeliveryStop;
  onClose: () => void;
}

/** The stop's proof image, read with the session's token and shown from an object URL freed on close. */
export function ProofDialog({ orderId, stop, onClose }: ProofDialogProps) {
  const image = useQuery<string, ApiError>({
    queryKey: [ORDERS_PATH, orderId, 'proof', stop.id],
    queryFn: async () => URL.createObjectURL(await fetchProof(orderId, stop.id)),
    gcTime: 0,
    staleTime: Infinity,
  });
  const url = image.data;
  useEffect(() => (url === undefined ? undefined : () => URL.revokeObjectURL(url)), [url]);

  return (
    <Modal open title={`Proof of delivery: ${stop.invoiceNo}`} onClose={onClose}>
      {image.error ? (
        <ErrorState error={image.error} onRetry={() => void image.refetch()} />
      ) : url === undefined ? (
        <LoadingState />
      ) : (
        <img src={url} alt={`Proof of delivery for ${stop.invoiceNo}`} className="mx-auto max-h-[60vh] w-auto rounded-lg" />
      )}
    </Modal>
  );
}
