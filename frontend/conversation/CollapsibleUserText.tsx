import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { codePointLength, cutText } from '../shell/text/cut';

export const userTextFoldChars = 1200;

// A long message of the user is folded after its first 1,200 characters.
export function CollapsibleUserText({ text }: { text: string }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  if (codePointLength(text) <= userTextFoldChars)
    return (
      <div className="user-text" dir="auto">
        {text}
      </div>
    );
  return (
    <div className="user-text" dir="auto">
      {open ? text : `${cutText(text, userTextFoldChars).trimEnd()}…`}
      <div className="user-text-toggle">
        <button type="button" className="link-button" onClick={() => setOpen((v) => !v)}>
          {open ? t('transcript.user_less') : t('transcript.user_more')}
        </button>
      </div>
    </div>
  );
}
