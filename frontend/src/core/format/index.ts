export * from './format';
export * from './dateRange';
