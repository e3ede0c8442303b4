import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';
import { InboxQuestionStepper, questionsOf, stepKeys } from './QuestionCard';
import { isTypedAnswer } from './requestCards';

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});
afterEach(cleanup);

describe('stepped questions', () => {
  it.each([
    [
      'distinct headers are the keys',
      [
        { question: 'Which day?', header: 'day' },
        { question: 'Who signs?', header: 'signer' },
      ],
      ['day', 'signer'],
    ],
    [
      'a shared header gives way to the question texts',
      [
        { question: 'Start at?', header: 'When' },
        { question: 'End at?', header: 'When' },
      ],
      ['Start at?', 'End at?'],
    ],
    [
      'steps without headers are keyed by their texts',
      [{ question: 'A?' }, { question: 'B?' }],
      ['A?', 'B?'],
    ],
    [
      'the same header and text are counted',
      [
        { question: 'Time?', header: 'When' },
        { question: 'Time?', header: 'When' },
        { question: 'Time?', header: 'When' },
      ],
      ['Time?', 'Time? (2)', 'Time? (3)'],
    ],
  ])('%s', (_name, questions, keys) => {
    expect(stepKeys(questionsOf({ questions }))).toEqual(keys);
  });

  it('two steps that share a header keep both answers', () => {
    const onResolve = vi.fn();
    render(
      <InboxQuestionStepper
        item={{
          questions: [
            { question: 'Start at?', header: 'When', options: ['9', '10'] },
            { question: 'End at?', header: 'When', options: ['17', '18'] },
          ],
        }}
        onResolve={onResolve}
      />,
    );
    fireEvent.click(screen.getByRole('button', { name: '9' }));
    fireEvent.click(screen.getByRole('button', { name: '17' }));
    expect(onResolve).toHaveBeenCalledWith(JSON.stringify({ 'Start at?': '9', 'End at?': '17' }));
  });

  it.each([
    ['an answer', true],
    ['  ', false],
    ['__zel_skip__', false],
    [' __zel_skip__ ', false],
    ['__zel_skip__ please', true],
  ])('a typed %j can be sent: %s', (typed, ok) => expect(isTypedAnswer(typed)).toBe(ok));

  it('the skip marker typed by hand is not an answer', () => {
    const onResolve = vi.fn();
    render(<InboxQuestionStepper item={{ title: 'Name?' }} onResolve={onResolve} />);
    const field = screen.getByPlaceholderText('Your answer…');
    fireEvent.change(field, { target: { value: '__zel_skip__' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(onResolve).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Send' })).toBeDisabled();
  });
});
