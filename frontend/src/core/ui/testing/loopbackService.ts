/// <reference types="node" />
// Test support: a small HTTP service on 127.0.0.1 that the real API client talks to, so tests
// exercise the real request path (axios, its hooks, query parameters, headers) end to end.
import { createServer, type IncomingMessage, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { api } from '../../api/client';

export interface RecordedRequest {
  method: string;
  path: string;
  query: Record<string, string>;
  headers: IncomingMessage['headers'];
  body: unknown;
}

export interface Reply {
  status?: number;
  body?: unknown;
}

export type Handler = (request: RecordedRequest) => Reply | Promise<Reply>;

export interface LoopbackService {
  requests: RecordedRequest[];
  /** Replaces the handler for the requests that follow. */
  handle: (handler: Handler) => void;
  stop: () => Promise<void>;
}

const CORS_HEADERS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Methods': 'GET, POST, PUT, PATCH, DELETE, OPTIONS',
  'Access-Control-Max-Age': '600',
};

function readBody(request: IncomingMessage): Promise<unknown> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    request.on('data', (chunk: Buffer) => chunks.push(chunk));
    request.on('error', reject);
    request.on('end', () => {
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

/** Starts the service and points the shared API client at it until `stop`. */
export async function startLoopbackService(handler: Handler = () => ({ body: {} })): Promise<LoopbackService> {
  let current = handler;
  const requests: RecordedRequest[] = [];

  const server: Server = createServer((request, response) => {
    void (async () => {
      if (request.method === 'OPTIONS') {
        const asked = request.headers['access-control-request-headers'] ?? '';
        response.writeHead(204, { ...CORS_HEADERS, 'Access-Control-Allow-Headers': asked }).end();
        return;
      }
      const url = new URL(request.url ?? '/', 'http://127.0.0.1');
      const recorded: RecordedRequest = {
        method: request.method ?? 'GET',
        path: url.pathname.replace(/^\/api\/v1/, ''),
        query: Object.fromEntries(url.searchParams),
        headers: request.headers,
        body: await readBody(request),
      };
      requests.push(recorded);
      let reply: Reply;
      try {
        reply = await current(recorded);
      } catch (failure) {
        reply = { status: 500, body: { detail: String(failure) } };
      }
      response.writeHead(reply.status ?? 200, { ...CORS_HEADERS, 'Content-Type': 'application/json' });
      response.end(reply.body === undefined ? '' : JSON.stringify(reply.body));
    })();
  });

  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  const savedBaseUrl = api.defaults.baseURL;
  api.defaults.baseURL = `http://127.0.0.1:${port}/api/v1`;

  return {
    requests,
    handle: (next) => {
      current = next;
    },
    stop: async () => {
      if (savedBaseUrl === undefined) delete api.defaults.baseURL;
      else api.defaults.baseURL = savedBaseUrl;
      server.closeAllConnections();
      await new Promise<void>((resolve) => server.close(() => resolve()));
    },
  };
}
