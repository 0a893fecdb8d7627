export { csvAmount, downloadCsv, fetchAllRows, toCsv } from './csv';
