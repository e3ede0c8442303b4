// The lists the sidebar shows: this computer's sessions and recent folders,
// the machines, and the sessions of every remote machine. The local lists
// are shown as soon as they answer; each machine's sessions join when that
// machine answers, so one slow machine never holds the page, and a machine
// whose previous answer is still awaited is not asked again meanwhile.
import {
  fetchCloudMachines,
  fetchMachines,
  fetchMachineSessions,
  fetchRecentWorkspaces,
  fetchSessions,
  isObject,
  setSessionMachine,
  type Machine,
  type Session,
  type Workspace,
} from '../api';

export interface ListsSnapshot {
  sessions: Session[];
  workspaces: Workspace[];
  machines: Machine[];
}

export interface ListsSource {
  localSessions: () => Promise<Session[]>;
  recentWorkspaces: () => Promise<Workspace[]>;
  machines: () => Promise<Machine[]>;
  cloudMachines: () => Promise<Machine[]>;
  machineSessions: (machine: Machine) => Promise<Session[]>;
}

export const serverListsSource: ListsSource = {
  localSessions: async () => {
    const sessions = await fetchSessions();
    for (const session of sessions)
      if (typeof session.session_id === 'string') setSessionMachine(session.session_id);
    return sessions;
  },
  recentWorkspaces: () => fetchRecentWorkspaces(),
  machines: async () => {
    const answer = await fetchMachines();
    const list = Array.isArray(answer.machines) ? answer.machines : [];
    return list.filter((m): m is Machine => isObject(m) && typeof (m as Machine).id === 'string');
  },
  cloudMachines: async () => {
    const cloud = await fetchCloudMachines();
    return cloud.session === 'ok' ? cloud.machines : [];
  },
  machineSessions: (machine) => fetchMachineSessions(machine),
};

// Keeps the last answer of each part and hands a fresh snapshot to `publish`
// whenever a part arrives. Answers of an older refresh than the newest one
// are dropped, except a machine's own sessions, which are the newest known
// for that machine whenever they arrive.
export class SessionLists {
  private local: Session[] = [];
  private workspaces: Workspace[] = [];
  private machineList: Machine[] = [];
  private remote = new Map<string, Session[]>();
  private asking = new Set<string>();
  private generation = 0;
  private stopped = false;

  constructor(
    private readonly publish: (snapshot: ListsSnapshot) => void,
    private readonly source: ListsSource = serverListsSource,
  ) {}

  snapshot(): ListsSnapshot {
    const remote = this.machineList.flatMap((m) => this.remote.get(m.id) ?? []);
    return {
      sessions: [...this.local, ...remote],
      workspaces: this.workspaces,
      machines: this.machineList,
    };
  }

  stop(): void {
    this.stopped = true;
  }

  private waiters: Array<(snapshot: ListsSnapshot) => boolean> = [];

  private emit(): void {
    if (this.stopped) return;
    const snapshot = this.snapshot();
    this.publish(snapshot);
    this.waiters = this.waiters.filter((waiter) => !waiter(snapshot));
  }

  // The session with this id once any list holds it, or null when none does
  // within `ms` (or every machine has answered without it).
  waitForSession(id: string, ms: number): Promise<Session | null> {
    const find = (snapshot: ListsSnapshot) => snapshot.sessions.find((s) => s.session_id === id);
    const now = find(this.snapshot());
    if (now) return Promise.resolve(now);
    return new Promise((resolve) => {
      let done = false;
      const finish = (session: Session | null) => {
        if (done) return true;
        done = true;
        clearTimeout(timer);
        resolve(session);
        return true;
      };
      const timer = setTimeout(() => finish(null), ms);
      this.waiters.push((snapshot) => {
        const session = find(snapshot);
        if (session) return finish(session);
        const allAnswered = this.machineList.every((m) => this.remote.has(m.id));
        return allAnswered ? finish(null) : false;
      });
    });
  }

  // One refresh; `cloudMode` leaves the cloud machines out (the hosted page
  // lists its machines itself). Resolves once the local parts are in, never
  // waiting for remote machines.
  async refresh(cloudMode: boolean): Promise<void> {
    const generation = ++this.generation;
    const current = () => generation === this.generation && !this.stopped;
    const sessions = this.source.localSessions().then(
      (list) => list,
      () => [] as Session[],
    );
    const workspaces = this.source.recentWorkspaces().then(
      (list) => list,
      () => [] as Workspace[],
    );
    const machines = Promise.all([
      this.source.machines().catch(() => [] as Machine[]),
      cloudMode ? Promise.resolve([] as Machine[]) : this.source.cloudMachines().catch(() => []),
    ]).then(([own, cloud]) => [...own, ...cloud]);

    const [localList, workspaceList, machineList] = await Promise.all([
      sessions,
      workspaces,
      machines,
    ]);
    if (!current()) return;
    this.local = localList;
    this.workspaces = workspaceList;
    this.machineList = machineList;
    const listed = new Set(machineList.map((m) => m.id));
    for (const id of [...this.remote.keys()]) if (!listed.has(id)) this.remote.delete(id);
    this.emit();
    for (const machine of machineList) this.askMachine(machine);
  }

  private askMachine(machine: Machine): void {
    if (this.asking.has(machine.id)) return;
    this.asking.add(machine.id);
    this.source
      .machineSessions(machine)
      .catch(() => [] as Session[])
      .then((list) => {
        this.asking.delete(machine.id);
        if (this.stopped) return;
        if (!this.machineList.some((m) => m.id === machine.id)) return;
        this.remote.set(machine.id, list);
        this.emit();
      });
  }
}
