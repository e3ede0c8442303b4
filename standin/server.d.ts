// Types of the stand-in's entry points, for the front-end's tests that start
// it in-process.
export interface StandinState {
  frames: Array<{ session_id: string; frame: Record<string, unknown>; at: number }>;
  refusedSessions: Set<string>;
  sessionSockets: Map<string, Set<{ terminate(): void; close(code?: number, reason?: string): void }>>;
  eventSockets: Set<{ terminate(): void; close(code?: number): void; readyState: number; send(text: string): void }>;
  turnDelayMs: number;
  [key: string]: unknown;
}

export interface RunningStandin {
  port: number;
  state: StandinState;
  close(): Promise<void>;
}

export function startServer(options: {
  host?: string;
  port?: number;
  token: string;
  log?: (message: string) => void;
}): Promise<RunningStandin>;

export function tokenFromProtocols(protocols: string[]): string | null;
export function parseArgs(argv: string[]): { host: string; port: number };
