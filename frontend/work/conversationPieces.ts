// The pieces of the conversation views that the work views show inside
// their own cards, gathered in one place. They are taken from their own
// modules, not the conversation views' index, so the conversation views can
// in turn mount work views without a circular start-up.
export {
  ApprovalEscalationNote,
  ApprovalTitle,
  SkillBundleDetails,
} from '../conversation/ApprovalParts';
export { CollapsiblePreview } from '../conversation/CollapsiblePreview';
export {
  InboxQuestionStepper,
  InboxQuestionOptions,
  questionsOf,
  type QuestionRecord as QuestionRecordLike,
} from '../conversation/QuestionCard';
export { TeamProposalCard, WorkItemsProposalCard } from '../conversation/proposalCards';
export { ToolRequestCard, skipAnswer } from '../conversation/requestCards';
export { WorkerDecisionCard } from '../conversation/WorkerDecisionCard';
export {
  approvalButtonLabels,
  approvalScope,
  parseWorkerDecision,
} from '../conversation/approvalRules';
export { describeToolCall } from '../conversation/toolCalls';
export { formatTokenCount } from '../conversation/transcriptModel';
export { agentShortName } from '../shell/agents';
export { usePollWhileVisible } from '../conversation/usePollWhileVisible';
