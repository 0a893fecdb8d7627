export { api, setSessionExpiredHandler } from './client';
export { ApiError, toApiError, isOfflineLike, ERROR_CODE, NETWORK_CODE, NO_SESSION_CODE, NETWORK_MESSAGE } from './apiError';
export { refreshSession } from './refresh';
export { saveRecord } from './records';
export { bytesOrErrorBody } from './bytes';
