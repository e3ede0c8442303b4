// In-memory state of the stand-in. Every route module keeps its records here.
export function createState() {
  return {
    startedAt: Date.now(),
    settings: {
      onboarded: false,
      model: 'tavrel:auto',
    },
    sessions: new Map(),
  };
}
