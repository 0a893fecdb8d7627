export { GstReturnsPage } from './GstReturnsPage';
