import { afterEach, describe, expect, it } from 'vitest';
import { act, cleanup, render } from '@testing-library/react';
import i18next from 'i18next';
import { I18nextProvider } from 'react-i18next';
import type { ReactElement } from 'react';
import { i18nOptions } from './i18n';
import { TaggedText } from './TaggedText';
import type { TranslationTable } from './tables';

// Tagged texts of the kinds the views use: paired tags around placeholders,
// a self-closing element, a paired tag with its own fixed inner text, and a
// plural text with a tag.
const fixture: Record<string, TranslationTable> = {
  en: {
    demo: {
      grant: 'The lead asks to give <b>{{worker}}</b> access to <b>{{label}}</b>',
      held: 'Already answered by <holder/> on {{where}}.',
      fingerprint: 'Machine sealing key <fp/> — verify with <cmd>quillmarsh machine status</cmd>.',
      reason: '<label>Reason:</label> “{{reason}}”',
      waiting_one: '<b>{{count}}</b> request waits for {{who}}',
      waiting_other: '<b>{{count}}</b> requests wait for {{who}}',
    },
  },
  ar: {
    demo: {
      grant: 'يطلب القائد منح <b>{{worker}}</b> حق الوصول إلى <b>{{label}}</b>',
      waiting_zero: '<b>لا طلبات</b> تنتظر {{who}}',
      waiting_one: '<b>طلب واحد</b> ينتظر {{who}}',
      waiting_two: '<b>طلبان</b> ينتظران {{who}}',
      waiting_few: '<b>{{count}}</b> طلبات تنتظر {{who}}',
      waiting_many: '<b>{{count}}</b> طلبًا ينتظر {{who}}',
      waiting_other: '<b>{{count}}</b> طلب ينتظر {{who}}',
    },
  },
};

async function renderWith(element: ReactElement, language = 'en') {
  const instance = i18next.createInstance();
  await instance.init(i18nOptions(fixture, language));
  const view = render(<I18nextProvider i18n={instance}>{element}</I18nextProvider>);
  return { ...view, instance };
}

const bold = <b className="text-ink font-medium" />;

afterEach(cleanup);

describe('TaggedText', () => {
  it('puts the mapped elements in place of the tags', async () => {
    const { container } = await renderWith(
      <TaggedText
        i18nKey="demo.grant"
        values={{ worker: 'Researcher', label: 'Gmail' }}
        components={{ b: bold }}
      />,
    );
    const marked = [...container.querySelectorAll('b.text-ink')].map((node) => node.textContent);
    expect(marked).toEqual(['Researcher', 'Gmail']);
    expect(container.textContent).toBe('The lead asks to give Researcher access to Gmail');
  });

  it.each([
    ['a tag pair', '<b>x</b>'],
    ['a tag that is in the element map', '<holder/>'],
    ['a numbered tag', '<0>y</0>'],
    ['an unclosed tag', '<b>open'],
    ['a placeholder', '{{label}}'],
    ['an entity', '&lt;b&gt; &amp;'],
    ['a markup attempt with an attribute', '<img src=x onerror="alert(1)">'],
  ])('shows a value holding %s as those characters', async (_, name) => {
    const { container } = await renderWith(
      <TaggedText
        i18nKey="demo.grant"
        values={{ worker: name, label: 'Gmail' }}
        components={{ b: bold, holder: <span className="holder" /> }}
      />,
    );
    expect(container.querySelectorAll('b')).toHaveLength(2);
    expect(container.querySelector('b')!.textContent).toBe(name);
    expect(container.querySelector('.holder, img, [onerror]')).toBeNull();
    expect(container.textContent).toBe(`The lead asks to give ${name} access to Gmail`);
  });

  it('keeps a value outside the tags as text too', async () => {
    const { container } = await renderWith(
      <TaggedText
        i18nKey="demo.held"
        values={{ where: '<b>build-box</b>' }}
        components={{ holder: <span className="font-medium">{'<i>Weekly report</i>'}</span> }}
      />,
    );
    expect(container.querySelector('b, i')).toBeNull();
    expect(container.querySelector('span.font-medium')!.textContent).toBe('<i>Weekly report</i>');
    expect(container.textContent).toBe(
      'Already answered by <i>Weekly report</i> on <b>build-box</b>.',
    );
  });

  it('fills self-closing elements with their own content and keeps fixed inner text', async () => {
    const { container } = await renderWith(
      <TaggedText
        i18nKey="demo.fingerprint"
        components={{
          fp: <span className="font-mono fp">SHA256:ab12</span>,
          cmd: <span className="font-mono cmd" />,
        }}
      />,
    );
    expect(container.querySelector('.fp')!.textContent).toBe('SHA256:ab12');
    expect(container.querySelector('.cmd')!.textContent).toBe('quillmarsh machine status');
  });

  it('renders a label tag and the curly quotes around a reason', async () => {
    const { container } = await renderWith(
      <TaggedText
        i18nKey="demo.reason"
        values={{ reason: '</label><b>not a tag</b>' }}
        components={{ label: <span className="toolreq-label" /> }}
      />,
    );
    expect(container.querySelector('.toolreq-label')!.textContent).toBe('Reason:');
    expect(container.textContent).toBe('Reason: “</label><b>not a tag</b>”');
  });

  it.each([
    ['en', 1, '1 request waits for <b>ops</b>', ['1']],
    ['en', 5, '5 requests wait for <b>ops</b>', ['5']],
    ['ar', 0, 'لا طلبات تنتظر <b>ops</b>', ['لا طلبات']],
    ['ar', 2, 'طلبان ينتظران <b>ops</b>', ['طلبان']],
    ['ar', 3, '3 طلبات تنتظر <b>ops</b>', ['3']],
  ] as const)(
    '%s with a count of %d picks the plural text',
    async (language, count, text, bolds) => {
      const { container } = await renderWith(
        <TaggedText
          i18nKey="demo.waiting"
          values={{ count, who: '<b>ops</b>' }}
          components={{ b: <b /> }}
        />,
        language,
      );
      expect(container.textContent).toBe(text);
      expect([...container.querySelectorAll('b')].map((node) => node.textContent)).toEqual(bolds);
    },
  );

  it('follows a language switch', async () => {
    const { container, instance } = await renderWith(
      <TaggedText
        i18nKey="demo.grant"
        values={{ worker: 'W', label: 'L' }}
        components={{ b: bold }}
      />,
    );
    await act(async () => {
      await instance.changeLanguage('ar');
    });
    expect(container.textContent).toBe('يطلب القائد منح W حق الوصول إلى L');
    expect(container.querySelectorAll('b')).toHaveLength(2);
  });

  it('shows a key that no table holds as its dotted name', async () => {
    const { container } = await renderWith(<TaggedText i18nKey="demo.nowhere" />);
    expect(container.textContent).toBe('demo.nowhere');
  });
});
