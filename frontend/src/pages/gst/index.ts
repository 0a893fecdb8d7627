// What other areas may use of the GST area: the invoice view places the compliance panel.
export { CompliancePanel } from './CompliancePanel';
