// What the delivery screens read from the service.

export const ORDER_STATUSES = ['PLANNED', 'DISPATCHED', 'COMPLETED', 'CANCELLED'] as const;
export type OrderStatus = (typeof ORDER_STATUSES)[number];
export type StopStatus = 'PENDING' | 'DELIVERED' | 'PARTIAL' | 'FAILED' | 'REMOVED';
export type StopOutcome = 'DELIVERED' | 'PARTIAL' | 'FAILED';
export type RecordStatus = 'ACTIVE' | 'INACTIVE';

export interface DeliveryOrderSummary {
  id: string;
  documentNo: string;
  deliveryDate: string;
  routeName: string | null;
  agentName: string | null;
  vehicleNo: string | null;
  stops: number;
  delivered: number;
  partial: number;
  failed: number;
  status: OrderStatus;
}

export interface DeliveryStop {
  id: string;
  sequence: number;
  invoiceNo: string;
  customerName: string | null;
  phone: string | null;
  address: string | null;
  totalAmount: string;
  amountDue: string;
  status: StopStatus;
  receivedBy: string | null;
  deliveredAt: string | null;
  proofNote: string | null;
  failureReason: string | null;
  /** The proof image's type when one was uploaded. */
  proofType?: string | null;
}

export interface DeliveryEvent {
  createdAt: string;
  eventType: string;
  invoiceNo: string | null;
  note: string | null;
  userName: string | null;
}

export interface DeliveryOrder {
  id: string;
  documentNo: string;
  status: OrderStatus;
  deliveryDate: string;
  branchName: string;
  routeName: string | null;
  agentId: string | null;
  agentName: string | null;
  agentPhone: string | null;
  vehicleId: string | null;
  vehicleNo: string | null;
  items: DeliveryStop[];
  events: DeliveryEvent[];
}

export interface PendingInvoice {
  id: string;
  documentNo: string;
  invoiceDate: string;
  customerName: string | null;
  routeSequence: number | null;
  totalAmount: string;
}

export interface RouteStop {
  customerId: string;
  customerName?: string;
  notes: string | null;
}

export interface DeliveryRoute {
  id: string;
  code: string;
  name: string;
  branchId: string | null;
  branchName: string | null;
  description: string | null;
  status: RecordStatus;
  stopCount: number;
  version?: number;
  stops?: RouteStop[];
}

export interface DeliveryAgent {
  id: string;
  name: string;
  phone: string | null;
  userId: string | null;
  username: string | null;
  licenseNo: string | null;
  status: RecordStatus;
  version?: number;
}

export interface Vehicle {
  id: string;
  registrationNo: string;
  description: string | null;
  capacityNote: string | null;
  status: RecordStatus;
  version?: number;
}
