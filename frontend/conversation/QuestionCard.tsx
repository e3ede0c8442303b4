// The card of a question the agent asks: one question answered at once, or
// a list of questions stepped through, whose answers go back together as the
// JSON text of a record keyed by each question's header (else its text).
import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { QuestionOption, SubQuestion } from '../shell/api';
import { isTypedAnswer, normalizeOption, skipAnswer, type NormalizedOption } from './requestCards';
import { textOf as text } from '../shell/api/read';

export interface QuestionStep {
  question: string;
  header: string;
  options: NormalizedOption[];
  allowText: boolean;
  multi: boolean;
}

// The inbox-shaped record the card reads (a live question is turned into
// one by the shell before it reaches the card).
export interface QuestionRecord {
  title?: string;
  body?: string;
  header?: string;
  options?: QuestionOption[];
  allow_text?: boolean;
  multi?: boolean;
  questions?: SubQuestion[];
}

export function questionsOf(item: QuestionRecord): QuestionStep[] {
  const steps = Array.isArray(item.questions) ? item.questions : [];
  if (steps.length > 0)
    return steps.map((q) => ({
      question: text(q.question),
      header: text(q.header),
      options: (Array.isArray(q.options) ? q.options : []).map(normalizeOption),
      allowText: q.allow_text !== false,
      multi: q.multi === true,
    }));
  return [
    {
      question: text(item.title),
      header: text(item.header),
      options: (Array.isArray(item.options) ? item.options : []).map(normalizeOption),
      allowText: item.allow_text !== false,
      multi: item.multi === true,
    },
  ];
}

// The key of each step's answer: its header, else its question text. A key
// that an earlier step already uses falls back to the question text, then
// gains a counter (" (2)"), so no answer overwrites another.
export function stepKeys(questions: readonly QuestionStep[]): string[] {
  const used = new Set<string>();
  const shared = (key: string) =>
    questions.filter((q) => (q.header || q.question) === key).length > 1;
  return questions.map((q) => {
    let key = q.header || q.question;
    if (shared(key) && q.question) key = q.question;
    let unique = key;
    for (let n = 2; used.has(unique); n++) unique = `${key} (${n})`;
    used.add(unique);
    return unique;
  });
}

export function InboxQuestionOptions({
  question,
  onAnswer,
}: {
  question: QuestionStep;
  onAnswer: (answer: string) => void;
}) {
  const { t } = useTranslation();
  const [chosen, setChosen] = useState<string[]>([]);
  const [hovered, setHovered] = useState<number | null>(null);
  const [typed, setTyped] = useState('');
  const options = question.options;
  const multi = question.multi && options.length > 0;
  const withPreviews = options.some((option) => option.preview);
  const tall = !withPreviews && options.some((option) => option.description);
  const freeText = question.allowText || options.length === 0;
  const choose = (label: string) => {
    if (!multi) onAnswer(label);
    else
      setChosen((current) =>
        current.includes(label) ? current.filter((v) => v !== label) : [...current, label],
      );
  };
  const sendTyped = () => {
    if (isTypedAnswer(typed)) onAnswer(typed);
  };
  let preview = '';
  if (withPreviews) {
    if (hovered !== null) preview = options[hovered]?.preview ?? '';
    else {
      const firstChosen = options.find((option) => chosen.includes(option.label));
      preview = firstChosen?.preview || options.find((option) => option.preview)?.preview || '';
    }
  }
  const buttons: ReactNode = (
    <div className={`question-options${tall ? ' question-options-tall' : ''}`}>
      {options.map((option, index) => (
        <button
          key={index}
          type="button"
          className={`question-option${chosen.includes(option.label) ? ' question-option-chosen' : ''}`}
          aria-pressed={multi ? chosen.includes(option.label) : undefined}
          onClick={() => choose(option.label)}
          onMouseEnter={() => setHovered(index)}
          onMouseLeave={() => setHovered(null)}
          onFocus={() => setHovered(index)}
          onBlur={() => setHovered(null)}
        >
          {multi && chosen.includes(option.label) ? '✓ ' : ''}
          {option.label}
          {option.recommended && (
            <span className="question-recommended">{t('inbox.recommended')}</span>
          )}
          {tall && option.description && (
            <span className="question-description">{option.description}</span>
          )}
        </button>
      ))}
    </div>
  );
  return (
    <div className="question-answer">
      {withPreviews ? (
        <div className="question-with-preview">
          {buttons}
          <pre className="question-preview" data-testid="question-preview">
            {preview}
          </pre>
        </div>
      ) : (
        buttons
      )}
      {multi && (
        <button
          type="button"
          className="btn btn-primary"
          disabled={chosen.length === 0}
          onClick={() => onAnswer(chosen.join(', '))}
        >
          {chosen.length ? t('inbox.send_count', { count: chosen.length }) : t('common.send')}
        </button>
      )}
      {freeText && (
        <div className="question-typed">
          <input
            value={typed}
            placeholder={options.length ? t('inbox.or_type_answer') : t('inbox.your_answer')}
            onChange={(event) => setTyped(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === 'Enter') {
                event.preventDefault();
                sendTyped();
              }
            }}
          />
          <button
            type="button"
            className="btn"
            disabled={!isTypedAnswer(typed)}
            onClick={sendTyped}
          >
            {t('common.send')}
          </button>
        </div>
      )}
    </div>
  );
}

