export * from './validators';
export * from './states';
export * from './serverErrors';
export * from './conversions';
export { genericMessage } from './genericMessages';
export { amountProblem, type AmountRule } from './amounts';
