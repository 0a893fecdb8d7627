/// <reference types="node" />
import { createServer, type IncomingHttpHeaders } from 'node:http';
import type { AddressInfo } from 'node:net';
import { api } from '../core/api/client';
import { refreshHttp } from '../core/api/refresh';

export interface ReceivedRequest {
  method: string;
  /** Path below /api/v1, e.g. "/auth/refresh". */
  path: string;
  headers: IncomingHttpHeaders;
  body: unknown;
}

export interface Answer {
  status: number;
  /** Sent as JSON unless it is a string. */
  body?: unknown;
  /** Milliseconds to wait before answering. */
  delay?: number;
}

export type Route = (request: ReceivedRequest) => Answer | Promise<Answer>;

/**
 * A real HTTP server on the loopback interface standing in for the service, with the API client
 * and the refresh client pointed at it. For answers the real service cannot be made to give on
 * demand (an expired access token mid-flight, a 503).
 */
export async function startLoopbackService(route: Route) {
  const received: ReceivedRequest[] = [];
  const server = createServer((incoming, outgoing) => {
    const chunks: Buffer[] = [];
    incoming.on('data', (chunk: Buffer) => chunks.push(chunk));
    incoming.on('end', () => {
      void (async () => {
        const text = Buffer.concat(chunks).toString('utf8');
        const request: ReceivedRequest = {
          method: incoming.method ?? 'GET',
          path: (incoming.url ?? '').replace(/^\/api\/v1/, ''),
          headers: incoming.headers,
          body: text === '' ? undefined : (JSON.parse(text) as unknown),
        };
        received.push(request);
        const answer = await route(request);
        if (answer.delay) await new Promise((resolve) => setTimeout(resolve, answer.delay));
        const isText = typeof answer.body === 'string';
        outgoing.writeHead(answer.status, { 'Content-Type': isText ? 'text/plain' : 'application/json' });
        outgoing.end(answer.body === undefined ? '' : isText ? (answer.body as string) : JSON.stringify(answer.body));
      })();
    });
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
    /** Requests to `path`, in arrival order. */
    to: (path: string) => received.filter((request) => request.path === path),
    async close() {
      clients.forEach((client, index) => Object.assign(client.defaults, saved[index]));
      server.closeAllConnections();
      await new Promise<void>((resolve) => server.close(() => resolve()));
    },
  };
}

export type LoopbackService = Awaited<ReturnType<typeof startLoopbackService>>;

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