export function InboxQuestionStepper({
  item,
  onResolve,
  chip,
  compact = false,
}: {
  item: QuestionRecord;
  onResolve: (answer: string) => void;
  chip?: ReactNode;
  compact?: boolean;
}) {
  const { t } = useTranslation();
  const questions = questionsOf(item);
  const stepped = Array.isArray(item.questions) && item.questions.length > 0;
  const [step, setStep] = useState(0);
  // Answers are kept per step, so steps that share a header keep each its
  // own; they go back in step order under each step's key.
  const [answers, setAnswers] = useState<Array<string | undefined>>([]);
  const keys = stepKeys(questions);
  const current = questions[Math.min(step, questions.length - 1)];
  const finish = (stored: Array<string | undefined>) =>
    onResolve(
      JSON.stringify(
        Object.fromEntries(
          keys.flatMap((key, index) => (stored[index] === undefined ? [] : [[key, stored[index]]])),
        ),
      ),
    );
  const answer = (value: string) => {
    if (!stepped) {
      onResolve(value);
      return;
    }
    const next = answers.slice();
    next[step] = value;
    setAnswers(next);
    if (step + 1 < questions.length) setStep(step + 1);
    else finish(next);
  };
  const skipAll = () => {
    const next = answers.slice();
    for (let index = step; index < questions.length; index++)
      if (next[index] === undefined) next[index] = skipAnswer;
    finish(next);
  };
  const later = step + 1 < questions.length;
  const nextQuestion = questions[step + 1];
  return (
    <div
      className={`question-card${compact ? ' approval-docked' : ''}`}
      data-testid="question-card"
    >
      <div className="question-head">
        {stepped && step > 0 && (
          <button
            type="button"
            className="btn-link"
            title={t('inbox.previous_question')}
            aria-label={t('inbox.previous_question')}
            onClick={() => setStep(step - 1)}
          >
            ‹
          </button>
        )}
        <span>
          {current.header ||
            (stepped ? t('inbox.question_n', { n: step + 1 }) : t('inbox.question_label'))}
        </span>
        {stepped && (
          <>
            <span> · {t('inbox.step_of', { step: step + 1, total: questions.length })}</span>
            {nextQuestion && (
              <span className="proposal-muted">
                {' · '}
                {nextQuestion.header || t('inbox.question_n', { n: step + 2 })}
                {' ›'}
              </span>
            )}
          </>
        )}
      </div>
      <b className="question-text">{current.question}</b>
      {item.body ? <div className="approval-reason">{item.body}</div> : null}
      {chip}
      <InboxQuestionOptions key={step} question={current} onAnswer={answer} />
      <div className="dirreq-actions">
        <button type="button" className="btn btn-quiet" onClick={() => answer(skipAnswer)}>
          {stepped ? t('inbox.skip_question') : t('inbox.skip')}
        </button>
        {stepped && later && (
          <button type="button" className="btn btn-quiet" onClick={skipAll}>
            {t('inbox.skip_all')}
          </button>
        )}
      </div>
    </div>
  );
}
