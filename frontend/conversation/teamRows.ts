// The worker rows of a team and their filter are the team view's, so the
// rail's team list and the team view always agree.
export {
  buildWorkerRows,
  filterWorkerRows,
  type WorkerFilter,
  type WorkerRow,
} from '../work/teamModel';
