// Extension points of the stand-in. The core server (HTTP, auth, REST, test control) owns the
// listening socket; feature modules (the live service, releases, ...) plug in through these.
import type { IncomingMessage, ServerResponse } from 'node:http';
import type { Duplex } from 'node:stream';
import type Database from 'better-sqlite3';
import type { RestEngine, RpcHandler } from './rest';
import type { TableDef } from './tables';

export interface AuthedUser {
  /** The user id (the token's `sub`). */
  id: string;
  phone?: string;
}

export interface DevContext {
  db: Database.Database;
  /** Started with --test: the /__test/ routes exist. */
  test: boolean;
  dataDir: string;
  /** Milliseconds since 1970; test control may move it. */
  now(): number;
  /** Checks an access token (HS256, own secret, not expired); null when invalid. */
  verifyAccessToken(token: string): AuthedUser | null;
  /** Signs a JWT with the stand-in's own secret. */
  signJwt(payload: Record<string, unknown>): string;
  /** Checks any JWT signed by the stand-in (signature and `exp`); null when invalid. */
  verifyJwt(token: string): Record<string, unknown> | null;
  log(message: string): void;
  /** The public anon key every request carries as `apikey`. */
  anonKey: string;
  /** The REST engine: plugins read and write rows through it with the server's rights. */
  rest: RestEngine;
  /** This server's own address (http://127.0.0.1:PORT), for links kept in stored records. */
  baseUrl(): string;
  /** Runs another plugin's function for a user in-process, as a POST to it would. */
  callFunction(name: string, user: AuthedUser, body: unknown): Promise<FunctionResult>;
}

export interface FunctionRequest {
  method: string;
  body: unknown;
  rawBody: Buffer;
  headers: IncomingMessage['headers'];
  query: URLSearchParams;
  /** The signed-in caller, or null for the anon key. */
  user: AuthedUser | null;
}

export interface FunctionResult {
  status?: number;
  body?: unknown;
  headers?: Record<string, string>;
}

export type FunctionHandler = (req: FunctionRequest) => Promise<FunctionResult> | FunctionResult;

export interface DevPlugin {
  name: string;
  /** Handlers for POST/GET /functions/v1/<name>. */
  functions?: Record<string, FunctionHandler>;
  /** Handlers for /__test/<name> (only registered with --test). */
  testRoutes?: Record<string, FunctionHandler>;
  /**
   * Any other raw HTTP route; return true when handled. Called after the origin check and
   * before the `apikey` check, so a raw route checks its own callers.
   */
  http?: (req: IncomingMessage, res: ServerResponse, url: URL) => boolean | Promise<boolean>;
  /** WebSocket upgrade (foreign origins are already refused); return true when taken. */
  upgrade?: (req: IncomingMessage, socket: Duplex, head: Buffer, url: URL) => boolean;
  /** Extra schema (CREATE TABLE IF NOT EXISTS ...), run once at start. */
  schema?: string;
  /** Extra tables served under /rest/v1/ (created from their definitions at start). */
  tables?: TableDef[];
  /** Extra stored procedures under /rest/v1/rpc/<name>. */
  rpc?: Record<string, RpcHandler>;
  /** Forget in-memory state; called by the test reset after every table was emptied. */
  reset?: () => void;
  /** Release timers and sockets when the server closes. */
  close?: () => void | Promise<void>;
}

export type PluginFactory = (ctx: DevContext) => DevPlugin;
