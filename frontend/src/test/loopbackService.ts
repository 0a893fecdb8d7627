/// <reference types="node" />
// Test support: a real HTTP server on the loopback interface standing in for the service. The
// API client and the refresh client are pointed at it, so tests go through the real request
// path (axios, its hooks, query parameters, headers) end to end; it gives the answers the real
// service cannot be made to give on demand (an expired access token mid-flight, a 503).
import { createServer, type IncomingHttpHeaders, type IncomingMessage } from 'node:http';
import type { AddressInfo } from 'node:net';
import { api } from '../core/api/client';
import { refreshHttp } from '../core/api/refresh';

export interface ReceivedRequest {
  method: string;
  /** Path below /api/v1 with its query, e.g. "/customers?status=ACTIVE". */
  path: string;
  /** The path without its query. */
  pathname: string;
  query: Record<string, string>;
  headers: IncomingHttpHeaders;
  body: unknown;
}

export interface Answer {
  /** 200 unless given. */
  status?: number;
  /** Sent as JSON unless it is a string. */
  body?: unknown;
  /** Milliseconds to wait before answering. */
  delay?: number;
}

export type Route = (request: ReceivedRequest) => Answer | Promise<Answer>;

const CORS_HEADERS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Methods': 'GET, POST, PUT, PATCH, DELETE, OPTIONS',
  'Access-Control-Max-Age': '600',
};

function readBody(incoming: IncomingMessage): Promise<unknown> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    incoming.on('data', (chunk: Buffer) => chunks.push(chunk));
    incoming.on('error', reject);
    incoming.on('end', () => {
      const text = Buffer.concat(chunks).toString('utf8');
      if (text === '') return resolve(undefined);
      try {
        resolve(JSON.parse(text));
      } catch {
        resolve(text);
      }
    });
  });
}

/** Starts the service; `close` puts the clients back where they were. */
export async function startLoopbackService(route: Route = () => ({ body: {} })) {
  let current = route;
  const received: ReceivedRequest[] = [];
  const server = createServer((incoming, outgoing) => {
    void (async () => {
      if (incoming.method === 'OPTIONS') {
        const asked = incoming.headers['access-control-request-headers'] ?? '';
        outgoing.writeHead(204, { ...CORS_HEADERS, 'Access-Control-Allow-Headers': asked }).end();
        return;
      }
      const path = (incoming.url ?? '').replace(/^\/api\/v1/, '');
      const url = new URL(path, 'http://127.0.0.1');
      const request: ReceivedRequest = {
        method: incoming.method ?? 'GET',
        path,
        pathname: url.pathname,
        query: Object.fromEntries(url.searchParams),
        headers: incoming.headers,
        body: await readBody(incoming),
      };
      received.push(request);
      let answer: Answer;
      try {
        answer = await current(request);
      } catch (failure) {
        answer = { status: 500, body: { detail: String(failure) } };
      }
      if (answer.delay) await new Promise((resolve) => setTimeout(resolve, answer.delay));
      const isText = typeof answer.body === 'string';
      outgoing.writeHead(answer.status ?? 200, { ...CORS_HEADERS, 'Content-Type': isText ? 'text/plain' : 'application/json' });
      outgoing.end(answer.body === undefined ? '' : isText ? (answer.body as string) : JSON.stringify(answer.body));
    })();
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;

  const clients = [api, refreshHttp];
  const saved = clients.map((client) => ({ baseURL: client.defaults.baseURL, adapter: client.defaults.adapter }));
  for (const client of clients) {
    client.defaults.baseURL = `${origin}/api/v1`;
    client.defaults.adapter = 'http';
  }

  return {
    origin,
    received,
    /** Requests to `path` (with its query), in arrival order. */
    to: (path: string) => received.filter((request) => request.path === path),
    /** Replaces the route for the requests that follow. */
    handle: (next: Route) => {
      current = next;
    },
    async close() {
      clients.forEach((client, index) => Object.assign(client.defaults, saved[index]));
      server.closeAllConnections();
      await new Promise<void>((resolve) => server.close(() => resolve()));
    },
  };
}

export type LoopbackService = Awaited<ReturnType<typeof startLoopbackService>>;

/** The path of a request without its query. */
export const pathOf = (request: ReceivedRequest) => request.pathname;
/** The query parameters of a request. */
export const queryOf = (request: ReceivedRequest) => request.query;
/** What the client wrote: every request but reads and the session refresh. */
export const writesTo = (service: LoopbackService) =>
  service.received.filter((request) => request.method !== 'GET' && request.path !== '/auth/refresh');

/** A session answer as the service gives it. */
export function sessionAnswer(tag: string, permissions: string[] = ['SALES_VIEW']) {
  return {
    accessToken: `access-${tag}`,
    refreshToken: `refresh-${tag}`,
    user: {
      id: 'u-1',
      fullName: 'Asha Rao',
      roles: ['BILLING_CLERK'],
      permissions,
      owner: false,
      defaultWarehouseId: null,
    },
    tenant: { code: 'acme', name: 'Acme Pharma' },
  };
}
