import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { previewFold } from './approvalRules';
import { ExactText } from '../shell/text/ExactText';

// A text folded to its first lines until the user asks for all of it.
// `exact` is for a command that asks approval: it is shown whole and exactly
// (marks for invisible and direction characters), never folded away.
export function CollapsiblePreview({
  text,
  mono = true,
  exact = false,
}: {
  text: string;
  mono?: boolean;
  exact?: boolean;
}) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  if (exact)
    return (
      <div className="collapsible-preview">
        <ExactText text={text} className="preview-box" />
      </div>
    );
  const fold = previewFold(text);
  const toggle = open
    ? t('approval.preview_less')
    : fold.lines > 5
      ? t('approval.preview_all_lines', { n: fold.lines })
      : t('approval.preview_full');
  return (
    <div className="collapsible-preview">
      <pre className={`preview-box${mono ? '' : ' preview-prose'}`} dir="auto">
        {open || !fold.long ? text : fold.collapsed}
      </pre>
      {fold.long && (
        <button type="button" className="link-button" onClick={() => setOpen((v) => !v)}>
          {toggle}
        </button>
      )}
    </div>
  );
}
