// The lists the sidebar shows: this computer's sessions and recent folders,
// the machines, and the sessions of every remote machine. The local lists
// are shown as soon as they answer; each machine's sessions join when that
// machine answers, so one slow machine never holds the page, and a machine
// whose previous answer is still awaited is not asked again meanwhile.
import {
  accepted,
  fetchMachines,
  fetchMachineSessions,
  fetchRecentWorkspaces,
  fetchSessions,
  isCloudMachine,
  isObject,
  readCloudMachines,
  recordMachineSessions,
  type Machine,
  type Session,
  type Workspace,
} from '../api';

export interface ListsSnapshot {
  sessions: Session[];
  // True while this computer's sessions have never been read: the last read
  // failed and nothing is known, so an empty list is not "no work".
  sessionsUnread: boolean;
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
    // Recorded as this computer's list, not bound one by one: a binding would
    // overrule the open session's, so a box's session whose id this computer
    // also uses would send its rail's reads and writes here after a refresh.
    recordMachineSessions(
      null,
      sessions.flatMap((s) => (typeof s.session_id === 'string' ? [s.session_id] : [])),
    );
    return sessions;
  },
  recentWorkspaces: () => fetchRecentWorkspaces(),
  machines: async () => {
    // A refused read fails here rather than reading as no machines.
    const answer = accepted(await fetchMachines());
    const list = Array.isArray(answer.machines) ? answer.machines : [];
    return list.filter((m): m is Machine => isObject(m) && typeof (m as Machine).id === 'string');
  },
  cloudMachines: async () => {
    // A failed read fails here, so that the sidebar keeps the cloud machines
    // it knows; only a real answer that the account is not signed in (or
    // expired, or the cloud unreachable) empties them.
    const cloud = await readCloudMachines();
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
  private localRead = false;
  private localFailed = false;
  private workspaces: Workspace[] = [];
  private machineList: Machine[] = [];
  private remote = new Map<string, Session[]>();
  private asking = new Set<string>();
  // Machines a refresh asked for while their read was in flight: that read
  // may have been asked before a change (a rename, say), so the machine is
  // asked once more as soon as it answered, still one read at a time.
  private askAgain = new Set<string>();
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
      sessionsUnread: this.localFailed && !this.localRead,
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

  // The session with this id (on `machine` when one is named) once any list
  // holds it, or null when none does within `ms` (or every machine has
  // answered without it).
  waitForSession(id: string, ms: number, machine = ''): Promise<Session | null> {
    const find = (snapshot: ListsSnapshot) =>
      snapshot.sessions.find(
        (s) => s.session_id === id && (!machine || (s.machine ?? '') === machine),
      );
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
  // waiting for remote machines. `onLocalSessions` is told as soon as this
  // computer's sessions have answered (or failed), with them already in the
  // snapshot, while the recent folders and the machines may still be asked
  // for: the boot restores a session from them without waiting for the
  // slowest list (the cloud machines are read through the cloud).
  async refresh(cloudMode: boolean, onLocalSessions?: () => void): Promise<void> {
    const generation = ++this.generation;
    const current = () => generation === this.generation && !this.stopped;
    // A part whose read fails (a refusal, a body that is not JSON, a dropped
    // connection) keeps what it last showed: one failed poll must not empty
    // the sidebar, or drop every remote computer's sessions, until the next.
    const sessions = this.source
      .localSessions()
      .catch(() => null)
      .then((list) => {
        if (current()) this.takeLocal(list);
        onLocalSessions?.();
        return list;
      });
    const workspaces = this.source.recentWorkspaces().catch(() => null);
    const machines = Promise.all([
      this.source.machines().catch(() => null),
      cloudMode ? Promise.resolve([] as Machine[]) : this.source.cloudMachines().catch(() => null),
    ]);

    const [localList, workspaceList, [own, cloud]] = await Promise.all([
      sessions,
      workspaces,
      machines,
    ]);
    if (!current()) return;
    this.takeLocal(localList);
    if (workspaceList) this.workspaces = workspaceList;
    const kept = (part: Machine[] | null, cloudPart: boolean) =>
      part ?? this.machineList.filter((m) => isCloudMachine(m.id) === cloudPart);
    const machineList = [...kept(own, false), ...kept(cloud, true)];
    this.machineList = machineList;
    const listed = new Set(machineList.map((m) => m.id));
    for (const id of [...this.remote.keys()]) if (!listed.has(id)) this.remote.delete(id);
    this.emit();
    for (const machine of machineList) this.askMachine(machine);
  }

  private takeLocal(list: Session[] | null): void {
    if (list) this.local = list;
    if (list) this.localRead = true;
    this.localFailed = !list;
  }

  private askMachine(machine: Machine): void {
    if (this.asking.has(machine.id)) {
      this.askAgain.add(machine.id);
      return;
    }
    this.asking.add(machine.id);
    this.source
      .machineSessions(machine)
      .catch(() => null)
      .then((list) => {
        this.asking.delete(machine.id);
        const again = this.askAgain.delete(machine.id);
        if (this.stopped) return;
        const listed = this.machineList.find((m) => m.id === machine.id);
        if (!listed) return;
        // A failed read keeps the machine's last sessions (none, the first time).
        this.remote.set(machine.id, list ?? this.remote.get(machine.id) ?? []);
        this.emit();
        if (again) this.askMachine(listed);
      });
  }
}
